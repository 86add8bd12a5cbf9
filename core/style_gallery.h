#ifndef CORE_STYLE_GALLERY_H_
#define CORE_STYLE_GALLERY_H_

#include <cstdint>
#include <memory>
#include <string>

#include "core/config.h"
#include "core/header_fields.h"
#include "core/run_options.h"
#include "platform/clock.h"
#include "platform/file_system.h"
#include "platform/platform.h"
#include "platform/random.h"

namespace caps {

// The area every header of the gallery is made for.
constexpr long long kSampleAreaNumber = 1;
constexpr const char* kSampleAreaName = "...";
constexpr std::int64_t kSampleFileCount = 1234;
constexpr std::int64_t kSampleByteTotal = 5678901;

// The texts a header shows where the configuration file cannot be read:
// each says which line of the file it stands for.
constexpr const char* kSampleBoardName = "Board Name (line 1)";
constexpr const char* kSampleFreeText1 =
    "First free text (line 3 of the configuration file)";
constexpr const char* kSampleFreeText2 =
    "Second free text (line 4 of the configuration file)";

// The configuration read from `file` as a run reads it; the sample texts
// where `file` is null, since the run could not open it.
ToolConfig gallery_config(ReadableFile* file, Random& random);

// What one program's gallery shows.
struct GalleryRequest {
  int header_number = kEveryHeaderStyle;  // 1..9, or all nine
  // The bytes a listing holds, lines ending CR LF; otherwise the glyphs the
  // terminal draws, in UTF-8, lines ending LF.
  bool raw = false;
  // True in LISTCAPS, as RewriteRequest has it: the flag rows are shown.
  bool show_area_flags = true;
  // Already centred: area_title() of the sample area, or a disc's title.
  std::string area_title;
};

// The run texts of `config`, the request's title and the moment of `clock`:
// every field but the totals, which a style's width decides.
HeaderFields gallery_fields(const ToolConfig& config,
                            const GalleryRequest& request, Clock& clock);

// A block per style: a title line ("Header Number 3"), the header exactly
// as a rewrite with these fields and the sample totals writes it, and a
// line naming the fields the style shows; a blank line between blocks.
std::string style_gallery(const GalleryRequest& request,
                          const HeaderFields& fields);

// A program's --show-styles: the gallery of `request` on standard output,
// filled with the texts of `config_file`, the configuration file the run
// would read. Where it is null (the run could not open `config_name`, for
// `reason`) the sample texts stand in, and a note says so. Draws nothing
// and touches no other file.
void print_style_gallery(const GalleryRequest& request,
                         std::unique_ptr<ReadableFile> config_file,
                         const std::string& config_name,
                         const std::string& reason, Platform& platform);

}  // namespace caps

#endif  // CORE_STYLE_GALLERY_H_
