/*
 * Replays kept console calls on another console, turning each stored step back into the call it
 * came from.
 */
#include "core/deferred_console.h"

namespace caps {

void DeferredConsole::show_on(Console& to) {
  for (const Kept& kept : kept_) {
    switch (kept.step) {
      case Step::kClearScreen:
        to.clear_screen();
        break;
      case Step::kSetColor:
        to.set_color(kept.first);
        break;
      case Step::kGoTo:
        to.go_to(kept.first, kept.second);
        break;
      case Step::kWrite:
        to.write(kept.text);
        break;
      case Step::kClearToEndOfRow:
        to.clear_to_end_of_row();
        break;
      case Step::kReport:
        to.report(kept.text);
        break;
      case Step::kUsageHint:
        to.usage_hint(kept.text);
        break;
      case Step::kNote:
        to.note(kept.text);
        break;
    }
  }
  // Emptied only after the whole replay, so a second call repeats nothing and the object can start
  // collecting again.
  kept_.clear();
}

}  // namespace caps
