/*
 * Turns race times into text and looks up place texts. formatSignedLapTime writes the sign itself
 * and leaves the magnitude to formatLapTime. The place texts sit in two native lists, which a
 * builder registered at static initialisation ties to script globals by address; getRankString
 * reads those same lists.
 */
#include "game/RaceText.h"

#include "lib/config/Scope.h"
#include "lib/config/SymbolName.h"
#include "lib/config/ValueConversion.h"
#include "lib/config/ValueConverter.h"
#include "lib/config/Variable.h"
#include "lib/util/ErrorStream.h"

namespace RaceText {

// Made on first use and not destroyed at exit, so the list is there whatever the order of static
// initialisation, and the address handed to the script variable stays valid.
rt::vector<rt::string>& rankStrings() {
  static auto* list = new rt::vector<rt::string>();
  return *list;
}

rt::vector<rt::string>& rankStringsBig() {
  static auto* list = new rt::vector<rt::string>();
  return *list;
}

}  // namespace RaceText

namespace {

void registerRankStrings(Scope* global) {
  auto* converter = ValueConverter<rt::vector<rt::string>>::instance();
  global->add(new StaticVariable(SymbolName("rankStrings"), &RaceText::rankStrings(), converter,
                                 makeStringArrayValue({})));
  global->add(new StaticVariable(SymbolName("rankStringsBig"), &RaceText::rankStringsBig(), converter,
                                 makeStringArrayValue({})));
}

[[maybe_unused]] const bool kRegistered = (addGlobalScopeBuilder(registerRankStrings), true);

}  // namespace

std::ostream& formatLapTime(std::ostream& out, int32_t minuteWidth, float seconds) {
  if (seconds < 0.0f) return out << "0:00.00";
  // A single digit replaces the '?' of the format, so a width outside 0 to 9 falls back to 0,
  // which pads nothing.
  if (minuteWidth < 0 || minuteWidth > 9) minuteWidth = 0;
  char format[] = "%?d:%02d.%02d";
  format[1] = static_cast<char>('0' + minuteWidth);
  // Half a hundredth is added before the cast truncates: 83.456 s becomes 8346 hundredths, which
  // split into 1, 23 and 46, "1:23.46".
  float scaled = (seconds + 0.005f) * 100.0f;
  // Past the range of an int the minutes saturate.
  int32_t h = scaled < 2147483520.0f ? static_cast<int32_t>(scaled) : 2147483520;
  // The format is one of ten fixed texts made above.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
  const char* text = formatString(format, h / 6000, h % 6000 / 100, h % 100);
#pragma GCC diagnostic pop
  return out << text;
}

std::ostream& formatSignedLapTime(std::ostream& out, int32_t minuteWidth, float seconds) {
  if (seconds < 0.0f) {
    out << '-';
    seconds = -seconds;
  } else {
    out << '+';
  }
  return formatLapTime(out, minuteWidth, seconds);
}

const char* getRankString(int32_t place, bool big) {
  const rt::vector<rt::string>& list = big ? RaceText::rankStringsBig() : RaceText::rankStrings();
  if (place < 0 || static_cast<size_t>(place) >= list.size()) {
    static bool reported[2] = {false, false};
    if (!reported[big]) {
      reported[big] = true;
      LOG_MESSAGE(LOG_WARNING, (big ? "rankStringsBig" : "rankStrings")
                                   << " has no entry " << place << " (it holds " << list.size()
                                   << "): the place shows as \"\"");
    }
    return "";
  }
  // The text belongs to the list, so the pointer holds only until that list changes.
  return list[static_cast<size_t>(place)].c_str();
}
