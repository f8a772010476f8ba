/*
 * Keeps the results of negation and arithmetic on times as times, and writes a number of seconds
 * as clock text.
 */
#include <cmath>
#include <cstdio>
#include <cstring>

#include "lib/config/Value.h"

Value* TimeValue::makeResult(float result, Value*) { return new TimeValue(result); }

Value* TimeValue::Neg() { return new TimeValue(-value_); }

// Minutes and seconds (hours, minutes and seconds from one hour on), with the
// seconds' trailing zeros and a trailing point removed: 75.5 is 1:15.5.
const char* TimeValue::ToString() {
  static char buffer[160];
  float t = value_;
  const char* sign = t < 0.0f ? "-" : "";
  float a = std::fabs(t);
  if (!std::isfinite(a)) {
    std::snprintf(buffer, sizeof buffer, "%s%f", sign, double(a));
    return buffer;
  }
  // Each step takes out the whole units and leaves the rest: 3675.5 gives 1 hour and 75.5, then 1
  // minute and 15.5, printed as 1:01:15.5.
  float hours = std::trunc(a / 3600.0f);
  a -= hours * 3600.0f;
  float minutes = std::trunc(a / 60.0f);
  float sec = a - minutes * 60.0f;
  const char* pad = sec < 10.0f ? "0" : "";
  if (hours != 0.0f) {
    std::snprintf(buffer, sizeof buffer, "%s%.0f:%02d:%s%f", sign, double(hours), truncateToInt(minutes), pad, double(sec));
  } else if (minutes != 0.0f) {
    std::snprintf(buffer, sizeof buffer, "%s%d:%s%f", sign, truncateToInt(minutes), pad, double(sec));
  } else {
    std::snprintf(buffer, sizeof buffer, "%s%f", sign, double(sec));
  }
  // The %f output has six decimals, so stripping zeros stops at the point at the latest: 60 is
  // printed as 1:00.000000 and becomes 1:00, its own zeros kept.
  std::size_t n = std::strlen(buffer);
  while (n > 0 && buffer[n - 1] == '0') --n;
  if (n > 0 && buffer[n - 1] == '.') --n;
  buffer[n] = '\0';
  return buffer;
}
