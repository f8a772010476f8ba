// The car's sounds: engine loops and samples on the engine speed, the
// transmission and road on the road speed, throttle, tyres, wind, and the
// hits and scrapes of what the car touches. Positions follow the body; the
// context's listeners make them heard from the players' cameras.
#include <algorithm>
#include <cmath>

#include "console/ee/GuestMemory.h"
#include "console/ee/Random.h"
#include "game/Car.h"
#include "game/CarConfig.h"
#include "game/Physics.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/Lumo/Geometry.h"
#include "lib/carsim/CarSim.h"
#include "lib/scene/FamilyData.h"
#include "lib/scene/Movable.h"
#include "lib/sound/Context.h"
#include "lib/sound/Source.h"
#include "lib/util/ErrorStream.h"
#include "lib/util/TimeBase.h"

using Math::Vector3;

namespace {

// Each out-of-range value is reported once per run.
bool firstReport(rt::vector<int32_t>& seen, int32_t value) {
  // The search is linear, which suits a list that grows only when a new bad value turns up.
  if (std::find(seen.begin(), seen.end(), value) != seen.end()) return false;
  seen.push_back(value);
  return true;
}

// The list is allocated once and not freed, so it outlives the destruction of other statics. Kinds
// and types have separate lists, because the same number can be bad in both senses and each
// deserves its own report.
rt::vector<int32_t>& reportedKinds() {
  static rt::vector<int32_t>* seen = new rt::vector<int32_t>;
  return *seen;
}

rt::vector<int32_t>& reportedTypes() {
  static rt::vector<int32_t>* seen = new rt::vector<int32_t>;
  return *seen;
}

// The list is shared by all cars and by both callers. A type already reported from the road sound
// table is therefore not logged again when a surface delivers the same number.
void reportType(const CarConfig* config, const char* what, int32_t type) {
  if (!firstReport(reportedTypes(), type)) return;
  LOG_MESSAGE(LOG_WARNING, "Car " << config->getName().c_str() << ": " << what << " " << type
                                  << " is not a section type (0 to " << Car::kRoadSounds - 1
                                  << "); type 0's road sound stands for it");
}

// The `owned` list holds the source for deletion in releaseSounds; the returned pointer is only a
// borrowed one for the car's named slots. `pitchOne` serves sounds whose pitch is fixed at
// creation, and `start` is false for hits, which wait for play.
Sound::Source* makeSource(rt::vector<Sound::Source*>& owned, Sound::Context* context, const rt::string& file,
                          bool doppler, int32_t priority, bool pitchOne, bool start) {
  auto* source = new Sound::Source(file.c_str(), 1, doppler ? 1 : 0, priority);
  owned.push_back(source);
  context->addSource(source);
  source->setOption14(1);
  // The volume goes to zero before the start, so a loop runs silently until updateSounds gives it
  // a level.
  source->setVolume(0.0f);
  if (pitchOne) source->setPitch(1.0f);
  if (start) source->start();
  return source;
}

// The value of a four-point curve at x: the first of its three segments
// holding x; `found` false when none does.
float curveAt(const float* curve, float x, bool& found) {
  // The curve is eight floats, four x, y pairs in rising x. At a breakpoint shared by two segments
  // the earlier one answers.
  for (int k = 0; k < 3; ++k) {
    const float x0 = curve[2 * k], y0 = curve[2 * k + 1];
    const float x1 = curve[2 * k + 2], y1 = curve[2 * k + 3];
    if (x0 <= x && x <= x1) {
      found = true;
      // A segment of no width gives its first point.
      if (x1 == x0) return y0;
      // Between the points (0, 0) and (0.5, 1), an x of 0.25 lies halfway along and gives 0.5.
      return y0 + (x - x0) / (x1 - x0) * (y1 - y0);
    }
  }
  found = false;
  return 0.0f;
}

// No clamping happens here: a t outside 0 to 1 extrapolates past a or b, so callers that need the
// ends held must clamp t first.
float lerp(float a, float b, float t) { return a + (b - a) * t; }

float clamp01(float t) { return std::clamp(t, 0.0f, 1.0f); }

// A tyre sound's level from the mean factor: above 0.1 it starts at
// `floor` of the maximum.
float tyreLevel(float mean, float maximum, float floor) {
  // With a maximum of 0.8 and a floor of 0.5, a mean of 0.1 passes through as 0.1, a mean of 0.5
  // gives 0.4 + 0.5 * 0.4 = 0.6, and a mean of 1 gives the full 0.8.
  float a = mean;
  if (a > 0.1f) a = maximum * floor + a * (maximum - maximum * floor);
  return std::fmin(a, maximum);
}

// The collision-sound kind of what the contact touches: the world
// geometry's byte, kind 0 for another body or no geometry.
int32_t contactKind(const Contact& c) {
  if (c.bodyB || c.hitObject == 0) return CarConfig::CS_DEFAULT;
  // The contact stores a guest address, which must be translated before use. The byte is returned
  // unchecked; updateCollisionSounds tests it for the silent kind and for the range.
  const Geometry* geometry = ee::fromGuest<Geometry>(c.hitObject);
  return geometry ? geometry->getValue16() : CarConfig::CS_DEFAULT;
}

float timeBaseSeconds() { return TimeBase::seconds(Physics::now()); }

}  // namespace

