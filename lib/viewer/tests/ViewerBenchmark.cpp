// One frame of the viewer's loop (Viewer::run, from updateTiming to the send
// of the frame before) over the street circuit with six car-like movables on
// its start straight throwing spray, on one thread. Each GS kick is counted,
// not drawn, and what else reaches the GIF goes to a sink that counts it.
//   Frame/1   one view over the whole screen
//   Frame/2   a split screen: two views, a camera each
// VIEWER_BENCHMARK_PNG=FILE writes the picture of the one view first.
// The counters give the frame's pass timers in milliseconds (world pass,
// solid and transparent lists, decals, dynamic geometry, relink), the kicks
// per frame, the last view's triangles and the spray's live particles.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "console/ee/BenchmarkMain.h"
#include "console/ee/Clock.h"
#include "console/ee/Console.h"
#include "console/ee/LaunchOptions.h"
#include "console/gif/GsSink.h"
#include "console/gs/Gs.h"
#include "console/gs/Display.h"
#include "console/gs/Rasterizer.h"
#include "console/gs/Screen.h"
#include "lib/Lumo/Base.h"
#include "lib/Lumo/Camera.h"
#include "lib/Lumo/QzFiles.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Vu1Program.h"
#include "lib/Lumo/Window.h"
#include "lib/config/StderrConfigFile.h"
#include "lib/math/SineTable.h"
#include "lib/particles/CarEffects.h"
#include "lib/particles/System.h"
#include "lib/particles/TireSpray.h"
#include "lib/platform/IO.h"
#include "lib/scene/Movable.h"
#include "lib/viewer/View.h"
#include "lib/viewer/Viewer.h"
#include "tools/scenebuild/Scenes.h"
#include "tools/scenebuild/ShadowScene.h"
#include "tools/scenebuild/StreetCircuit.h"
#include "tools/sceneview/SceneDraw.h"
#include "tools/sceneview/SceneHost.h"
#include "tools/sceneview/SceneView.h"
#include "tools/testsupport/PictureCompare.h"

namespace {

constexpr int kCars = 6;
constexpr float kSpeed = 20.0f;
constexpr float kWheelRadius = 0.33f;
const Math::Vector3 kWheels[CarEffects::kWheels] = {
    {1.4f, 0.0f, -0.85f}, {1.4f, 0.0f, 0.85f}, {-1.4f, 0.0f, -0.85f}, {-1.4f, 0.0f, 0.85f}};
const char* const kWheelNames[CarEffects::kWheels] = {"FL", "FR", "RL", "RR"};

uint64_t kicks = 0;
void countKick(uint32_t) { ++kicks; }

class CountingSink : public gif::GsSink {
 public:
  uint64_t writes = 0;
  void writeRegister(uint8_t, uint64_t) override { ++writes; }
  void writeImage(const uint64_t*, std::size_t) override {}
};

// The start straight: its middle and its direction.
struct Straight {
  scenebuild::Vec3 middle = scenebuild::shadowCarPosition();
  float dx, dz;
  Straight() {
    const std::vector<scenebuild::Vec3> centre = scenebuild::StreetCircuit{}.centre();
    const float x = centre[2].x - centre[1].x, z = centre[2].z - centre[1].z, l = std::sqrt(x * x + z * z);
    dx = x / l;
    dz = z / l;
  }
};

// A camera `back` metres behind the middle, `side` metres to its right, 3 m up,
// looking along the straight.
scenebuild::CameraDesc chase(const char* name, float back, float side) {
  const Straight s;
  scenebuild::CameraDesc c;
  c.name = name;
  c.position = {s.middle.x - s.dx * back - s.dz * side, s.middle.y + 3.0f, s.middle.z - s.dz * back + s.dx * side};
  const float yaw = std::atan2(-s.dx, -s.dz);
  c.orientation = {0.0f, std::sin(yaw * 0.5f), 0.0f, std::cos(yaw * 0.5f)};
  c.farClipping = 2000.0f;
  return c;
}

void build(scenebuild::SceneFile& file) {
  scenebuild::addStreetCircuit(file, scenebuild::StreetCircuit{});
  const Straight s;
  for (int k = 0; k < kCars; ++k) {
    const float along = -20.0f + 8.0f * float(k), across = k % 2 ? 1.8f : -1.8f;
    scenebuild::addShadowCar(file,
                             {s.middle.x + s.dx * along - s.dz * across, s.middle.y, s.middle.z + s.dz * along + s.dx * across},
                             std::atan2(s.dz, s.dx));
  }
  scenebuild::addCamera(file, chase("chase", 30.0f, 0.0f));
  scenebuild::addCamera(file, chase("side", 20.0f, 6.0f));
}

struct Bench {
  std::unique_ptr<ee::ConsoleCapture> quiet = std::make_unique<ee::ConsoleCapture>();
  std::vector<uint8_t> file;
  std::unique_ptr<sceneview::SceneHost> host;
  std::unique_ptr<Viewer> viewer;
  std::unique_ptr<View> second;
  std::vector<std::unique_ptr<CarEffects>> effects;
  std::vector<Sceno::Movable*> cars;

