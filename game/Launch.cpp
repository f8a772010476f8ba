/*
 * Turns the command line, a packed race set-up and the double-dash switches into launch state, and
 * publishes much of it as constants of the configuration language's global scope. walk() takes the
 * arguments one by one and passes a packed set-up to readSetup(), which fills the track, the car
 * arrays and the race result. readSwitches() must follow walk(), since it reads the optionMap
 * filled there and overrides options that the set-up copied into the result. handTo() needs both
 * done, because either can choose the record tables.
 */
#include "game/Launch.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "console/kernel/Exec.h"
#include "game/CarConfig.h"
#include "game/DRAV.h"
#include "game/GhostFile.h"
#include "game/HighScores.h"
#include "game/InBuffer.h"
#include "lib/Lumo/FrameGlobals.h"
#include "lib/config/Constant.h"
#include "lib/config/OptionFunctions.h"
#include "lib/config/Scope.h"
#include "lib/config/SymbolName.h"
#include "lib/config/Value.h"
#include "lib/config/ValueConversion.h"
#include "lib/config/Variable.h"
#include "lib/platform/IO.h"
#include "lib/util/ErrorStream.h"

int32_t palMode = 0;

namespace {

void define(const char* name, Value* value) { getGlobalScope()->add(new Constant(SymbolName(name), value)); }
void defineInt(const char* name, int32_t value) { define(name, makeIntValue(value)); }
void defineBool(const char* name, bool value) { define(name, makeBoolValue(value)); }
void defineFloat(const char* name, float value) { define(name, makeFloatValue(value)); }
void defineString(const char* name, const rt::string& value) { define(name, makeStringValue(value)); }

bool hasOption(const char* key) { return optionMap.count(rt::string(key)) != 0; }

// Copies at most two characters; a longer text is reported.
void setLanguage(char* language, const char* text, const char* from) {
  // A shorter text is padded with NULs, so "f" gives 'f', 0, 0. The text must not be null.
  size_t n = std::strlen(text);
  if (n > 2)
    LOG_MESSAGE(LOG_WARNING, from << " language '" << text << "' is longer than two characters: kept as '"
                                  << text[0] << text[1] << "'");
  language[0] = n > 0 ? text[0] : '\0';
  language[1] = n > 1 ? text[1] : '\0';
  language[2] = '\0';
}

// The demo disc's argument list, handed to the start-parameter reader.
char* demoArgv[GameMode::kDemoArguments + 1];

}  // namespace

// "cars/a.QZ" passes. "cars.qz/readme" fails because its dot lies in the directory part, and
// "a.qz.bak" because only the last dot counts.
bool isDataFileName(const char* argument) {
  const char* base = argument;
  for (const char* c = argument; *c; ++c)
    if (*c == '/' || *c == '\\') base = c + 1;
  const char* dot = std::strrchr(base, '.');
  if (!dot) return false;
  // The tests stop at the first mismatch: for "a.q" the NUL at dot[2] ends them before dot[3],
  // which lies past the end, is read.
  return (dot[1] == 'q' || dot[1] == 'Q') && (dot[2] == 'z' || dot[2] == 'Z') && dot[3] == '\0';
}

// Clamps to 0..4, so the default of 2 gives "-vv" and 7 gives "-vvvv". walk() reads these options
// back to the same levels.
const char* Launch::verbosityOption(int32_t verbosity) {
  static const char* const options[] = {"-w", "-v", "-vv", "-vvv", "-vvvv"};
  if (verbosity < 0) verbosity = 0;
  if (verbosity > 4) verbosity = 4;
  return options[verbosity];
}