// May be called again: the old sources are released before new ones are made. Without a context it
// returns first, leaving the present sounds as they are.
void Car::initSound(Sound::Context* context) {
  if (!context) return;
  releaseSounds();
  // The engine definitions keep their source pointers in the config rather than in the car, so
  // they are cleared separately from the car's own slots.
  for (EngineDef& def : config->engineSounds) def.source = nullptr;
  const CarConfig& c = *config;
  // This offset is added to the engine, road, wind and tyre priorities; hits and scrapes are made
  // without it.
  const int32_t p = c.autoDriver ? 2 : 0;
  const int32_t engine = CarConfig::engineSoundsPriority + p;
  if (!c.engineSoundFilename.empty())
    engineSource = makeSource(ownedSources_, context, c.engineSoundFilename, true, engine, false, true);
  for (EngineDef& def : config->engineSounds)
    def.source = makeSource(ownedSources_, context, def.name, true, engine, false, true);
  if (!c.transmissionSoundFilename.empty())
    transmissionSource = makeSource(ownedSources_, context, c.transmissionSoundFilename, true, engine, false, true);
  if (!c.throttleSoundFilename.empty())
    throttleSource = makeSource(ownedSources_, context, c.throttleSoundFilename, true, engine, false, true);
  for (const RoadSoundDef& def : CarConfig::roadSoundFilenames) {
    if (def.surfaceType < 0 || def.surfaceType >= kRoadSounds) {
      // Kept out of the table: on that surface type 0's sound plays.
      reportType(config, "road sound for surface type", def.surfaceType);
      continue;
    }
    // A later entry of the same type takes the slot; the earlier stays silent.
    roadSources[def.surfaceType] =
        makeSource(ownedSources_, context, def.soundFile, false, CarConfig::roadSoundsPriority + p, false, true);
  }
  // An empty file name leaves the slot null, and updateSounds tests each slot before using it.
  // Pitch is set to one here because the update later changes it only for the skid sound.
  auto effect = [&](const rt::string& file, int32_t priority) -> Sound::Source* {
    return file.empty() ? nullptr : makeSource(ownedSources_, context, file, false, priority + p, true, true);
  };
  windSource = effect(CarConfig::windSoundFilename, CarConfig::windSoundsPriority);
  skidSource = effect(CarConfig::skidSoundFilename, CarConfig::skidSoundsPriority);
  spinSource = effect(CarConfig::spinSoundFilename, CarConfig::skidSoundsPriority);
  squealSource = effect(CarConfig::squealSoundFilename, CarConfig::skidSoundsPriority);
  // There is exactly one record per kind. updateCollisionSounds checks for this size before it
  // indexes.
  hitSounds.assign(kSoundKinds, HitSound());
  for (Sound::Source*& s : scrapeSources) s = nullptr;
  currentScrape = nullptr;
  scrapeStart = scrapeVolume = 0.0f;
  // A kind outside the records is reported and its sound left out.
  auto known = [&](const HitDef& def, const char* what) {
    // Both loops below index their tables by kind, so this test has to come before either access.
    if (def.kind >= 0 && def.kind < kSoundKinds) return true;
    if (firstReport(reportedKinds(), def.kind))
      LOG_MESSAGE(LOG_WARNING, "Car " << config->getName().c_str() << ": " << what << " " << def.soundFile.c_str()
                                      << " has collision-sound kind " << def.kind << ", not 0 to 3; not used");
    return false;
  };
  // Several files may share a kind: they collect in one record, and a hit draws one of them at
  // random. They are not started here, since a hit is a single play and not a loop.
  for (const HitDef& def : CarConfig::hitSoundFilenames) {
    if (!known(def, "hit sound")) continue;
    hitSounds[static_cast<std::size_t>(def.kind)].sources.push_back(
        makeSource(ownedSources_, context, def.soundFile, false, CarConfig::hitSoundsPriority(), true, false));
  }
  // Scrapes are loops that run from now on at zero volume; a contact makes one audible by raising
  // its level. A later entry of the same kind takes over the slot.
  for (const HitDef& def : CarConfig::hitScrapeSoundFilenames) {
    if (!known(def, "scrape sound")) continue;
    scrapeSources[def.kind] =
        makeSource(ownedSources_, context, def.soundFile, false, CarConfig::scrapeSoundsPriority, true, true);
  }
}

