#include "platform/random.h"

#include <chrono>

namespace caps {

namespace {

// The small linear congruential generator of the C standard's example, kept
// here so that every system draws the same range from the same seed.
constexpr std::uint32_t kMultiplier = 1103515245u;
constexpr std::uint32_t kIncrement = 12345u;

std::uint32_t seconds_since_epoch() {
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  return static_cast<std::uint32_t>(
      std::chrono::duration_cast<std::chrono::seconds>(since_epoch).count());
}

}  // namespace

int TimeSeededRandom::draw() {
  if (!seeded_) {
    state_ = seconds_since_epoch();
    seeded_ = true;
  }
  state_ = state_ * kMultiplier + kIncrement;
  // The high bits: the low ones of such a generator repeat in short cycles.
  return static_cast<int>((state_ >> 16) & kRandomMax);
}

}  // namespace caps
