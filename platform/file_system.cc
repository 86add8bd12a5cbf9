#include "platform/file_system.h"

namespace caps {

namespace {

constexpr char kTemporaryMark[] = ".rewrite-";
constexpr char kKeptMark[] = ".kept-";
// Names tried for a file kept beside a listing before giving up.
constexpr int kKeptNameAttempts = 8;

// The one place that knows what separates the parts of a path. DOS paths
// also take a backslash, so the Windows build accepts both.
bool is_path_separator(char c) {
#ifdef _WIN32
  return c == '/' || c == '\\';
#else
  return c == '/';
#endif
}

// A DOS path may begin with a drive ("C:FILES.BBS" names FILES.BBS in the
// current directory of drive C:); the drive belongs to the directory part.
std::size_t drive_length(const std::string& path) {
#ifdef _WIN32
  bool letter = path.size() >= 2 && ((path[0] >= 'A' && path[0] <= 'Z') ||
                                     (path[0] >= 'a' && path[0] <= 'z'));
  return letter && path[1] == ':' ? 2 : 0;
#else
  (void)path;
  return 0;
#endif
}

// Index just past the last separator, 0 when there is none.
std::size_t file_name_start(const std::string& path) {
  for (std::size_t i = path.size(); i > 0; --i) {
    if (is_path_separator(path[i - 1])) return i;
  }
  return drive_length(path);
}

bool is_letter_or_digit(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
         (c >= '0' && c <= '9');
}

}  // namespace

std::string directory_part(const std::string& path) {
  return path.substr(0, file_name_start(path));
}

std::string file_name_part(const std::string& path) {
  return path.substr(file_name_start(path));
}

std::string temporary_name_of(const std::string& file_name,
                              const std::string& suffix) {
  return "." + file_name + kTemporaryMark + suffix;
}

bool make_kept_name(const std::string& beside,
                    const std::function<std::string()>& suffix,
                    const std::function<NameTry(const std::string&)>& make,
                    std::string& kept_path) {
  const std::string prefix =
      directory_part(beside) + "." + file_name_part(beside) + kKeptMark;
  for (int attempt = 0; attempt < kKeptNameAttempts; ++attempt) {
    std::string candidate = prefix + suffix();
    switch (make(candidate)) {
      case NameTry::kMade:
        kept_path = candidate;
        return true;
      case NameTry::kTaken:
        break;
      case NameTry::kFailed:
        return false;
    }
  }
  return false;
}

bool is_temporary_name_of(const std::string& candidate,
                          const std::string& file_name) {
  const std::string prefix = temporary_name_of(file_name, "");
  if (candidate.size() != prefix.size() + kTemporarySuffixLength) return false;
  if (candidate.compare(0, prefix.size(), prefix) != 0) return false;
  for (std::size_t i = prefix.size(); i < candidate.size(); ++i) {
    if (!is_letter_or_digit(candidate[i])) return false;
  }
  return true;
}

std::string temporary_suffix_from(
    const unsigned char (&bytes)[kTemporarySuffixLength]) {
  static constexpr char kAlphabet[] = "abcdefghijklmnopqrstuvwxyz0123456789";
  static constexpr unsigned kAlphabetSize = sizeof kAlphabet - 1;
  std::string suffix;
  for (unsigned char byte : bytes) suffix.push_back(kAlphabet[byte % kAlphabetSize]);
  return suffix;
}

void spread_seed(unsigned long long seed, unsigned char* bytes,
                 std::size_t count) {
  static unsigned long calls = 0;
  unsigned long long mix = seed ^ (++calls * 0x9E3779B97F4A7C15ULL);
  for (std::size_t i = 0; i < count; ++i) {
    mix = mix * 6364136223846793005ULL + 1442695040888963407ULL;
    bytes[i] = static_cast<unsigned char>(mix >> 56);
  }
}

}  // namespace caps
