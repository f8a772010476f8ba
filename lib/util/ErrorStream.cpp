/*
 * Formats messages and carries them to the console, an attached log file and an on-screen list of
 * recent lines. A caller gives the location and level with setLocation, inserts text into the
 * single ErrorStream, and ends with endMessage, which filters by verbosity, adds prefix, location
 * and contexts, and writes the result. The stream holds the message being built, while a separate
 * State holds the switches, the ring of screen lines and the display. A fatal message turns the
 * screen on and finishes in fatalError, which halts the program.
 */
#include "lib/util/ErrorStream.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "console/ee/Console.h"
#include "console/gs/DebugConsole.h"
#include "console/gs/Libgraph.h"
#include "console/iop/FileCalls.h"
#include "lib/Lumo/Memory.h"

namespace {

char sharedBuffer[ErrorStream::kMessageLimit];
const char* errorFile = "";
int errorLine = 0;
// fatalError formats here first: its arguments may point into the shared buffer.
char fatalScratch[ErrorStream::kMessageLimit];

// The on-screen list's display: 640 x 224 buffers of 32-bit colour over a
// 24-bit depth buffer, and the debug console that fills them.
constexpr short kScreenWidth = 640, kScreenHeight = 224;
constexpr short kPsmColour32 = 0x00, kPsmDepth24 = 0x31;
// Laid out as the GS RGBAQ register: red 64, green 64, blue 128 and alpha 0x80, with Q as float
// bits in the upper half.
constexpr uint64_t kClearColour = 64 | 64 << 8 | 128 << 16 | uint64_t(0x80) << 24 |
                                  uint64_t(0x3F800000) << 32;  // Q 1.0
constexpr int kConsoleX = 8, kConsoleY = 8, kConsoleColumns = 76, kConsoleRows = 26;
constexpr int kClearColumns = 80, kClearRows = 30;

// Indexed by message level, so the order has to follow the LOG_ values. endMessage checks the
// range before it looks here.
const char* const kPrefixes[] = {
    "\n\nFATAL ERROR!: ", "WARNING : ", "INFO 0  : ", "INFO 1  : ", "INFO 2  : ", "INFO 3  : ",
};

// A source file's name from the project root.
const char* fromProjectRoot(const char* file) {
  static const char* const kRoots[] = {DRAV_SOURCE_ROOT, DRAV_SOURCE_FROM_BUILD};
  for (const char* root : kRoots) {
    std::size_t n = std::strlen(root);
    // A root of one character or none is skipped: "/" would match any absolute path and strip only
    // its slash. The result points into the caller's string and is not a copy.
    if (n > 1 && std::strncmp(file, root, n) == 0) return file + n;
  }
  return file;
}

}  // namespace

// The result lives in the shared buffer and lasts only until the next formatString, formatStringV
// or fatalError.
char* formatStringV(const char* format, va_list args) {
  static bool cutReported = false;
  int n = std::vsnprintf(sharedBuffer, sizeof sharedBuffer, format, args);
  // vsnprintf returns the length the whole text needs, so a value equal to the buffer size already
  // means that the last character was lost to the closing zero.
  if (n >= static_cast<int>(sizeof sharedBuffer) && !cutReported) {
    cutReported = true;
    ee::consoleErrPrintf("formatString: a text of %d characters is cut to %d (reported once)\n", n,
                         static_cast<int>(sizeof sharedBuffer) - 1);
  }
  return sharedBuffer;
}

char* formatString(const char* format, ...) {
  va_list args;
  va_start(args, format);
  char* s = formatStringV(format, args);
  va_end(args);
  return s;
}

// Only the pointer is kept, so the name must outlive the later fatalError; a __FILE__ literal
// does.
void setErrorLocation(const char* file, int line) {
  errorFile = file ? fromProjectRoot(file) : "";
  errorLine = line;
}

void fatalError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::vsnprintf(fatalScratch, sizeof fatalScratch, format, args);
  va_end(args);
  std::memcpy(sharedBuffer, fatalScratch, sizeof sharedBuffer);
  std::ostream& err = ee::consoleErr();
  err << "\n\nFATAL ERROR!\n" << std::endl;
  err << errorFile << "(" << errorLine << ") : " << sharedBuffer << "\n" << std::endl;
  // Closes descriptors 0 to 31, whether open or not, before the machine halts.
  for (int fd = 0; fd < 32; ++fd) sceClose(fd);
  ee::halt();
}

