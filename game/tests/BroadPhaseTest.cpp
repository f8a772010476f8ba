// The broad phase against a brute-force oracle over random moves, and its
// edge cases: pairs leaving and returning, animated pairs, equal bounds,
// clearing and inverted intervals.
#include <cmath>
#include <cstdint>
#include <set>
#include <utility>

#include "game/tests/RaceWorldFixture.h"

namespace racetest {
namespace {

class BroadPhaseTest : public RaceWorldTest {};

// The pairs whose circles overlap on both axes, not both animated.
std::set<std::pair<int, int>> bruteForce(const std::vector<std::unique_ptr<BoxBody>>& bodies) {
  std::set<std::pair<int, int>> s;
  for (std::size_t i = 0; i < bodies.size(); ++i)
    for (std::size_t j = i + 1; j < bodies.size(); ++j) {
      const BoxBody &a = *bodies[i], &b = *bodies[j];
      // Two animated bodies are left out here because the broad phase never pairs them either.
      if (a.isAnimated() && b.isAnimated()) continue;
      const Math::OrientedBox &ba = a.getBounds(), &bb = b.getBounds();
      const float ra = ba.getRadius(), rb = bb.getRadius();
      const Vector3 &ca = ba.worldCentre, &cb = bb.worldCentre;
      // The ends belong to the intervals, so circles that just touch count: radius 1 at 0 and at 2
      // meet at 1. Height plays no part.
      const bool x = ca.x - ra <= cb.x + rb && cb.x - rb <= ca.x + ra;
      const bool z = ca.z - ra <= cb.z + rb && cb.z - rb <= ca.z + ra;
      // The smaller serial goes first, so a pair compares equal whichever body was found first.
      if (x && z) s.insert({std::min(a.getSerial(), b.getSerial()), std::max(a.getSerial(), b.getSerial())});
    }
  return s;
}

TEST_F(BroadPhaseTest, MatchesBruteForceOverRandomMoves) {
  // A fixed seed makes every run the same, so a reported step can be reproduced.
  uint32_t seed = 2024;
  auto next = [&seed] {
    seed = seed * 1664525u + 1013904223u;
    // The upper 24 bits divided by 2^24 give a number from 0 up to but not including 1, which a
    // float holds exactly.
    return static_cast<float>(seed >> 8) / 16777216.0f;
  };
  for (int i = 0; i < MovableBody::kMaxBodies; ++i) {
    const Vector3 half(0.2f + next(), 0.5f, 0.2f + next());
    // Every tenth body has no rigid body and an animated node.
    BoxBody* b = body(half, i % 10 == 0 ? 0.0f : 1.0f, Vector3(next() * 40.0f, 0.0f, next() * 40.0f));
    // The node is marked before the body enters the broad phase, so its pairs are judged as
    // animated from the start.
    if (i % 10 == 0) b->node->animated = 1;
    b->updateBroadPhase();
  }
  int mismatches = 0;
  std::size_t pairsSeen = 0;
  for (int step = 0; step < 2000; ++step) {
    // A few large jumps, many small moves.
    for (int k = 0; k < 20; ++k) {
      // The remainder keeps the index within the list whatever its size.
      BoxBody& b = *bodies_[static_cast<std::size_t>(next() * MovableBody::kMaxBodies) % bodies_.size()];
      const Vector3 p = b.getBounds().worldCentre;
      // The first move of a step reaches up to 15 m either way on each axis, the other nineteen up
      // to 1 m, so bodies both jump past many neighbours and slip past single ones.
      const float reach = k == 0 ? 30.0f : 2.0f;
      auto keep = [](float v) { return std::fmin(std::fmax(v, 0.0f), 40.0f); };
      b.moveTo(Vector3(keep(p.x + (next() - 0.5f) * reach), 0.0f, keep(p.z + (next() - 0.5f) * reach)));
    }
    // At steps 499, 999, 1499 and 1999 the lists are emptied and refilled, so the comparison also
    // covers a restart in the middle of the run. After clearing, each body has to be entered
    // again.
    if (step % 500 == 499) {
      MovableBody::clearBroadPhase();
      for (auto& b : bodies_) b->updateBroadPhase();
    }
    const rt::vector<BodyPair>& pairs = MovableBody::getOverlappingPairs();
    const std::set<std::pair<int, int>> got = pairSet(pairs), want = bruteForce(bodies_);
    pairsSeen += want.size();
    // The set drops duplicates, so comparing its size with the list's also catches a pair that is
    // listed twice.
    if (got != want || got.size() != pairs.size()) {
      ADD_FAILURE() << "step " << step << ": " << got.size() << " pairs listed (" << pairs.size()
                    << " entries), " << want.size() << " overlap";
      // Ends the run after three bad steps, since later ones would mostly repeat the same fault.
      if (++mismatches == 3) break;
    }
    // State 3 means overlap on both axes; a listed pair in another state would show the list and
    // the table out of step.
    for (const BodyPair& p : pairs)
      ASSERT_EQ(MovableBody::getPairState(p.first->getSerial(), p.second->getSerial()), 3);
  }
  // Guards against an idle test: with bodies too far apart, both sides would agree on empty sets.
  // The bound is an average of 50 pairs a step.
  EXPECT_GT(pairsSeen, 2000u * 50u) << "the run must make many pairs";
}

TEST_F(BroadPhaseTest, PairsLeaveAndReturnAlongOneAxis) {
  BoxBody* a = body({1, 1, 1}, 1.0f, {0, 0, 0});
  BoxBody* b = body({1, 1, 1}, 1.0f, {2, 0, 1});
  a->updateBroadPhase();
  b->updateBroadPhase();
  const std::set<std::pair<int, int>> one{{0, 1}};
  EXPECT_EQ(pairSet(MovableBody::getOverlappingPairs()), one);
  EXPECT_EQ(MovableBody::getOverlappingPairs().size(), 1u);
  // Away on X only: Z still overlaps, the pair goes.
  b->moveTo({10, 0, 1});
  EXPECT_TRUE(MovableBody::getOverlappingPairs().empty());
  // The state holds one bit per axis: with X gone the Z overlap remains as 2, and returning on X
  // makes it 3 again.
  EXPECT_EQ(MovableBody::getPairState(0, 1), 2);
  b->moveTo({2, 0, 1});
  EXPECT_EQ(pairSet(MovableBody::getOverlappingPairs()), one);
  // Cleared, then every body again: the same pairs.
  MovableBody::clearBroadPhase();
  EXPECT_TRUE(MovableBody::getOverlappingPairs().empty());
  // Clearing resets the table as well as the list. A bit left over would spoil the states when the
  // bodies are entered again.
  EXPECT_EQ(MovableBody::getPairState(0, 1), 0);
  a->updateBroadPhase();
  b->updateBroadPhase();
  EXPECT_EQ(pairSet(MovableBody::getOverlappingPairs()), one);
}

TEST_F(BroadPhaseTest, AnimatedPairsNeverFormAndEqualBoundsFormOne) {
  BoxBody* a = body({1, 1, 1}, 0.0f, {0, 0, 0});
  BoxBody* b = body({1, 1, 1}, 0.0f, {0.5f, 0, 0});
  a->node->animated = 1;
  b->node->animated = 1;
  a->updateBroadPhase();
  b->updateBroadPhase();
  EXPECT_TRUE(MovableBody::getOverlappingPairs().empty());
  // Two bodies with the very same bounds: one pair, whichever is inserted first.
  BoxBody* c = body({1, 1, 1}, 1.0f, {30, 0, 30});
  BoxBody* d = body({1, 1, 1}, 1.0f, {30, 0, 30});
  // Entered in the reverse of their creation order, yet the pair is still serials 2 and 3. The two
  // animated bodies above took 0 and 1.
  d->updateBroadPhase();
  c->updateBroadPhase();
  EXPECT_EQ(pairSet(MovableBody::getOverlappingPairs()), (std::set<std::pair<int, int>>{{2, 3}}));
  // Moving to the same place must neither drop the pair nor list it a second time.
  c->moveTo({30, 0, 30});
  d->moveTo({30, 0, 30});
  EXPECT_EQ(MovableBody::getOverlappingPairs().size(), 1u);
}

TEST_F(BroadPhaseTest, ADestroyedBodyLeavesTheListsAndItsPairs) {
  BoxBody* a = body({1, 1, 1}, 1.0f, {0, 0, 0});
  BoxBody* b = body({1, 1, 1}, 1.0f, {1, 0, 0});
  BoxBody* c = body({1, 1, 1}, 1.0f, {2, 0, 0});
  for (BoxBody* x : {a, b, c}) {
    CollisionSystem::addBody(x);
    x->updateBroadPhase();
  }
  EXPECT_EQ(pairSet(MovableBody::getOverlappingPairs()), (std::set<std::pair<int, int>>{{0, 1}, {0, 2}, {1, 2}}));
  // Erasing the owner destroys the middle body. Its destructor has to take it out of the interval
  // lists, its pairs and the collision system, or they would keep a dangling pointer.
  bodies_.erase(bodies_.begin() + 1);
  EXPECT_EQ(pairSet(MovableBody::getOverlappingPairs()), (std::set<std::pair<int, int>>{{0, 2}}));
  EXPECT_EQ(CollisionSystem::bodies().size(), 2u);
  // The others still move through the lists and the pair still comes and goes.
  c->moveTo({10, 0, 0});
  EXPECT_TRUE(MovableBody::getOverlappingPairs().empty());
  // The body passes to the other side of a, so its interval ends must change places with a's in
  // lists that no longer hold the destroyed body.
  c->moveTo({-1, 0, 0});
  EXPECT_EQ(MovableBody::getOverlappingPairs().size(), 1u);
  MovableBody::clearBroadPhase();
}

// A pair's index must not depend on the order of its bodies. Every index lies in range and as many
// different ones appear as the table has places, so no two pairs share one and none is wasted.
// Four bodies, for example, need 4 * 3 / 2 = 6.
TEST_F(BroadPhaseTest, TheTriangularTableCoversEveryPairOnce) {
  std::set<int> seen;
  for (int hi = 1; hi < MovableBody::kMaxBodies; ++hi)
    for (int lo = 0; lo < hi; ++lo) {
      const int i = MovableBody::pairIndex(lo, hi);
      ASSERT_GE(i, 0);
      ASSERT_LT(i, MovableBody::kPairTableSize);
      EXPECT_EQ(i, MovableBody::pairIndex(hi, lo));
      seen.insert(i);
    }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(MovableBody::kPairTableSize));
}

TEST_F(BroadPhaseTest, ANegativeRadiusGivesATinyInterval) {
  BoxBody* a = body({1, 1, 1}, 1.0f, {0, 0, 0});
  BoxBody* b = body({1, 1, 1}, 1.0f, {0.5f, 0, 0.5f});
  // A box whose radius was never set (-1): its intervals are 0.0001 wide
  // about c - r, so it lies 1 m past its centre and still meets a.
  b->rigid.box = Math::OrientedBox();
  b->rigid.box.worldCentre = Vector3(0.0f, 0, 0.0f);
  a->updateBroadPhase();
  b->updateBroadPhase();
  EXPECT_EQ(MovableBody::getOverlappingPairs().size(), 1u);
  // The interval now sits near -5 + 1 = -4, out of a's reach, while the centre at 0 had put it
  // near 1, inside.
  b->rigid.box.worldCentre = Vector3(-5.0f, 0, 0.0f);
  b->updateBroadPhase();
  EXPECT_TRUE(MovableBody::getOverlappingPairs().empty());
}

// The loop makes one body more than the limit. They are not deleted, as that would free their
// places, and the exit test runs the block in a child process, so neither they nor the halt reach
// the other tests.
TEST_F(BroadPhaseTest, PastTheBodyLimitConstructionIsFatal) {
  EXPECT_EXIT(
      {
        for (int i = 0; i <= MovableBody::kMaxBodies; ++i) new BoxBody({1, 1, 1}, 0.0f, {0, 0, 0});
      },
      testing::ExitedWithCode(ee::kHaltStatus), testing::HasSubstr("MovableBody::MovableBody() Too many movable bodies!"));
}

}  // namespace
}  // namespace racetest
