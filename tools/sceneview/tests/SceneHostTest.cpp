// The scene host's set-up on the builder's street circuit: combining,
// snapping before binding, and the checkpoint listener.
#include "tools/sceneview/SceneHost.h"

#include <gtest/gtest.h>

#include "console/ee/Heap.h"
#include "lib/Lumo/Collision.h"
#include "lib/Lumo/Line.h"
#include "lib/scene/World.h"
#include "lib/scene/tests/SceneLoad.h"
#include "tools/scenebuild/StreetCircuit.h"

namespace {

using Math::Vector3;

TEST(SceneHost, SetUpSnapsTheLinesBindsTheCheckpointsAndCountsOnlyBodies) {
  sceneview::SceneHost host{sceneview::SceneHost::Settings()};
  host.beginSetUp();
  scenebuild::SceneFile file;
  scenebuild::StreetCircuit circuit;
  scenebuild::addStreetCircuit(file, circuit);
  const std::vector<uint8_t> bytes = file.bytes();
  ASSERT_EQ(scenetest::loadScene("circuit.qz", bytes), "");
  host.finishSetUp();

  // The snapping query touched the start line's trigger before anything was
  // bound; nothing counts it.
  EXPECT_TRUE(host.touches().empty());
  EXPECT_EQ(host.boundCheckpoints(), 11);
  Line* racing = host.racingLine();
  ASSERT_NE(racing, nullptr);
  const std::vector<Vector3> hits = host.racingLineHits();
  ASSERT_EQ(static_cast<int>(hits.size()), racing->getNumVertices());
  for (int i = 0; i < racing->getNumVertices(); ++i)
    EXPECT_NEAR(racing->getVertex(i).y - hits[static_cast<std::size_t>(i)].y, 0.25f, 1e-4) << i;

  // A ray along the road through the start line, with a body and without.
  const scenebuild::Vec3 start = circuit.centre()[0];
  auto* body = static_cast<Sceno::Movable*>(ee::heapMalloc(16));
  for (Sceno::Movable* who : {static_cast<Sceno::Movable*>(nullptr), body}) {
    GroupCollisionData q;
    q.maxCollisionType = 1;
    q.notifyTriggers = 1;
    q.setBodyMovable(who);
    q.reset();
    q.resize(1);
    q.update(Vector3(start.x - 1.0f, start.y + 0.5f, start.z), Vector3(1, 0, 0), 2.0f);
    Sceno::World::getWorld()->collide(q);
    q.collisionDataList.release();
  }
  ASSERT_EQ(host.touches().size(), 1u);
  EXPECT_EQ(host.touches()[0].body, body);
  EXPECT_EQ(host.touches()[0].checkpoint, 0);
  ee::heapFree(body);
  BaseDescriptor::clearAll(true);
}

}  // namespace
