// The scenebuild command's writing: a fault thrown while a scene is built is
// a message naming the scene and the fault, and nothing is written.
#include "tools/scenebuild/WriteScene.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "console/ee/Console.h"
#include "console/ee/tests/TestDirectory.h"
#include "tools/scenebuild/SceneFile.h"

namespace {

void buildFails(scenebuild::SceneFile&) { throw std::out_of_range("a corner lies outside its mesh units"); }
void buildsNothing(scenebuild::SceneFile&) {}

// Opening for reading tells whether the path is there without creating it.
bool exists(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (f) std::fclose(f);
  return f != nullptr;
}

// Three cases: the build throws, the build succeeds but the output's directory does not exist, and
// both succeed. The second shows that a failed open is reported as a path, not as a scene fault.
TEST(WriteScene, AFaultWhileBuildingNamesTheSceneAndWritesNothing) {
  const std::string dir = testdir::make("writescene");
  const struct {
    const char* name;
    void (*build)(scenebuild::SceneFile&);
    std::string out;
    int status;
    const char* message;  // empty: nothing said
  } cases[] = {
      {"broken", &buildFails, dir + "/broken.qz", 1, "scenebuild: broken: a corner lies outside its mesh units\n"},
      {"empty", &buildsNothing, dir + "/missing/empty.qz", 1, "scenebuild: cannot create '"},
      {"empty", &buildsNothing, dir + "/empty.qz", 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.out);
    const scenebuild::Scene scene{c.name, "", c.build, {}};
    ::testing::internal::CaptureStderr();
    // Declared outside the block so that it outlives the console capture, which ends before the
    // error text is fetched.
    int status = 0;
    {
      ee::ConsoleCapture quiet;
      status = scenebuild::writeScene(scene, c.out);
    }
    const std::string said = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(status, c.status);
    // Only the start of the text is compared, because the create message goes on with the path and
    // the system's own wording.
    if (*c.message)
      EXPECT_EQ(said.rfind(c.message, 0), 0u) << said;
    else
      EXPECT_EQ(said, "");
    // Status 0 and a file on disk must go together, in both directions.
    EXPECT_EQ(exists(c.out), c.status == 0);
    // In the failing cases there is nothing to remove; the result is ignored.
    std::remove(c.out.c_str());
  }
}

}  // namespace
