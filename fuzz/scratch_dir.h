#ifndef FUZZ_SCRATCH_DIR_H_
#define FUZZ_SCRATCH_DIR_H_

#include <string>
#include <vector>

namespace caps {

// An empty directory under $CAPS_FUZZ_DIR, else $TMPDIR, else /tmp, made
// once per fuzzing process. Each input runs inside it: a Visit empties it
// and makes it the current directory, and puts the former current directory
// back at its end, where libFuzzer reads and writes its corpus by relative
// names.
class ScratchDir {
 public:
  ScratchDir();
  ~ScratchDir();
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  class Visit {
   public:
    explicit Visit(ScratchDir& dir);
    ~Visit();
    Visit(const Visit&) = delete;
    Visit& operator=(const Visit&) = delete;
    // False when the directory could not be made, emptied or entered.
    bool ok() const { return ok_; }

   private:
    std::string previous_;
    bool ok_ = false;
  };

  bool make_directory(const std::string& relative_path);
  // Every entry under the directory, as a relative path, sorted.
  std::vector<std::string> entries() const;

 private:
  void clear();

  std::string path_;
};

}  // namespace caps

#endif  // FUZZ_SCRATCH_DIR_H_
