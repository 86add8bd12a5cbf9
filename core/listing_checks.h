#ifndef CORE_LISTING_CHECKS_H_
#define CORE_LISTING_CHECKS_H_

#include <memory>
#include <string>

#include "core/screen_text.h"
#include "platform/file_system.h"

namespace caps {

// The looks a rewrite takes at a listing before it writes anything, in the
// order it takes them. The dry run asks the very same functions in the
// same order and leaves out only the writes, so the two can answer
// differently only where a file changed between them. Each answers true
// where the rewrite goes on, and otherwise gives the message it shows.

// How long a rewrite waits for another run's lock on a listing, or for a
// lease another program holds on it, before it gives the area up.
constexpr long kLockWaitMs = 10000;

// The listing a rewrite looks at.
struct ListingLooks {
  BoardPath listing;
  BoardPath backup;
  bool creates_missing = false;  // LISTCAPS: a missing listing is created
  bool follow_symlinks = false;  // --follow-symlinks
};

// Refuses a listing or a backup whose directories pass through a symbolic
// link that another user could have put there (its directory has another
// owner than the link, or lets a group or others write) and that leads to
// a directory of another owner than the link's: a root run would make its
// files in that one ("Error Opening %s").
bool directory_links_allowed(FileSystem& fs, const ListingLooks& looks,
                             Message& failure);

enum class ListingPresence {
  kPresent,
  kToCreate,  // missing, and created by this program
  kMissing,   // missing: the area fails
};
// Whether the listing is there (a regular file; a name that is anything
// else counts as missing). `missing` is "Error Locating %s", a failure
// where nothing is created and a note where the listing is.
ListingPresence listing_presence(FileSystem& fs, const ListingLooks& looks,
                                 Message& missing);
// True where a missing listing can be created: its directory is there and
// no entry holds its name (a dangling link, a hidden file, a FIFO), which
// the exclusive create would refuse ("Error Creating %s").
bool listing_can_be_created(FileSystem& fs, const ListingLooks& looks,
                            Message& failure);

// True where deleting the backup would take the listing away ("Error While
// Renaming %s to %s").
bool backup_is_the_listing(FileSystem& fs, const ListingLooks& looks,
                           Message& failure);

// Where the listing's links lead, as judged: a link made by another user
// than the owner of the file it leads to (root excepted) is refused, and
// with links followed, one that leads to a backup listing.
struct JudgedListing {
  // The entry the rewrite replaces: the listing's own, or with links
  // followed the end of its chain.
  std::string work_path;
  // The entry the rewrite opens and reads: the end of the chain.
  std::string open_path;
  bool following = false;
  // Where the chain had links, the file it was judged to end at.
  bool judged_through_links = false;
  FileIdentity judged_file;
};
bool judge_listing_links(FileSystem& fs, const ListingLooks& looks,
                         JudgedListing& judged, Message& failure);

// Opens the listing's file as judged: the end of its chain, without
// following a link, a regular file, and where the chain had links the very
// file judged (where it is not, the links are judged again, a few times).
// A lease another program holds is waited for out of `wait_left_ms`.
// `opened` is the open file's identity. "Error Reading %s" where it cannot
// be read so; a refusal of the links judged again as judge_listing_links
// gives it.
bool open_judged_listing(FileSystem& fs, const ListingLooks& looks,
                         long& wait_left_ms, JudgedListing& judged,
                         std::unique_ptr<ReadableFile>& out,
                         FileIdentity& opened, Message& failure);

}  // namespace caps

#endif  // CORE_LISTING_CHECKS_H_
