#pragma once

#include "ui/shell/size_fit.h"

namespace rv {

// A design size in logical pixels of the 800-pixel design, scaled to our window: fonts,
// paddings and images are all given this way ("20.px" in the page descriptions).
inline double px(int n)
{
    return n * SizeFit::scale();
}

} // namespace rv
