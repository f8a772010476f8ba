/*
 * Loads a front end's picture file and writes it into the GS's local memory at two places, one for
 * each window size. The file is checked and read whole before the first write, so a bad file
 * leaves the memory untouched. At program start the launch option names the file, and a fault is
 * only reported: the start goes on without the picture.
 */
#include "console/kernel/FrontEndImage.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

#include "console/ee/Console.h"
#include "console/ee/HostFile.h"
#include "console/ee/LaunchOptions.h"
#include "console/gs/LocalMemory.h"
#include "console/gs/Gs.h"
#include "console/gs/Screen.h"

namespace kernel {

namespace {

constexpr uint32_t kSide = 512, kPaletteSide = 16;

bool readPicture(const std::string& path, std::vector<uint8_t>& bytes, std::string& fault) {
  const int fd = ee::openRegularFile(path.c_str(), O_RDONLY);
  if (fd < 0) {
    fault = path + ": cannot open the front end's loading picture: " + ee::regularFileError(errno);
    return false;
  }
  struct stat info {};
  // The size must match exactly; a longer file is refused like a shorter one.
  bool ok = fstat(fd, &info) == 0 && static_cast<std::size_t>(info.st_size) == kFrontEndImageBytes;
  if (!ok) {
    fault = path + ": not a loading picture: " + std::to_string(info.st_size) + " bytes, not " +
            std::to_string(kFrontEndImageBytes);
  } else {
    bytes.resize(kFrontEndImageBytes);
    std::size_t got = 0;
    // read may return fewer bytes than asked for, so it is repeated until the buffer is full. An
    // error or an early end leaves `got` short, which the check below reports.
    while (got < bytes.size()) {
      const ssize_t n = read(fd, bytes.data() + got, bytes.size() - got);
      if (n <= 0) break;
      got += static_cast<std::size_t>(n);
    }
    ok = got == bytes.size();
    if (!ok) fault = path + ": cannot read the front end's loading picture whole";
  }
  close(fd);
  return ok;
}

}  // namespace

bool layFrontEndImage(const std::string& path, gs::LocalMemory& memory, std::string& fault) {
  std::vector<uint8_t> bytes;
  if (!readPicture(path, bytes, fault)) return false;
  // Holds one value per pixel for either format; a palette row uses only the first 16.
  uint32_t row[kSide];
  // The images start at blocks 3 * 112 * 32 = 10752 and 3 * 128 * 32 = 12288. Each takes 1,024
  // blocks and its palette 4 more, so the first copy ends before the second begins.
  const std::pair<uint32_t, uint32_t> places[] = {{kFrontEndImageBlock, kFrontEndPaletteBlock},
                                                  {kFrontEndPalImageBlock, kFrontEndPalPaletteBlock}};
  for (const auto& [image, palette] : places) {
    for (uint32_t y = 0; y < kPaletteSide; ++y) {
      for (uint32_t x = 0; x < kPaletteSide; ++x) {
        const uint8_t* c = &bytes[4 * (y * kPaletteSide + x)];
        // Red lands in the low byte: the bytes 1, 2, 3, 4 give 0x04030201.
        row[x] = uint32_t(c[0]) | uint32_t(c[1]) << 8 | uint32_t(c[2]) << 16 | uint32_t(c[3]) << 24;
      }
      memory.writeRow(gs::PSMCT32, palette, 1, 0, y, kPaletteSide, row);
    }
    const uint8_t* pixels = bytes.data() + 1024;
    for (uint32_t y = 0; y < kSide; ++y) {
      for (uint32_t x = 0; x < kSide; ++x) row[x] = pixels[y * kSide + x];
      // The buffer width counts in units of 64 pixels: 512 / 64 = 8 here, and 1 for the palette.
      memory.writeRow(gs::PSMT8, image, kSide / 64, 0, y, kSide, row);
    }
  }
  return true;
}

void layLaunchFrontEndImage() {
  const std::string path = ee::launchOption("front-end-image");
  if (path.empty()) return;
  std::string fault;
  if (!layFrontEndImage(path, gs::consoleGs().memory(), fault)) ee::consoleErr() << "console: " << fault << '\n';
}

}  // namespace kernel