struct ErrorStream::State {
  int32_t verbosity = 1;
  int32_t locationSwitch = 1;
  bool atLineStart = true;
  int32_t screenOutput = 0;
  bool screenSetUpNeeded = true;
  char ring[kRingLines][kRingColumns] = {};
  int nextLine = 0;
  bool clearPending = true;
  uint32_t frameCounter = 0;
  int drawBuffer = 0;
  rt::ostringstream* lineStream = nullptr;
  char messageCopy[kMessageLimit] = {};
  sceGsDBuffDc screen = {};
  int console = -1;
};

ErrorStream::State& ErrorStream::state() {
  static State s;
  return s;
}

// The base is built before message_ exists, so it starts without a buffer. Setting the buffer
// afterwards also clears the error state that the null one caused.
ErrorStream::ErrorStream() : std::ostream(nullptr) { rdbuf(&message_); }

ErrorStream::~ErrorStream() { closeLogFile(); }

ErrorStream& ErrorStream::instance() {
  // Allocated and not deleted, so the stream can still be used while other static objects are
  // being destroyed at exit.
  static ErrorStream* stream = new ErrorStream;
  return *stream;
}

void ErrorStream::setLogFileName(const char* name) {
  if (name) instance().logFileName_ = name;
}

const char* ErrorStream::logFileName() { return instance().logFileName_.c_str(); }

// Takes ownership: the stream must come from new, since closeLogFile deletes it. Null just
// detaches the previous file.
void ErrorStream::attachLogFile(std::ostream* file) {
  closeLogFile();
  instance().logFile_ = file;
  instance().logFileOpen_ = file != nullptr;
}

void ErrorStream::closeLogFile() {
  ErrorStream& s = instance();
  if (!s.logFile_) return;
  s.logFile_->flush();
  delete s.logFile_;
  s.logFile_ = nullptr;
  s.logFileOpen_ = false;
}

void ErrorStream::setScreenOutput(int on) {
  State& st = state();
  // The display is set up at most once, on the first switch to on. Switching off only stops the
  // drawing, and a later switch to on reuses the same buffers and console.
  if (on && st.screenSetUpNeeded) {
    st.screenSetUpNeeded = false;
    sceGsResetGraph(0, SCE_GS_INTERLACE, SCE_GS_NTSC, SCE_GS_FRAME);
    sceGsSetDefDBuffDc(&st.screen, kPsmColour32, kScreenWidth, kScreenHeight, SCE_GS_ZGEQUAL,
                       kPsmDepth24, 1);
    st.screen.clear0.rgbaq = st.screen.clear1.rgbaq = kClearColour;
    st.console = sceDevConsoleOpen(kConsoleX, kConsoleY, kConsoleColumns, kConsoleRows);
    // Buffer 0 is shown; the first list is drawn into buffer 1.
    sceGsSyncV(0);
    sceGsSwapDBuffDc(&st.screen, 0);
    st.frameCounter = 1;
    st.drawBuffer = 1;
  }
  st.screenOutput = on;
}

// A null name is stored as an empty one, so that each push still has its matching pop.
void ErrorStream::pushContext(const char* name) { instance().contexts_.emplace_back(name ? name : ""); }

void ErrorStream::popContext() {
  ErrorStream& s = instance();
  if (!s.contexts_.empty()) s.contexts_.pop_back();
}

void ErrorStream::setLocation(const char* file, int line, int level) {
  ErrorStream& s = instance();
  s.file_ = file ? fromProjectRoot(file) : "";
  s.line_ = line;
  s.level_ = level;
  // The screen has to be on before endMessage runs, or the fatal text would not reach the list.
  if (level == LOG_FATAL) setScreenOutput(1);
}

void ErrorStream::setVerbosity(int32_t v) { state().verbosity = v; }
int32_t ErrorStream::verbosity() { return state().verbosity; }
// Gives 0 for "-w", 1 to 4 for "-v" to "-vvvv", and -1 for anything else, including a lone "-" and
// five or more v's.
int32_t ErrorStream::verbosityOption(const char* a) {
  if (!a || a[0] != '-') return -1;
  if (std::strcmp(a, "-w") == 0) return 0;
  int32_t n = 0;
  for (const char* p = a + 1; *p; ++p) {
    if (*p != 'v') return -1;
    ++n;
  }
  return n >= 1 && n <= 4 ? n : -1;
}

void ErrorStream::setLocationSwitch(int32_t on) { state().locationSwitch = on; }

rt::string ErrorStream::screenText() {
  State& st = state();
  rt::string text;
  char line[kRingColumns + 16];
  for (int i = 0; i < kRingLines; ++i) {
    // nextLine is the slot to be overwritten next and so holds the oldest line; counting on from
    // it lists old to new. Unused slots show as numbered blank lines.
    std::snprintf(line, sizeof line, "  %2d %s\n", i, st.ring[(st.nextLine + i) % kRingLines]);
    text += line;
  }
  return text;
}

