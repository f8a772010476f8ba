/*
 * Feeds mapControl() calls to the script interpreter and checks which mapping set took them, what
 * they returned and which errors they gave. The list that runScript() returns holds the reports of
 * a run, so an empty list means the script met no error. Results are then read back from the
 * global padMapping and padMappingSets, or from variables the script assigned. The sets outlive a
 * test, so the fixture empties them first, and the table of good calls empties them again for each
 * row. Mappings are compared as short texts, which show the mode, the order and the kind of the
 * entries at once.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/config/tests/ConfigFileFixture.h"
#include "lib/input/ControlMapping.h"
#include "lib/input/MapControl.h"

namespace {

class MapControlTest : public ConfigFileTest {
 protected:
  void SetUp() override {
    ConfigFileTest::SetUp();
    padMapping.clear();
    for (auto& set : padMappingSets) set.clear();
  }
  // The entries of one function in a set, as text: "OR b5 a0+ a13-".
  static std::string describe(const ControlMapping& set, int32_t function) {
    const FunctionMapping* f = set.find(function);
    // A function without a mapping reads as "none", which is also what a call that names no
    // controls leaves behind (the UI_CAR_RESET row).
    if (!f) return "none";
    std::string out = f->mode == UI_MAP_AND ? "AND" : f->mode == UI_MAP_OR ? "OR" : "COMBO";
    for (int32_t i = 0; i < f->count; ++i) {
      const ControlEntry& e = f->entries[i];
      // Button 255 marks an entry that holds an axis, so 254 is the highest button a script can
      // map. The "?" shows a direction other than 0 or 1, so a flag stored unconverted fails the
      // comparison.
      if (e.button != 255)
        out += " b" + std::to_string(e.button);
      else
        out += " a" + std::to_string(e.axis) + (e.positive == 1 ? "+" : e.positive == 0 ? "-" : "?");
    }
    return out;
  }
};

TEST_F(MapControlTest, ScriptCallsFillTheirSets) {
  struct Case {
    const char* script;
    const ControlMapping* set;
    int32_t function;
    const char* expected;
  };
  // Some rows pin down rules that are easy to miss. A second call for a function replaces its
  // entries and mode: "OR b5 a0+" becomes "AND b6", with nothing appended. A stray 7 between two
  // controls is skipped, a direction of 5 is stored as 1 and reads "a17+", and 2 * 3 arrives as
  // button 6.
  const Case cases[] = {
      {"mapControl(UI_PSXPADMAP, UI_CAR_HANDBRAKE, UI_MAP_OR, UI_BUTTONMAP, 5, UI_ANALOGMAP, 0, 1);",
       &padMapping, UI_CAR_HANDBRAKE, "OR b5 a0+"},
      {"mapControl(UI_PSXPADMAP, UI_CAR_HANDBRAKE, UI_MAP_OR, UI_BUTTONMAP, 5, UI_ANALOGMAP, 0, 1);\n"
       "mapControl(UI_PSXPADMAP, UI_CAR_HANDBRAKE, UI_MAP_AND, UI_BUTTONMAP, 6);",
       &padMapping, UI_CAR_HANDBRAKE, "AND b6"},
      {"mapControl(UI_PSXPADMAP, 3, UI_MAP_OR, UI_BUTTONMAP, 3, 7, UI_BUTTONMAP, 4);", &padMapping, 3,
       "OR b3 b4"},
      {"mapControl(UI_PSXPADMAP, 40, UI_MAP_OR, UI_ANALOGMAP, 17, 5);", &padMapping, 40, "OR a17+"},
      {"mapControl(UI_PSX1MAP, UI_CAR_THROTTLE, UI_MAP_AND, UI_BUTTONMAP, 2 * 3);", &padMappingSets[1],
       UI_CAR_THROTTLE, "AND b6"},
      {"mapControl(UI_PSX3MAP, UI_DEBUG_QEV, UI_MAP_COMBO, UI_BUTTONMAP, 254);", &padMappingSets[3],
       UI_DEBUG_QEV, "COMBO b254"},
      {"mapControl(UI_PSXPADMAP, UI_CAR_RESET, UI_MAP_OR);", &padMapping, UI_CAR_RESET, "none"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    padMapping.clear();
    for (auto& set : padMappingSets) set.clear();
    EXPECT_TRUE(runScript(c.script).empty());
    EXPECT_EQ(describe(*c.set, c.function), c.expected);
  }
  // Set 1 alone took the call to UI_PSX1MAP.
  padMapping.clear();
  // The table's last row maps nothing, so the other sets are still empty here. A new last row that
  // fills set 0, 2 or 3 would fail the check below unless the sets are cleared again.
  runScript("mapControl(UI_PSX1MAP, UI_CAR_THROTTLE, UI_MAP_AND, UI_BUTTONMAP, 6);");
  EXPECT_TRUE(padMapping.empty());
  EXPECT_TRUE(padMappingSets[0].empty() && padMappingSets[2].empty() && padMappingSets[3].empty());
}

TEST_F(MapControlTest, TypesWithoutASetChangeNothing) {
  // These control types are accepted, unlike type 14 in the next test, so no error is reported
  // even though no set stores the mapping.
  EXPECT_TRUE(runScript("mapControl(UI_KEYMAP, 3, UI_MAP_OR, UI_BUTTONMAP, 3);\n"
                        "mapControl(UI_JOYSTICKMAP, 3, UI_MAP_OR, UI_BUTTONMAP, 3);\n"
                        "mapControl(UI_MOUSEMAP, 3, UI_MAP_OR, UI_BUTTONMAP, 3);")
                  .empty());
  EXPECT_TRUE(padMapping.empty());
  for (auto& set : padMappingSets) EXPECT_TRUE(set.empty());
}

TEST_F(MapControlTest, RejectedCallsGiveAnErrorValueAndChangeNothing) {
  const std::string usage =
      "\nusage: mapControl( control type, function, mode, [UI_BUTTONMAP, control_nr], "
      "[UI_ANALOGMAP, axis_nr, positive_axis_bool], ...)";
  // Several values lie just past a limit: functions run from 0 to 86, so -1 and 87 fail, and
  // button 255 fails where 254 was accepted above. A button without its number, or an axis without
  // its direction, is rejected too.
  const std::pair<const char*, const char*> cases[] = {
      {"mapControl(UI_PSXPADMAP, 87, UI_MAP_OR, UI_BUTTONMAP, 1)", "function invalid"},
      {"mapControl(UI_PSXPADMAP, -1, UI_MAP_OR, UI_BUTTONMAP, 1)", "function invalid"},
      {"mapControl(UI_PSXPADMAP, 5, 3, UI_BUTTONMAP, 1)", "mapping mode invalid"},
      {"mapControl(14, 5, UI_MAP_OR, UI_BUTTONMAP, 1)", "control type invalid"},
      {"mapControl(UI_PSXPADMAP, 5)", "mapping invalid"},
      {"mapControl(UI_PSXPADMAP, 5, UI_MAP_OR, UI_BUTTONMAP)", "mapping invalid"},
      {"mapControl(UI_PSXPADMAP, 5, UI_MAP_OR, UI_ANALOGMAP, 2)", "mapping invalid"},
      {"mapControl(UI_PSXPADMAP, 5, UI_MAP_OR, UI_BUTTONMAP, 255)", "mapping invalid"},
      {"mapControl(UI_PSXPADMAP, 5, UI_MAP_OR, UI_ANALOGMAP, 256, 1)", "mapping invalid"},
  };
  // Gives function 5 a known mapping, "AND b9". A rejected call that cleared or overwrote the
  // entries before checking its arguments would show up in the comparison at the end of the loop.
  setButtonMapping(padMapping, 5, 9);
  for (auto [call, what] : cases) {
    SCOPED_TRACE(call);
    // The call itself reports nothing; the script meets the error where it uses the value.
    EXPECT_TRUE(runScript(std::string(call) + ";").empty());
    std::vector<std::string> reports = runScript("r = " + std::string(call) + ";");
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports[0], "main.cfg(1): mapControl() " + std::string(what) + usage);
    EXPECT_EQ(describe(padMapping, 5), "AND b9");
  }
}

TEST_F(MapControlTest, ReturnsNullAndTheConstantsHaveTheirNumbers) {
  EXPECT_TRUE(runScript("r = mapControl(UI_PSXPADMAP, 1, UI_MAP_OR, UI_BUTTONMAP, 1);\n"
                        "a = UI_ANALOGMAP; b = UI_BUTTONMAP; n = UI_MAPPED_FUNCTION_COUNT;\n"
                        "f = UI_REPLAY_NEXT_CAR; g = UI_REPLAY_PREV_CAR; p = UI_DEBUG_PICKCAMERA;\n"
                        "q = UI_DEBUG_PAUSE; s = UI_PSX3MAP; first = UI_MAIN_START; last = UI_DEBUG_QEV;")
                  .empty());
  // The cast below is valid only for a variable, so the test stops here if r is missing or is
  // another kind of symbol.
  Symbol* r = getGlobalScope()->find("r");
  ASSERT_TRUE(r && r->isVariable());
  EXPECT_EQ(static_cast<Variable*>(r)->getValue(), nullValue());
  const std::pair<const char*, const char*> expected[] = {
      {"a", "123"}, {"b", "234"}, {"n", "87"}, {"f", "81"},    {"g", "82"},
      {"p", "84"},  {"q", "85"},  {"s", "19"}, {"first", "0"}, {"last", "86"}};
  for (auto [name, value] : expected) EXPECT_EQ(global(name), value) << name;
}

TEST_F(MapControlTest, MoreThanTwentyControlsIsFatal) {
  std::string call = "mapControl(UI_PSXPADMAP, 1, UI_MAP_OR";
  // Buttons 0 to 20 make 21 controls, one more than the list holds. EXPECT_DEATH runs the script
  // in a child process, so the fatal error ends that child and the test goes on.
  for (int i = 0; i < 21; ++i) call += ", UI_BUTTONMAP, " + std::to_string(i);
  call += ");";
  // The script's file and line name the call.
  EXPECT_DEATH(runScript("\n" + call),
               "main.cfg\\(2\\): mapControl\\(\\) too many controls defined: 21 controls, the list holds 20");
  // Exactly 20 controls still fit, which fixes the limit from the other side.
  call = "mapControl(UI_PSXPADMAP, 1, UI_MAP_OR";
  for (int i = 0; i < 20; ++i) call += ", UI_BUTTONMAP, " + std::to_string(i);
  EXPECT_TRUE(runScript(call + ");").empty());
  EXPECT_EQ(padMapping.find(1)->count, 20);
}

}  // namespace
