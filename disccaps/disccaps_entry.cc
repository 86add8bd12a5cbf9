#include "disccaps/disccaps_entry.h"

#include <memory>
#include <ostream>
#include <utility>

#include "core/config.h"
#include "core/screen_text.h"
#include "core/style_gallery.h"
#include "core/banner.h"
#include "platform/dos_text.h"

namespace caps {

namespace {

constexpr const char* kConfigName = "DISCCAPS.CFG";
// Tried where the file system tells case apart and the upper-case name is
// not there.
constexpr const char* kLowerCaseConfigName = "disccaps.cfg";

constexpr int kFatalRow = 9;
constexpr int kHeaderNumberColumn = 2;
constexpr int kHeaderNumberRow = 10;

// Row 2 of the banner, inside its borders.
constexpr std::string_view kDisccapsBannerTitle =
    "    ZEDav Irizaz Uzodeve    ";

constexpr std::string_view kDiscTitleSuffix = " Cd-Rom";
// The disc whose title the headers of --show-styles carry.
constexpr const char* kSampleDiscName = "Sample Disc";

constexpr const char* kDisccapsUsage = "Usage: disccaps [OPTION]... [CONFIG]";
constexpr const char* kDisccapsManualHint = "See disccaps(1) or DISCCAPS.DOC.";

// The screen of a run that finds no configuration: rows 9 to 13. The
// message names the file as the DOS program did.
constexpr const char* kNoConfigName = "Disccaps.cfg";

void show_usage(Console& console, const BoardPath& config,
                const std::string& reason) {
  Message message =
      path_message("\a\aCannot Open Config File %s!\a\a", config);
  message.reason = reason;
  console.set_color(kBlinkingYellow);
  console.go_to(1, kFatalRow);
  console.write(message.screen);
  console.report(log_line(message));
  console.usage_hint(kDisccapsManualHint);
  console.write("\r\n");
  console.set_color(kLightRed);
  console.write("\r\nUsage:   DISCCAPS <config.name>\r\n\r\n");
  console.set_color(kWhite);
  console.write("   PLEASE SEE DISCCAPS.DOC FOR MORE DETAILS!       ");
}

void show_open_failure(Console& console, const Message& message) {
  // The colour is set first because show_message() leaves it as it is; white is put back for
  // whatever is written next.
  console.set_color(kBlinkingYellow);
  show_message(console, kFatalRow, message);
  console.set_color(kWhite);
}

void show_open_failure(Console& console, const BoardPath& file,
                       const std::string& reason) {
  Message message = path_message("\a\aError Opening %s!\a\a", file);
  message.reason = reason;
  show_open_failure(console, message);
}

// A list that names no area is nothing to do, not a failure.
void note_empty_list(Console& console, const CdromAreaList& list,
                     const std::string& list_path) {
  // After a read error the counts prove nothing about the list, and the caller reports that error
  // itself.
  if (list.read_failed() || list.area_lines() > 0) return;
  if (!list.areas_found()) {
    console.note(format_text("no line containing Areas in %s",
                             list_path.c_str()));
  } else {
    console.note(format_text("no area line after Areas in %s",
                             list_path.c_str()));
  }
}

// `name` is the name it was opened by.
std::unique_ptr<ReadableFile> open_default_config(FileSystem& fs,
                                                  std::string& name) {
  name = kConfigName;
  std::unique_ptr<ReadableFile> file = fs.open_for_reading(kConfigName);
  if (!file && !fs.plain_file_exists(kConfigName)) {
    name = kLowerCaseConfigName;
    file = fs.open_for_reading(kLowerCaseConfigName);
  }
  return file;
}

// The configuration file the arguments name, or the default one; `name`
// is the name it was opened by.
std::unique_ptr<ReadableFile> open_config(FileSystem& fs,
                                          const std::vector<std::string>& args,
                                          std::string& name) {
  if (args.empty()) return open_default_config(fs, name);
  name = args[0];
  return fs.open_for_reading(args[0]);
}

void show_start_up_banner(Console& console) {
  console.clear_screen();
  console.set_color(kLightRed);
  draw_banner(console, kDisccapsBannerTitle);
}

void show_header_number(Console& console, int header_number) {
  write_at(console, kHeaderNumberColumn, kHeaderNumberRow,
           format_text("Using Header Number:  %d", header_number));
}

// A fatal message, as the configuration's are.
void show_unusable_disk_name(Console& console, long long line_number,
                             const Cp437Text& name) {
  std::string text =
      name.form == TextForm::kNoCp437Form
          ? format_text("\a\aDisk Name On Line %lld: %s Not In Code Page "
                        "437!\a\a",
                        line_number, code_point_name(name.missing).c_str())
          : format_text("\a\aDisk Name On Line %lld Is Not UTF-8!\a\a",
                        line_number);
  show_open_failure(console, plain_message(text));
}

// Only the first argument is read, as the DOS program read it; the others
// are said on standard error only, since the screen is the DOS program's.
void report_ignored_arguments(Console& console,
                              const std::vector<std::string>& args) {
  for (std::size_t i = 1; i < args.size(); ++i) {
    console.report(format_text("the argument '%s' is ignored; every listing "
                               "of the CD-ROM area list is rewritten",
                               args[i].c_str()));
  }
}

std::string path_too_long_message(const std::string& path) {
  // The path comes with one byte past the limit, which only proves that it is too long; the
  // message shows the first 72 bytes and then the dots.
  std::string shown = path.substr(0, kListingPathLimit);
  return format_text("Listing Path Too Long: %s...", shown.c_str());
}

}  // namespace

std::string disccaps_help() {
  return help_text(HelpPage{
      kDisccapsUsage,
      "Puts the board's boxed header on top of the listing of every CD-ROM "
      "area named in the CD-ROM area list, titled with the name of its disc. "
      "The former contents of each listing are kept in qzfiles.bak in the "
      "current directory (DIR with -C), which the next area's backup "
      "replaces. CONFIG is the six-line configuration file; without it, "
      "DISCCAPS.CFG in the current directory. Standard error gets a line for "
      "each failure and note, and at the end a summary of what the run did.",
      {
          {"CONFIG", "rewrite the listing of every area of the CD-ROM area list"},
      },
      {
          {"0",
           "every listing named in the list was rewritten, or there was "
           "nothing to do"},
          {"1",
           "a fatal error: the configuration file or the CD-ROM area list "
           "could not be opened, a configuration line is too long, an option "
           "is wrong, or the directory of -C cannot be entered"},
          {"2", "an area failed; the other areas were done"},
      },
      kBoardPathsHelp,
      "disccaps(1)"});
}

// A disk name "GAMES" gives "GAMES Cd-Rom", centred in the title's width. With no disk name in
// force the suffix stands alone.
std::string disc_title(std::string_view disk_name) {
  std::string title(disk_name);
  title.append(kDiscTitleSuffix);
  return center_in_width(title, kAreaTitleWidth);
}

namespace {

// One area of the list; false when it failed.
bool rewrite_cdrom_area(RewriteServices services, const CdromArea& area,
                        int header_number, HeaderFields& fields,
                        BoardPathResolver& paths, bool follow_symlinks,
                        DryRunReport* dry_run, long writer_wait_ms) {
  ListingPaths resolved =
      resolve_listing_paths(paths, area.listing_path, kDiscBackupPath);
  if (dry_run) return dry_run->rewrite(area.line_number, resolved, false,
                                       follow_symlinks);
  if (!resolved.ok()) {
    show_unresolved_listing(services.console, resolved.failed_path(),
                            resolved.failure(), false);
    return false;
  }
  RewriteRequest request;
  request.listing_path = resolved.listing.system;
  request.backup_path = resolved.backup.system;
  request.listing_text = resolved.listing.text;
  request.backup_text = resolved.backup.text;
  request.area_title = disc_title(area.disk_name);
  request.header_number = header_number;
  request.show_area_flags = false;
  request.follow_symlinks = follow_symlinks;
  request.writer_wait_ms = writer_wait_ms;
  return rewrite_listing(services, request, fields) ==
         RewriteResult::kRewritten;
}

// --show-styles: the styles with the texts of the configuration file the
// run would read, each titled with a sample disc, on standard output; no
// screen, and no file is touched.
int show_disccaps_styles(Platform& platform, const RunOptions& options,
                         const std::vector<std::string>& args) {
  std::string config_name;
  std::unique_ptr<ReadableFile> file =
      open_config(platform.fs, args, config_name);
  std::string reason = file ? "" : platform.fs.last_error();
  GalleryRequest request;
  request.header_number = options.shown_style;
  request.raw = options.raw;
  request.show_area_flags = false;
  request.area_title = disc_title(kSampleDiscName);
  // Nothing is rewritten, and nothing fails.
  print_style_gallery(request, std::move(file), config_name, reason,
                      platform);
  return kDisccapsAllRewritten;
}

}  // namespace

CdromWalkOutcome walk_cdrom_areas(RewriteServices services, CdromAreaList& list,
                                  int header_number, HeaderFields& fields,
                                  BoardPathResolver& paths,
                                  bool follow_symlinks, DryRunReport* dry_run,
                                  RunCounts* counts, long writer_wait_ms) {
  RunCounts uncounted;
  if (counts == nullptr) counts = &uncounted;
  CdromWalkOutcome outcome = CdromWalkOutcome::kAllRewritten;
  list.skip_to_areas();
  CdromArea area;
  for (;;) {
    CdromAreaRead read = list.next_cdrom_area(area);
    if (read == CdromAreaRead::kEndOfList) break;
    if (read == CdromAreaRead::kUnusableDiskName) {
      show_unusable_disk_name(services.console, area.line_number,
                              list.unusable_disk_name());
      return CdromWalkOutcome::kUnusableDiskName;
    }
    if (read == CdromAreaRead::kPathTooLong) {
      if (dry_run) {
        dry_run->action(area.line_number,
                        path_too_long_message(area.listing_path),
                        BoardPath{area.listing_path, area.listing_path});
      } else {
        show_message(services.console, kMessageRow,
                     path_too_long_message(area.listing_path));
      }
      outcome = CdromWalkOutcome::kSomeAreaFailed;
      ++counts->failed;
      continue;
    }
    if (rewrite_cdrom_area(services, area, header_number, fields, paths,
                           follow_symlinks, dry_run, writer_wait_ms)) {
      ++counts->rewritten;
    } else {
      outcome = CdromWalkOutcome::kSomeAreaFailed;
      ++counts->failed;
    }
  }
  return outcome;
}

int answer_disccaps_request(const std::vector<std::string>& args,
                          std::ostream& out, std::ostream& err) {
  return answer_without_screen(
      parse_arguments(args), ProgramTexts{"disccaps", kDisccapsUsage, disccaps_help()},
      out, err);
}

int run_disccaps(Platform& platform, const std::vector<std::string>& args) {
  ParsedArguments parsed = parse_arguments(args);
  if (parsed.outcome != ArgumentsOutcome::kRun) {
    return answer_disccaps_request(args, platform.standard_output,
                                platform.standard_error);
  }
  if (!enter_run_directories(platform.fs, parsed.options, "disccaps",
                             platform.standard_error)) {
    return kExitWrongOption;
  }
  return run_disccaps_parsed(platform, parsed.options, parsed.positionals);
}

int run_disccaps_parsed(Platform& platform, const RunOptions& options,
                 const std::vector<std::string>& args) {
  if (options.show_styles) return show_disccaps_styles(platform, options, args);
  ReportOnlyConsole report_only(platform.console);
  Console& console = options.dry_run ? report_only : platform.console;
  BoardPathResolver paths(platform.fs, options);
  show_start_up_banner(console);
  report_ignored_arguments(console, args);

  ToolConfig config;
  {
    std::string config_name;
    std::unique_ptr<ReadableFile> config_file =
        open_config(platform.fs, args, config_name);
    if (!config_file) {
      const std::string reason = platform.fs.last_error();
      if (args.empty()) {
        show_usage(console,
                   start_up_file_named(platform.fs, kNoConfigName, kConfigName),
                   reason);
      } else {
        show_open_failure(
            console, start_up_file_named(platform.fs, args[0], args[0]),
            reason);
      }
      return kDisccapsFatal;
    }
    DosTextReader config_reader(*config_file);
    ConfigLoad loaded =
        load_config(config_reader, platform.random, options.config_encoding);
    config = loaded.config;
    if (!check_config(loaded, config_name, console)) return kDisccapsFatal;
  }

  Message open_failure;
  std::unique_ptr<ReadableFile> list_file =
      open_board_file(platform.fs, paths, config.list_path, open_failure);
  if (!list_file) {
    show_open_failure(console, open_failure);
    return kDisccapsFatal;
  }
  // The options are both programs'; this one writes no script.
  if (options.script_named)
    console.note("--script is ignored: disccaps writes no script");
  std::unique_ptr<DryRunReport> report;
  if (options.dry_run)
    report = std::make_unique<DryRunReport>(platform.standard_output,
                                            platform.fs, "line");
  HeaderFields fields;
  set_run_texts(fields, config);
  show_header_number(console, config.header_number);

  DosTextReader list_reader(*list_file);
  CdromAreaList list(list_reader, options.config_encoding);
  RewriteNotes notes;
  RewriteServices services{console, platform.fs, platform.clock, &notes};
  RunCounts counts;
  CdromWalkOutcome outcome =
      walk_cdrom_areas(services, list, config.header_number, fields, paths,
                       options.follow_symlinks, report.get(), &counts,
                       options.writer_wait_ms);
  if (outcome == CdromWalkOutcome::kUnusableDiskName) return kDisccapsFatal;
  // The areas after a read error were never seen: the run must not pass
  // for complete.
  if (list.read_failed()) {
    show_message(console, kMessageRow,
                 plain_message(format_text("Error Reading %s",
                                           config.list_path.c_str()),
                               platform.fs.last_error()));
    outcome = CdromWalkOutcome::kSomeAreaFailed;
    ++counts.failed;
  }
  note_empty_list(console, list, config.list_path);
  if (list.disk_names_converted()) {
    console.note(format_text(
        "The disk names of %s were read as UTF-8 and written in code page 437",
        config.list_path.c_str()));
  }
  // A dry run's report is its summary.
  if (!report) give_summary(console, listing_summary(counts), counts);
  return outcome == CdromWalkOutcome::kAllRewritten ? kDisccapsAllRewritten
                                                    : kDisccapsAreaFailed;
}

}  // namespace caps
