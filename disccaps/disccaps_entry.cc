#include "disccaps/disccaps_entry.h"

#include <memory>
#include <ostream>

#include "core/config.h"
#include "core/screen_text.h"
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

constexpr const char* kHelpText =
    "Usage: disccaps [config.name]\n"
    "\n"
    "Puts the board's boxed header at the top of the listing of every CD-ROM\n"
    "area named in the CD-ROM area list, titled with the name of its disc.\n"
    "The configuration file (DISCCAPS.CFG in the current directory when no\n"
    "name is given) holds six lines: the board's name, the path of the CD-ROM\n"
    "area list, two free header texts, a directory (unused here) and the\n"
    "header number (1 to 9, or 0 for a random one).\n"
    "\n"
    "Each listing's former contents are kept in qzfiles.bak in the current\n"
    "directory, which the next area's backup replaces.\n"
    "\n"
    "Exit status: 0 when every listing was rewritten, 2 when any area failed,\n"
    "1 on a fatal error.\n";

// The screen of a run that finds no configuration: rows 9 to 13.
void show_usage(Console& console) {
  constexpr std::string_view kNoConfigMessage =
      "\a\aCannot Open Config File Disccaps.cfg!\a\a";
  console.set_color(kBlinkingYellow);
  console.go_to(1, kFatalRow);
  console.write(kNoConfigMessage);
  console.report(kNoConfigMessage);
  console.write("\r\n");
  console.set_color(kLightRed);
  console.write("\r\nUsage:   DISCCAPS <config.name>\r\n\r\n");
  console.set_color(kWhite);
  console.write("   PLEASE SEE DISCCAPS.DOC FOR MORE DETAILS!       ");
}

void show_open_failure(Console& console, const std::string& name) {
  console.set_color(kBlinkingYellow);
  show_message(console, kFatalRow,
               format_text("\a\aError Opening %s!\a\a", name.c_str()));
  console.set_color(kWhite);
}

std::unique_ptr<ReadableFile> open_default_config(FileSystem& fs) {
  std::unique_ptr<ReadableFile> file = fs.open_for_reading(kConfigName);
  if (!file && !fs.plain_file_exists(kConfigName)) {
    file = fs.open_for_reading(kLowerCaseConfigName);
  }
  return file;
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

void show_path_too_long(Console& console, const std::string& path) {
  std::string shown = path.substr(0, kListingPathLimit);
  show_message(console, kMessageRow,
               format_text("Listing Path Too Long: %s...", shown.c_str()));
}

}  // namespace

bool answer_information_request(const std::vector<std::string>& args,
                                std::ostream& out) {
  if (args.size() != 1) return false;
  if (args[0] == "--help") {
    out << kHelpText;
    return true;
  }
  if (args[0] == "--version") {
    out << "disccaps " << CAPS_VERSION << "\n";
    return true;
  }
  return false;
}

std::string disc_title(std::string_view disk_name) {
  std::string title(disk_name);
  title.append(kDiscTitleSuffix);
  return center_in_width(title, kAreaTitleWidth);
}

CdromWalkOutcome walk_cdrom_areas(RewriteServices services, CdromAreaList& list,
                                  int header_number, HeaderFields& fields) {
  CdromWalkOutcome outcome = CdromWalkOutcome::kAllRewritten;
  list.skip_to_areas();
  CdromArea area;
  for (;;) {
    CdromAreaRead read = list.next_cdrom_area(area);
    if (read == CdromAreaRead::kEndOfList) break;
    if (read == CdromAreaRead::kPathTooLong) {
      show_path_too_long(services.console, area.listing_path);
      outcome = CdromWalkOutcome::kSomeAreaFailed;
      continue;
    }
    RewriteRequest request;
    request.listing_path = area.listing_path;
    request.backup_path = kDiscBackupPath;
    request.area_title = disc_title(area.disk_name);
    request.header_number = header_number;
    request.show_area_flags = false;
    if (rewrite_listing(services, request, fields) !=
        RewriteResult::kRewritten) {
      outcome = CdromWalkOutcome::kSomeAreaFailed;
    }
  }
  return outcome;
}

int run_disccaps(Platform& platform, const std::vector<std::string>& args) {
  if (answer_information_request(args, platform.standard_output)) {
    return kDisccapsAllRewritten;
  }
  Console& console = platform.console;
  show_start_up_banner(console);

  ToolConfig config;
  {
    std::unique_ptr<ReadableFile> config_file =
        args.empty() ? open_default_config(platform.fs)
                     : platform.fs.open_for_reading(args[0]);
    if (!config_file) {
      if (args.empty()) {
        show_usage(console);
      } else {
        show_open_failure(console, args[0]);
      }
      return kDisccapsFatal;
    }
    DosTextReader config_reader(*config_file);
    config = load_config(config_reader, platform.random);
  }
  if (!check_config_lengths(config, console)) return kDisccapsFatal;

  std::unique_ptr<ReadableFile> list_file =
      platform.fs.open_for_reading(config.list_path);
  if (!list_file) {
    show_open_failure(console, config.list_path);
    return kDisccapsFatal;
  }
  HeaderFields fields;
  set_run_texts(fields, config);
  show_header_number(console, config.header_number);

  DosTextReader list_reader(*list_file);
  CdromAreaList list(list_reader);
  RewriteServices services{console, platform.fs, platform.clock};
  CdromWalkOutcome outcome =
      walk_cdrom_areas(services, list, config.header_number, fields);
  // The areas after a read error were never seen: the run must not pass
  // for complete.
  if (list.read_failed()) {
    show_message(console, kMessageRow,
                 format_text("Error Reading %s", config.list_path.c_str()));
    outcome = CdromWalkOutcome::kSomeAreaFailed;
  }
  return outcome == CdromWalkOutcome::kAllRewritten ? kDisccapsAllRewritten
                                                    : kDisccapsAreaFailed;
}

}  // namespace caps
