/*
 * Runs arbitrary bytes as a script, then builds rain, splashes and particle systems from whatever
 * instances it declared. The input is written to a scratch directory and opened through the
 * platform's IO in host mode; only if that succeeds does makeFromScript follow. There the effects
 * are registered before the systems are set up, because a system looks up its behaviours by name
 * in init. The scratch directory and the four systems are shared by all inputs of a process.
 */
#include "lib/particles/tests/ScriptFuzz.h"

#include <string>

#include "console/ee/Console.h"
#include "console/ee/LaunchOptions.h"
#include "console/ee/tests/FuzzCorpus.h"
#include "lib/Lumo/FastMatcher.h"
#include "lib/config/Class.h"
#include "lib/config/ConfigFile.h"
#include "lib/config/Scope.h"
#include "lib/config/tests/ConfigFuzz.h"
#include "lib/input/InputFunctions.h"
#include "lib/math/SineTable.h"
#include "lib/particles/Particle.h"
#include "lib/particles/Rain.h"
#include "lib/particles/RainCommon.h"
#include "lib/particles/RainSplash.h"
#include "lib/particles/System.h"
#include "lib/platform/IO.h"

namespace {

const std::string& dataRoot() {
  static const fuzzcorpus::ScratchDirectory root("script-fuzz");
  return root.path();
}

// Systems are never deleted (the update list keeps them): a few are
// configured again for each input, without particle arrays (a script's
// count may be as large as an int holds).
constexpr int kSystems = 4;

void makeFromScript() {
  Particle::createEffects();
  RainCommon common;
  FastMatcher none(1);
  none.sort();
  common.noSpawnObjects(none);
  for (Scope* instance : Rain::describe()->getInstances()) (new Rain)->registerAs(instance->getName(), &common);
  for (Scope* instance : RainSplash::describe()->getInstances())
    (new RainSplash)->registerAs(instance->getName(), &common);
  static Particle::System* systems = new Particle::System[kSystems];
  int used = 0;
  for (Scope* instance : Particle::System::describe()->getInstances()) {
    if (used == kSystems) break;
    systems[used++].init(instance->getName(), nullptr);
  }
  // The effects were registered with a pointer to the local common, and a registry keeps the first
  // object of a name, so an entry left here would shadow the next input's effect of that name.
  Particle::forgetBehaviours();
}

}  // namespace

int scriptFuzzOne(const uint8_t* data, std::size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  // An input that might never finish is passed over before anything is written or run.
  if (configFuzzMayLoop(text)) return 0;
  // The controls scripts' built-ins register with their library.
  (void)inputFunctionName(0);
  Math::initSineTable();
  ee::setLaunchOption("data", dataRoot());
  fuzzcorpus::writeFile(dataRoot() + "/fuzz.drv", data, size);
  ee::ConsoleCapture quiet;
  Psx2::IO::setHostMode(1);
  Psx2::IO::setCurrentDirectory("\\");
  ConfigFile file;
  if (file.open("fuzz.drv")) {
    file.run();
    file.close();
    makeFromScript();
  }
  return 0;
}

#ifdef DRAV_FUZZ_TARGET
#include "console/ee/FuzzMain.h"

int fuzzTarget(const uint8_t* data, std::size_t size) { return scriptFuzzOne(data, size); }
#endif
