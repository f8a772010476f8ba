// The game's start-up and shutdown: the launch state from the command line,
// the I/O processor, the configuration script, the game object, and at the end
// the hand-over to the front end, to a demo disc's menu, or a return.
#include <cstdio>

#include "console/ee/Console.h"
#include "console/ee/Entry.h"
#include "console/ee/GuestMemory.h"
#include "console/gs/Libgraph.h"
#include "console/iop/FileCalls.h"
#include "console/iop/MemoryCard.h"
#include "console/iop/Sif.h"
#include "console/kernel/Exec.h"
#include "console/kernel/Kernel.h"
#include "game/DRAV.h"
#include "game/HighScores.h"
#include "game/Launch.h"
#include "game/LoadingScreen.h"
#include "game/OutBuffer.h"
#include "game/PackUtil.h"
#include "game/TextTrace.h"
#include "lib/Lumo/Memory.h"
#include "lib/Lumo/Window.h"
#include "lib/config/ConfigFile.h"
#include "lib/config/ConfigPool.h"
#include "lib/input/Wheel.h"
#include "lib/math/SineTable.h"
#include "lib/particles/System.h"
#include "lib/platform/FastFile.h"
#include "lib/platform/IO.h"
#include "lib/platform/Packet.h"
#include "lib/platform/Iop.h"
#include "lib/program/RegisteredClasses.h"
#include "lib/sound/Context.h"
#include "lib/sound/Sound.h"
#include "lib/util/ErrorStream.h"
#include "lib/util/Random.h"
#include "lib/util/TimeBase.h"

namespace {

constexpr int32_t kLargePoolBytes = 64 * 1024 * 1024;
constexpr const char* kHostArchive = "host0:data/Config/drav.cpk";
constexpr const char* kDiscArchive = "cdrom0:\\DATA\\CONFIG\\DRAV.CPK;1";
constexpr const char* kHostFrontEnd = "host0:./BIN/KVL.ELF";
constexpr const char* kDiscFrontEnd = "cdrom0:\\BIN\\KVL.ELF";
// The loading bar: green over dark blue, below the image's middle.
constexpr uint8_t kBarColour[4] = {40, 91, 19, 255};
constexpr uint8_t kSecondColour[4] = {0, 0, 128, 255};
constexpr uint32_t kHandOverImageBuffer = 0x80000;

void showLoadingBar(LoadingScreen& screen, int32_t y, int32_t height, bool image) {
  screen.show(159, y, 194, height, kBarColour, kSecondColour, true, image);
}

void prepareIop(const Launch& launch) {
  if (launch.host) {
    Psx2::IO::setHostMode(1);
    if (launch.largePool) Memory::setPoolSize(kLargePoolBytes);
  } else {
    Psx2::IO::setHostMode(0);
    sceCdInit(0);
    sceCdMmode(launch.discMediaMode);
    // The reboot also restarts the remote calls, the disc library and the
    // file-system client.
    if (IOP::rebootIop(IOP::kDiscIopImage) < 0)
      FATAL_ERROR("The I/O processor could not be rebooted with %s", IOP::kDiscIopImage);
    sceCdMmode(launch.discMediaMode);
  }
  initIopServices();
  for (const char* module : {"sio2man.irx", "padman.irx", "mcman.irx", "mcserv.irx"})
    IOP::loadModule(module, 0, nullptr);
  Sound::init(launch.host ? 1 : 0);
  IOP::loadModule("iopfs.irx", 0, nullptr);
  loadWheelModules();
  sceMcInit();
  Psx2::IO::resetIopFiles();
  Psx2::IO::sendIopStartNotice();
}

void runScript(const Launch& launch, ConfigFile& file) {
  if (launch.scriptName.empty()) return;
  loadFastFile(launch.host ? kHostArchive : kDiscArchive);
  if (file.open(launch.scriptName.c_str())) {
    file.run();
    file.close();
  } else {
    LOG_MESSAGE(LOG_WARNING, "Cannot open the configuration script " << launch.scriptName);
  }
  unloadFastFile();
}

// Hands the packed result to the front end. Returns only when it could not
// be started.
void handOver(const Launch& launch, const RaceResult& result, HighScores& highScores) {
  OutBuffer packed(false);
  result.write(packed);
  packed.finalize();
  highScores.save();
  Psx2::IO::sendIopShutdownNotice();
  // A black screen, the bar below the visible rows, and a random image left
  // in GS memory for the front end's first frames.
  LoadingScreen black;
  showLoadingBar(black, 464, 32, false);
  Lumo::Window::instance().removeVblankHandler();
  Psx2::Packet packet(64, 1, "handOver");
  black.loadImage("", &packet, ee::fromGuest<uint8_t>(Memory::addressBelowEnd(kHandOverImageBuffer)));
  sceSifExitCmd();
  char* args[3];
  int count = 0;
  if (launch.host) args[count++] = const_cast<char*>("-h");
  args[count++] = const_cast<char*>(Launch::verbosityOption(launch.verbosity));
  args[count++] = const_cast<char*>(packed.getText());
  LoadExecPS2(launch.host ? kHostFrontEnd : kDiscFrontEnd, count, args);
}

}  // namespace