void ErrorStream::showScreen() {
  State& st = state();
  // The console stays at -1 until setScreenOutput first turns the screen on.
  if (st.console < 0) return;
  sceDevConsoleClearBox(st.console, 0, 0, kClearColumns, kClearRows);
  sceDevConsoleLocate(st.console, 0, 0);
  for (int i = 0; i < kRingLines; ++i)
    sceDevConsolePrintf(st.console, "  %2d %s\n", i, st.ring[(st.nextLine + i) % kRingLines]);
  sceDevConsoleDraw(st.console);
  // Waits for the vertical blank, so that the swap does not tear the picture.
  sceGsSyncV(0);
  // Interlaced frames alternate the half-pixel drawing offset.
  short half = short(st.frameCounter & 1);
  sceGsSetHalfOffset(st.drawBuffer ? &st.screen.draw11 : &st.screen.draw01, 2048, 2048, half);
  sceGsSetHalfOffset2(st.drawBuffer ? &st.screen.draw12 : &st.screen.draw02, 2048, 2048, half);
  sceGsSwapDBuffDc(&st.screen, st.drawBuffer);
  // Flipped only after the swap, because the offsets and the swap above must refer to the same
  // buffer.
  st.drawBuffer ^= 1;
  st.frameCounter++;
}

void ErrorStream::endMessage(int endOfLine) {
  ErrorStream& s = instance();
  State& st = state();
  // At the default verbosity of 1, levels up to 3 pass, which is "INFO 1"; at 0, the "-w" option,
  // "INFO 0" is the last to pass.
  if (st.verbosity + 2 >= s.level_) {
    if (!st.lineStream) {
      st.lineStream = new rt::ostringstream;
      std::atexit([] {
        delete state().lineStream;
        // Cleared so that a message ended later during exit builds a new stream instead of using
        // the deleted one.
        state().lineStream = nullptr;
      });
    }
    rt::ostringstream& out = *st.lineStream;
    // After endMessage(0) the line is still open, so the next part gets no second prefix. Location
    // and contexts are repeated for each part.
    if (st.atLineStart && s.level_ >= 0 && s.level_ <= LOG_INFO3) out << kPrefixes[s.level_];
    st.atLineStart = endOfLine != 0;
    if (st.locationSwitch) {
      const char* name = std::strrchr(s.file_, '/');
      name = name ? name + 1 : s.file_;
      char where[kMessageLimit];
      std::snprintf(where, sizeof where, "%s(%d)", name, s.line_);
      char field[kMessageLimit + 4];
      // Pads short locations to 20 characters to align the messages; longer ones push the text to
      // the right.
      std::snprintf(field, sizeof field, "%-20s: ", where);
      out << field;
    }
    for (const rt::string& context : s.contexts_) out << context << ": ";
    rt::string text = s.message_.str();
    // Leaves room for the closing zero: a longer message is cut to kMessageLimit - 1 characters.
    std::size_t n = text.size() < kMessageLimit - 1 ? text.size() : kMessageLimit - 1;
    std::memcpy(st.messageCopy, text.data(), n);
    st.messageCopy[n] = 0;
    out << st.messageCopy;
    if (endOfLine) out << "\n";
    rt::string line = out.str();
    ee::consoleOut() << line;
    ee::consoleOut().flush();
    if (s.logFile_ && s.logFileOpen_) {
      *s.logFile_ << line;
      s.logFile_->flush();
    }
    out.str(rt::string());
    if (st.screenOutput) {
      if (st.clearPending) {
        std::memset(st.ring, 0, sizeof st.ring);
        st.clearPending = false;
      }
      // The ring keeps the first 69 characters of the message.
      std::size_t keep = std::strlen(st.messageCopy);
      if (keep > kRingColumns - 1) keep = kRingColumns - 1;
      std::memcpy(st.ring[st.nextLine], st.messageCopy, keep);
      st.ring[st.nextLine][keep] = 0;
      st.nextLine = (st.nextLine + 1) % kRingLines;
      showScreen();
    }
  }
  // Done for filtered messages too; otherwise their text would appear at the front of the next one
  // that passes.
  s.message_.str(rt::string());
  s.clear();
  // Outside the verbosity check, so a fatal message halts the program even if it was not printed.
  if (s.level_ == LOG_FATAL) {
    Memory::print(ee::consoleOut());
    if (s.logFile_) {
      s.logFile_->flush();
      s.logFileOpen_ = false;
    }
    // fatalError prints this location, not the caller's, which went out with the message above if
    // the location switch is on.
    setErrorLocation(__FILE__, __LINE__);
    fatalError("ERROR\n");
  }
}
