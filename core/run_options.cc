/*
 * Turns a command line into run options, positional arguments and an outcome, and builds the texts
 * that answer a request without a screen. One table of options drives both the parser and the
 * option part of the help: the parser finds an entry by its long or short name, fetches a value
 * where the entry wants one, and calls the entry's setter, which checks the value and stores it or
 * leaves an error. Errors do not stop the parsing, since a later request for help or the version
 * still overrides them. The directories given are entered afterwards, in a separate step that does
 * touch the file system.
 */
#include "core/run_options.h"

#include <cstddef>
#include <string_view>

#include "core/config.h"

namespace caps {

namespace {

constexpr int kExitAnswered = 0;
constexpr std::string_view kEndOfOptions = "--";
constexpr std::size_t kHelpColumn = 26;
// Where a list's lines start.
constexpr std::size_t kListIndent = 2;
// Where the texts of the exit statuses start: after "  0", two blanks.
constexpr std::size_t kExitStatusColumn = 5;
// No line of --help is wider, so it fits an 80-column terminal.
constexpr std::size_t kHelpWidth = 79;
// More digits than any number of seconds --wait-for-writers takes.
constexpr std::size_t kWriterWaitDigits = 9;

// Only the ASCII letters change, whatever the locale.
char upper_case(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool is_drive_letter(char c) {
  char upper = upper_case(c);
  return upper >= 'A' && upper <= 'Z';
}

// Reads "X:" into an upper-case letter.
bool read_drive(const std::string& value, char& letter) {
  // The value must be exactly two characters: "c:" gives 'C', while "c" and "C:\" are refused. The
  // letter is written only on success, so a refused value leaves an earlier one in place.
  if (value.size() != 2 || !is_drive_letter(value[0]) || value[1] != ':') {
    return false;
  }
  letter = upper_case(value[0]);
  return true;
}

using Setter = bool (*)(ParsedArguments&, const std::string& value);

bool set_help(ParsedArguments& parsed, const std::string&) {
  // Of --help and --version the one given first wins, since each setter leaves the other's outcome
  // alone.
  if (parsed.outcome != ArgumentsOutcome::kVersion) {
    parsed.outcome = ArgumentsOutcome::kHelp;
  }
  return true;
}

bool set_version(ParsedArguments& parsed, const std::string&) {
  if (parsed.outcome != ArgumentsOutcome::kHelp) {
    parsed.outcome = ArgumentsOutcome::kVersion;
  }
  return true;
}

bool set_directory(ParsedArguments& parsed, const std::string& value) {
  // Each use adds a directory instead of replacing the last one, and the order is kept because a
  // relative one is taken from the one before.
  parsed.options.directories.push_back(value);
  return true;
}

bool set_quiet(ParsedArguments& parsed, const std::string&) {
  parsed.options.quiet = true;
  return true;
}

bool set_dry_run(ParsedArguments& parsed, const std::string&) {
  parsed.options.dry_run = true;
  return true;
}

bool set_follow_symlinks(ParsedArguments& parsed, const std::string&) {
  parsed.options.follow_symlinks = true;
  return true;
}

bool set_drive(ParsedArguments& parsed, const std::string& value) {
  std::size_t equals = value.find('=');
  DriveMapping mapping;
  // The split is at the first '=', so the directory may hold further ones: "c:=/srv/a=b" gives the
  // letter 'C' and "/srv/a=b". The test for a missing '=' must come first, since the other two
  // compute with the position found.
  if (equals == std::string::npos ||
      !read_drive(value.substr(0, equals), mapping.letter) ||
      equals + 1 == value.size()) {
    parsed.error = "option '--drive' needs a value of the form X:=DIR, not '" +
                   value + "'";
    return false;
  }
  // The letters are already in upper case here, so "c:=/a" and "C:=/b" count as the same drive.
  for (const DriveMapping& given : parsed.options.drives) {
    if (given.letter == mapping.letter) {
      parsed.error = std::string("drive ") + mapping.letter +
                     ": is given twice with '--drive'";
      return false;
    }
  }
  mapping.directory = value.substr(equals + 1);
  parsed.options.drives.push_back(mapping);
  return true;
}

bool set_current_drive(ParsedArguments& parsed, const std::string& value) {
  if (!read_drive(value, parsed.options.current_drive)) {
    parsed.error = "option '--current-drive' needs a drive letter such as C:, "
                   "not '" + value + "'";
    return false;
  }
  return true;
}

bool set_show_styles(ParsedArguments& parsed, const std::string& value) {
  parsed.options.show_styles = true;
  // An empty value arrives here only when the option stood without '='; "--show-styles=" is turned
  // down before the setter is called.
  if (value.empty()) {
    parsed.options.shown_style = kEveryHeaderStyle;
    return true;
  }
  // The length is tested before the character is read, and a single digit is enough for the
  // styles: "7" gives 7, while "0" and "10" are errors.
  if (value.size() != 1 || value[0] < '0' + kFirstHeaderStyle ||
      value[0] > '0' + kLastHeaderStyle) {
    parsed.error = "option '--show-styles' needs a header number from 1 to 9, "
                   "not '" + value + "'";
    return false;
  }
  parsed.options.shown_style = value[0] - '0';
  return true;
}

// Seconds, as a whole number within the limits.
bool set_writer_wait(ParsedArguments& parsed, const std::string& value) {
  long seconds = 0;
  // The cap on the length keeps the sum within a long of 32 bits, as nine digits give at most
  // 999,999,999. One wrong character turns the flag off for good, so "12x" fails although 12 was
  // read. "90" is read as 9, then 90, and stored as 90000 milliseconds.
  bool digits = !value.empty() && value.size() <= kWriterWaitDigits;
  for (char c : value) {
    digits = digits && c >= '0' && c <= '9';
    if (digits) seconds = seconds * 10 + (c - '0');
  }
  if (!digits || seconds > kMaxWriterWaitSeconds) {
    parsed.error = "option '--wait-for-writers' needs a number of seconds "
                   "from 0 to " + std::to_string(kMaxWriterWaitSeconds) +
                   ", not '" + value + "'";
    return false;
  }
  parsed.options.writer_wait_ms = seconds * 1000;
  return true;
}

bool set_raw(ParsedArguments& parsed, const std::string&) {
  parsed.options.raw = true;
  return true;
}

bool set_config_encoding(ParsedArguments& parsed, const std::string& value) {
  if (value == "cp437") {
    parsed.options.config_encoding = ConfigEncoding::kCp437;
  } else if (value == "utf-8") {
    parsed.options.config_encoding = ConfigEncoding::kUtf8;
  } else {
    parsed.error = "option '--config-encoding' needs cp437 or utf-8, not '" +
                   value + "'";
    return false;
  }
  return true;
}

bool set_script(ParsedArguments& parsed, const std::string& value) {
  if (value == "bat") {
    parsed.options.script = BackupScript::kBat;
  } else if (value == "sh") {
    parsed.options.script = BackupScript::kSh;
  } else {
    parsed.error = "option '--script' needs bat or sh, not '" + value + "'";
    return false;
  }
  parsed.options.script_named = true;
  return true;
}

// One option: its long name, its one-letter form (0 for none), the name of
// its value (null for an option that takes none), its line in --help, and
// what it sets. An optional value is given only after "=" (the next
// argument stays positional); without one, `set` gets an empty value.
struct OptionEntry {
  const char* name;
  char short_form;
  const char* value_name;
  const char* help;
  Setter set;
  bool value_is_optional = false;
};

// The order of the rows is the order of the help lines. A new option needs only a row and a
// setter; its name is written with the leading dashes, as it is compared with what was typed.
constexpr OptionEntry kOptions[] = {
    {"--directory", 'C', "DIR",
     "change to DIR first: the configuration and every relative path are "
     "taken there",
     set_directory},
    {"--quiet", 'q', nullptr,
     "no screen and no notes; only failures, on stderr (for cron)", set_quiet},
    {"--dry-run", 'n', nullptr,
     "change nothing; print what each area would get", set_dry_run},
    {"--follow-symlinks", 0, nullptr,
     "rewrite the file a symbolic-link listing leads to", set_follow_symlinks},
    {"--drive", 0, "X:=DIR",
     "the board's drive X: is the directory DIR here", set_drive},
    {"--current-drive", 0, "X:",
     "paths rooted without a drive letter are on X:", set_current_drive},
    {"--wait-for-writers", 0, "SECONDS",
     "wait up to SECONDS (0 to 3600, default 2) for the board to close each "
     "listing it writes to",
     set_writer_wait},
    {"--show-styles", 0, "N",
     "show header style N (all nine without N) with the configuration's "
     "texts, and exit",
     set_show_styles, true},
    {"--raw", 0, nullptr,
     "with --show-styles: the code-page-437 bytes a listing holds", set_raw},
    {"--config-encoding", 0, "ENC",
     "cp437: the configuration's texts and the disk names are bytes; "
     "utf-8: they must convert from UTF-8 to code page 437; by default they "
     "convert where they can",
     set_config_encoding},
    {"--script", 0, "KIND",
     "with D, write delbak.bat (bat, the default) or delbak.sh (sh)",
     set_script},
    {"--help", 'h', nullptr, "show this text and exit", set_help},
    {"--version", 'V', nullptr, "show the version and exit", set_version},
};

// The pointer leads into the constant table, so it stays valid for the whole run. Names must match
// in full.
const OptionEntry* find_long(std::string_view name) {
  for (const OptionEntry& option : kOptions) {
    if (name == option.name) return &option;
  }
  return nullptr;
}

const OptionEntry* find_short(std::string_view argument) {
  if (argument.size() != 2 || argument[0] != '-') return nullptr;
  for (const OptionEntry& option : kOptions) {
    // The test for 0 keeps the entries without a short form out of the comparison.
    if (option.short_form != 0 && argument[1] == option.short_form) return &option;
  }
  return nullptr;
}

bool is_option(std::string_view argument) {
  // An unknown argument with two dashes counts as an option and is later reported, whereas an
  // unknown "-x" is a positional argument and gives no error.
  return argument.substr(0, 2) == "--" || find_short(argument) != nullptr;
}

// Takes one option, and its value from the next argument where it needs
// one; `next` is advanced past what was used. False with `error` set.
bool take_option(const std::vector<std::string>& args, std::size_t& next,
                 ParsedArguments& parsed) {
  // The position moves on before the option is looked up, so even an unknown option is used up and
  // the caller's loop gets ahead.
  const std::string& argument = args[next++];
  std::string_view name = argument;
  std::string value;
  bool has_value = false;
  std::size_t equals = argument.find('=');
  // Only long options are split, at their first '=': "--drive=C:=/srv" gives the name "--drive"
  // and the value "C:=/srv".
  if (argument.substr(0, 2) == "--" && equals != std::string::npos) {
    name = std::string_view(argument).substr(0, equals);
    value = argument.substr(equals + 1);
    has_value = true;
  }
  const OptionEntry* option = find_long(name);
  if (option == nullptr) option = find_short(argument);
  if (option == nullptr) {
    parsed.error = "unknown option '" + std::string(name) + "'";
    return false;
  }
  if (option->value_name == nullptr) {
    if (has_value) {
      parsed.error = "option '" + std::string(option->name) + "' takes no value";
      return false;
    }
    return option->set(parsed, value);
  }
  // The next argument is not looked at, so in "--show-styles 3" the 3 remains positional.
  if (option->value_is_optional && !has_value) return option->set(parsed, "");
  if (!has_value) {
    if (next >= args.size()) {
      parsed.error = "option '" + std::string(option->name) + "' needs a value";
      return false;
    }
    // The next argument is taken whatever it looks like: after "-C", even "--quiet" or "--" is the
    // directory's name.
    value = args[next++];
  }
  if (value.empty()) {
    parsed.error = "option '" + std::string(option->name) + "' needs a value";
    return false;
  }
  return option->set(parsed, value);
}

}  // namespace

ParsedArguments parse_arguments(const std::vector<std::string>& args) {
  ParsedArguments parsed;
  std::string first_error;
  std::size_t next = 0;
  while (next < args.size()) {
    const std::string& argument = args[next];
    // This must come before the test for an option, which would accept "--" as one because of its
    // two dashes.
    if (argument == kEndOfOptions) {
      parsed.positionals.insert(parsed.positionals.end(),
                                args.begin() + static_cast<long>(next) + 1,
                                args.end());
      break;
    }
    if (!is_option(argument)) {
      parsed.positionals.push_back(argument);
      ++next;
      continue;
    }
    // Parsing goes on after an error so that a later --help is still seen. A later error
    // overwrites the text in the result, which is why the first is kept apart and put back at the
    // end.
    if (!take_option(args, next, parsed) && first_error.empty()) {
      first_error = parsed.error;
    }
  }
  if (parsed.outcome == ArgumentsOutcome::kRun && !first_error.empty()) {
    parsed.outcome = ArgumentsOutcome::kError;
  }
  parsed.error = first_error;
  return parsed;
}

bool draws_screen(const std::vector<std::string>& args) {
  // Runs the full parser, so its answer matches the outcome the run itself gets from the same
  // arguments; parsing opens no file and prints nothing.
  return parse_arguments(args).outcome == ArgumentsOutcome::kRun;
}

namespace {

bool is_lone_sign(const std::string& word) {
  if (word.size() != 1) return false;
  char c = word[0];
  return !((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           (c >= '0' && c <= '9'));
}

// The words of a text; a lone sign ("\\", "<") goes with the word after
// it, since at the end of a line it would read as something else.
std::vector<std::string> help_words(std::string_view text) {
  std::vector<std::string> words;
  bool glue = false;
  while (!text.empty()) {
    std::size_t space = text.find(' ');
    std::string word(text.substr(0, space));
    text = space == std::string_view::npos ? std::string_view()
                                           : text.substr(space + 1);
    if (word.empty()) continue;
    if (glue) {
      // There is a word to add to, because the flag is set only after one was stored. "A < B C"
      // becomes "A", "< B" and "C", and the middle one is never broken across lines.
      words.back() += ' ' + word;
    } else {
      words.push_back(word);
    }
    glue = is_lone_sign(word);
  }
  return words;
}

// Words of `text` after `out`, whose last line is at `column`; lines broken
// before kHelpWidth and continued at `indent`.
void append_wrapped(std::string& out, std::size_t column, std::size_t indent,
                    std::string_view text) {
  bool line_start = true;
  for (const std::string& word : help_words(text)) {
    // The 1 is the blank before the word: at column 70 a word of 8 characters ends at 79 and fits,
    // one of 9 goes to the next line. The first word of a line is written however long it is, so
    // no empty line arises.
    if (!line_start && column + 1 + word.size() > kHelpWidth) {
      out += '\n';
      out += std::string(indent, ' ');
      column = indent;
      line_start = true;
    }
    if (!line_start) {
      out += ' ';
      ++column;
    }
    out += word;
    column += word.size();
    line_start = false;
  }
  out += '\n';
}

std::string help_entry(const std::string& left, std::string_view text,
                       std::size_t column = kHelpColumn) {
  std::string out = left;
  // At least two blanks separate the parts. With the text at column 26, a left part of 24
  // characters is padded by two, while one of 25 puts the text on a line of its own. "
  // --wait-for-writers SECONDS" has 32 and so breaks.
  if (left.size() + 1 >= column) {
    out += "\n" + std::string(column, ' ');
  } else {
    out += std::string(column - left.size(), ' ');
  }
  append_wrapped(out, column, column, text);
  return out;
}

std::string help_list(const char* title, const std::vector<HelpEntry>& list,
                      std::size_t column = kHelpColumn) {
  std::string text = std::string(title) + ":\n";
  for (const HelpEntry& entry : list) {
    text += help_entry(std::string("  ") + entry.left, entry.text, column);
  }
  return text;
}

}  // namespace

std::string options_help() {
  std::string text;
  for (const OptionEntry& option : kOptions) {
    std::string left = "  ";
    if (option.short_form != 0) {
      left += '-';
      left += option.short_form;
      left += ", ";
    } else {
      // Four blanks take the place of a short form such as "-q, ", so that the long names line up.
      left += "    ";
    }
    left += option.name;
    if (option.value_is_optional) {
      left += std::string("[=") + option.value_name + "]";
    } else if (option.value_name != nullptr) {
      left += ' ';
      left += option.value_name;
    }
    text += help_entry(left, option.help);
  }
  return text;
}

std::string help_text(const HelpPage& page) {
  std::string text = std::string(page.usage) + "\n\n";
  append_wrapped(text, 0, 0, page.summary);
  text += "\n" + help_list("Modes", page.modes);
  text += "\nOptions:\n" + options_help();
  text += "\nBoard paths:\n  ";
  std::string paragraph = page.board_paths;
  for (char& c : paragraph) {
    // Words are split at blanks only; a line feed left in would stay inside a word and make the
    // column count wrong.
    if (c == '\n') c = ' ';
  }
  // The two blanks of the first line are already written above, hence the starting column equals
  // the indent.
  append_wrapped(text, kListIndent, kListIndent, paragraph);
  text += "\n" + help_list("Exit status", page.exit_statuses,
                            kExitStatusColumn);
  text += "\nSee " + std::string(page.manual) + ".\n";
  return text;
}

int answer_without_screen(const ParsedArguments& parsed,
                          const ProgramTexts& texts, std::ostream& out,
                          std::ostream& err) {
  switch (parsed.outcome) {
    case ArgumentsOutcome::kHelp:
      out << texts.help;
      break;
    case ArgumentsOutcome::kVersion:
      out << texts.name << " " << CAPS_VERSION << "\n";
      break;
    case ArgumentsOutcome::kError:
    case ArgumentsOutcome::kRun:
      err << texts.name << ": " << parsed.error << "\n" << texts.usage << "\n"
          << "Try '" << texts.name << " --help' for more information.\n";
      return kExitWrongOption;
  }
  out.flush();
  return kExitAnswered;
}

bool enter_run_directories(FileSystem& fs, const RunOptions& options,
                           const char* program, std::ostream& err) {
  for (const std::string& directory : options.directories) {
    // Each change starts from where the last one led, so "-C a -C b" ends in a/b. After a failure
    // the directories entered before it stay entered; nothing is undone.
    if (fs.change_directory(directory)) continue;
    // The reason is fetched right after the failed change, before another call on the file system
    // could replace it. Where it is empty, the message ends after the name, without a colon.
    std::string reason = fs.last_error();
    err << program << ": cannot change to the directory '" << directory
        << "'" << (reason.empty() ? "" : ": ") << reason << "\n";
    err.flush();
    return false;
  }
  return true;
}

}  // namespace caps