int guestMain(int argc, char** argv) {
  // What the console's static constructors do: every loadable class registered.
  drav::registerClasses();
  auto& console = ee::consoleOut();
  TextTrace::installFromLaunchOption();
  console << "MAIN START\n";
  TimeBase::reset();
  const uint64_t startTime = TimeBase::now();
  ErrorStream::setLocationSwitch(0);
  ErrorStream::setLogFileName("drav.log");

  auto* result = new RaceResult();
  auto* highScores = new HighScores();
  highScores->clear();

  console << "argc = " << argc << '\n';
  for (int i = 0; i < argc; ++i) console << "  argv[" << i << "]='" << argv[i] << "'\n";

  Launch launch(*result);
  launch.walk(argc, argv);
  auto* loadingScreen = new LoadingScreen();
  loadingScreen->duration = static_cast<float>(launch.loadingDuration);
  // After a front end the image it left in GS memory is shown as it stands.
  if (launch.launchedWithSetup) showLoadingBar(*loadingScreen, 422, 9, true);

  Psx2::IO::setCurrentDirectory(("/data/Config/" + launch.trackName).c_str());
  Math::initSineTable();
  ErrorStream::setVerbosity(launch.verbosity);
  seedRandom(static_cast<uint32_t>(TimeBase::now() & 0x7ffffff));
  ErrorStream::setScreenOutput(0);

  prepareIop(launch);
  if (!launch.launchedWithSetup) {
    loadingScreen->showImage("");
    showLoadingBar(*loadingScreen, 422, 9, true);
  }
  launch.readSwitches();
  launch.probeGhost();
  highScores->load();

  auto* config = new ConfigFile();
  launch.defineTarget();
  runScript(launch, *config);

  DRAV* game = DRAV::instance();
  launch.handTo(*game, *highScores);
  game->setLoadingScreen(loadingScreen);

  int status = 0;
  if (!game->init()) {
    status = 1;
  } else {
    ErrorStream::setScreenOutput(0);
    console << "Load done in " << TimeBase::seconds(TimeBase::now() - startTime) << '\n';
    Particle::System::allocateQuadBuffers(ConfigPool::base(), static_cast<int32_t>(ConfigPool::totalSize()));
    for (const char* name : {"iop$conceptcar.qz", "iop$conceptcar1.qz", "iop$conceptcar2.qz"}) Psx2::remove(name);
    game->run();

    console << "\nBYE.....\n";
    Sound::command(Sound::CMD_MASTER_VOLUME, 0, 0);
    Sound::flush();
    Sound::Context::sync();
    if (result->mode.demoDisc) {
      sceSifExitCmd();
      console.flush();
      std::printf("calling sceDemoEnd() SCE_DEMO_ENDREASON_PLAYABLE_COMPLETE [%s:%d]\n", __FILE_NAME__, __LINE__);
      std::fflush(stdout);
      sceDemoEnd(SCE_DEMO_ENDREASON_PLAYABLE_COMPLETE);
      LOG_MESSAGE(LOG_WARNING, "The demo disc's menu could not be started");
      status = 1;
    } else if (launch.launchedWithSetup) {
      handOver(launch, *result, *highScores);
      LOG_MESSAGE(LOG_WARNING, "The front end could not be started");
      status = 1;
    } else {
      sceGsResetPath();
      sceDmaReset(1);
      sceGsResetGraph(0, SCE_GS_INTERLACE, SCE_GS_NTSC, SCE_GS_FIELD);
      sceSifExitCmd();
    }
  }
  DRAV::destroy();
  delete loadingScreen;
  delete config;
  delete highScores;
  delete result;
  return status;
}
