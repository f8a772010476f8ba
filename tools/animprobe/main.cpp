// animprobe FILE.qz... [--at T]...: loads the files as the game does, then at
// each time evaluates the frame list and the step list, relinks the moved
// movables into the world's cells as the view pass does, and prints for every
// movable that an interpolator moves its world position and the cells of its
// top movable ("x0,z0-x1,z1"; "none" off the grid or without a box).
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "console/ee/Entry.h"
#include "console/ee/HostFile.h"
#include "lib/Lumo/QzFiles.h"
#include "lib/Lumo/QzIn.h"
#include "lib/Lumo/RenderState.h"
#include "lib/program/RegisteredClasses.h"
#include "lib/scene/Interpolator.h"
#include "lib/scene/Movable.h"
#include "tools/testsupport/RenderStateSupport.h"

namespace {

using Sceno::Interpolator;
using Sceno::Movable;

// False with a message for a file that cannot be read or is refused.
bool load(const std::vector<std::string>& files) {
  static std::vector<std::unique_ptr<std::vector<char>>> kept;
  std::vector<std::unique_ptr<QzIn>> readers;
  std::string said;
  {
    ee::ConsoleCapture quiet;
    for (const std::string& name : files) {
      kept.push_back(std::make_unique<std::vector<char>>());
      if (!ee::readRegularFile(name.c_str(), *kept.back())) {
        std::fprintf(stderr, "animprobe: cannot open '%s': %s\n", name.c_str(), ee::regularFileError(errno));
        return false;
      }
      Qz::addMemoryFile(name.c_str(), kept.back()->data(), kept.back()->size());
      readers.push_back(std::make_unique<QzIn>());
      readers.back()->open(name.c_str());
    }
    BaseDescriptor::reserveAll();
    for (auto& r : readers) r->load();
    for (auto& r : readers)
      if (r->failed()) {
        std::fprintf(stderr, "animprobe: '%s' refused: %s\n", r->name().c_str(), r->error().c_str());
        return false;
      }
    QzIn::initAll();
    said = std::string(quiet.out().c_str()) + quiet.err().c_str();
  }
  // The interpolators' reports: those left disabled.
  for (std::size_t at = 0; at < said.size();) {
    std::size_t end = said.find('\n', at);
    if (end == std::string::npos) end = said.size();
    const std::string line = said.substr(at, end - at);
    if (line.find("Interpolator '") != std::string::npos) std::printf("%s\n", line.c_str());
    at = end + 1;
  }
  return true;
}

void addTree(Movable* m, std::vector<Movable*>& out) {
  if (!m) return;
  for (Movable* o : out)
    if (o == m) return;
  out.push_back(m);
  for (int i = 0; i < m->getChildCount(); ++i) addTree(m->getChild(i), out);
}

// The movables that interpolators move and their children, in the order of
// the interpolators.
std::vector<Movable*> targets() {
  std::vector<Movable*> out;
  for (Interpolator* i : Interpolator::getAll())
    if (i->isMovableInterpolator()) addTree(static_cast<Sceno::MovableInterpolator*>(i)->getTarget(), out);
  return out;
}

// Rounded to the printed places, -0 as 0.
double shown(float v) {
  const double r = std::round(static_cast<double>(v) * 1000.0) / 1000.0;
  return r == 0.0 ? 0.0 : r;
}

void print(float time, const std::vector<Movable*>& moved) {
  for (Movable* m : moved) {
    const Movable* top = m;
    while (top->parent) top = top->parent;
    char cells[64] = "none";
    if (top->cellRange[2] >= top->cellRange[0] && top->cellRange[0] >= 0)
      std::snprintf(cells, sizeof cells, "%d,%d-%d,%d", top->cellRange[0], top->cellRange[1], top->cellRange[2],
                    top->cellRange[3]);
    const Math::Vector3& p = m->worldPosition;
    // The image of the x axis: how the movable is turned.
    const float* x = m->worldMatrix.m;
    std::printf("t=%.2f %s at (%.3f, %.3f, %.3f) x axis (%.3f, %.3f, %.3f) cells %s%s%s\n",
                static_cast<double>(time), m->getName(), shown(p.x), shown(p.y), shown(p.z), shown(x[0]), shown(x[1]),
                shown(x[2]), cells, top == m ? "" : " of ", top == m ? "" : top->getName());
  }
}

}  // namespace

int guestMain(int argc, char** argv) {
  std::vector<std::string> files;
  std::vector<float> times;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--at") == 0 && i + 1 < argc) {
      char* end = nullptr;
      times.push_back(std::strtof(argv[++i], &end));
      if (!end || *end) {
        std::fprintf(stderr, "animprobe: '%s' is no time\n", argv[i]);
        return 2;
      }
    } else if (argv[i][0] == '-') {
      std::fprintf(stderr, "usage: animprobe FILE.qz... [--at SECONDS]...\n");
      return 2;
    } else {
      files.emplace_back(argv[i]);
    }
  }
  if (files.empty()) {
    std::fprintf(stderr, "usage: animprobe FILE.qz... [--at SECONDS]...\n");
    return 2;
  }
  drav::registerClasses();
  if (!load(files)) return 1;
  std::unique_ptr<Lumo::RenderState> rs = lumotest::freshRenderState();
  const std::vector<Movable*> moved = targets();
  Movable::updateCellChainsAll(*rs);
  for (float t : times) {
    Interpolator::evaluateFrameList(t);
    Interpolator::evaluateStepList(t);
    Movable::updateCellChainsAll(*rs);
    print(t, moved);
  }
  std::fflush(stdout);
  return 0;
}
