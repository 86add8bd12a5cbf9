#include "core/style_gallery.h"

#include <string_view>
#include <vector>

#include "core/header_styles.h"
#include "core/listing_lines.h"
#include "core/screen_text.h"
#include "platform/cp437.h"
#include "platform/dos_text.h"

namespace caps {

namespace {

// The line end a listing's lines get from DosTextWriter.
constexpr std::string_view kListingLineEnd = "\r\n";

std::string title_line(int header_number) {
  return "Header Number " + std::to_string(header_number);
}

// "Shows: area title, board name, free texts 1 and 2, totals, date and
// time, area flags", in the order the configuration file and the
// rewrite give them.
std::string contents_line(const StyleContents& contents) {
  std::vector<std::string> shown;
  if (contents.area_title) shown.emplace_back("area title");
  if (contents.board_name) shown.emplace_back("board name");
  if (contents.free_text_1 && contents.free_text_2) {
    shown.emplace_back("free texts 1 and 2");
  } else if (contents.free_text_1) {
    shown.emplace_back("free text 1");
  } else if (contents.free_text_2) {
    shown.emplace_back("free text 2");
  }
  if (contents.totals) shown.emplace_back("totals");
  if (contents.date && contents.time) {
    shown.emplace_back("date and time");
  } else if (contents.date) {
    shown.emplace_back("date");
  }
  if (contents.area_flags) shown.emplace_back("area flags");
  std::string line = "Shows:";
  for (std::size_t i = 0; i < shown.size(); ++i) {
    line += i == 0 ? " " : ", ";
    line += shown[i];
  }
  return line;
}

void append_line(std::string& out, std::string_view line, bool raw) {
  out += line;
  out += raw ? kListingLineEnd : "\n";
}

// The rendered header's rows (each ending LF) in the gallery's form: the
// bytes as they are, or each row's glyphs; a row's own bytes are never
// taken for a line end, the 0x1F arrow among them.
void append_header(std::string& out, std::string_view header, bool raw) {
  while (!header.empty()) {
    std::size_t end = header.find('\n');
    std::string_view row = header.substr(0, end);
    append_line(out, raw ? std::string(row) : cp437_to_utf8(row), raw);
    if (end == std::string_view::npos) break;
    header.remove_prefix(end + 1);
  }
}

}  // namespace

ToolConfig gallery_config(ReadableFile* file, Random& random) {
  if (file != nullptr) {
    DosTextReader reader(*file);
    return load_config(reader, random);
  }
  ToolConfig config;
  config.board_name = kSampleBoardName;
  config.free_text_1 = kSampleFreeText1;
  config.free_text_2 = kSampleFreeText2;
  return config;
}

HeaderFields gallery_fields(const ToolConfig& config,
                            const GalleryRequest& request, Clock& clock) {
  HeaderFields fields;
  set_run_texts(fields, config);
  fields.area_title = request.area_title;
  // Read as the rewrite reads them: the date, then the time.
  Date date = clock.today();
  TimeOfDay time = clock.now();
  set_update_stamp(fields, date, time);
  return fields;
}

std::string style_gallery(const GalleryRequest& request,
                          const HeaderFields& fields) {
  int first = request.header_number;
  int last = request.header_number;
  if (request.header_number == kEveryHeaderStyle) {
    first = kFirstHeaderStyle;
    last = kLastHeaderStyle;
  }
  ListingStats stats;
  stats.file_count = kSampleFileCount;
  stats.byte_total = kSampleByteTotal;
  HeaderFields style_fields = fields;
  std::string out;
  for (int number = first; number <= last; ++number) {
    if (number != first) append_line(out, "", request.raw);
    style_fields.totals_line = totals_line(stats, number);
    append_line(out, title_line(number), request.raw);
    append_header(out,
                  render_header(number, style_fields, request.show_area_flags),
                  request.raw);
    append_line(out,
                contents_line(style_contents(number, request.show_area_flags)),
                request.raw);
  }
  return out;
}

void print_style_gallery(const GalleryRequest& request,
                         std::unique_ptr<ReadableFile> config_file,
                         const std::string& config_name,
                         const std::string& reason, Platform& platform) {
  if (!config_file) {
    platform.console.note(
        format_text("%s cannot be opened (%s); the styles show sample texts",
                    config_name.c_str(), reason.c_str()));
  }
  ToolConfig config = gallery_config(config_file.get(), platform.random);
  config_file.reset();
  HeaderFields fields = gallery_fields(config, request, platform.clock);
  platform.standard_output << style_gallery(request, fields);
  platform.standard_output.flush();
}

}  // namespace caps