// Apart from the counted "-v" and the "--" switches, only the letter after the dash is compared,
// so "-track" acts as "-t" and consumes the next argument.
void Launch::walk(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (arg[0] == '-') {
      char letter = arg[1];
      if (letter == 't' || letter == 'c' || letter == 'l') {
        if (i + 1 >= argc) {
          LOG_MESSAGE(LOG_WARNING, "Option " << arg << " is the last argument: its value is missing; ignored");
          continue;
        }
        const char* value = argv[++i];
        if (letter == 't') {
          trackName = value;
          defineString("TRACK_NAME", trackName);
        } else if (letter == 'c') {
          defineString("RACE_CONFIG", value);
        } else {
          setLanguage(language, value, "The -l");
        }
      } else if (letter == 'p') {
        palMode = 1;
      } else if (letter == 'h') {
        host = true;
      } else if (letter == 'C') {
        host = false;
      } else if (letter == '3') {
        largePool = true;
      } else if (letter == 'w') {
        verbosity = 0;
      } else if (letter == 'v') {
        verbosity = 1;
        // "-vvv" matches at k = 2 and 3 and reaches 3. The NUL of a shorter option ends the loop,
        // and letters beyond the fourth are not counted.
        for (int k = 2; k <= 4 && arg[k] == 'v'; ++k) ++verbosity;
      } else if (letter == '-' && arg[2] != '\0') {
        const char* key = arg + 2;
        // The first '=' splits key and value: "--A=b=c" stores "b=c" under "A". A key given twice
        // keeps its last value.
        const char* equals = std::strchr(key, '=');
        if (equals)
          optionMap[rt::string(key, equals)] = rt::string(equals + 1);
        else
          optionMap[rt::string(key)] = rt::string();
      }
      // Any other option, "--" and "-" alone are ignored.
    } else if (arg[0] == '!' || arg[0] == '$') {
      readSetup(arg);
    } else if (isDataFileName(arg)) {
      dataFiles.emplace_back(arg);
    } else {
      scriptName = arg;
    }
  }

  defineBool("LAUNCHDRAV_CONFIGURED", !launchedWithSetup);
  // With a set-up, readSetup() has already defined CAR_CLASS as a constant.
  if (!launchedWithSetup) getGlobalScope()->add(new Variable(SymbolName("CAR_CLASS"), makeIntValue(0)));
  if (language[0] == '\0') std::strcpy(language, "US");
  defineString("LANGUAGE", language);
  defineBool("PAL_MODE", palMode != 0);
  // Before anything is drawn: the window, the camera, sprites and texts
  // read the PAL display from the frame record.
  frameGlobals.palMode = palMode != 0 ? 1 : 0;
  // A track wins over a script named on the command line, in whatever order they came: "oval"
  // makes scriptName "oval.drv".
  if (!trackName.empty()) {
    defineInt("CAR_DETAIL_HIGH", 1);
    scriptName = trackName + ".drv";
  }
}

// A damaged text is reported, and the launch goes on with the values that were read. Options and
// mode are copied whole into the race result.
void Launch::readSetup(const char* text) {
  RaceSetup setup;
  InBuffer in(text);
  setup.read(in);
  if (in.faulty())
    LOG_MESSAGE(LOG_WARNING, "The packed race set-up argument is damaged"
                                 << (in.ended() ? rt::string(" from its field '") + in.endField() + "'" : "")
                                 << ": its later fields read as 0 or empty");

  if (setup.mode.demoDisc) {
    int32_t count = setup.mode.demoArgumentCount;
    // The count comes from the packed text, so it is held to 0..kDemoArguments; demoArgv has one
    // more element for the closing null.
    if (count < 0) count = 0;
    if (count > GameMode::kDemoArguments) count = GameMode::kDemoArguments;
    for (int32_t k = 0; k < count; ++k) {
      // The entries are heap copies, so one left by an earlier set-up is released first; free()
      // accepts the null of an unused slot.
      std::free(demoArgv[k]);
      demoArgv[k] = strdup(setup.mode.demoArguments[k].c_str());
    }
    demoArgv[count] = nullptr;
    int32_t parameters[kDemoParameters] = {};
    sceDemoStart(count, demoArgv, parameters);
    discMediaMode = parameters[kDemoMediaParameter] == 0 ? 1 : 2;
  }

  trackName = setup.track;
  loadingDuration = setup.loadingDuration;

  defineString("TRACK_NAME", setup.track);
  defineString("RACE_CONFIG", setup.layout);
  defineBool("ENABLE_GHOST", setup.ghost);
  defineBool("DEMO_MODE", setup.demo);
  defineBool("WAIT_UNTIL_FIRST_LAP", setup.waitUntilFirstLap);
  defineInt("LAPS", setup.laps);
  defineInt("FULLSCREEN", 0);
  defineFloat("DRAG", setup.drag);
  defineFloat("DRAG2", setup.drag2);
  defineString("CONCEPTNAME", setup.conceptName);
  defineString("CONCEPTNAME2", setup.conceptName2);
  defineInt("AI_LEVEL", setup.aiLevel);
  defineInt("CAR_CLASS", setup.carClass);

  if (setup.mode.pal) palMode = 1;
  result_.stats.demo = setup.demo;
  // A demo leaves highScoreGroup alone; at its default of -1 handTo() hands over no record tables.
  if (!setup.demo) {
    highScoreGroup = setup.highScoreGroup;
    raceKind = setup.raceKind;
  }

  defineInt("DISABLE_DAMAGE", 1);
  defineInt("CLONE_CARS", 1);
  auto* cars = new ArrayValue();
  auto* ai = new ArrayValue();
  auto* manual = new ArrayValue();
  auto* positions = new ArrayValue();
  auto* qz = new ArrayValue();
  auto* colorTextures = new ArrayValue();
  auto* colorFiles = new ArrayValue();
  auto* powerups = new ArrayValue();
  int32_t humans = 0;
  auto& out = ee::consoleOut();
  // The arrays run parallel: element i of each belongs to car i.
  for (int32_t i = 0; i < setup.carCount; ++i) {
    const CarSetup& car = setup.cars[i];
    cars->Append(makeStringValue(car.model));
    ai->Append(makeBoolValue(car.ai));
    manual->Append(makeBoolValue(car.manual));
    out << i << " linePos=" << car.linePosition << ' ' << car.model << ' ' << (car.ai ? 1 : 0) << '\n';
    positions->Append(makeIntValue(car.linePosition));
    // A car without its own data file uses its model's: "racer" gives "racer.qz".
    qz->Append(makeStringValue(car.dataFile.empty() ? car.model + ".qz" : car.dataFile));
    colorTextures->Append(makeStringValue(car.colorTexture));
    colorFiles->Append(makeStringValue(car.colorFile));
    auto* values = new ArrayValue();
    // The packed words count twentieths: 5 becomes 0.25 and 20 becomes 1.0.
    for (int32_t w = 0; w < 4; ++w) values->Append(makeFloatValue(static_cast<float>(car.powerups.word[w]) / 20.0f));
    powerups->Append(values);
    if (!car.ai) ++humans;
  }
  launchedWithSetup = true;
  humanPlayers = humans;
  result_.stats.twoPlayers = humans >= 2;
  define("CARS", cars);
  define("CARAI", ai);
  define("CARMANUAL", manual);
  define("CARPOS", positions);
  define("CARQZ", qz);
  define("CARCOLORTEXTURE", colorTextures);
  define("CARCOLORQZ", colorFiles);
  define("CARPOWERUPS", powerups);
  defineInt("TOTAL_CARS", setup.carCount);
  defineInt("TOTAL_PLAYERS", humans);

  result_.options = setup.options;
  result_.mode = setup.mode;
  // A language from -l wins in either order: given earlier it is already filled in here, given
  // later it overwrites this one.
  if (language[0] == '\0') setLanguage(language, setup.mode.language, "The set-up's");
}

