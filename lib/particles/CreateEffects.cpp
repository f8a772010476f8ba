#include "lib/particles/Debris.h"
#include "lib/particles/Explosion.h"
#include "lib/particles/Fountain.h"
#include "lib/particles/Glass.h"
#include "lib/particles/Hydrant.h"
#include "lib/particles/Leaves.h"
#include "lib/particles/RandomAppearance.h"
#include "lib/particles/Spark.h"
#include "lib/particles/TireSpin.h"
#include "lib/particles/TireSpray.h"

// The order decides which object a registry keeps when objects of different
// classes share a name: the first created.
void Particle::createEffects() {
  Explosion::createAll();
  TireSpray::createAll();
  Spark::createAll();
  Fountain::createAll();
  RandomAppearance::createAll();
  Leaves::createAll();
  TireSpin::createAll();
  Hydrant::createAll();
  Debris::createAll();
  Glass::createAll();
}
