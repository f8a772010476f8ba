/*
 * Reads a list of appearance ranges from the script and gives each spawned particle a random look
 * from one of them. The converter runs during configure and fills the list; spawn then picks an
 * entry and blends between its two ends. Malformed script input is reported and skipped, so
 * loading carries on with the remaining entries.
 */
#include "lib/particles/RandomAppearance.h"

#include <cstddef>

#include "lib/config/Value.h"
#include "lib/config/ValueConversion.h"
#include "lib/math/Truncate.h"
#include "lib/particles/Effect.h"
#include "lib/util/ErrorStream.h"

namespace {

ClassDescription description;
const bool described = describeAtStartup<&RandomAppearance::describe>();

void readAppearance(Value* value, RandomAppearance::Appearance& out) {
  if (!value->IsArray()) {
    LOG_MESSAGE(LOG_WARNING, "Invalid appearance - expects: {colour[,subtexture[,sizeP[,sizeS]]]}");
    return;
  }
  auto* list = static_cast<ArrayValue*>(value);
  const int32_t m = list->Size();
  if (m > 4) LOG_MESSAGE(LOG_WARNING, "Too many initializers in appearance!");
  // An empty list leaves the look as it was, as does a value that isn't an array.
  if (m < 1) return;
  valueToColor(list->Get(0), out.colour);
  // The optional parts get their defaults first, so a short list such as {colour} leaves no value
  // from an earlier conversion. Parts after the fourth are reported and ignored.
  out.subtexture = 0;
  out.sizeP = out.sizeS = 1.0f;
  if (m >= 2) valueToInt(list->Get(1), out.subtexture);
  if (m >= 3) valueToFloat(list->Get(2), out.sizeP);
  if (m >= 4) valueToFloat(list->Get(3), out.sizeS);
}

// The fraction is cut off: from 10 to 20 with r = 0.55 gives 15.5, so 15. Going through float lets
// `to` be smaller than `from` without unsigned wrap-around.
uint8_t lerpByte(uint8_t from, uint8_t to, float r) {
  return static_cast<uint8_t>(
      Math::truncToInt(static_cast<float>(from) + r * (static_cast<float>(to) - static_cast<float>(from))));
}

}  // namespace

template <>
int ValueConverter<RandomAppearance::List>::convertValue(Value* value, void* field) {
  if (!value->IsArray()) return 0;
  auto& list = *static_cast<RandomAppearance::List*>(field);
  auto* entries = static_cast<ArrayValue*>(value);
  list.resize(static_cast<std::size_t>(entries->Size()));
  for (int32_t i = 0; i < entries->Size(); ++i) {
    Value* element = entries->Get(i);
    if (!element->IsArray()) {
      LOG_MESSAGE(LOG_WARNING, "Invalid appearance format - expects: {{appearance}[,{appearance}[,preserveAspect]]}");
      // The skipped element keeps its place in the resized list, so spawn can still pick that
      // entry, with whatever values it holds.
      continue;
    }
    auto* parts = static_cast<ArrayValue*>(element);
    const int32_t k = parts->Size();
    if (k > 3) LOG_MESSAGE(LOG_WARNING, "Too many initializers in appearance base!");
    RandomAppearance::Entry& entry = list[static_cast<std::size_t>(i)];
    if (k >= 1) readAppearance(parts->Get(0), entry.from);
    if (k >= 2)
      readAppearance(parts->Get(1), entry.to);
    else
      entry.to = entry.from;
    entry.preserveAspect = k >= 3 && parts->Get(2)->IsTrue();
  }
  return 1;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* RandomAppearance::describe() {
  (void)described;
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("RandomAppearance");
  cls->add(ParticleEffect::key<List>("appearances", offsetof(RandomAppearance, appearances)));
  return cls;
}
#pragma GCC diagnostic pop

void RandomAppearance::registerAs(const char* name) {
  Particle::Spawner::registerAs(name);
  rt::string context = "RandomAppearance '";
  context += name;
  context += "'";
  ErrorStream::pushContext(context.c_str());
  configure(name);
  ErrorStream::popContext();
}

void RandomAppearance::createAll() { ParticleEffect::createAll<RandomAppearance>(); }

void RandomAppearance::spawn(Particle* p, int32_t, int32_t) {
  // Without entries there is nothing to index, and the particle keeps the system's defaults.
  if (appearances.empty()) return;
  const Entry& e = appearances[static_cast<std::size_t>(Particle::randomIndex(static_cast<int32_t>(appearances.size())))];
  const float r1 = Particle::random();
  p->colour = {lerpByte(e.from.colour.r, e.to.colour.r, r1), lerpByte(e.from.colour.g, e.to.colour.g, r1),
               lerpByte(e.from.colour.b, e.to.colour.b, r1), lerpByte(e.from.colour.a, e.to.colour.a, r1)};
  const float r2 = Particle::random();
  // The extra 0.99 gives the last cell a fair share: for cells 2 to 4 the sum runs from 2 to 4.99
  // and truncates to 2, 3 or 4. Without it, cell 4 would come up only at r2 = 1.
  const int32_t sub = Math::truncToInt(static_cast<float>(e.from.subtexture) +
                                       r2 * (static_cast<float>(e.to.subtexture - e.from.subtexture) + 0.99f));
  p->setSubtexture(static_cast<uint32_t>(sub) & 0xffu);
  const float r3 = Particle::random();
  // Sharing r3 keeps the proportions when both ends have the same ones: from 1 x 2 to 2 x 4 at 0.5
  // gives 1.5 x 3.
  const float r4 = e.preserveAspect ? r3 : Particle::random();
  p->sizeP = e.from.sizeP + r3 * (e.to.sizeP - e.from.sizeP);
  p->sizeS = e.from.sizeS + r4 * (e.to.sizeS - e.from.sizeS);
}
