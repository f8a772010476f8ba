// The selected car's overlay: the bookmark's name for two seconds after a
// bookmark reset, nothing without bookmarks.
#include <gtest/gtest.h>

#include <string>

#include "game/Car.h"
#include "game/CarConfig.h"
#include "lib/Lumo/Text2D.h"
#include "lib/Lumo/tests/RenderStateFixture.h"
#include "lib/util/TimeBase.h"

namespace {

class CarHud : public WithRenderState {};

TEST_F(CarHud, TheBookmarkNameShowsForTwoSecondsAfterItsReset) {
  const rt::vector<rt::string> saved = Car::bookmarkNames;
  // Seconds of the time base as the game counts them, from its start.
  TimeBase::reset();
  CarConfig config;
  Car car(&config);
  struct Case {
    const char* name;
    bool bookmarks;
    int32_t index;
    float secondsAgo;
    const char* expected;
  } cases[] = {
      {"just reset", true, 1, 0.5f, "Hairpin"},   {"almost two seconds", true, 0, 1.9f, "Pits"},
      {"after two seconds", true, 0, 2.5f, ""},   {"index past the list", true, 5, 0.5f, ""},
      {"no bookmarks", false, 0, 0.5f, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Car::bookmarkNames.clear();
    if (c.bookmarks) Car::bookmarkNames = {"Pits", "Hairpin"};
    car.bookmarkIndex = c.index;
    car.resetTime = TimeBase::seconds(TimeBase::now()) - c.secondsAgo;
    car.drawHud(*rs);
    Text2D& text = Car::bookmarkText();
    EXPECT_EQ(std::string(text.collectText().c_str()), c.expected);
    text.clear();
  }
  Car::bookmarkNames = saved;
}

}  // namespace