void Car::releaseSounds() {
  for (Sound::Source* s : ownedSources_) {
    // The source leaves the context's list before it is deleted, or the context would keep a
    // pointer to freed memory.
    if (Sound::Context* context = s->context()) context->sources.remove(s);
    s->stop();
    delete s;
  }
  ownedSources_.clear();
  // The slots only borrow from ownedSources_, so they are cleared once the sources are gone.
  engineSource = transmissionSource = throttleSource = nullptr;
  for (Sound::Source*& s : roadSources) s = nullptr;
  currentRoadSource = windSource = skidSource = spinSource = squealSource = nullptr;
  hitSounds.clear();
  for (Sound::Source*& s : scrapeSources) s = nullptr;
  currentScrape = nullptr;
}

// The sources are kept and not stopped, only turned down, so the next update can make them audible
// again without restarting them.
void Car::silenceSounds() {
  for (Sound::Source* s : ownedSources_) {
    s->setVolume(0.0f);
    s->setPitch(1.0f);
  }
  for (HitSound& h : hitSounds) {
    // Dropping the current source goes together with clearing `playing`: the next hit of that kind
    // then draws a new source before using the pointer.
    h.current = nullptr;
    h.playing = false;
  }
}

// Here v is the contact's friction force, u the direction of travel and f the car's forward axis.
// The force must point within 45 degrees of straight against both, so a car rolling straight
// backwards gives no scrape.
bool Car::isScrapeContact(const Vector3& v, const Vector3& u, const Vector3& f) {
  const float length = v.length();
  // Written as a negated comparison so that a NaN length is rejected along with zero, ahead of the
  // division.
  if (!(length > 0.0f)) return false;
  const Vector3 n = v / length;
  if (!(n.dot(u) < -0.7071f && n.dot(f) < -0.7071f)) return false;
  // Each horizontal axis is tested alone. A force of (-500, 0, 0) passes, while (-300, 0, -300)
  // fails although its length is about 424.
  if (!(std::fabs(v.x) > 400.0f || std::fabs(v.z) > 400.0f)) return false;
  return v.y >= -600.0f && v.y <= 600.0f;
}

