// The broad phase: an incremental sort-and-sweep on X and Z. Each body's
// four endpoints sit in two sorted lists; moving an endpoint past another
// body's endpoint of the other kind toggles the pair's bit for the axis, and
// a pair with both bits set is in the overlapping-pairs list.
#include <algorithm>
#include <cstdint>

#include "game/MovableBody.h"

namespace {

SweepEndpoint* xList = nullptr;
SweepEndpoint* zList = nullptr;
// One byte per pair: 1 for overlap on X, 2 for overlap on Z, 3 for both.
uint8_t pairOverlapState[MovableBody::kPairTableSize];
rt::vector<BodyPair>& overlappingPairs() {
  static rt::vector<BodyPair> pairs;
  return pairs;
}

// Whether a sorts before b: by value, equal values by the owners' serials
// (never by address: the order of the pairs found must not depend on where
// the bodies were allocated).
bool before(const SweepEndpoint& a, const SweepEndpoint& b) {
  return a.value < b.value || (a.value == b.value && a.owner->getSerial() < b.owner->getSerial());
}

// The head test leaves the list alone when the endpoint is not in it, as when a body leaves
// without having been inserted.
void unlink(SweepEndpoint& e, SweepEndpoint*& head) {
  if (e.prev)
    e.prev->next = e.next;
  else if (head == &e)
    head = e.next;
  if (e.next) e.next->prev = e.prev;
  e.prev = e.next = nullptr;
}

void linkBefore(SweepEndpoint& e, SweepEndpoint& at, SweepEndpoint*& head) {
  e.prev = at.prev;
  e.next = &at;
  if (at.prev)
    at.prev->next = &e;
  else
    head = &e;
  at.prev = &e;
}

void linkAfter(SweepEndpoint& e, SweepEndpoint& at) {
  e.prev = &at;
  e.next = at.next;
  if (at.next) at.next->prev = &e;
  at.next = &e;
}

}  // namespace

// Numbers the pairs row by row without gaps: with kMaxBodies at 4, (0,1), (0,2), (0,3), (1,2),
// (1,3), (2,3) give 0 to 5. The order of a and b does not matter, but they must differ: (0,0)
// would give -1.
int MovableBody::pairIndex(int a, int b) {
  const int lo = a < b ? a : b, hi = a < b ? b : a;
  return hi + lo * (2 * kMaxBodies - 3 - lo) / 2 - 1;
}

uint8_t MovableBody::getPairState(int a, int b) { return pairOverlapState[pairIndex(a, b)]; }

const rt::vector<BodyPair>& MovableBody::getOverlappingPairs() { return overlappingPairs(); }

void MovableBody::clearBroadPhase() {
  std::fill(std::begin(pairOverlapState), std::end(pairOverlapState), uint8_t{0});
  for (SweepEndpoint** head : {&xList, &zList}) {
    SweepEndpoint* e = *head;
    while (e) {
      SweepEndpoint* next = e->next;
      // Null links and an empty head make updateBroadPhase insert the body afresh.
      e->prev = e->next = nullptr;
      e = next;
    }
    *head = nullptr;
  }
  overlappingPairs().clear();
}

void MovableBody::leaveBroadPhase() {
  unlink(xMin, xList);
  unlink(xMax, xList);
  unlink(zMin, zList);
  unlink(zMax, zList);
  rt::vector<BodyPair>& pairs = overlappingPairs();
  pairs.erase(std::remove_if(pairs.begin(), pairs.end(),
                             [this](const BodyPair& p) { return p.first == this || p.second == this; }),
              pairs.end());
  // A bit left behind would invert the pair's state for the next body with this serial, because
  // crossings only flip bits.
  for (int other = 0; other < kMaxBodies; ++other)
    if (other != serial) pairOverlapState[pairIndex(serial, other)] = 0;
}