void Launch::readSwitches() {
  if (hasOption("VIB")) {
    result_.options.word[GameOptions::VIBRATION_1] = 1;
    result_.options.word[GameOptions::VIBRATION_2] = 1;
  }
  if (hasOption("DEBUGMENU")) result_.mode.debugMenu[0] = result_.mode.debugMenu[1] = 1;
  // A launch without a set-up may be debugged; one with a set-up needs debugMenu[0], which the
  // DEBUGMENU switch above may just have set. NODEBUG overrules both.
  bool debugPossible = !launchedWithSetup || result_.mode.debugMenu[0];
  defineBool("DEBUG_MODE", debugPossible && !hasOption("NODEBUG"));
  if (hasOption("HSDEBUG")) {
    highScoreGroup = 0;
    raceKind = 1;
  }
  auto memdebug = optionMap.find(rt::string("MEMDEBUG"));
  if (memdebug != optionMap.end()) memoryDebugLevel = std::atoi(memdebug->second.c_str());
  if (hasOption("MUTESFX")) result_.options.word[GameOptions::MUTE_SFX] = 1;
  if (hasOption("MUTEMUSIC")) result_.options.word[GameOptions::MUTE_MUSIC] = 1;
}

void Launch::probeGhost() {
  // Only a ghost the race would take: the race's buffer size as it stands now.
  std::vector<uint8_t> bytes;
  std::string fault;
  existingGhost = GhostFile::read(CarConfig::ghostBufferSize, bytes, fault) && fault.empty();
  const char* header = reinterpret_cast<const char*>(bytes.data());
  // Each text is its 64-byte field up to its NUL (63 characters at most).
  auto text = [&](int32_t offset) {
    if (!existingGhost) return rt::string();
    return rt::string(header + offset, strnlen(header + offset, 63));
  };
  // The fields lie 64 bytes apart, and the last ends at byte 280 of the file.
  defineString("EG_NAME", text(24));
  defineString("EG_QZ", text(88));
  defineString("EG_TEXTURE_QZ", text(152));
  defineString("EG_TEXTURE", text(216));
  defineBool("EXISTING_GHOST", existingGhost);
}

void Launch::defineTarget() {
  // The flag keeps a second call from adding the same constants to the scope again.
  if (targetDefined_) return;
  targetDefined_ = true;
  defineString("TARGET", "PSX2");
  defineBool("USE_HOST", host);
}

void Launch::handTo(DRAV& game, HighScores& highScores) {
  if (highScoreGroup != -1) {
    HighScoreRecord* laps = highScores.table(2, highScoreGroup);
    game.setLapRecords(laps, laps ? HighScores::kRecords : 0);
    HighScoreRecord* races = nullptr;
    if (laps && (raceKind == 1 || raceKind == 2)) races = highScores.table(raceKind - 1, highScoreGroup);
    game.setRaceRecords(races, races ? HighScores::kRecords : 0);
  }
  // This is the address of the object given to the constructor, so that object must outlive the
  // game's use of it.
  game.setRaceResult(&result_);
  for (const rt::string& file : dataFiles) game.addDataFile(file.c_str());
}
