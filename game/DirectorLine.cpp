/*
 * Films one track line with one of several shot sequences. init reads the script object, finds the
 * line and creates the sequences, so it has to run before evaluate, which refuses cars on other
 * lines. For an accepted car it may first switch sequence near a switch point, then lets the
 * active sequence place the camera. The sequences are owned and deleted here.
 */
#include "game/DirectorLine.h"

#include <cstddef>

#include "console/ee/Random.h"
#include "game/ShotSequence.h"
#include "lib/Lumo/Base.h"
#include "lib/Lumo/Line.h"
#include "lib/config/Class.h"
#include "lib/config/Value.h"
#include "lib/config/ValueConversion.h"
#include "lib/config/Variable.h"

namespace {

ClassDescription description;
const bool described = describeAtStartup<&DirectorLine::describe>();

// A switch point is hit while the car is less than this far from it.
constexpr float kSwitchReach = 1.0f;
constexpr int32_t kProbabilityScale = 1000;

}  // namespace

DirectorLine::~DirectorLine() {
  for (ShotSequence* s : sequences) delete s;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* DirectorLine::describe() {
  (void)described;
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("DirectorLine");
  cls->add(new InstanceVariable(SymbolName("resetLine"), offsetof(DirectorLine, resetLine),
                                ValueConverter<rt::string>::instance(), nullValue()))
      ->add(new InstanceVariable(SymbolName("sequences"), offsetof(DirectorLine, sequenceNames),
                                 ValueConverter<rt::vector<rt::string>>::instance(), nullValue()))
      ->add(new InstanceVariable(SymbolName("switchPoints"), offsetof(DirectorLine, switchPoints),
                                 ValueConverter<rt::vector<float>>::instance(), nullValue()))
      ->add(new InstanceVariable(SymbolName("switchProbability"), offsetof(DirectorLine, switchProbability),
                                 ValueConverter<float>::instance(), nullValue()))
      ->add(new InstanceVariable(SymbolName("reverse"), offsetof(DirectorLine, reverse),
                                 ValueConverter<bool>::instance(), nullValue()));
  return cls;
}
#pragma GCC diagnostic pop

void DirectorLine::init(const char* lineName) {
  configure(lineName);
  Array<Line*>& matching = Base<Line>::findMatching(resetLine.c_str());
  // Without a matching line the sequences are measured against a length of 0.
  line = matching.size() > 0 ? matching[0] : nullptr;
  const float length = line ? line->getLength() : 0.0f;
  for (const rt::string& sequenceName : sequenceNames) {
    sequences.push_back(new ShotSequence());
    sequences.back()->init(sequenceName.c_str(), reverse, length);
  }
  const auto count = static_cast<int32_t>(sequences.size());
  // The test keeps the modulo from dividing by zero when there are no sequences.
  current = count > 0 ? ee::rand() % count : 0;
  // Scaled once, to compare with whole draws from 0 to 999: 0.25 becomes 250, and draws from 0 to
  // 250 pass.
  switchProbability *= static_cast<float>(kProbabilityScale);
}

int DirectorLine::evaluate(const Line* carLine, OrbitCamera& camera, MovableBody* followed, MovableBody* second,
                           int* changed, float x) {
  if (carLine != line) return 0;
  const auto count = static_cast<int32_t>(sequences.size());
  if (count >= 2 && static_cast<float>(ee::rand() % kProbabilityScale) <= switchProbability) {
    for (std::size_t i = 0; i < switchPoints.size(); ++i) {
      const float p = switchPoints[i];
      if (p - kSwitchReach < x && x < p + kSwitchReach) {
        const auto index = static_cast<int32_t>(i);
        // The car stays within reach of a point for several frames; without this it could switch
        // again on each of them.
        if (index == lastSwitchPoint) break;
        if (changed) *changed = 1;
        lastSwitchPoint = index;
        // Draws among the other sequences by skipping the current one. With three sequences and
        // current 1, a draw of 0 stays 0 and a draw of 1 becomes 2.
        int32_t k = ee::rand() % (count - 1);
        if (k >= current) ++k;
        current = k;
        break;
      }
      // With points stored as 300, 200, 100 and x at 250, 300 is passed over and 200 ends the
      // scan.
      if (p < x) break;
    }
  }
  if (count == 0) return 0;
  return sequences[static_cast<std::size_t>(current)]->evaluate(camera, followed, second, changed, x);
}

Shot* DirectorLine::currentShot() const {
  if (current < 0 || static_cast<std::size_t>(current) >= sequences.size()) return nullptr;
  return sequences[static_cast<std::size_t>(current)]->currentShot();
}
