// Times and places as the race shows them: minutes, seconds and hundredths
// rounded to the nearest hundredth, and the place texts of the script lists
// `rankStrings` (HUD) and `rankStringsBig` (standings), entry 0 for the first.
#pragma once

#include <cstdint>
#include <ostream>

#include "lib/util/Containers.h"

// "M:SS.CC" with the minutes in `minuteWidth` characters (0: as many as they
// take); a negative time is the literal "0:00.00".
std::ostream& formatLapTime(std::ostream& out, int32_t minuteWidth, float seconds);
// "+" or "-", then the magnitude as formatLapTime writes it.
std::ostream& formatSignedLapTime(std::ostream& out, int32_t minuteWidth, float seconds);
// The place text of entry `place` (from 0); past the end of its list "",
// reported once.
const char* getRankString(int32_t place, bool big);

namespace RaceText {
// The native lists behind the two script globals.
rt::vector<rt::string>& rankStrings();
rt::vector<rt::string>& rankStringsBig();
}  // namespace RaceText
