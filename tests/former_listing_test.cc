#include "core/former_listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace caps {
namespace {

std::uint64_t hash_in_pieces(const std::string& bytes, std::size_t piece) {
  ByteHash hash;
  for (std::size_t at = 0; at < bytes.size(); at += piece) {
    hash.add(bytes.data() + at, std::min(piece, bytes.size() - at));
  }
  return hash.value();
}

// The passes feed the hash in pieces of their own sizes: the same bytes must
// hash alike however they are cut, and other bytes (one changed, one more,
// a zero byte more at the end) differently.
TEST(ByteHashTest, SameBytesInAnyPiecesHashAlikeAndOthersDiffer) {
  std::string bytes;
  for (int i = 0; i < 1000; ++i) bytes += "line " + std::to_string(i) + "\r\n";
  const std::uint64_t whole = hash_in_pieces(bytes, bytes.size());
  for (std::size_t piece : {1, 3, 7, 8, 9, 64, 65537}) {
    EXPECT_EQ(hash_in_pieces(bytes, piece), whole) << piece;
  }
  std::string changed = bytes;
  changed[4321] ^= 1;
  EXPECT_NE(hash_in_pieces(changed, 8), whole);
  EXPECT_NE(hash_in_pieces(bytes + "x", 8), whole);
  EXPECT_NE(hash_in_pieces(bytes + std::string(1, '\0'), 8), whole);
  EXPECT_NE(hash_in_pieces(bytes.substr(0, bytes.size() - 1), 8), whole);
  EXPECT_NE(ByteHash().value(), hash_in_pieces(std::string(1, '\0'), 1));
}

}  // namespace
}  // namespace caps
