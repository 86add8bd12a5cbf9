#ifndef CORE_NUMBER_GROUPING_H_
#define CORE_NUMBER_GROUPING_H_

#include <string>
#include <string_view>

namespace caps {

// Puts a comma between groups of three digits, counted from the right:
// "1234567" gives "1,234,567", "-1234" gives "-1,234". Takes up to 19 digits
// after an optional minus sign.
std::string group_thousands(std::string_view digits);

}  // namespace caps

#endif  // CORE_NUMBER_GROUPING_H_