void Car::updateSounds() {
  if (!carSim) return;
  const CarConfig& c = *config;
  CarSim& sim = *carSim;
  const Vector3 position = sim.body->position;
  const Vector3 velocity = sim.getVelocity().value;
  auto place = [&](Sound::Source* s) {
    s->setPosition(position);
    s->setVelocity(velocity);
  };
  // From here on `rpm` is the engine speed less 800, and it is zero at or below that speed.
  const float rpm = std::fmax(sim.engine.rpm - 800.0f, 0.0f);
  const float span = sim.engine.maxRPM - 800.0f;
  // The share of the usable range: with a maxRPM of 6800 and an engine at 3800, 3000 / 6000 gives
  // 0.5. A span of zero or less yields 0 instead of a division.
  const float n = span > 0.0f ? std::fmin(rpm / span, 1.0f) : 0.0f;
  const float f = sim.forwardSpeed;

  if (engineSource) {
    // rMin and rMax are on the reduced scale. With 200 and 6200, an engine at 4000 counts as 3200
    // and gives t = 0.5.
    const float t = (rpm - c.rMin) / (c.rMax - c.rMin);
    engineSource->setVolume(lerp(c.engineSoundMinVol, c.engineSoundMaxVol, t));
    engineSource->setPitch(lerp(c.engineSoundMinFreq, c.engineSoundMaxFreq, t));
    place(engineSource);
  }
  // A played-back car uses the same gain as a computer-driven one, and soundVolumeScale does not
  // apply to it.
  const float gain = c.autoDriver || replayMode == 1 ? CarConfig::engineSoundsAIVolume
                                                     : CarConfig::engineSoundsPlayerVolume * soundVolumeScale;
  for (const EngineDef& def : config->engineSounds) {
    if (!def.source) continue;
    bool found = false;
    const float volume = curveAt(def.volumeCurve, n, found);
    // This call overwrites `found`, so the pitch curve alone decides whether the neutral pitch is
    // used. The volume needs no flag, because outside its curve it is already 0.
    const float semitones = curveAt(def.pitchCurve, n, found);
    def.source->setVolume(volume * gain);
    // Twelve semitones double the pitch: 12 gives 2, -12 gives 0.5 and 0 leaves it unchanged.
    def.source->setPitch(found ? std::exp2(semitones / 12.0f) : 1.0f);
    place(def.source);
  }
  if (transmissionSource) {
    // The loop reaches its top at 66.67 m/s, or 240 km/h. The absolute value makes reversing sound
    // like driving forwards.
    const float t = clamp01(std::fabs(f) / 66.66666f);
    transmissionSource->setVolume(lerp(c.transmissionSoundMinVol, c.transmissionSoundMaxVol, t));
    transmissionSource->setPitch(lerp(c.transmissionSoundMinFreq, c.transmissionSoundMaxFreq, t));
    place(transmissionSource);
  }
  if (throttleSource) {
    // Because 800 is already taken off, t is 0 at an engine speed of 1800 and reaches 1 at 7800.
    const float t = std::fmin((rpm - 1000.0f) / 6000.0f, 1.0f);
    const float a = sim.throttle;
    // Half the weight follows the square of t and half follows throttle times t. At t = 0.5 the
    // blend is 0.375 with full throttle and 0.125 with none.
    throttleSource->setVolume(lerp(c.throttleSoundMinVol, c.throttleSoundMaxVol, t * t * 0.5f + a * t * 0.5f));
    throttleSource->setPitch(lerp(c.throttleSoundMinFreq, c.throttleSoundMaxFreq, t));
    place(throttleSource);
  }

  int32_t type = surfaceType;
  if (type < 0 || type >= kRoadSounds) {
    reportType(config, "surface type", type);
    type = 0;
  }
  // A surface without its own sound borrows type 0's. If that is missing too, the current source
  // stays in use.
  Sound::Source* road = roadSources[type] ? roadSources[type] : roadSources[0];
  if (road && road != currentRoadSource) {
    // All road loops keep running and only the current one gets new levels, so the old one would
    // stay at its last volume if it were not muted here.
    if (currentRoadSource) currentRoadSource->setVolume(0.0f);
    currentRoadSource = road;
  }
  if (currentRoadSource) {
    const float t = clamp01(std::fabs(f) / 22.22222f);
    currentRoadSource->setVolume(lerp(CarConfig::roadSoundMinVol, CarConfig::roadSoundMaxVol, t));
    currentRoadSource->setPitch(lerp(CarConfig::roadSoundMinFreq, CarConfig::roadSoundMaxFreq, t));
    place(currentRoadSource);
  }

  if (skidSource) {
    const float volume = tyreLevel((wheelSkid[0] + wheelSkid[1] + wheelSkid[2] + wheelSkid[3]) * 0.25f,
                                   CarConfig::skidSoundMaxVol, 0.5f);
    // Without a body or family the speed stays 0, which gives the minimum pitch. The sign is kept,
    // so a negative speed goes below that minimum.
    float signedSpeed = 0.0f;
    if (Sceno::FamilyData* family = body ? body->getFamilyData() : nullptr) signedSpeed = family->getSpeed();
    const float pitch =
        volume < 0.1f ? 0.0f : lerp(CarConfig::skidSoundMinFreq, CarConfig::skidSoundMaxFreq, signedSpeed / 31.11111f);
    skidSource->setVolume(volume);
    skidSource->setPitch(pitch);
    skidSource->setPosition(position);
  }
  if (spinSource) {
    // The rear wheels: RL and RR.
    spinSource->setVolume(tyreLevel((wheelSpin[2] + wheelSpin[3]) * 0.5f, CarConfig::spinSoundMaxVol, 0.5f));
    place(spinSource);
  }
  if (squealSource) {
    squealSource->setVolume(tyreLevel((wheelSlide[0] + wheelSlide[1] + wheelSlide[2] + wheelSlide[3]) * 0.25f,
                                      CarConfig::squealSoundMaxVol, 0.3f));
    place(squealSource);
  }
  if (windSource) {
    // Wind is heard only for a car that was human at the start and is not being played back. It
    // begins above 44.44 m/s (160 km/h) and is full at 111.11 m/s (400 km/h); at 77.78 m/s it is
    // at half.
    const float w = humanAtStart && replayMode != 1 ? std::fabs(f) : 0.0f;
    windSource->setVolume(w > 44.44444f ? std::fmin((w - 44.44444f) / 66.66666f, 1.0f) * CarConfig::windSoundMaxVol
                                        : 0.0f);
    // A positional source left where it was made would be heard from the
    // origin only.
    place(windSource);
  }

  // Contacts come before the fade, so a scrape found now has an age of zero below and keeps its
  // full level for this update.
  updateCollisionSounds(position);

  if (currentScrape) {
    const float e = (frameGlobals.time - scrapeStart) / CarConfig::hitScrapeSoundHoldTime;
    // The fade is quadratic, slow at first: halfway through the hold time 75 percent of the level
    // remains, and past its end k turns negative and the scrape is dropped.
    const float k = 1.0f - e * e;
    if (k < 0.0f) {
      currentScrape->setVolume(0.0f);
      currentScrape = nullptr;
    } else {
      currentScrape->setVolume(scrapeVolume * k);
    }
  }
}

