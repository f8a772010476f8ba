// gsreplay: replays a recorded GS stream and writes the displayed frame.
//
//   gsreplay [--window] [--expect PICTURE.png] STREAM [OUTPUT.png]
//
// Headless unless --window (or the host "window" launch flag) is given: then
// the frame is also shown in a window until it is closed. --expect compares
// the frame with a stored picture and fails when any pixel differs.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "console/ee/LaunchOptions.h"
#include "console/gs/Display.h"
#include "console/gs/Gs.h"
#include "console/gs/GsStream.h"
#include "console/gs/Screen.h"
#include "console/gs/SdlWindow.h"

namespace {

// Replays a stream into one GS, reads the displayed picture back, and then optionally saves it,
// compares it and shows it, in that order. Errors while replaying, reading or writing end the run
// with status 1, and bad arguments give 2. A picture that differs also gives 1, but only after the
// window step.
int usage() {
  std::fprintf(stderr, "usage: gsreplay [--window] [--expect PICTURE.png] STREAM [OUTPUT.png]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  // This comes before the loop, which takes an unknown argument starting with a dash as a usage
  // error.
  argc = ee::takeLaunchOptions(argc, argv);
  bool window = ee::launchFlag("window");
  std::string expect, stream, output;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--window") {
      window = true;
    } else if (a == "--expect" && i + 1 < argc) {
      expect = argv[++i];
    } else if (a.size() > 1 && a[0] == '-') {
      // An "--expect" with no picture after it also ends here, while a lone "-" passes on as a
      // file name.
      return usage();
    } else if (stream.empty()) {
      stream = a;
    } else if (output.empty()) {
      output = a;
    } else {
      return usage();
    }
  }
  if (stream.empty()) return usage();

  // Static storage keeps the object off the stack.
  static gs::Gs gsUnit;
  gsUnit.setThreads(gs::launchGsThreads());
  gs::ReplayStats stats;
  std::string error;
  if (!gs::replayStream(stream, gsUnit, stats, error)) {
    std::fprintf(stderr, "gsreplay: %s\n", error.c_str());
    return 1;
  }
  gs::Picture picture;
  if (!gs::readDisplay(gsUnit, picture)) {
    std::fprintf(stderr, "gsreplay: %s: the stream leaves no display on\n", stream.c_str());
    return 1;
  }
  std::printf("%s: %llu register writes, %llu image doublewords, %llu privileged writes, %llu "
              "vertical blanks, %llu primitives; frame %dx%d\n",
              stream.c_str(), (unsigned long long)stats.registers,
              (unsigned long long)stats.imageDoublewords, (unsigned long long)stats.privileged,
              (unsigned long long)stats.vblanks, (unsigned long long)gsUnit.primitivesDrawn(),
              picture.width, picture.height);
  // Saved before the comparison, so a frame that fails it can still be looked at.
  if (!output.empty()) {
    if (!gs::writePng(output, picture, error)) {
      std::fprintf(stderr, "gsreplay: %s\n", error.c_str());
      return 1;
    }
  }
  int status = 0;
  if (!expect.empty()) {
    gs::Picture stored;
    if (!gs::readPng(expect, stored, error)) {
      std::fprintf(stderr, "gsreplay: %s\n", error.c_str());
      return 1;
    }
    long differing = 0;
    if (stored.width != picture.width || stored.height != picture.height) {
      // Pictures of unlike size cannot be compared index by index; -1 counts as a difference and
      // selects the "size" message below.
      differing = -1;
    } else {
      // Whole pixel values must match, with no tolerance: three unequal pixels are reported as "3
      // pixels".
      for (std::size_t i = 0; i < stored.pixels.size(); ++i) differing += stored.pixels[i] != picture.pixels[i];
    }
    if (differing != 0) {
      std::fprintf(stderr, "gsreplay: the frame differs from %s (%s)\n", expect.c_str(),
                   differing < 0 ? "size" : (std::to_string(differing) + " pixels").c_str());
      // Recorded rather than returned, so that the window still opens on a differing frame.
      status = 1;
    }
  }
  // The loop below polls about every 16 ms until poll() returns false, and the comparison's status
  // is returned after that.
  if (window) {
    gs::SdlWindow win;
    if (!win.show(picture, error)) {
      std::fprintf(stderr, "gsreplay: %s\n", error.c_str());
      return 1;
    }
    while (win.poll()) usleep(16000);
  }
  return status;
}
