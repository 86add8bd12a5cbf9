/*
 * Reads local time through localtime_r, whose years count from 1900 and months from 0, so tm_year
 * 95 with tm_mon 0 becomes year 1995, month 1.
 */
#include <time.h>

#include "platform/clock.h"

namespace caps {

namespace {

struct tm local_time_now() {
  time_t seconds = time(nullptr);
  struct tm local {};
  localtime_r(&seconds, &local);
  return local;
}

}  // namespace

Date SystemClock::today() {
  struct tm local = local_time_now();
  return Date{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

TimeOfDay SystemClock::now() {
  struct tm local = local_time_now();
  return TimeOfDay{local.tm_hour, local.tm_min, local.tm_sec};
}

}  // namespace caps
