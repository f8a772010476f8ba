// Runs of the viewer inside a test's process: file names in the process's own
// temporary directory (removed when it exits) and the picture of a run.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "console/ee/tests/TestDirectory.h"
#include "lib/Lumo/Base.h"
#include "lib/Lumo/FrameGlobals.h"
#include "tools/sceneview/SceneView.h"
#include "tools/testsupport/PictureCompare.h"

namespace viewertest {

inline std::string temp(const std::string& name) {
  return testdir::base() + "/" + name;
}

// The viewer's picture for the arguments, through a file named after `name`
// that is removed again. With `alone` only the run's own objects exist: say
// another light or camera of an earlier run would not take part.
inline gs::Picture picture(std::vector<std::string> args, const std::string& name, bool alone = true) {
  const std::string out = temp(name + ".png");
  args.insert(args.end(), {"--output", out});
  sceneview::Options options;
  std::string error;
  EXPECT_TRUE(sceneview::parseOptions(args, options, error)) << error;
  if (alone) BaseDescriptor::clearAll(true);
  {
    ee::ConsoleCapture capture;
    EXPECT_EQ(sceneview::run(options), 0) << capture.err();
  }
  frameGlobals = FrameGlobals();
  gs::Picture shown;
  if (!gs::readPng(out, shown, error)) ADD_FAILURE() << error;
  std::remove(out.c_str());
  return shown;
}

}  // namespace viewertest
