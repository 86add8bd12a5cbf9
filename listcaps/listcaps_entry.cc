#include "listcaps/listcaps_entry.h"

#include <memory>
#include <utility>

#include "core/board_path.h"
#include "core/config.h"
#include "core/dry_run.h"
#include "core/header_fields.h"
#include "core/run_options.h"
#include "core/run_summary.h"
#include "core/screen_text.h"
#include "core/style_gallery.h"
#include "listcaps/area_walk.h"
#include "core/banner.h"
#include "listcaps/delbak.h"
#include "listcaps/run_mode.h"
#include "platform/dos_text.h"

namespace caps {

namespace {

constexpr const char* kListcapsUsage =
    "Usage: listcaps [OPTION]... [CONFIG [D | R | AREA]]";
constexpr const char* kListcapsManualHint = "See listcaps(1) or LISTCAPS.DOC.";

}  // namespace

std::string listcaps_help() {
  return help_text(HelpPage{
      kListcapsUsage,
      "Puts a boxed header on top of the listing (qzfiles.bbs) of every file "
      "area in the board's area definition file, and keeps the former "
      "listing beside it as qzfiles.bak. CONFIG is the six-line "
      "configuration file; without it, LISTCAPS.CFG in the current "
      "directory (DIR with -C). Standard error gets a line for each failure "
      "and note, and at the end a summary of what the run did.",
      {
          {"CONFIG", "rewrite every area's listing; CD-ROM areas are skipped"},
          {"CONFIG D",
           "rewrite nothing; write delbak.bat, or delbak.sh with --script "
           "sh, which deletes the backups"},
          {"CONFIG R",
           "rewrite CD-ROM areas too, as numbered listings in the configured "
           "CD-ROM directory"},
          {"CONFIG AREA", "rewrite the listing of area number AREA only"},
      },
      {
          {"0",
           "every area was rewritten (or got its line in delbak.bat or "
           "delbak.sh), or there was nothing to do"},
          {"1",
           "a fatal error: a file of the run could not be opened or written, "
           "a configuration line is too long, area AREA does not exist, an "
           "option is wrong, or the directory of -C cannot be entered"},
          {"2", "an area failed or was refused; the other areas were done"},
      },
      kBoardPathsHelp,
      "listcaps(1)"});
}

namespace {

// Row 2 of the banner, as the program has always shown it.
constexpr std::string_view kListcapsBannerTitle =
    " Roririd.azo Vedavi Zavidiz ";

constexpr int kHeaderNumberColumn = 2;
constexpr int kHeaderNumberRow = 10;


// The screen of a run that finds no configuration: rows 9 to 15. The
// message names the file as the DOS program did.
constexpr const char* kNoConfigMessage = "\a\aCannot Open Config File %s!\a\a";
constexpr const char* kNoConfigName = "Listcaps.cfg";
constexpr const char* kUsageLine =
    "\r\nUsage:   LISTCAPS <config.name> [file_area]\r\n";
// The carets stand under the two arguments of kUsageLine, so a change to the width of either text
// needs the same change in the other.
constexpr const char* kUsageCarets =
    "                         ^             ^\r\n"
    "                         Needed        Optional\r\n\r\n";
constexpr const char* kUsageSeeDoc =
    "   PLEASE SEE LISTCAPS.DOC FOR MORE DETAILS!       ";

void show_usage_screen(Console& console, const BoardPath& config,
                       const std::string& reason) {
  Message message = path_message(kNoConfigMessage, config);
  message.reason = reason;
  console.set_color(kBlinkingYellow);
  console.go_to(1, kStatusRow);
  console.write(message.screen);
  console.report(log_line(message));
  console.usage_hint(kListcapsManualHint);
  console.write("\r\n");
  console.set_color(kLightRed);
  console.write(kUsageLine);
  console.set_color(kYellow);
  console.write(kUsageCarets);
  console.set_color(kWhite);
  console.write(kUsageSeeDoc);
}

// A fatal message on the status row: blinking, then the colour is left
// white. The row is cleared first, since the counter may stand there.
void show_fatal(Console& console, const Message& message) {
  console.set_color(kBlinkingYellow);
  show_message(console, kStatusRow, message);
  console.set_color(kWhite);
}

void show_open_failure(Console& console, const BoardPath& file,
                       const std::string& reason) {
  Message message = path_message("\a\aError Opening %s!\a\a", file);
  message.reason = reason;
  show_fatal(console, message);
}

void show_delbak_write_failure(Console& console, const char* name,
                               const std::string& reason) {
  show_fatal(console,
             plain_message(format_text("\a\aError Writing %s!\a\a", name),
                           reason));
}

// --script means something in delete-backup mode only; elsewhere the run
// goes on as if it were not given, and says so.
void note_ignored_script(Console& console, const RunOptions& options,
                         RunMode mode) {
  if (options.script_named && mode != RunMode::delete_backups)
    console.note("--script is ignored: only delete-backup mode (D) writes a "
                 "script");
}

// Null where it cannot be opened, with `reason` why; `name` is the name it
// was opened by.
std::unique_ptr<ReadableFile> open_config(FileSystem& fs,
                                          const CommandLine& line,
                                          std::string& reason,
                                          std::string& name) {
  name = line.config_name;
  std::unique_ptr<ReadableFile> file = fs.open_for_reading(line.config_name);
  if (file || !line.default_config) {
    reason = fs.last_error();
    return file;
  }
  reason = fs.last_error();
  // Where case tells names apart, the default name may stand in lower case;
  // a default name that is there as something else (a directory) keeps its
  // own reason.
  FileIdentity there;
  if (fs.identity(line.config_name, there)) return nullptr;
  name = kFallbackConfigName;
  file = fs.open_for_reading(kFallbackConfigName);
  if (!file) reason = fs.last_error();
  return file;
}

// Opens, reads and checks the configuration; false after its fatal message.
bool read_configuration(Platform& platform, Console& console,
                        const CommandLine& line, ConfigEncoding encoding,
                        ToolConfig& config) {
  std::string reason;
  std::string name;
  std::unique_ptr<ReadableFile> file =
      open_config(platform.fs, line, reason, name);
  if (!file) {
    if (line.default_config) {
      show_usage_screen(console,
                        start_up_file_named(platform.fs, kNoConfigName,
                                            line.config_name),
                        reason);
    } else {
      show_open_failure(
          console,
          start_up_file_named(platform.fs, line.config_name, line.config_name),
          reason);
    }
    return false;
  }
  ConfigLoad loaded;
  {
    DosTextReader reader(*file);
    loaded = load_config(reader, platform.random, encoding);
  }
  file.reset();
  config = loaded.config;
  return check_config(loaded, name, console);
}

// --show-styles: the styles with the texts of the configuration file the
// run would read, on standard output; no screen, and no file is touched.
int show_listcaps_styles(Platform& platform, const RunOptions& options,
                         const std::vector<std::string>& args) {
  CommandLine line = read_command_line(args);
  std::string reason;
  std::string name;
  std::unique_ptr<ReadableFile> file =
      open_config(platform.fs, line, reason, name);
  GalleryRequest request;
  request.header_number = options.shown_style;
  request.raw = options.raw;
  request.show_area_flags = true;
  request.area_title = area_title(kSampleAreaNumber, kSampleAreaName);
  // A file not found is named as the run names it, by its first name.
  if (!file) name = line.config_name;
  print_style_gallery(request, std::move(file), name, reason, platform);
  return kExitDone;
}

void show_status_rows(Console& console, const ToolConfig& config,
                      RunMode mode) {
  console.set_color(kLightRed);
  console.go_to(1, kStatusRow);
  // Single-area mode leaves the status row without this label; the header number below is drawn in
  // every mode.
  if (mode != RunMode::single_area) console.write("Processing File Area: ");
  write_at(console, kHeaderNumberColumn, kHeaderNumberRow,
           format_text("Using Header Number:  %d", config.header_number));
}

}  // namespace

// Parses the arguments itself and needs only two streams, so it can be called before a Platform
// exists.
int answer_listcaps_request(const std::vector<std::string>& args,
                          std::ostream& out, std::ostream& err) {
  return answer_without_screen(
      parse_arguments(args), ProgramTexts{"listcaps", kListcapsUsage, listcaps_help()},
      out, err);
}

int run_listcaps(Platform& platform, const std::vector<std::string>& args) {
  ParsedArguments parsed = parse_arguments(args);
  if (parsed.outcome != ArgumentsOutcome::kRun) {
    return answer_listcaps_request(args, platform.standard_output,
                                platform.standard_error);
  }
  if (!enter_run_directories(platform.fs, parsed.options, "listcaps",
                             platform.standard_error)) {
    return kExitWrongOption;
  }
  return run_listcaps_parsed(platform, parsed.options, parsed.positionals);
}

int run_listcaps_parsed(Platform& platform, const RunOptions& options,
                 const std::vector<std::string>& args) {
  if (options.show_styles) return show_listcaps_styles(platform, options, args);
  ReportOnlyConsole report_only(platform.console);
  Console& console = options.dry_run ? report_only : platform.console;
  FileSystem& fs = platform.fs;
  BoardPathResolver paths(fs, options);

  console.clear_screen();
  console.set_color(kLightRed);
  draw_banner(console, kListcapsBannerTitle);

  CommandLine line = read_command_line(args);
  // On standard error only: the screen is the DOS program's.
  for (const std::string& report : line.reports) console.report(report);
  ToolConfig config;
  if (!read_configuration(platform, console, line, options.config_encoding,
                          config)) {
    return kExitFatal;
  }

  Message open_failure;
  std::unique_ptr<ReadableFile> area_file =
      open_board_file(fs, paths, config.list_path, open_failure);
  if (!area_file) {
    show_fatal(console, open_failure);
    return kExitFatal;
  }

  note_ignored_script(console, options, line.mode);
  const char* script = script_name(options.script);
  std::string not_replaceable;
  if (line.mode == RunMode::delete_backups && options.dry_run &&
      !delbak_replaceable(fs, not_replaceable, options.script)) {
    show_open_failure(console, BoardPath{script, script}, not_replaceable);
    return kExitFatal;
  }
  std::unique_ptr<DryRunReport> report;
  if (options.dry_run)
    report = std::make_unique<DryRunReport>(platform.standard_output, fs);
  std::unique_ptr<DelbakFile> delbak;
  if (line.mode == RunMode::delete_backups && !report) {
    delbak = std::make_unique<DelbakFile>(fs, options.script);
    if (!delbak->create()) {
      show_open_failure(console, BoardPath{script, script},
                        delbak->failure_reason());
      return kExitFatal;
    }
  }

  HeaderFields fields;
  set_run_texts(fields, config);
  show_status_rows(console, config, line.mode);

  WalkRequest request{config, line.mode, line.requested_area, delbak.get(),
                      options.follow_symlinks, options.writer_wait_ms};
  request.script = options.script;
  RewriteNotes notes;
  RunCounts counts;
  WalkOutcome outcome =
      walk_areas(WalkServices{console, fs, platform.clock, &notes, paths,
                              report.get(), &counts},
                 *area_file, request, fields);
  area_file.reset();

  if (outcome == WalkOutcome::kAreaNotFound) return kExitFatal;
  if (outcome == WalkOutcome::kDelbakWriteFailed) {
    // The walk stopped right after the write that failed.
    show_delbak_write_failure(console, script, fs.last_error());
    return kExitFatal;
  }
  if (delbak && !delbak->commit()) {
    show_delbak_write_failure(console, script, delbak->failure_reason());
    return kExitFatal;
  }
  // A dry run's report is its summary.
  if (!report) {
    give_summary(console,
                 line.mode == RunMode::delete_backups ? delbak_summary(counts)
                                                      : area_summary(counts),
                 counts);
  }
  return outcome == WalkOutcome::kCompleted ? kExitDone : kExitAreaFailed;
}

}  // namespace caps
