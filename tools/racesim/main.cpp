// racesim: test cars on a generated circuit among its props, stepped at the
// simulation's rate on the virtual clock, no drawing.
//   racesim [--scene NAME] [--cars N] [--seconds S] [--launch M/S] [--ahead M]
//           [--controls FILE] [--car SCRIPT] [--script SCRIPT] [--hash] [--quiet]
//           [--record FILE | --replay FILE] [--ghost FILE]
//           [--ai [--seed N] [--calibration FILE]]
//           [--calibrate braking|turning FILE | --calibrate area PREFIX]
//           [--tune SCRIPT]
// Prints, once per simulated second, the cars' positions and contact counts
// and the props' contact and sleep counts; --hash prints the state hash at
// the end. Every car is driven by the car step from the controls file, if
// one is given (carsim's controls files), else by a line follower along
// "RacingLine0" (its laps printed as they end, and a summary at the end), from
// a grid moved --ahead metres up the start straight, rolling at the launch
// speed at the start. How fast the run
// went goes to standard error.
// --record FILE writes the cars' control streams and the set-up to FILE at
// the end; --replay FILE rebuilds that set-up and replays the streams for as
// many frames as were recorded. Both print "sync step N state H" with the
// state hash after every 600th step. --ghost FILE writes car 0's ghost
// samples, recorded once a frame, as a ghost file. --ai drives the cars with
// the computer driver along "RacingLine0" instead of the line followers, from
// a calibration file made from the car's simulation ("ai.cal"), with its
// laps and summary printed as the followers' are (with each car's in-place
// resets), the cars seeing each other, and the number of passes (a pair of
// cars changing order, counted once a frame); --seed seeds the drivers'
// shared generator (1 unless given); --calibration FILE takes the drivers'
// calibration file from FILE instead.
// --calibrate braking|turning FILE drives the car on a level plane with the
// braking or the turning calibration driver (their settings and the turning
// driver's throttle engine from the game's calibration set-up, testdrivers.drv)
// until it has written FILE, or --seconds (600 unless given) have passed, then
// prints the measured file beside one synthesised from the car's simulation
// (FILE.synth). --calibrate area PREFIX drives both at once on a scene's world
// ("calib" unless --scene names another) as the game's calibration set-up
// places them, until both have written their files (PREFIXbraking.cal and
// PREFIXturning.cal), and prints the ground they drove over, the lowest
// height of a car and how near they came to each other.
// --tune SCRIPT drives one car with the tuning driver, its settings from
// SCRIPT (an "AITestDriver" instance of that name), from the calibration file
// as --ai takes it: one lap per candidate, restarted between them, until it
// writes "<car>AI.dat" and ends the program with status 0; if it has not
// after --seconds (a million unless given), racesim fails.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "console/ee/Entry.h"
#include "console/vu/VectorUnit.h"
#include "game/CarConfig.h"
#include "lib/Lumo/QzFiles.h"
#include "lib/Lumo/QzIn.h"
#include "lib/Lumo/Vu0Program.h"
#include "lib/platform/IO.h"
#include "lib/program/RegisteredClasses.h"
#include "game/LightGroupDef.h"
#include "lib/scene/World.h"
#include "lib/util/ErrorStream.h"
#include "tools/carsim/ControlsScript.h"
#include "lib/driving/Driver.h"
#include "lib/driving/RacingLine.h"
#include "tools/racesim/AiRacer.h"
#include "tools/racesim/CalibrationRun.h"
#include "lib/driving/CalibrationSynth.h"
#include "tools/racesim/LineFollower.h"
#include "tools/racesim/RaceWorld.h"
#include "tools/racesim/RecordFile.h"
#include "tools/racesim/SetUpScripts.h"
#include "tools/racesim/TuningRun.h"
#include "tools/scenebuild/Scenes.h"

namespace {

const char kUsage[] =
    "usage: racesim [--scene NAME] [--cars N] [--seconds S] [--launch M/S] [--ahead M] [--controls FILE] [--car SCRIPT] [--script SCRIPT] "
    "[--hash] [--quiet] [--record FILE | --replay FILE] [--ghost FILE] [--ai [--seed N] [--calibration FILE]] [--calibrate braking|turning FILE | --calibrate area PREFIX] [--tune SCRIPT]\n";

bool parseNumber(const char* text, double lo, double hi, double& out) {
  char* end = nullptr;
  out = std::strtod(text, &end);
  return end != text && *end == '\0' && out >= lo && out <= hi;
}

}  // namespace

