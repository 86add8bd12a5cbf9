/*
 * Copies the digits from left to right in one pass, a leading minus sign set aside first.
 */
#include "core/number_grouping.h"

namespace caps {

std::string group_thousands(std::string_view digits) {
  std::string out;
  if (!digits.empty() && digits.front() == '-') {
    out.push_back('-');
    digits.remove_prefix(1);
  }
  for (std::size_t i = 0; i < digits.size(); ++i) {
    std::size_t after = digits.size() - i;
    // For 1234 the comma goes before the 2, where three digits remain.
    if (i > 0 && after % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

}  // namespace caps
