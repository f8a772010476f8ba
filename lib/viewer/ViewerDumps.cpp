// The debug dumps to the host: GS texture memory, VU1 data memory and the
// DMA chain of the last frame packet sent.
#include <cstring>
#include <sstream>
#include <string>

#include "console/ee/Console.h"
#include "console/iop/FileCalls.h"
#include "lib/Lumo/Texture.h"
#include "lib/platform/DmaDump.h"
#include "lib/platform/Packet.h"
#include "lib/viewer/Viewer.h"

namespace {

constexpr const char* kSeparator = "===============================\n";
// Write-only with create, and no truncation.
constexpr int kDumpOpenMode = 0x202;
constexpr uint32_t kVu1Qwords = 1024;

// The whole text in one write, then closed; the descriptor the open gave.
// A failed open leaves the write and the close to fail.
int writeHostFile(const char* name, const std::string& text) {
  const int fd = sceOpen(name, kDumpOpenMode);
  sceWrite(fd, text.c_str(), static_cast<int>(std::strlen(text.c_str())));
  sceClose(fd);
  return fd;
}

void reportDump(const char* what, const char* name, int fd) {
  ee::consoleOut() << what << " to \"" << name << "\" fd=" << fd << "\n";
}

}  // namespace

const char* Viewer::printTextureMemory(int press) {
  static const char label[] = "Print Texture Memory";
  if (press <= 0) return label;
  dmaDumpRequested = 1;

  std::ostringstream memory;
  Texture::printMemory(memory);
  const char* memoryFile = "host0:TextureMemory.txt";
  reportDump("Print Texture Memory", memoryFile, writeHostFile(memoryFile, memory.str()));

  std::ostringstream vu1;
  Psx2::dumpVU1Memory(vu1, 0, kVu1Qwords, true);
  vu1 << kSeparator;
  const char* vu1File = "host0:vu1MemDump.dat";
  reportDump("Dumping the VU1 memory", vu1File, writeHostFile(vu1File, vu1.str()));
  return label;
}

void Viewer::writeRequestedDmaDump() {
  dmaDumpRequested = 0;
  ee::consoleOut() << "Start dump.....\n";
  if (!dmaDumpChain) {
    ee::consoleOut() << "No frame packet has been sent: no DMA dump\n";
  } else {
    std::ostringstream chain;
    Psx2::dumpPacketChain(dmaDumpChain, chain);
    for (int i = 0; i < 4; ++i) chain << kSeparator;
    const char* dmaFile = "host0:dmaDump.dat";
    reportDump("Dumping the DMA", dmaFile, writeHostFile(dmaFile, chain.str()));
  }
  ee::exitProgram(0);
}
