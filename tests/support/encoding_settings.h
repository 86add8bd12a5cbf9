#ifndef TESTS_SUPPORT_ENCODING_SETTINGS_H_
#define TESTS_SUPPORT_ENCODING_SETTINGS_H_

#include "core/config_encoding.h"

namespace caps {

// The three settings of --config-encoding, in the order the tables of
// expected results give them.
struct EncodingSetting {
  const char* name;
  ConfigEncoding encoding;
};

constexpr EncodingSetting kEncodingSettings[] = {
    {"automatic", ConfigEncoding::kAutomatic},
    {"cp437", ConfigEncoding::kCp437},
    {"utf-8", ConfigEncoding::kUtf8},
};
constexpr int kEncodingSettingCount = 3;

}  // namespace caps

#endif  // TESTS_SUPPORT_ENCODING_SETTINGS_H_