int guestMain(int argc, char** argv) {
  drav::registerClasses();
  std::string sceneName = "streetcircuit", car = racesim::defaultCarScript(), script = racesim::defaultRaceScript();
  racesim::RaceWorldOptions options;
  double seconds = 60.0;
  bool hash = false, quiet = false, ai = false;
  uint32_t driverSeed = 1;
  std::string controlsPath, recordPath, replayPath, ghostPath;
  ControlsScript controls;
  racesim::RecordFile recorded;
  // The options that a replay takes from its file.
  std::string setUpOption;
  std::string calibrationPath, aiCalibrationPath, tunePath;
  racesim::CalibrationTest calibration = racesim::CalibrationTest::Braking;
  bool secondsGiven = false, sceneGiven = false, calibrationArea = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    auto value = [&](const char* what) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "racesim: %s needs %s\n%s", a.c_str(), what, kUsage);
        std::exit(1);
      }
      return argv[++i];
    };
    double n = 0.0;
    if (a == "--scene" || a == "--cars" || a == "--seconds" || a == "--launch" || a == "--ahead" ||
        a == "--controls")
      setUpOption = a;
    if (a == "--record") {
      recordPath = value("a file to write");
    } else if (a == "--replay") {
      replayPath = value("a record file");
    } else if (a == "--ghost") {
      ghostPath = value("a ghost file to write");
    } else if (a == "--scene") {
      sceneName = value("a scene name");
      sceneGiven = true;
    } else if (a == "--cars") {
      if (!parseNumber(value("a count"), 1, 20, n) || n != static_cast<int>(n)) {
        std::fprintf(stderr, "racesim: --cars takes a whole number from 1 to 20, not %s\n", argv[i]);
        return 1;
      }
      options.cars = static_cast<int>(n);
    } else if (a == "--seconds") {
      if (!parseNumber(value("seconds"), 0, 36000, n)) {
        std::fprintf(stderr, "racesim: --seconds takes a number from 0 to 36000, not %s\n", argv[i]);
        return 1;
      }
      seconds = n;
      secondsGiven = true;
    } else if (a == "--launch") {
      if (!parseNumber(value("a speed"), -50, 50, n)) {
        std::fprintf(stderr, "racesim: --launch takes a speed from -50 to 50 m/s, not %s\n", argv[i]);
        return 1;
      }
      options.launchSpeed = static_cast<float>(n);
    } else if (a == "--ahead") {
      if (!parseNumber(value("metres"), 0, 140, n)) {
        std::fprintf(stderr, "racesim: --ahead takes metres from 0 to 140, not %s\n", argv[i]);
        return 1;
      }
      options.startAhead = static_cast<float>(n);
    } else if (a == "--controls") {
      controlsPath = value("a controls file");
    } else if (a == "--car") {
      car = value("a car script");
    } else if (a == "--script") {
      script = value("a script");
    } else if (a == "--hash") {
      hash = true;
    } else if (a == "--quiet") {
      quiet = true;
    } else if (a == "--calibrate") {
      const std::string test = value("braking, turning or area and a file");
      if (test != "braking" && test != "turning" && test != "area") {
        std::fprintf(stderr, "racesim: --calibrate takes braking, turning or area, not %s\n", test.c_str());
        return 1;
      }
      calibration = test == "braking" ? racesim::CalibrationTest::Braking : racesim::CalibrationTest::Turning;
      calibrationArea = test == "area";
      calibrationPath = value(calibrationArea ? "a prefix of the files to write" : "a calibration file to write");
    } else if (a == "--calibration") {
      aiCalibrationPath = value("a calibration file");
    } else if (a == "--ai") {
      ai = true;
    } else if (a == "--tune") {
      tunePath = value("a tuning script");
    } else if (a == "--seed") {
      if (!parseNumber(value("a seed"), 0, 4294967295.0, n) || n != static_cast<double>(static_cast<uint32_t>(n))) {
        std::fprintf(stderr, "racesim: --seed takes a whole number from 0 to 4294967295, not %s\n", argv[i]);
        return 1;
      }
      driverSeed = static_cast<uint32_t>(n);
    } else {
      std::fprintf(stderr, "racesim: unknown option %s\n%s", a.c_str(), kUsage);
      return 1;
    }
  }
  if (!tunePath.empty()) {
    if (!replayPath.empty() || !recordPath.empty() || !controlsPath.empty()) {
      std::fprintf(stderr, "racesim: --tune drives its own laps, not with %s\n",
                   !replayPath.empty() ? "--replay" : !recordPath.empty() ? "--record" : "--controls");
      return 1;
    }
    ai = true;
    options.cars = 1;
    options.tuning = true;
    // The full search is 1,500 laps, some 20 simulated hours.
    if (!secondsGiven) seconds = 1.0e6;
  }
  if (!replayPath.empty()) {
    if (!recordPath.empty() || !setUpOption.empty()) {
      std::fprintf(stderr, "racesim: --replay takes the set-up from its file, not from %s\n",
                   recordPath.empty() ? setUpOption.c_str() : "--record");
      return 1;
    }
    std::string error;
    if (!recorded.load(replayPath, error)) {
      std::fprintf(stderr, "racesim: %s\n", error.c_str());
      return 1;
    }
    sceneName = recorded.scene;
    seconds = recorded.frames / 30.0;
    options.playback = &recorded;
  }
  if (calibrationArea && !sceneGiven) sceneName = "calib";
  options.record = !recordPath.empty();
  options.ghost = !ghostPath.empty();
  const scenebuild::Scene* scene = scenebuild::findScene(sceneName);
  if (!scene) {
    std::fprintf(stderr, "racesim: no scene %s (scenebuild --list names them)\n", sceneName.c_str());
    return 1;
  }
  ErrorStream::setLocationSwitch(0);
  Psx2::IO::setHostMode(1);
  Psx2::IO::setCurrentDirectory("\\");
  // A track's script defines its light groups too: racesim draws nothing,
  // but reads them without complaint.
  LightGroupDef::describe();
  std::vector<std::string> setUp = {car, script};
  if (!tunePath.empty()) setUp.push_back(tunePath);
  for (const std::string& path : setUp) {
    std::string error;
    if (!racesim::runSetUpScript(path, error)) {
      std::fprintf(stderr, "racesim: %s\n", error.c_str());
      return 1;
    }
  }
  if (!calibrationPath.empty()) {
    std::string error;
    if (!racesim::runSetUpScript(DRAV_RACESIM_CALIBRATE, error)) {
      std::fprintf(stderr, "racesim: %s\n", error.c_str());
      return 1;
    }
  }
  if (!calibrationPath.empty() && !calibrationArea) {
    std::string error;
    const auto began = std::chrono::steady_clock::now();
    racesim::CalibrationRunResult run;
    if (!racesim::runCalibration(calibration, options.carName.c_str(), calibrationPath.c_str(),
                                 static_cast<float>(secondsGiven ? seconds : 600.0), run, error)) {
      std::fprintf(stderr, "racesim: %s\n", error.c_str());
      return 1;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    if (!run.finished) {
      std::fprintf(stderr, "racesim: the calibration driver did not write %s within %.0f s\n", calibrationPath.c_str(),
                   static_cast<double>(run.seconds));
      return 1;
    }
    const std::string synthesised = calibrationPath + ".synth";
    Driving::CalibrationSummary made;
    if (!Driving::synthesiseCalibration(options.carName.c_str(), synthesised.c_str(), 1.0f, made, error)) {
      std::fprintf(stderr, "racesim: %s\n", error.c_str());
      return 1;
    }
    racesim::compareCalibrations(calibrationPath.c_str(), synthesised.c_str(), ee::consoleOut());
    ee::consoleOut().flush();
    std::fprintf(stderr, "racesim: %s written after %.1f s simulated in %.3f s\n", calibrationPath.c_str(),
                 static_cast<double>(run.seconds), wall);
    return 0;
  }
  if (!options.playback && !controlsPath.empty()) {
    std::string error;
    if (!controls.load(controlsPath.c_str(), error)) {
      std::fprintf(stderr, "racesim: %s\n", error.c_str());
      return 1;
    }
    options.controls = &controls;
  } else if (!options.playback) {
    options.followLine = true;
  }

  vu::unit(0).reset();
  Lumo::Vu0Program::load();
  const std::vector<uint8_t> bytes = scenebuild::buildScene(*scene);
  Qz::addMemoryFile("race.qz", bytes.data(), bytes.size());
  QzIn in;
  in.open("race.qz");
  BaseDescriptor::reserveAll();
  in.load();
  QzIn::initAll();
  Sceno::World::combineWorlds();
  if (!Sceno::World::getWorld()) {
    std::fprintf(stderr, "racesim: the scene %s has no world\n", sceneName.c_str());
    return 1;
  }

  if (calibrationArea) {
    const auto began = std::chrono::steady_clock::now();
    racesim::CalibrationAreaResult run;
    std::string error;
    const std::string braking = calibrationPath + "braking.cal", turning = calibrationPath + "turning.cal";
    if (!racesim::runCalibrationArea(options.carName.c_str(), braking, turning,
                                     static_cast<float>(secondsGiven ? seconds : 600.0), run, error)) {
      std::fprintf(stderr, "racesim: %s\n", error.c_str());
      return 1;
    }
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
    char text[256];
    std::snprintf(text, sizeof text,
                  "area x %.1f to %.1f z %.1f to %.1f lowest %.2f nearest %.1f m\n", static_cast<double>(run.minX),
                  static_cast<double>(run.maxX), static_cast<double>(run.minZ), static_cast<double>(run.maxZ),
                  static_cast<double>(run.lowest), static_cast<double>(run.nearest));
    ee::consoleOut() << text;
    ee::consoleOut().flush();
    if (!run.finished) {
      std::fprintf(stderr, "racesim: the calibration drivers did not both finish within %.0f s\n",
                   static_cast<double>(run.seconds));
      return 1;
    }
    std::fprintf(stderr, "racesim: %s and %s written after %.1f s simulated in %.3f s\n", braking.c_str(),
                 turning.c_str(), static_cast<double>(run.seconds), wall);
    return 0;
  }
  if (ai && options.followLine) {
    if (RacingLine::lineNames.empty() || RacingLine::lineNames[0].empty()) RacingLine::lineNames = {"RacingLine0"};
    if (aiCalibrationPath.empty()) {
      Driving::CalibrationSummary made;
      std::string error;
      if (!Driving::synthesiseCalibration(options.carName.c_str(), "ai.cal", 1.0f, made, error)) {
        std::fprintf(stderr, "racesim: %s\n", error.c_str());
        return 1;
      }
      std::fprintf(stderr, "racesim: ai.cal: top speed %.1f m/s, 0-100 km/h %.1f s, %d ACCEL, %d BRAKING, %d TURNING\n",
                   static_cast<double>(made.topSpeed), static_cast<double>(made.zeroTo100), made.accel, made.braking,
                   made.turning);
    }
    options.aiCalibration = aiCalibrationPath.empty() ? "ai.cal" : aiCalibrationPath;
    setDriverSeed(driverSeed);
  }
  racesim::RaceWorld world(options);
  world.start();
  std::unique_ptr<racesim::TuningRun> tuning;
  if (options.tuning) {
    if (world.racers().empty()) {
      std::fprintf(stderr, "racesim: the scene %s has no racing line to tune on\n", sceneName.c_str());
      return 1;
    }
    tuning = std::make_unique<racesim::TuningRun>(world, *world.racers()[0]);
  }
  const auto began = std::chrono::steady_clock::now();
  const int64_t frames = static_cast<int64_t>(seconds * 30.0 + 0.5);
  const int64_t framesPerReport = 30;
  const std::vector<racesim::LineFollower*>& followers = world.followers();
  const std::vector<racesim::AiRacer*>& racers = world.racers();
  std::vector<int> laps(followers.size(), 0), aiLaps(racers.size(), 0);
  // Passes: a pair of racers changing order along the race, counted once a
  // frame.
  int passes = 0;
  auto order = [&racers](std::size_t i, std::size_t j) { return racers[i]->travelled() > racers[j]->travelled(); };
  std::vector<char> ahead;
  for (std::size_t i = 0; i < racers.size(); ++i)
    for (std::size_t j = i + 1; j < racers.size(); ++j) ahead.push_back(order(i, j));
  for (int64_t f = 1; f <= frames; ++f) {
    world.frame();
    for (std::size_t i = 0; i < followers.size(); ++i) {
      if (quiet || followers[i]->laps() == laps[i]) continue;
      laps[i] = followers[i]->laps();
      char text[96];
      std::snprintf(text, sizeof text, "lap car%zu %d %.3f s\n", i, laps[i],
                    static_cast<double>(followers[i]->lastLapTime()));
      ee::consoleOut() << text;
    }
    for (std::size_t i = 0, k = 0; i < racers.size(); ++i)
      for (std::size_t j = i + 1; j < racers.size(); ++j, ++k)
        if (order(i, j) != static_cast<bool>(ahead[k])) {
          ahead[k] = order(i, j);
          ++passes;
        }
    for (std::size_t i = 0; i < racers.size(); ++i) {
      if (quiet || racers[i]->laps() == aiLaps[i]) continue;
      aiLaps[i] = racers[i]->laps();
      char text[96];
      std::snprintf(text, sizeof text, "lap ai car%zu %d %.3f s\n", i, aiLaps[i],
                    static_cast<double>(racers[i]->lastLapTime()));
      ee::consoleOut() << text;
    }
    if (options.record || options.playback) {
      for (const auto& [step, state] : world.takeSyncHashes()) {
        char text[64];
        std::snprintf(text, sizeof text, "sync step %d state %016llx\n", static_cast<int>(step),
                      static_cast<unsigned long long>(state));
        ee::consoleOut() << text;
      }
    }
    if (!quiet && f % framesPerReport == 0) world.report(ee::consoleOut());
  }
  if (options.record) {
    world.finishRecording(recorded, static_cast<int32_t>(frames), sceneName);
    std::string error;
    if (!recorded.save(recordPath, error)) {
      std::fprintf(stderr, "racesim: %s\n", error.c_str());
      return 1;
    }
    std::size_t bytes = 0;
    for (std::size_t i = 0; i < recorded.cars.size(); ++i) {
      bytes += recorded.cars[i].stream.size();
      if (recorded.cars[i].stream.size() == static_cast<std::size_t>(CarConfig::maxReplaySize))
        std::fprintf(stderr, "racesim: car %zu filled its %d-byte replay stream; its replay stops where it filled\n", i,
                     static_cast<int>(CarConfig::maxReplaySize));
    }
    std::fprintf(stderr, "racesim: %zu stream bytes recorded into %s\n", bytes, recordPath.c_str());
  }
  for (std::size_t i = 0; i < followers.size(); ++i) {
    if (quiet) break;
    char text[128];
    std::snprintf(text, sizeof text, "follower car%zu laps %d best %.3f s widest %.2f m\n", i, followers[i]->laps(),
                  static_cast<double>(followers[i]->bestLapTime()), static_cast<double>(followers[i]->widestOffLine()));
    ee::consoleOut() << text;
  }
  for (std::size_t i = 0; i < racers.size(); ++i) {
    if (quiet) break;
    char text[128];
    std::snprintf(text, sizeof text, "ai car%zu laps %d best %.3f s widest %.2f m resets %d\n", i,
                  racers[i]->laps(), static_cast<double>(racers[i]->bestLapTime()),
                  static_cast<double>(racers[i]->widestOffLine()), racers[i]->resets());
    ee::consoleOut() << text;
  }
  if (!quiet && racers.size() > 1) ee::consoleOut() << "ai passes " << passes << "\n";
  if (options.ghost) {
    const std::vector<uint8_t> image = world.ghostFile();
    std::ofstream file(ghostPath, std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
    file.close();
    if (!file) {
      std::fprintf(stderr, "racesim: cannot write the ghost file %s\n", ghostPath.c_str());
      return 1;
    }
  }
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
  if (tuning) {
    ee::consoleOut().flush();
    std::fprintf(stderr, "racesim: the tuning driver did not finish within %.0f s (%d laps driven)\n", seconds,
                 tuning->restarts() + 1);
    return 1;
  }
  if (hash) {
    char text[32];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(world.hash()));
    ee::consoleOut() << "hash " << text << "\n";
  }
  ee::consoleOut().flush();
  const double simulated = static_cast<double>(world.stepsRun()) / 120.0;
  std::fprintf(stderr, "racesim: %.1f s simulated in %.3f s (%.0fx real time), %d cars, %zu props\n", simulated,
               wall, wall > 0.0 ? simulated / wall : 0.0, options.cars, world.clutter().size());
  return 0;
}
