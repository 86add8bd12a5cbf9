#ifndef CORE_DEFERRED_CONSOLE_H_
#define CORE_DEFERRED_CONSOLE_H_

#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"

namespace caps {

// A console that keeps what it is given until it is shown on another, in
// the order it came: for work done ahead of its turn, whose messages must
// still come after those of the work before it.
class DeferredConsole : public Console {
 public:
  void clear_screen() override { keep(Step::kClearScreen); }
  void set_color(int color) override { keep(Step::kSetColor, color); }
  void go_to(int column, int row) override {
    keep(Step::kGoTo, column, row);
  }
  void write(std::string_view bytes) override {
    keep(Step::kWrite, 0, 0, bytes);
  }
  void clear_to_end_of_row() override { keep(Step::kClearToEndOfRow); }
  void report(std::string_view message) override {
    keep(Step::kReport, 0, 0, message);
  }
  void usage_hint(std::string_view line) override {
    keep(Step::kUsageHint, 0, 0, line);
  }

  // Gives `to` everything kept, in order, and forgets it. A note goes to
  // `to` as a note, so that one given before is still given only once.
  void show_on(Console& to);

 protected:
  void give_note(std::string_view text) override {
    keep(Step::kNote, 0, 0, text);
  }

 private:
  enum class Step {
    kClearScreen,
    kSetColor,
    kGoTo,
    kWrite,
    kClearToEndOfRow,
    kReport,
    kUsageHint,
    kNote,
  };
  struct Kept {
    Step step;
    int first;
    int second;
    std::string text;
  };
  void keep(Step step, int first = 0, int second = 0,
            std::string_view text = {}) {
    kept_.push_back(Kept{step, first, second, std::string(text)});
  }

  std::vector<Kept> kept_;
};

}  // namespace caps

#endif  // CORE_DEFERRED_CONSOLE_H_