// The loudest contact of the step: a scrape holds its source at the
// contact's level (the update's fade starts again from there), a hit plays
// once unless a louder one is still decaying.
void Car::updateCollisionSounds(const Vector3& position) {
  float h = 0.0f;
  int32_t kind = 0;
  bool scrape = false;
  CarSim& sim = *carSim;
  const Vector3 direction = sim.getVelocity().getUnit();
  for (const Contact& contact : getContacts()) {
    const bool sc = isScrapeContact(contact.frictionA, direction, sim.forward);
    const float e =
        contact.relativeVelocity.length() * (sc ? CarConfig::hitScrapeSoundFactor : CarConfig::hitSoundFactor);
    // The strict comparison keeps the first of equally loud contacts and ignores those with a
    // level of zero.
    if (e > h) {
      h = e;
      scrape = sc;
      kind = contactKind(contact);
    }
  }
  // Only the loudest contact's kind counts. If that one is silent, quieter contacts of the same
  // step are not heard either.
  if (kind == CarConfig::CS_NONE || !(h > 0.0f)) return;
  if (kind < 0 || kind >= kSoundKinds) {
    if (firstReport(reportedKinds(), kind))
      LOG_MESSAGE(LOG_WARNING, "Car " << config->getName().c_str() << ": a contact's collision-sound kind " << kind
                                      << " is not 0 to 3 nor 255; it plays no sound");
    return;
  }
  if (scrape) {
    const float v = std::fmin(h, CarConfig::hitScrapeSoundMaxVol);
    Sound::Source* s = scrapeSources[kind] ? scrapeSources[kind] : scrapeSources[0];
    if (!s) return;
    // The fade in updateSounds follows currentScrape alone, so a source being replaced has to be
    // muted here or it would keep its level.
    if (s != currentScrape && currentScrape) {
      currentScrape->setVolume(0.0f);
      scrapeVolume = 0.0f;
    }
    currentScrape = s;
    // Unlike a hit, a scrape is not compared with what is still fading, so a weaker contact lowers
    // the level at once.
    s->setVolume(v);
    s->setPosition(position);
    scrapeVolume = v;
    scrapeStart = frameGlobals.time;
    return;
  }
  if (hitSounds.size() != static_cast<std::size_t>(kSoundKinds)) return;
  const float v = std::fmin(h, CarConfig::hitSoundMaxVol);
  // A kind without sounds uses kind 0's whole record, including its decay state, so the two
  // compete as one kind.
  if (kind != 0 && hitSounds[static_cast<std::size_t>(kind)].sources.empty()) kind = 0;
  HitSound& r = hitSounds[static_cast<std::size_t>(kind)];
  if (r.sources.empty()) return;
  const float now = timeBaseSeconds();
  float o = 0.0f;
  // The earlier hit's remaining level falls linearly: one of 0.8 counts as 0.4 halfway through the
  // decay time, and a new hit must be louder than that to play.
  if (r.playing) {
    const float d = now - r.startTime;
    if (d <= CarConfig::hitSoundDecayTime)
      o = (1.0f - d / CarConfig::hitSoundDecayTime) * r.volume;
    else
      r.playing = false;
  }
  // A new source is drawn only once the last hit has decayed. A louder hit during the decay
  // restarts the same source, so hits of one kind do not pile up. The check for an empty list
  // above keeps the divisor from being zero.
  if (!r.playing) r.current = r.sources[static_cast<std::size_t>(ee::rand()) % r.sources.size()];
  if (h > o) {
    r.current->setVolume(v);
    r.current->setPosition(position);
    r.current->play(0);
    r.playing = true;
    r.startTime = now;
    // The unclipped level is stored, not v, so two hits that both play at the maximum volume can
    // still be ranked.
    r.volume = h;
  }
}
