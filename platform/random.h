#ifndef PLATFORM_RANDOM_H_
#define PLATFORM_RANDOM_H_

#include <cstdint>

namespace caps {

constexpr int kRandomMax = 32767;

// A pseudo-random source; each draw yields 0..32767.
class Random {
 public:
  virtual ~Random() = default;
  virtual int draw() = 0;
};

// Seeded from the current time at its first draw.
class TimeSeededRandom : public Random {
 public:
  int draw() override;

 private:
  bool seeded_ = false;
  std::uint32_t state_ = 0;
};

// Returns the chosen value on every draw and counts the draws; for tests.
class FixedRandom : public Random {
 public:
  explicit FixedRandom(int value) : value_(value) {}
  int draw() override {
    ++draws_;
    return value_;
  }
  int draws() const { return draws_; }

 private:
  int value_;
  int draws_ = 0;
};

}  // namespace caps

#endif  // PLATFORM_RANDOM_H_
