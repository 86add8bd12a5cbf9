#include "core/listing_checks.h"

#include <string_view>
#include <vector>

namespace caps {

namespace {

// The names a backup listing has: LISTCAPS's beside each listing, and the
// numbered ones of its CD-ROM directory. A link that leads to one is never
// followed, whatever area it belongs to.
constexpr std::string_view kBackupListingName = "qzfiles.bak";
constexpr std::string_view kNumberedBackupStem = "qzfile.";
// How often the links are judged again where the file they lead to was
// replaced between the judgement and the open (another run's rename, say).
constexpr int kJudgements = 10;

// The reason of a failure that no system call gave.
constexpr const char* kBackupIsListingReason =
    "the backup's name is the listing's own";

char lower_case(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool same_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (lower_case(a[i]) != lower_case(b[i])) return false;
  }
  return true;
}

bool is_backup_name(std::string_view name, std::string_view own_backup) {
  if (same_ignoring_case(name, kBackupListingName) ||
      same_ignoring_case(name, own_backup)) {
    return true;
  }
  if (name.size() <= kNumberedBackupStem.size() ||
      !same_ignoring_case(name.substr(0, kNumberedBackupStem.size()),
                          kNumberedBackupStem)) {
    return false;
  }
  for (char c : name.substr(kNumberedBackupStem.size())) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

Message with_reason(Message message, const std::string& reason) {
  message.reason = reason;
  return message;
}

Message link_refusal(const ListingLooks& looks, const std::string& reason) {
  return with_reason(path_message("Error Opening %s", looks.listing), reason);
}

// The rule of the kernel's protected symlinks for directories: a link that
// only its owner could have put where it stands, or that leads to a
// directory of its own owner, gives that owner nothing he had not.
bool planted(const DirectoryLink& link) {
  const bool others_write_there =
      link.holder_owner != link.owner || link.holder_writable_by_others;
  return others_write_there && link.target_owner != link.owner;
}

// A path whose walk fails cannot be opened or created either: the steps
// that follow fail on it with their own messages.
bool links_allowed(FileSystem& fs, const ListingLooks& looks,
                   const std::string& path, Message& failure) {
  std::vector<DirectoryLink> links;
  if (!fs.directory_links(path, links)) return true;
  for (const DirectoryLink& link : links) {
    if (!planted(link)) continue;
    failure = link_refusal(
        looks, format_text("the directory link %s stands where other users "
                           "can write and leads to a directory of another "
                           "owner",
                           link.path.c_str()));
    return false;
  }
  return true;
}

}  // namespace

bool directory_links_allowed(FileSystem& fs, const ListingLooks& looks,
                             Message& failure) {
  return links_allowed(fs, looks, looks.listing.system, failure) &&
         links_allowed(fs, looks, looks.backup.system, failure);
}

ListingPresence listing_presence(FileSystem& fs, const ListingLooks& looks,
                                 Message& missing) {
  if (fs.plain_file_exists(looks.listing.system)) {
    return ListingPresence::kPresent;
  }
  missing = with_reason(path_message("Error Locating %s", looks.listing),
                        fs.last_error());
  return looks.creates_missing ? ListingPresence::kToCreate
                               : ListingPresence::kMissing;
}

bool listing_can_be_created(FileSystem& fs, const ListingLooks& looks,
                            Message& failure) {
  const std::string& path = looks.listing.system;
  failure = path_message("Error Creating %s", looks.listing);
  std::vector<std::string> names;
  if (fs.list_directory(directory_part(path), names) !=
      DirectoryListing::kListed) {
    failure.reason = fs.last_error();
    return false;
  }
  FileIdentity there;
  if (fs.is_symbolic_link(path) || fs.identity(path, there)) {
    failure.reason = "another entry holds its name";
    return false;
  }
  return true;
}

bool backup_is_the_listing(FileSystem& fs, const ListingLooks& looks,
                           Message& failure) {
  if (!fs.backup_is_listing_entry(looks.listing.system, looks.backup.system)) {
    return false;
  }
  failure = with_reason(path_message("Error While Renaming %s to %s",
                                     looks.listing, looks.backup),
                        kBackupIsListingReason);
  return true;
}

// The rule of the kernel's protected symlinks, applied to the rewrite: a
// link made by another user than the owner of the file it leads to (root
// excepted) may be one an uploader planted, to have the board publish a
// private file or, followed, a root run rewrite it. Such a listing is
// refused whether or not links are followed.
bool judge_listing_links(FileSystem& fs, const ListingLooks& looks,
                         JudgedListing& judged, Message& failure) {
  judged = JudgedListing{};
  judged.work_path = looks.listing.system;
  judged.open_path = looks.listing.system;
  LinkChain chain;
  if (!fs.link_chain(looks.listing.system, chain)) {
    failure = link_refusal(looks, "its symbolic links cannot be followed");
    return false;
  }
  // A dangling link is a missing listing, as the existence test found: its
  // open fails.
  if (chain.links.empty() || !chain.final_exists) return true;
  for (const LinkStep& link : chain.links) {
    if (!link.by_superuser && link.owner != chain.final_owner) {
      failure = link_refusal(
          looks, format_text("the symbolic link %s belongs to another user "
                             "than %s, the file it leads to",
                             link.path.c_str(), chain.final_path.c_str()));
      return false;
    }
  }
  judged.open_path = chain.final_path;
  judged.judged_through_links = true;
  judged.judged_file = chain.final_file;
  if (!looks.follow_symlinks) return true;
  if (is_backup_name(file_name_part(chain.final_path),
                     file_name_part(looks.backup.system))) {
    failure = link_refusal(
        looks, format_text("its symbolic link leads to %s, a backup listing",
                           chain.final_path.c_str()));
    return false;
  }
  judged.work_path = chain.final_path;
  judged.following = true;
  return true;
}

bool open_judged_listing(FileSystem& fs, const ListingLooks& looks,
                         long& wait_left_ms, JudgedListing& judged,
                         std::unique_ptr<ReadableFile>& out,
                         FileIdentity& opened, Message& failure) {
  for (int judgement = 0; judgement < kJudgements; ++judgement) {
    if (judgement > 0 && !judge_listing_links(fs, looks, judged, failure)) {
      return false;
    }
    const BoardPath worked{looks.listing.text, judged.work_path};
    switch (fs.open_regular(judged.open_path, wait_left_ms, out)) {
      case OpenResult::kOpened:
        break;
      case OpenResult::kBusy:
        failure = with_reason(path_message("Error Writing %s", worked),
                              "another program holds a lease on it");
        return false;
      case OpenResult::kNotRegular:
      case OpenResult::kFailed:
        failure = with_reason(path_message("Error Reading %s", worked),
                              fs.last_error());
        return false;
    }
    if (!out->identity(opened)) {
      failure = with_reason(path_message("Error Reading %s", worked),
                            fs.last_error());
      out.reset();
      return false;
    }
    if (!judged.judged_through_links ||
        opened.same_file(judged.judged_file)) {
      return true;
    }
    out.reset();
  }
  failure = with_reason(
      path_message("Error Reading %s", BoardPath{looks.listing.text,
                                                 judged.work_path}),
      "its links kept leading to another file than the one judged");
  return false;
}

}  // namespace caps
