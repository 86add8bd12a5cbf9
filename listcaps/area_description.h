#ifndef LISTCAPS_AREA_DESCRIPTION_H_
#define LISTCAPS_AREA_DESCRIPTION_H_

#include <string>
#include <string_view>
#include <vector>

namespace caps {

// One area as the sample board or a test describes it. The members are the
// record's own bytes, so a test can write a flag byte of 2, or a length byte
// that disagrees with its text.
struct DescribedArea {
  std::string name;
  std::string listing_dir;
  unsigned char preview = 0;
  unsigned char cdrom = 0;
  unsigned char free_download = 0;
  // The length bytes; -1 writes the text's own length.
  int name_length = -1;
  int dir_length = -1;
};

// The 256 bytes of the record; a text longer than its field's room is cut.
std::string encode_area_record(const DescribedArea& described);
// The records one after the other: a whole area definition file.
std::string encode_area_file(const std::vector<DescribedArea>& areas);

// Reads the readable description of an area definition file: one area a
// line, "name | listing directory | flags", where the flags are any of the
// words preview, cdrom and free. Blanks around a field are dropped; empty
// lines and lines beginning with # are skipped. False with a message naming
// the line for anything else.
bool parse_area_description(std::string_view text, std::vector<DescribedArea>& areas,
                            std::string& error);

}  // namespace caps

#endif  // LISTCAPS_AREA_DESCRIPTION_H_
