/*
 * Runs arbitrary bytes through both visibility list readers as if they were a list file, then asks
 * for every cell from every cell's centre, so that the search is exercised as well as the load.
 * Lists that the writer manages to save are read and searched once more. The input travels through
 * a file in a scratch directory, which has to be written before a reader is made.
 */
#include "lib/scene/tests/VisListsFuzz.h"

#include <memory>
#include <string>

#include "console/ee/Console.h"
#include "console/ee/LaunchOptions.h"
#include "console/ee/tests/FuzzCorpus.h"
#include "lib/platform/IO.h"
#include "lib/scene/VisibilityLists.h"
#include "lib/scene/World.h"

namespace {

const std::string& dataRoot() {
  static const fuzzcorpus::ScratchDirectory root("vislists-fuzz");
  return root.path();
}

// Every cell's centre as the viewpoint, every cell asked.
void search(Sceno::VisibilityListsBase& lists, const Sceno::World& world) {
  int32_t seen = 0;
  for (int32_t r = 0; r < world.getCellsZ(); ++r)
    for (int32_t c = 0; c < world.getCellsX(); ++c) {
      // With the grid set below, column 0 and row 0 give x = -20 + 5 = -15 and z = -10 + 5 = -5.
      const Math::Vector3 p(world.getOriginX() + (float(c) + 0.5f) * world.getCellSize(), 0.0f,
                            world.getOriginZ() + (float(r) + 0.5f) * world.getCellSize());
      if (!lists.setViewpoint(p, 0)) continue;
      for (int32_t cell = 0; cell < lists.getCellCount(); ++cell) {
        int32_t topOnly = 0;
        seen += lists.isVisible(cell, topOnly) ? 1 + topOnly : 0;
      }
    }
  (void)seen;
}

std::unique_ptr<Sceno::VisibilityListsBase> read(Sceno::World& world, const char* path, bool hiRes) {
  if (hiRes) return std::make_unique<Sceno::VisibilityListsHiRes>(&world, path);
  return std::make_unique<Sceno::VisibilityLists>(&world, path);
}

}  // namespace

int visListsFuzzOne(const uint8_t* data, std::size_t size) {
  ee::setLaunchOption("data", dataRoot());
  fuzzcorpus::writeFile(dataRoot() + "/visLists.dat", data, size);
  ee::ConsoleCapture quiet;
  Psx2::IO::setHostMode(1);
  Psx2::IO::setCurrentDirectory("\\");
  static Sceno::World world;
  // The world is static, so the grid is set up for the first input only and later inputs reuse it.
  if (world.getCellsX() != 4) world.setGrid(4, 3, 10.0f, -20.0f, -10.0f);
  for (bool hiRes : {false, true}) {
    std::unique_ptr<Sceno::VisibilityListsBase> lists = read(world, "visLists.dat", hiRes);
    search(*lists, world);
    // What the writer makes of it reads back.
    if (Sceno::saveVisibilityLists(*lists, "host0:written.dat")) search(*read(world, "written.dat", hiRes), world);
  }
  return 0;
}

#ifdef DRAV_FUZZ_TARGET
#include "console/ee/FuzzMain.h"

int fuzzTarget(const uint8_t* data, std::size_t size) { return visListsFuzzOne(data, size); }
#endif
