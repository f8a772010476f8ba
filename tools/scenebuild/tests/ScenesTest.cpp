// Every scene of the builder: the same bytes on every run, a file the reader
// loads without a fault, and the cameras its views name.
#include <gtest/gtest.h>

#include <vector>

#include "console/ee/Console.h"
#include "lib/Lumo/Base.h"
#include "lib/Lumo/Camera.h"
#include "lib/Lumo/QzFiles.h"
#include "lib/Lumo/QzIn.h"
#include "tools/scenebuild/Scenes.h"

namespace {

TEST(Scenes, EachSceneIsTheSameOnEveryRunAndLoads) {
  ASSERT_FALSE(scenebuild::scenes().empty());
  for (const scenebuild::Scene& scene : scenebuild::scenes()) {
    SCOPED_TRACE(scene.name);
    std::vector<uint8_t> bytes = scenebuild::buildScene(scene);
    EXPECT_EQ(scenebuild::buildScene(scene), bytes);
    BaseDescriptor::clearAll(true);
    Qz::addMemoryFile("scene.qz", bytes.data(), bytes.size());
    ee::ConsoleCapture capture;
    QzIn in;
    in.open("scene.qz");
    BaseDescriptor::reserveAll();
    in.load();
    QzIn::initAll();
    EXPECT_FALSE(in.failed()) << in.error();
    EXPECT_EQ(capture.err(), "");
    for (const scenebuild::View& v : scene.views) {
      if (!v.camera.empty()) {
        EXPECT_NE(Base<Camera>::find(v.camera.c_str()), nullptr) << "view camera " << v.camera;
      }
    }
    Qz::removeMemoryFile("scene.qz");
    BaseDescriptor::clearAll(true);
  }
}

}  // namespace