  Bench() {
    gs::consoleGs().setThreads(1);
    ee::setClockMode(ee::ClockMode::Real);
    const scenebuild::Scene scene{"viewerbench", "", &build, {}};
    file = scenebuild::buildScene(scene);
    host = std::make_unique<sceneview::SceneHost>(sceneview::SceneHost::Settings{});
    host->beginSetUp();
    runParticleScript();
    Qz::addMemoryFile("viewerbench.qz", file.data(), file.size());
    if (!sceneview::loadFiles({"viewerbench.qz"}).empty()) std::abort();
    host->finishSetUp();
    viewer = std::make_unique<Viewer>(nullptr, 3);
    viewer->window->open(0);
    viewer->window->attachRenderState(*viewer->renderState);
    sceneview::startScene(*viewer->renderState);
    host->attachViewer(*viewer);
    Camera* chaseCamera = Base<Camera>::find("chase");
    Camera* sideCamera = Base<Camera>::find("side");
    if (!chaseCamera || !sideCamera) std::abort();
    viewer->views[0]->setCamera(chaseCamera);
    second = std::make_unique<View>("player2");
    second->setCamera(sideCamera);
    second->setActive(0);
    viewer->addView(second.get());
    makeSpray();
    viewer->updateHook = {[](void* b) {
                            static_cast<Bench*>(b)->step();
                            return 0;
                          },
                          this};
    viewer->preDrawHook = {[](void* b) {
                             Bench& bench = *static_cast<Bench*>(b);
                             bench.host->updateView(*bench.viewer->renderState, bench.viewer->currentViewIndex);
                             for (Particle::System* s : Particle::System::systems())
                               if (s->movable.enabled) s->movable.draw(*bench.viewer->renderState);
                             return 1;
                           },
                           this};
    // The first frames upload the programs and fill the spray.
    for (int i = 0; i < 30; ++i) viewer->run(-1);
    // VIEWER_BENCHMARK_PNG=FILE: the picture the frames draw, to look at.
    if (const char* png = std::getenv("VIEWER_BENCHMARK_PNG")) {
      viewer->window->swap();
      viewer->sendFrame();
      viewer->window->swap();
      gs::Picture shown;
      std::string error;
      if (!lumotest::displayedPicture(shown) || !gs::writePng(png, shown, error)) std::abort();
    }
  }
  static void runParticleScript() {
    ee::setLaunchOption("data", SCENEVIEW_EXAMPLES);
    const int32_t hostMode = Psx2::IO::isHostMode();
    Psx2::IO::setHostMode(1);
    StderrConfigFile script;
    if (!script.open("particles.drv")) std::abort();
    script.run();
    script.close();
    Psx2::IO::setHostMode(hostMode);
    Math::initSineTable();
    TireSpray::createAll();
  }
  void makeSpray() {
    for (Sceno::Movable* m : Sceno::Movable::getTopMovables()) cars.push_back(m);
    for (std::size_t k = 0; k < cars.size(); ++k) {
      effects.push_back(std::make_unique<CarEffects>());
      effects.back()->init(("car" + std::to_string(k)).c_str(), "wetSpray", kWheelNames, cars[k], false);
    }
    Particle::System::allocateQuadBuffers(nullptr, -1);
  }
  // The cars stand, their wheels turning as at 20 m/s on a wet road.
  void step() {
    CarEffects::WheelState wheels[CarEffects::kWheels];
    for (int w = 0; w < CarEffects::kWheels; ++w) {
      wheels[w].groundPoint = kWheels[w];
      wheels[w].radius = kWheelRadius;
      wheels[w].onGround = true;
      wheels[w].angularVelocity = kSpeed / kWheelRadius;
    }
    for (auto& e : effects) {
      e->updateEffects(wheels, Math::Vector3(kSpeed, 0, 0), 1.0f / 60.0f);
      for (int w = 0; w < CarEffects::kWheels; ++w) e->spray[w]->movable.updateWorldTransform();
    }
  }
};

Bench& bench() {
  static Bench* b = new Bench();
  return *b;
}

double ms(uint64_t cycles) { return double(cycles) * Viewer::kMsPerCycle; }

void Frame(benchmark::State& state) {
  Bench& b = bench();
  Viewer& v = *b.viewer;
  const bool split = state.range(0) == 2;
  View& first = *v.views[0];
  first.viewportPosY = split ? 0.5f : 0.0f;
  first.viewportHeight = split ? 0.5f : 1.0f;
  first.updateViewport();
  b.second->viewportHeight = 0.5f;
  b.second->updateViewport();
  b.second->setActive(split ? 1 : 0);
  CountingSink sink;
  gif::GsSink* gs = gif::gsSink();
  gif::setGsSink(&sink);
  Lumo::Vu1::setKickHook(countKick);
  kicks = 0;
  double world = 0, solid = 0, transparent = 0, decals = 0, dynamic = 0, relink = 0;
  for (auto _ : state) {
    v.run(-1);
    world += ms(v.worldTime.elapsed);
    solid += ms(v.solidTime.elapsed);
    transparent += ms(v.transparentTime.elapsed);
    decals += ms(v.decalsTime.elapsed);
    dynamic += ms(v.dynamicGeometryTime.elapsed);
    relink += ms(v.muTime.elapsed);
  }
  Lumo::Vu1::setKickHook(nullptr);
  gif::setGsSink(gs);
  const double n = double(state.iterations());
  state.counters["world_ms"] = world / n;
  state.counters["solid_ms"] = solid / n;
  state.counters["transparent_ms"] = transparent / n;
  state.counters["decals_ms"] = decals / n;
  state.counters["dynamic_ms"] = dynamic / n;
  state.counters["relink_ms"] = relink / n;
  state.counters["kicks/frame"] = double(kicks) / n;
  // What the last view drew, and the spray's particles.
  state.counters["triangles"] = double(v.renderState->triangleCount);
  int32_t live = 0;
  for (Particle::System* s : Particle::System::systems()) live += s->liveCount;
  state.counters["particles"] = double(live);
}
BENCHMARK(Frame)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return ee::runGuestBenchmarks(argc, argv); }