void MovableBody::togglePair(MovableBody* a, MovableBody* b, int axisBit) {
  if (a == b || (a->isAnimated() && b->isAnimated())) return;
  uint8_t& state = pairOverlapState[pairIndex(a->serial, b->serial)];
  const uint8_t was = state;
  // Flipped, not set, so a crossing must be reported exactly once. From 1, a crossing on Z gives 3
  // and adds the pair; one on X then gives 2 and removes it.
  state = static_cast<uint8_t>(state ^ axisBit);
  rt::vector<BodyPair>& pairs = overlappingPairs();
  if (state == 3 && was != 3) {
    pairs.push_back({a, b});
  } else if (was == 3 && state != 3) {
    for (auto it = pairs.begin(); it != pairs.end(); ++it)
      if ((it->first == a && it->second == b) || (it->first == b && it->second == a)) {
        pairs.erase(it);
        break;
      }
  }
}

void MovableBody::moveToHead(SweepEndpoint& e, int axisBit) {
  SweepEndpoint*& head = axisBit == 1 ? xList : zList;
  while (e.prev && before(e, *e.prev)) {
    SweepEndpoint& p = *e.prev;
    if (e.isMin != p.isMin) togglePair(this, p.owner, axisBit);
    unlink(e, head);
    linkBefore(e, p, head);
  }
}

void MovableBody::moveToTail(SweepEndpoint& e, int axisBit) {
  SweepEndpoint*& head = axisBit == 1 ? xList : zList;
  while (e.next && before(*e.next, e)) {
    SweepEndpoint& n = *e.next;
    if (e.isMin != n.isMin) togglePair(this, n.owner, axisBit);
    unlink(e, head);
    linkAfter(e, n);
  }
}

// Enters at the head, as if from minus infinity, and walks to its place, so the crossings on the
// way set the bits against bodies already there.
void MovableBody::insertEndpoint(SweepEndpoint*& head, SweepEndpoint& e, int axisBit) {
  e.prev = nullptr;
  e.next = head;
  if (head) head->prev = &e;
  head = &e;
  moveToTail(e, axisBit);
}

// The rest of the list is sorted, so at most one of the two walks moves the endpoint.
void MovableBody::updateEndpoint(SweepEndpoint& e, float value, int axisBit) {
  e.value = value;
  moveToHead(e, axisBit);
  moveToTail(e, axisBit);
}

void MovableBody::updateBroadPhase() {
  if (!rigidBody && !movable) return;
  const Math::OrientedBox& box = getBounds();
  const Math::Vector3& c = box.worldCentre;
  const float r = box.getRadius();
  float minX = c.x - r, maxX = c.x + r, minZ = c.z - r, maxZ = c.z + r;
  // Only a negative radius gets here: centre 10 and radius -1 give 11 and 9, and the max becomes
  // 11.0001.
  if (maxX < minX) maxX = minX + 0.0001f;
  if (maxZ < minZ) maxZ = minZ + 0.0001f;
  // No prev and not the head means not in the list; xMin answers for all four, which are linked
  // and unlinked together. The max goes in first so that equal values leave the min ahead of it.
  if (!xMin.prev && xList != &xMin) {
    xMax.value = maxX;
    insertEndpoint(xList, xMax, 1);
    xMin.value = minX;
    insertEndpoint(xList, xMin, 1);
    zMax.value = maxZ;
    insertEndpoint(zList, zMax, 2);
    zMin.value = minZ;
    insertEndpoint(zList, zMin, 2);
    return;
  }
  // Between these calls a bit can be briefly wrong. Moving [0, 1] past [2, 3] to [4, 5], the min
  // crosses 3 and sets the bit, then the max crosses 2 and clears it, so read the pairs only after
  // all four.
  updateEndpoint(xMin, minX, 1);
  updateEndpoint(xMax, maxX, 1);
  updateEndpoint(zMin, minZ, 2);
  updateEndpoint(zMax, maxZ, 2);
}
