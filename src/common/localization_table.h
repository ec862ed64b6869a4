#pragma once

#include <array>
#include <cstddef>

namespace rv {

struct LocalizedText
{
    const char *zh; // the key: the text as the program writes it (UTF-8)
    const char *en; // its English form
};

inline constexpr std::size_t kLocalizedTextCount = 397;

const std::array<LocalizedText, kLocalizedTextCount> &localizedTexts();

} // namespace rv
