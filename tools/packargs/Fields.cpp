/*
 * Turns the car, the race set-up and the race result into tables of named fields, and reads or
 * prints a value through one table entry. The accessors are lambdas without captures, kept as
 * plain function pointers, so whatever number an entry needs travels in its index and comes back
 * as the second argument. Set-up and result tables end in the same run of option and mode fields,
 * which the optionsOf and modeOf overloads reach in either record. A table is built on first use
 * and is constant afterwards; its order is the order in which packargs prints the fields.
 */
#include "tools/packargs/Fields.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

namespace packargs {

namespace {

// The other two accessors stay null here and in text(), so an entry may be called only through the
// pointer that its kind selects.
template <class Record>
Field<Record> number(const char* key, int32_t bits, int32_t* (*at)(Record&, int32_t), int32_t index = 0) {
  return {key, Kind::Number, bits, index, at, nullptr, nullptr};
}
template <class Record>
Field<Record> text(const char* key, rt::string* (*at)(Record&, int32_t)) {
  return {key, Kind::Text, 0, 0, nullptr, nullptr, at};
}

// These overloads are all that addOptionsAndMode needs to know of a record. CarSetup has none,
// which is why assign and show must keep it away from modeOf.
GameOptions& optionsOf(RaceSetup& s) { return s.options; }
GameOptions& optionsOf(RaceResult& r) { return r.options; }
GameMode& modeOf(RaceSetup& s) { return s.mode; }
GameMode& modeOf(RaceResult& r) { return r.mode; }

// The option words and the mode's fields of a set-up or a result.
template <class Record>
void addOptionsAndMode(rt::vector<Field<Record>>& fields) {
  // Entries keep only the pointer to their key, so the names are literals. Names and kPlainWords
  // must change together: too many names do not compile, too few leave null keys at the end.
  static const char* const words[GameOptions::kPlainWords] = {
      "option0",  "option1",  "option2",  "option3",  "option4",  "option5",  "option6",
      "option7",  "option8",  "option9",  "option10", "option11", "option12", "option13",
      "option14", "option15", "option16", "option17", "option18", "option19", "option20",
      "option21", "option22", "option23", "option24", "option25", "option26", "option27",
      "option28", "option29", "option30", "option31", "option32"};
  // The lambda cannot capture w and still become a function pointer; w is stored as the index and
  // returns as i.
  for (int32_t w = 0; w < GameOptions::kPlainWords; ++w)
    fields.push_back(number<Record>(
        words[w], GameOptions::wordBits(w), [](Record& r, int32_t i) { return &optionsOf(r).word[i]; }, w));
  static const char* const powerups[4] = {"optionPowerup0", "optionPowerup1", "optionPowerup2", "optionPowerup3"};
  // Five bits allow 0 to 31 in each word.
  for (int32_t w = 0; w < 4; ++w)
    fields.push_back(number<Record>(
        powerups[w], 5, [](Record& r, int32_t i) { return &optionsOf(r).powerups.word[i]; }, w));
  fields.push_back(number<Record>("optionFlag", 1, [](Record& r, int32_t) { return &optionsOf(r).flag; }));
  fields.push_back(text<Record>("optionText1", [](Record& r, int32_t) { return &optionsOf(r).text1; }));
  fields.push_back(text<Record>("optionText2", [](Record& r, int32_t) { return &optionsOf(r).text2; }));
  fields.push_back(number<Record>("hudMask1", 5, [](Record& r, int32_t) { return &optionsOf(r).hudMask1; }));
  fields.push_back(number<Record>("hudMask2", 5, [](Record& r, int32_t) { return &optionsOf(r).hudMask2; }));
  fields.push_back(text<Record>("modeName", [](Record& r, int32_t) { return &modeOf(r).modeName; }));
  fields.push_back(number<Record>("modeFlag1", 1, [](Record& r, int32_t) { return &modeOf(r).flag1; }));
  fields.push_back(number<Record>("modeFlag2", 1, [](Record& r, int32_t) { return &modeOf(r).flag2; }));
  fields.push_back(number<Record>("pal", 1, [](Record& r, int32_t) { return &modeOf(r).pal; }));
  // Language has no accessor: assign goes through setLanguage and show reads the member, both by
  // way of modeOf.
  fields.push_back({"language", Kind::Language, 0, 0, nullptr, nullptr, nullptr});
  fields.push_back(number<Record>("demoDisc", 1, [](Record& r, int32_t) { return &modeOf(r).demoDisc; }));
  // The keys count from 1 and the array from 0: debugMenu1 reaches debugMenu[0].
  for (int32_t i = 0; i < 2; ++i)
    fields.push_back(number<Record>(
        i ? "debugMenu2" : "debugMenu1", 1, [](Record& r, int32_t k) { return &modeOf(r).debugMenu[k]; }, i));
  fields.push_back(number<Record>("modeLastValue", 2, [](Record& r, int32_t) { return &modeOf(r).lastValue; }));
}

}  // namespace

const rt::vector<Field<CarSetup>>& carFields() {
  using C = CarSetup;
  // A function's static is initialised once, at the first call, so the returned reference and
  // pointers to its entries hold until the program ends.
  static const rt::vector<Field<C>> fields{
      text<C>("model", [](C& c, int32_t) { return &c.model; }),
      number<C>("ai", 1, [](C& c, int32_t) { return &c.ai; }),
      number<C>("manual", 1, [](C& c, int32_t) { return &c.manual; }),
      number<C>("linePosition", 4, [](C& c, int32_t) { return &c.linePosition; }),
      text<C>("dataFile", [](C& c, int32_t) { return &c.dataFile; }),
      text<C>("colorTexture", [](C& c, int32_t) { return &c.colorTexture; }),
      text<C>("colorFile", [](C& c, int32_t) { return &c.colorFile; }),
      number<C>("powerup0", 5, [](C& c, int32_t i) { return &c.powerups.word[i]; }, 0),
      number<C>("powerup1", 5, [](C& c, int32_t i) { return &c.powerups.word[i]; }, 1),
      number<C>("powerup2", 5, [](C& c, int32_t i) { return &c.powerups.word[i]; }, 2),
      number<C>("powerup3", 5, [](C& c, int32_t i) { return &c.powerups.word[i]; }, 3),
  };
  return fields;
}

const rt::vector<Field<RaceSetup>>& setupFields() {
  using S = RaceSetup;
  // The lambda is called on the spot: the table can grow past its initialiser list and still be a
  // constant.
  static const rt::vector<Field<S>> fields = [] {
    rt::vector<Field<S>> f{
        text<S>("track", [](S& s, int32_t) { return &s.track; }),
        text<S>("layout", [](S& s, int32_t) { return &s.layout; }),
        number<S>("ghost", 1, [](S& s, int32_t) { return &s.ghost; }),
        number<S>("laps", 4, [](S& s, int32_t) { return &s.laps; }),
        number<S>("demo", 1, [](S& s, int32_t) { return &s.demo; }),
        number<S>("waitUntilFirstLap", 1, [](S& s, int32_t) { return &s.waitUntilFirstLap; }),
        number<S>("highScoreGroup", 6, [](S& s, int32_t) { return &s.highScoreGroup; }),
        number<S>("raceKind", 2, [](S& s, int32_t) { return &s.raceKind; }),
        {"drag", Kind::Drag, 0, 0, nullptr, [](S& s, int32_t) { return &s.drag; }, nullptr},
        {"drag2", Kind::Drag, 0, 0, nullptr, [](S& s, int32_t) { return &s.drag2; }, nullptr},
        number<S>("aiLevel", 4, [](S& s, int32_t) { return &s.aiLevel; }),
        number<S>("carClass", 3, [](S& s, int32_t) { return &s.carClass; }),
        text<S>("conceptName", [](S& s, int32_t) { return &s.conceptName; }),
        text<S>("conceptName2", [](S& s, int32_t) { return &s.conceptName2; }),
        number<S>("loadingDuration", 7, [](S& s, int32_t) { return &s.loadingDuration; }),
    };
    addOptionsAndMode<S>(f);
    return f;
  }();
  return fields;
}

const rt::vector<Field<RaceResult>>& resultFields() {
  using R = RaceResult;
  static const rt::vector<Field<R>> fields = [] {
    // The result's own fields lie partly in its nested stats. The 24-bit times and laps take 0 to
    // 16777215.
    rt::vector<Field<R>> f{
        number<R>("softReset", 1, [](R& r, int32_t) { return &r.softReset; }),
        number<R>("demo", 1, [](R& r, int32_t) { return &r.stats.demo; }),
        number<R>("twoPlayers", 1, [](R& r, int32_t) { return &r.stats.twoPlayers; }),
        number<R>("bestLap1", 24, [](R& r, int32_t) { return &r.stats.bestLap1; }),
        number<R>("raceTime1", 24, [](R& r, int32_t) { return &r.stats.raceTime1; }),
        number<R>("place1", 3, [](R& r, int32_t) { return &r.stats.place1; }),
        number<R>("bestLap2", 24, [](R& r, int32_t) { return &r.stats.bestLap2; }),
        number<R>("raceTime2", 24, [](R& r, int32_t) { return &r.stats.raceTime2; }),
        number<R>("place2", 3, [](R& r, int32_t) { return &r.stats.place2; }),
    };
    addOptionsAndMode<R>(f);
    return f;
  }();
  return fields;
}

// Each check comes before the write, so a returned fault leaves the record as it was. The caller
// takes an empty string as success.
template <class Record>
rt::string assign(const Field<Record>& field, Record& record, const rt::string& value) {
  if (field.kind == Kind::Text || field.kind == Kind::Language) {
    // The loop variable is unsigned on purpose: where char is signed, a byte above 127 would be
    // negative and pass the test. An empty text passes.
    for (unsigned char c : value)
      if (c > 127) return "a text of 7-bit characters is wanted";
    if (field.kind == Kind::Text) {
      *field.text(record, field.index) = value;
      return "";
    }
    // For CarSetup this branch must not be compiled, as modeOf does not accept a car. No entry of
    // the car table has this kind.
    if constexpr (!std::is_same_v<Record, CarSetup>) {
      if (value.size() > 2) return "a language has at most two characters";
      modeOf(record).setLanguage(value.c_str());
    }
    return "";
  }
  const char* begin = value.c_str();
  char* end = nullptr;
  // The conversions set errno on a range error but do not clear it on success, so an old value
  // would refuse a good number.
  errno = 0;
  if (field.kind == Kind::Drag) {
    float v = std::strtof(begin, &end);
    // An empty value needs its own test, since it leaves *end at the terminating null. Anything
    // after the number, as in "0.3x", stops at *end. The range is written as a negated "inside" so
    // that a NaN, which fails both comparisons, is refused too.
    if (value.empty() || *end || errno || !(v >= 0.0f && v <= 0.5f)) return "a number from 0 to 0.5 is wanted";
    *field.real(record, field.index) = v;
    return "";
  }
  long long v = std::strtoll(begin, &end, 10);
  // Width 5 gives 32 - 1 = 31, width 1 gives 1. The shift is done in long long, so a width of 31
  // does not overflow.
  long long max = (1ll << field.bits) - 1;
  // A number too long for long long is caught by errno, one merely too wide for the field by max.
  if (value.empty() || *end || errno || v < 0 || v > max) {
    char text[64];
    std::snprintf(text, sizeof text, "a whole number from 0 to %lld is wanted", max);
    return text;
  }
  *field.number(record, field.index) = static_cast<int32_t>(v);
  return "";
}

template <class Record>
rt::string show(const Field<Record>& field, Record& record) {
  char text[32];
  switch (field.kind) {
    case Kind::Text:
      return *field.text(record, field.index);
    case Kind::Language:
      if constexpr (!std::is_same_v<Record, CarSetup>) return modeOf(record).language;
      return "";
    case Kind::Drag:
      // Nine significant digits are enough for a float to read back exactly: 0.1f is printed as
      // 0.100000001.
      std::snprintf(text, sizeof text, "%.9g", static_cast<double>(*field.real(record, field.index)));
      return text;
    // Numbers are printed after the switch. A kind without its own case would end up there as well
    // and would need a number accessor.
    case Kind::Number:
      break;
  }
  std::snprintf(text, sizeof text, "%d", *field.number(record, field.index));
  return text;
}

// The header only declares the templates, so each record type needs its assign and show
// instantiated here, or its callers do not link.
template rt::string assign(const Field<CarSetup>&, CarSetup&, const rt::string&);
template rt::string assign(const Field<RaceSetup>&, RaceSetup&, const rt::string&);
template rt::string assign(const Field<RaceResult>&, RaceResult&, const rt::string&);
template rt::string show(const Field<CarSetup>&, CarSetup&);
template rt::string show(const Field<RaceSetup>&, RaceSetup&);
template rt::string show(const Field<RaceResult>&, RaceResult&);

}  // namespace packargs
