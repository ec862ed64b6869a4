#pragma once

// The one way every fuzz target stops on a broken invariant: it names the invariant before
// aborting, so the crash report says what went wrong and not only where.
#include <cstdio>
#include <cstdlib>

namespace rv::fuzz {

inline void check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "invariant violated: %s\n", what);
        std::abort();
    }
}

} // namespace rv::fuzz
