/*
 * Reads local time with GetLocalTime, whose year is complete and whose months count from 1, so the
 * fields need no shifting.
 */
#include <windows.h>

#include "platform/clock.h"

namespace caps {

namespace {

SYSTEMTIME local_time_now() {
  SYSTEMTIME local;
  GetLocalTime(&local);
  return local;
}

}  // namespace

Date SystemClock::today() {
  SYSTEMTIME local = local_time_now();
  return Date{local.wYear, local.wMonth, local.wDay};
}

TimeOfDay SystemClock::now() {
  SYSTEMTIME local = local_time_now();
  return TimeOfDay{local.wHour, local.wMinute, local.wSecond};
}

}  // namespace caps
