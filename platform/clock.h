#ifndef PLATFORM_CLOCK_H_
#define PLATFORM_CLOCK_H_

namespace caps {

struct Date {
  int year = 0;   // four digits
  int month = 0;  // 1..12
  int day = 0;    // 1..31
};

struct TimeOfDay {
  int hour = 0;    // 0..23
  int minute = 0;  // 0..59
  int second = 0;
};

// The system clock, read as the date and then the time.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual Date today() = 0;
  virtual TimeOfDay now() = 0;
};

// The local date and time of the machine.
class SystemClock : public Clock {
 public:
  Date today() override;
  TimeOfDay now() override;
};

// Always the same moment; for tests.
class FixedClock : public Clock {
 public:
  FixedClock(Date date, TimeOfDay time) : date_(date), time_(time) {}
  Date today() override { return date_; }
  TimeOfDay now() override { return time_; }
  void set(Date date, TimeOfDay time) {
    date_ = date;
    time_ = time;
  }

 private:
  Date date_;
  TimeOfDay time_;
};

}  // namespace caps

#endif  // PLATFORM_CLOCK_H_
