#ifndef CORE_BANNER_H_
#define CORE_BANNER_H_

#include <string_view>

#include "platform/console.h"

namespace caps {

// The banner's box: column 25, rows 1 to 8, 28 columns inside its borders.
constexpr int kBannerColumn = 25;
constexpr int kBannerFirstRow = 1;
constexpr int kBannerInnerWidth = 28;

// Draws the start-up banner in the current colour, each row positioned before
// it is written. Both programs share it but for row 2, `title`, which fills
// the 28 inner columns.
void draw_banner(Console& console, std::string_view title);

}  // namespace caps

#endif  // CORE_BANNER_H_
