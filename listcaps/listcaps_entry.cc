#include "listcaps/listcaps_entry.h"

#include <memory>

#include "core/config.h"
#include "core/header_fields.h"
#include "core/screen_text.h"
#include "listcaps/area_walk.h"
#include "core/banner.h"
#include "listcaps/delbak.h"
#include "listcaps/run_mode.h"
#include "platform/dos_text.h"

namespace caps {

const char* const kListcapsHelp =
    "Usage: listcaps [config-file [D | R | area-number]]\n"
    "\n"
    "Puts a boxed header on top of the listing (qzfiles.bbs) of every file\n"
    "area in the board's area definition file, and keeps the former listing\n"
    "beside it as qzfiles.bak.\n"
    "\n"
    "  (no arguments)     read LISTCAPS.CFG in the current directory\n"
    "  config-file        rewrite every area's listing; CD-ROM areas are "
    "skipped\n"
    "  config-file D      rewrite nothing; write delbak.bat, which deletes "
    "the\n"
    "                     backups\n"
    "  config-file R      rewrite CD-ROM areas too, as numbered listings in "
    "the\n"
    "                     configured CD-ROM directory\n"
    "  config-file N      rewrite the listing of area N only\n"
    "  --help, --version  show this text, or the version\n"
    "\n"
    "Exit status: 0 done, 1 fatal error, 2 an area failed or was refused.\n"
    "See listcaps(1).\n";

namespace {

// Row 2 of the banner, as the program has always shown it.
constexpr std::string_view kListcapsBannerTitle =
    " Roririd.azo Vedavi Zavidiz ";

constexpr int kHeaderNumberColumn = 2;
constexpr int kHeaderNumberRow = 10;

constexpr const char* kHelpOption = "--help";
constexpr const char* kVersionOption = "--version";
constexpr const char* kVersionLine = "listcaps " CAPS_VERSION "\n";

// The screen of a run that finds no configuration: rows 9 to 15.
constexpr const char* kNoConfigMessage =
    "\a\aCannot Open Config File Listcaps.cfg!\a\a";
constexpr const char* kUsageLine =
    "\r\nUsage:   LISTCAPS <config.name> [file_area]\r\n";
constexpr const char* kUsageCarets =
    "                         ^             ^\r\n"
    "                         Needed        Optional\r\n\r\n";
constexpr const char* kUsageSeeDoc =
    "   PLEASE SEE LISTCAPS.DOC FOR MORE DETAILS!       ";

void show_usage_screen(Console& console) {
  console.set_color(kBlinkingYellow);
  console.go_to(1, kStatusRow);
  console.write(kNoConfigMessage);
  console.report(kNoConfigMessage);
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
void show_fatal(Console& console, const std::string& message) {
  console.set_color(kBlinkingYellow);
  show_message(console, kStatusRow, message);
  console.set_color(kWhite);
}

void show_open_failure(Console& console, const std::string& name) {
  show_fatal(console, format_text("\a\aError Opening %s!\a\a", name.c_str()));
}

void show_delbak_write_failure(Console& console) {
  show_fatal(console, "\a\aError Writing delbak.bat!\a\a");
}

std::unique_ptr<ReadableFile> open_config(FileSystem& fs,
                                          const CommandLine& line) {
  std::unique_ptr<ReadableFile> file = fs.open_for_reading(line.config_name);
  // Where case tells names apart, the default name may stand in lower case.
  if (!file && line.default_config && !fs.plain_file_exists(line.config_name))
    file = fs.open_for_reading(kFallbackConfigName);
  return file;
}

// Opens, reads and checks the configuration; false after its fatal message.
bool read_configuration(Platform& platform, const CommandLine& line,
                        ToolConfig& config) {
  std::unique_ptr<ReadableFile> file = open_config(platform.fs, line);
  if (!file) {
    if (line.default_config) {
      show_usage_screen(platform.console);
    } else {
      show_open_failure(platform.console, line.config_name);
    }
    return false;
  }
  {
    DosTextReader reader(*file);
    config = load_config(reader, platform.random);
  }
  file.reset();
  return check_config_lengths(config, platform.console);
}

void show_status_rows(Console& console, const ToolConfig& config,
                      RunMode mode) {
  console.set_color(kLightRed);
  console.go_to(1, kStatusRow);
  if (mode != RunMode::single_area) console.write("Processing File Area: ");
  write_at(console, kHeaderNumberColumn, kHeaderNumberRow,
           format_text("Using Header Number:  %d", config.header_number));
}

void answer_information_request(Platform& platform,
                                const std::vector<std::string>& args) {
  platform.standard_output << (args[0] == kHelpOption ? kListcapsHelp
                                                      : kVersionLine);
}

}  // namespace

bool is_information_request(const std::vector<std::string>& args) {
  return args.size() == 1 &&
         (args[0] == kHelpOption || args[0] == kVersionOption);
}

int run_listcaps(Platform& platform, const std::vector<std::string>& args) {
  if (is_information_request(args)) {
    answer_information_request(platform, args);
    return kExitDone;
  }
  Console& console = platform.console;
  FileSystem& fs = platform.fs;

  console.clear_screen();
  console.set_color(kLightRed);
  draw_banner(console, kListcapsBannerTitle);

  CommandLine line = read_command_line(args);
  ToolConfig config;
  if (!read_configuration(platform, line, config)) return kExitFatal;

  std::unique_ptr<ReadableFile> area_file =
      fs.open_for_reading(config.list_path);
  if (!area_file) {
    show_open_failure(console, config.list_path);
    return kExitFatal;
  }

  std::unique_ptr<DelbakFile> delbak;
  if (line.mode == RunMode::delete_backups) {
    delbak = std::make_unique<DelbakFile>(fs);
    if (!delbak->create()) {
      show_open_failure(console, kDelbakName);
      return kExitFatal;
    }
  }

  HeaderFields fields;
  set_run_texts(fields, config);
  show_status_rows(console, config, line.mode);

  WalkRequest request{config, line.mode, line.requested_area, delbak.get()};
  WalkOutcome outcome = walk_areas(WalkServices{console, fs, platform.clock},
                                   *area_file, request, fields);
  area_file.reset();

  if (outcome == WalkOutcome::kAreaNotFound) return kExitFatal;
  if (outcome == WalkOutcome::kDelbakWriteFailed ||
      (delbak && !delbak->commit())) {
    show_delbak_write_failure(console);
    return kExitFatal;
  }
  return outcome == WalkOutcome::kCompleted ? kExitDone : kExitAreaFailed;
}

}  // namespace caps
