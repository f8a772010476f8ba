/*
 * Prints the state of the PlayStation 2's DMA channels, VIF and GIF as text, and lists memory as
 * hexadecimal words. A DMA chain is followed tag by tag: the data of a tag goes to the VIF code
 * listing, which hands DIRECT data on to the GIF tag printer. A second walk over the same tags
 * prints no listing; it applies the UNPACK codes to a caller's image of VU data memory. Chain
 * lengths count quadwords of 16 bytes, while VIF lengths count 32-bit words. The chain walks check
 * tag and data addresses against console memory before reading, but the plain memory listings
 * leave valid ranges to the caller.
 */
#include "lib/platform/DmaDump.h"


#include <cstring>

#include "console/dma/Channel.h"
#include "console/ee/Console.h"
#include "console/ee/GuestMemory.h"
#include "console/gif/Gif.h"
#include "console/vif/Vif.h"
#include "lib/platform/IO.h"
#include "lib/util/ErrorStream.h"

namespace Psx2 {
namespace {

// The volatile access makes each call a fresh load, because hardware registers change without the
// program writing them.
uint32_t hw(uint32_t address) { return *ee::fromGuest<volatile uint32_t>(address); }

// The index counts 32-bit words, so word(p, 3) reads bytes 12 to 15. Copying the bytes keeps the
// read valid for any alignment or pointed-to type. There is no null or range check here; callers
// do that first.
uint32_t word(const void* p, int i) {
  uint32_t w;
  std::memcpy(&w, static_cast<const uint8_t*>(p) + 4 * i, 4);
  return w;
}

// A uint8_t pointer streamed directly would be taken for a character string, so addresses are
// turned into text first.
const char* pointer(const void* p) { return formatString("%p", p); }

// The host pointer behind a console address when [address, +bytes) is mapped.
const uint8_t* mapped(uint32_t address, uint32_t bytes) {
  uint32_t physical = ee::physicalAddress(address & 0x7FFFFFFF);
  // Bit 31 with bits 28 to 30 clear selects the scratchpad, and the offset wraps at 16 KB:
  // 0x80004010 gives offset 0x10.
  if ((address & 0x80000000u) && !(address & 0x70000000u)) physical = ee::kScratchpadBase + (address & 0x3FFF);
  // An empty range is tested as one byte, so even then the start address must be mapped.
  if (!ee::isGuestRange(physical, bytes ? bytes : 1)) return nullptr;
  return ee::fromGuest<uint8_t>(physical);
}

// ASP is a two-bit field printed bit by bit. Bit 3 of the mode is tested before bit 2, so
// Interleave wins if both are set.
void channelFlags(std::ostream& out, uint32_t chcr) {
  if (chcr & (1u << 8)) out << "STR ";
  if (chcr & (1u << 7)) out << "TIE ";
  if (chcr & (1u << 6)) out << "TTE ";
  if (chcr & (1u << 5)) out << "ASP=2 ";
  if (chcr & (1u << 4)) out << "ASP=1 ";
  if (chcr & (1u << 3))
    out << "Interleave ";
  else if (chcr & (1u << 2))
    out << "Chain ";
  else
    out << "Normal ";
  out << (chcr & 1 ? "from Mem " : "to mem ");
}

// The value prints in the stream's current base, which the caller has set to hexadecimal. The
// quadword behind it is shown only if the value lies in the range tested here and all 16 bytes are
// mapped, so an idle register holding 0 prints just its value.
void addressLine(std::ostream& out, const char* name, uint32_t value) {
  out << "       " << name << "=" << value;
  if (value > 0x00100000 && value <= 0x07FFFFFE) {
    if (const uint8_t* q = mapped(value, 16)) printQword(out, q);
  }
  out << "\n";
}

const char* const kRegisterNames[16] = {"PRIM    ", "RGBAQ   ", "ST      ", "UV      ", "XYZF2   ", "XYZ2    ",
                                        "TEX0_1  ", "TEX0_2  ", "CLAMP_1 ", "CLAMP_2 ", "FOG     ", "?????   ",
                                        "XYZF3   ", "XYZF3   ", "A+D     ", "NOP     "};

// Returns false when the whole walk must stop.
bool walkChain(std::ostream& out, const uint8_t* tags, uint32_t length, int depth) {
  out << "DMA: start=" << pointer(tags) << " len=" << length << "\n";
  if (!tags) {
    out << "DMA: nothing to show (no chain)\n";
    return false;
  }
  const uint8_t* p = tags;
  // The length is only an upper bound on the walk, in quadwords; it does not prove that the memory
  // exists, hence the check of each tag in the loop.
  const uint8_t* last = tags + size_t(length) * 16;
  while (p < last) {
    if (!ee::isGuestPointer(p, 16)) {
      out << "!!!! tag at " << pointer(p) << " is outside memory\n";
      return false;
    }
    uint32_t w0 = word(p, 0), w1 = word(p, 1);
    // The first word holds the quadword count in bits 0 to 15 and the tag id in bits 28 to 30; the
    // second holds the address. For example, 0x30000010 is id 3, a REF, with 16 quadwords.
    uint32_t qwc = w0 & 0xFFFF, id = (w0 >> 28) & 7, addr = w1 & 0x7FFFFFFF;
    out << pointer(p) << " ";
    out << std::hex << (p - tags) / 16 << " " << w0 << " { ";
    if (w0 & 0x80000000u) out << "INT ";
    out << "PCE=" << ((w0 >> 26) & 3) << " QWC=" << qwc << " id=" << id << " ";
    switch (id) {
      case 1:
        out << "CNT }\n";
        // The data of a CNT tag follow it directly, and the tag's own upper two words are listed
        // as VIF codes as well. With a count of 3 that makes 14 words, and the next tag is 64
        // bytes on.
        dumpVifCodes(out, reinterpret_cast<const uint32_t*>(p) + 2, 4 * qwc + 2);
        p += 16 * (size_t(qwc) + 1);
        break;
      case 3:
      case 0: {
        if (id == 3)
          out << "REF " << pointer(reinterpret_cast<const void*>(uintptr_t(addr))) << " }\n";
        else
          out << "REFE " << addr << " }\n";
        const uint8_t* data = mapped(addr, 16 * qwc);
        // With a count of 0 there is nothing to read, so the tag's own address serves merely as a
        // non-null pointer and the listing prints its heading alone.
        if (data || qwc == 0)
          dumpVifCodes(out, reinterpret_cast<const uint32_t*>(data ? data : p), 4 * qwc);
        else
          out << "!!!! the referenced data at " << addr << " are outside memory\n";
        // The data lie elsewhere, so the next tag is the very next quadword whatever the count.
        p += 16;
        if (id == 0 && p < last) out << "!!!! REFE should be the last command in the packet\n";
        break;
      }
      case 5: {
        out << "CALL }\n";
        // Limits the recursion when chains call each other in a circle. The outermost chain has
        // depth 0, so a CALL is refused once eight calls are open.
        if (depth >= 8) {
          out << "!!!! calls nested too deep\n";
          return false;
        }
        const uint8_t* called = mapped(addr, 16);
        if (!called) {
          out << "!!!! the called chain at " << addr << " is outside memory\n";
          return false;
        }
        // The length of a called chain is not known here, so 0x10000 quadwords serves as a
        // ceiling. A RET normally ends it first, and this level then goes on after the CALL. A
        // false result is passed up and stops every level.
        if (!walkChain(out, called, 0x10000, depth + 1)) return false;
        p += 16;
        break;
      }
      case 6:
        out << "RET }\n";
        return true;
      case 7:
        out << "END }\n";
        p += 16;
        break;
      case 2:
        out << "NEXT }\n"
            << "Not implemented\n";
        return false;
      default:
        out << "REFS " << addr << " }\n"
            << "REFS }\n"
            << "Not implemented\n";
        return false;
    }
  }
  out << std::dec;
  return true;
}

// UNPACK addresses wrap at this size, so an image must have room for 4096 words, 16 KB, the same
// as the VU1 data memory listed further down.
constexpr uint32_t kImageQwords = 1024;

// Follows tags as walkChain does but feeds their data to unpackVifCodes. False stops all levels,
// and the image keeps whatever was unpacked until then.
bool replayChain(uint32_t* image, const uint8_t* tags, uint32_t length, int depth) {
  if (!tags) return false;
  const uint8_t* p = tags;
  const uint8_t* last = tags + size_t(length) * 16;
  while (p < last) {
    if (!ee::isGuestPointer(p, 16)) return false;
    uint32_t w0 = word(p, 0), w1 = word(p, 1);
    uint32_t qwc = w0 & 0xFFFF, id = (w0 >> 28) & 7, addr = w1 & 0x7FFFFFFF;
    switch (id) {
      case 1:
        unpackVifCodes(image, reinterpret_cast<const uint32_t*>(p) + 2, 4 * qwc + 2);
        p += 16 * (size_t(qwc) + 1);
        break;
      case 3: {
        const uint8_t* data = mapped(addr, 16 * qwc);
        // Referenced data outside memory are passed over and the replay goes on with the next tag,
        // whereas a bad tag or called chain ends it.
        if (data) unpackVifCodes(image, reinterpret_cast<const uint32_t*>(data), 4 * qwc);
        p += 16;
        break;
      }
      case 5: {
        const uint8_t* called = mapped(addr, 16);
        if (!called || depth >= 8 || !replayChain(image, called, 0x10000, depth + 1)) return false;
        p += 16;
        break;
      }
      case 6:
        return true;
      case 7:
        p += 16;
        break;
      default:
        // REFE, NEXT and REFS tags are not replayed: they are reported and end the whole replay.
        ee::consoleErr() << (id == 0 ? "REFE" : id == 2 ? "NEXT" : "REFS") << " Not implemented\n";
        return false;
    }
  }
  return true;
}

}  // namespace

// The highest word comes first, so the line reads as one 128-bit number: words 1, 2, 3, 4 in
// memory print as 4, 3, 2, 1.
void printQword(std::ostream& out, const void* q) {
  out << formatString("{%08X %08X %08X %08X}", word(q, 3), word(q, 2), word(q, 1), word(q, 0));
}

void dumpDmaState(std::ostream& out) {
  uint32_t d1 = dma::kChannelRegs[1], d2 = dma::kChannelRegs[2];
  uint32_t chcr1 = hw(d1 + dma::kChcr), chcr2 = hw(d2 + dma::kChcr);
  // Hexadecimal stays on for the whole report, since addressLine and the plain register values
  // below rely on it; the last line returns to decimal.
  out << std::hex;
  out << " DMA1=" << chcr1 << " { TAG=" << (chcr1 >> 16) << " ";
  channelFlags(out, chcr1);
  out << " } D1_STAT=" << hw(dma::kDStat) << "\n";
  addressLine(out, "D1_TADR", hw(d1 + dma::kTadr));
  addressLine(out, "D1_ASR0", hw(d1 + dma::kAsr0));
  addressLine(out, "D1_ASR1", hw(d1 + dma::kAsr1));
  out << " DMA2=" << chcr2 << " { TAG=" << (chcr2 >> 16) << " ";
  channelFlags(out, chcr2);
  out << " } D2_ASR0=" << hw(d2 + dma::kAsr0) << " D2_ASR1=" << hw(d2 + dma::kAsr1) << "\n";
  uint32_t vif = hw(vif::kVif1Regs + vif::kStat);
  out << " VIF1=" << vif << " { RQC=0x" << (vif >> 24) << " " << (vif & (1u << 23) ? "fromMem " : "toMem ");
  static const struct {
    int bit;
    const char* name;
  } vifFlags[] = {{13, "ER1 "}, {12, "ER0 "}, {11, "INT "}, {10, "VIS "}, {9, "VFS "},
                  {8, "VSS "},  {7, "MRK "},  {3, "VGW "},  {2, "VEW "}};
  for (const auto& f : vifFlags)
    if (vif & (1u << f.bit)) out << f.name;
  static const char* const states[4] = {"Idle", "Wait", "Decode", "Transfer"};
  out << states[vif & 3] << " }\n";
  uint32_t gif = hw(gif::kGifStat);
  out << " GIF=" << gif << " { FQC=" << ((gif >> 24) & 0x1F) << " " << (gif & (1u << 12) ? "GStoEE " : "EEtoGS ");
  out << "Path=" << ((gif >> 10) & 2) << " ";
  static const struct {
    int bit;
    const char* name;
  } gifFlags[] = {{9, "OPH "}, {8, "P1Q "}, {7, "P2Q "}, {6, "P3Q "}, {5, "IP3 "},
                  {3, "PSE "}, {2, "IMT "}, {1, "M3P "}, {0, "M3R "}};
  for (const auto& f : gifFlags)
    if (gif & (1u << f.bit)) out << f.name;
  out << " }" << std::dec << std::endl;
}

// The walk's result is dropped because any reason for stopping has already been printed.
void dumpDmaChain(std::ostream& out, const void* tags, uint32_t length) {
  walkChain(out, static_cast<const uint8_t*>(tags), length, 0);
}

void dumpPacketChain(const ChainRecord* record, std::ostream& out) {
  if (!record || !record->start) {
    out << "DMA: nothing to show (no chain record)\n";
    return;
  }
  const uint8_t* start = static_cast<const uint8_t*>(record->start);
  const uint8_t* end = static_cast<const uint8_t*>(record->end);
  // A null end, or one not beyond the start, gives length 0 and so only the heading. A trailing
  // part of a quadword is cut off: 40 bytes count as 2.
  uint32_t length = end > start ? static_cast<uint32_t>((end - start) / 16) : 0;
  dumpDmaChain(out, start, length);
}

void dumpVifCodes(std::ostream& out, const uint32_t* words, uint32_t length) {
  out << "Vif: start=" << pointer(words) << " len=" << length << std::hex << "\n";
  if (!words) {
    out << "Vif: nothing to show\n" << std::dec;
    return;
  }
  uint32_t n = 0;
  // Words past the end read as 0, so a code whose operands are cut off prints zeros instead of
  // reading beyond the listing.
  auto at = [&](uint32_t i) { return i < length ? word(words, static_cast<int>(i)) : 0u; };
  while (n < length) {
    uint32_t code = at(n);
    // The command is seven bits wide; bit 31 is masked off so that a code with its interrupt bit
    // set is still recognised.
    uint32_t cmd = (code >> 24) & 0x7F, imm = code & 0xFFFF, num = (code >> 16) & 0xFF;
    out << formatString("  %04X %08X ", n, code);
    uint32_t skip = 0;
    if (cmd >= 0x60) {
      uint32_t vn = (cmd >> 2) & 3, vl = cmd & 3;
      static const char* const widths[4] = {"-32", "-16", "-8", "-5"};
      out << "UNPACK ";
      if (vn == 0)
        out << "S";
      else
        out << "V" << vn + 1;
      out << widths[vl] << " NUM=" << num << " VU_ADDR=" << (code & 0x1FF) << "\n";
      static const uint32_t bits[4] = {32, 16, 8, 4};
      // Packed data are rounded up to whole words. For V3-16 with NUM 3 that is 3 * 3 * 16 = 144
      // bits, so 5 words. Width code 3 packs four components into 16 bits, hence 4 bits each.
      skip = num ? ((vn + 1) * num * bits[vl] + 31) / 32 : length;
    } else {
      switch (cmd) {
        case 0x00: out << "NOP\n"; break;
        case 0x01: out << "STCYCL wl=" << ((code >> 8) & 0xFF) << " cl=" << (code & 0xFF) << "\n"; break;
        case 0x02: out << "OFFSET = " << (code & 0x3FF) << "\n"; break;
        case 0x03: out << "BASE = " << (code & 0x3FF) << "\n"; break;
        case 0x04: out << "ITOP = " << (code & 0x3FF) << "\n"; break;
        case 0x05: out << "STMOD\n"; break;
        case 0x06: out << "MSKPATH3\n"; break;
        case 0x07: out << "MARK\n"; break;
        case 0x10: out << "FLUSHE\n"; break;
        case 0x11: out << "FLUSH\n"; break;
        case 0x13: out << "FLUSHA\n"; break;
        case 0x14: out << "MSCAL\n"; break;
        case 0x15: out << "MSCALF\n"; break;
        case 0x17: out << "MSCNT\n"; break;
        case 0x20:
          out << "STMASK " << at(n + 1) << "\n";
          skip = 1;
          break;
        case 0x30:
        case 0x31:
          out << (cmd == 0x30 ? "STROW " : "STCOL ") << at(n + 1) << "," << at(n + 2) << "," << at(n + 3) << ","
              << at(n + 4) << "\n";
          skip = 4;
          break;
        case 0x50:
        case 0x51: {
          out << (cmd == 0x50 ? "DIRECT len=" : "DIRECTHL len=") << imm << " qword\n";
          // Only a tag wholly inside the listing is shown.
          uint32_t shown = n + 1 + 4 <= length ? imm : 0;
          // One GIF tag at most is printed per DIRECT; the skip below passes over the rest of its
          // data.
          dumpGifData(out, words + n + 1, shown);
          skip = 4 * imm;
          break;
        }
        default:
          // The operand count of an unknown command is unknown too, so the next code cannot be
          // found and the listing ends.
          out << n << " Unknown Vif cmd.. (" << cmd << ") .. STOP\n" << std::dec;
          return;
      }
    }
    n += 1 + skip;
  }
  out << std::dec;
}

void dumpGifData(std::ostream& out, const void* data, uint32_t qwords) {
  if (qwords == 0 || !data) {
    out << std::dec;
    return;
  }
  out << "    ";
  dumpGifTag(out, data);
  out << "\n";
}

void dumpGifTag(std::ostream& out, const void* tag) {
  if (!tag) {
    out << "{ no tag }";
    return;
  }
  // Words are joined low half first. The low 64 bits hold the loop count, flags and register
  // count, the high 64 bits the register descriptors.
  uint64_t low = uint64_t(word(tag, 0)) | uint64_t(word(tag, 1)) << 32;
  uint64_t high = uint64_t(word(tag, 2)) | uint64_t(word(tag, 3)) << 32;
  static const char* const modes[4] = {"PACKED  ", "REGLIST ", "IMAGE   ", "?????   "};
  out << "{ " << modes[(low >> 58) & 3];
  if (low & 0x8000) out << "EOP ";
  if ((low >> 46) & 1) out << "PRE ";
  uint32_t nreg = (low >> 60) & 0xF;
  out << "NLOOP=" << (low & 0x7FFF) << " NREG=" << nreg << " ";
  if (nreg) {
    out << "[";
    for (uint32_t i = 0; i < nreg; ++i) {
      // Descriptors are four bits each, lowest first: with NREG 2, a high half of 0x51 gives
      // register 1 and then 5. The mask keeps the index inside the 16 names.
      uint32_t d = (high >> (4 * i)) & 0xF;
      out << "(" << d << " " << kRegisterNames[d] << ")";
    }
    out << "]";
  }
  out << "}";
}

// The caller must supply count * 16 readable bytes. Only the low 32 bits of each address are
// shown, and floats follow the words' order, highest first.
void dumpQwords(std::ostream& out, const void* qwords, uint32_t count, bool withFloats) {
  if (!qwords) {
    out << "nothing to show" << std::endl;
    return;
  }
  const uint8_t* q = static_cast<const uint8_t*>(qwords);
  for (uint32_t i = 0; i < count; ++i, q += 16) {
    out << formatString("%4X %8X  %08X %08X %08X %08X", i, static_cast<unsigned>(reinterpret_cast<uintptr_t>(q)),
                        word(q, 3), word(q, 2), word(q, 1), word(q, 0));
    if (withFloats) {
      float f[4];
      std::memcpy(f, q, 16);
      out << formatString("  %8f %8f %8f %8f", double(f[3]), double(f[2]), double(f[1]), double(f[0]));
    }
    out << std::endl;
  }
}

namespace {

void dumpCode(std::ostream& out, uint32_t base, uint32_t bytes, uint32_t first, uint32_t count) {
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t index = first + i;
    // An instruction pair takes 8 bytes and the address wraps at the memory's size: in 4096 bytes,
    // index 513 reads offset 8. The printed index itself does not wrap.
    uint32_t address = base + (index * 8) % bytes;
    const uint8_t* p = ee::fromGuest<uint8_t>(address);
    out << formatString("%X %04X  %08X %08X", address, index, word(p, 1), word(p, 0)) << std::endl;
  }
}

void dumpData(std::ostream& out, uint32_t base, uint32_t bytes, uint32_t first, uint32_t count, bool withFloats) {
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t index = first + i;
    // Wraps like the code listing but in 16-byte steps: in 16384 bytes, index 1025 reads offset
    // 16.
    uint32_t address = base + (index * 16) % bytes;
    const uint8_t* p = ee::fromGuest<uint8_t>(address);
    out << formatString("%X %04X  %08X %08X %08X %08X", address, index, word(p, 3), word(p, 2), word(p, 1),
                        word(p, 0));
    if (withFloats) {
      float f[4];
      std::memcpy(f, p, 16);
      out << formatString("  %8f %8f %8f %8f", double(f[3]), double(f[2]), double(f[1]), double(f[0]));
    }
    out << std::endl;
  }
}

}  // namespace

// The position and count are in instructions here, 512 to a full VU0 code memory, but in quadwords
// for the data listings.
void dumpVu0Code(std::ostream& out, uint32_t first, uint32_t count) {
  dumpCode(out, ee::kVu0MicroMem, 4096, first, count);
}
void dumpVu0Data(std::ostream& out, uint32_t first, uint32_t count) {
  dumpData(out, ee::kVu0DataMem, 4096, first, count, false);
}
void dumpVu1Code(std::ostream& out, uint32_t first, uint32_t count) {
  dumpCode(out, ee::kVu1MicroMem, 16384, first, count);
}
void dumpVu1Data(std::ostream& out, uint32_t first, uint32_t count, bool withFloats) {
  dumpData(out, ee::kVu1DataMem, 16384, first, count, withFloats);
}

// Nothing is returned, so a replay that ended early shows only in the image and, for some causes,
// in the console's error output.
void unpackDmaChain(uint32_t* image, const void* tags, uint32_t length) {
  replayChain(image, static_cast<const uint8_t*>(tags), length, 0);
}

void unpackVifCodes(uint32_t* image, const uint32_t* codes, uint32_t length) {
  if (!image || !codes) return;
  // These stand for the VIF's registers and start afresh on every call, so a run of codes has to
  // set the row, cycle and mask it depends on.
  uint32_t row[4] = {0, 0, 0, 0};
  uint32_t cl = 1, wl = 1, mask = 0;
  uint32_t n = 0;
  auto at = [&](uint32_t i) { return i < length ? word(codes, static_cast<int>(i)) : 0u; };
  std::ostream& err = ee::consoleErr();
  while (n < length) {
    uint32_t code = at(n);
    uint32_t cmd = (code >> 24) & 0x7F, imm = code & 0xFFFF, num = (code >> 16) & 0xFF;
    uint32_t skip = 0;
    if (cmd >= 0x60) {
      uint32_t vn = (cmd >> 2) & 3, vl = cmd & 3;
      if (vl == 3) {
        err << "-5 not implemented\n";
        return;
      }
      if (num == 0) return;
      bool usn = (code >> 14) & 1, masked = (cmd >> 4) & 1;
      uint32_t a = imm & 0x1FF;
      const uint8_t* data = reinterpret_cast<const uint8_t*>(codes + n + 1);
      static const uint32_t bits[4] = {32, 16, 8, 4};
      skip = ((vn + 1) * num * bits[vl] + 31) / 32;
      // The loop below reads through a raw pointer without the bounds test of at(), so the whole
      // payload must fit first. Data cut short are not unpacked even in part.
      if (n + 1 + skip > length) return;
      // A write length of 0 is taken as 1, which keeps the division and remainder below defined.
      uint32_t w = wl ? wl : 1;
      for (uint32_t i = 0; i < num; ++i) {
        // Each group of w vectors starts cl quadwords after the previous one. With cl 4 and wl 2,
        // vectors 0 to 3 land at a, a+1, a+4 and a+5.
        uint32_t* q = image + 4 * ((a + (i / w) * cl + (i % w)) % kImageQwords);
        // Declared outside the component loop on purpose: components beyond those supplied repeat
        // the last one read, so an S format fills all four fields with its single value.
        uint32_t value = 0;
        uint32_t maskRow = i < 3 ? i : 3;
        for (uint32_t k = 0; k < 4; ++k) {
          if (k <= vn) {
            if (vl == 0) {
              std::memcpy(&value, data, 4);
              data += 4;
            } else if (vl == 1) {
              uint16_t h = static_cast<uint16_t>(data[0] | data[1] << 8);
              // Going through int16_t extends the sign: 0xFFFE becomes 0xFFFFFFFE, or stays
              // 0x0000FFFE if the unsigned bit is set.
              value = usn ? h : static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(h)));
              data += 2;
            } else {
              value = usn ? data[0] : static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(data[0])));
              data += 1;
            }
          }
          // Two mask bits belong to each field, four fields to a row; vector 1, field 2 uses bits
          // 12 and 13. The component was read before this test, so masking never shifts the data
          // that follow.
          uint32_t field = masked ? (mask >> ((maskRow * 4 + k) * 2)) & 3 : 0;
          if (field == 1) {
            q[k] = row[k];
          } else {
            if (field == 2) err << "mask=2 not implemented\n";
            q[k] = value;
          }
        }
      }
    } else {
      switch (cmd) {
        case 0x00: break;
        case 0x01: cl = imm & 0xFF; wl = (imm >> 8) & 0xFF; break;
        case 0x20: mask = at(n + 1); skip = 1; break;
        case 0x30:
          for (int k = 0; k < 4; ++k) row[k] = at(n + 1 + k);
          skip = 4;
          break;
        // The four operand words must still be skipped, or they would be taken for codes.
        case 0x31: err << "STCOL Not Implemented\n"; skip = 4; break;
        case 0x50:
        // This data is meant for the GIF and does not touch VU memory, so it is stepped over
        // silently.
        case 0x51: skip = 4 * imm; break;
        case 0x02: err << "OFFSET Not Implemented\n"; break;
        case 0x03: err << "BASE Not Implemented\n"; break;
        case 0x04: err << "ITOP Not Implemented\n"; break;
        case 0x05: err << "STMOD Not Implemented\n"; break;
        case 0x06: err << "MSKPATH3 Not Implemented\n"; break;
        case 0x07: err << "MARK Not Implemented\n"; break;
        case 0x10: err << "FLUSHE Not Implemented\n"; break;
        case 0x11: err << "FLUSH Not Implemented\n"; break;
        case 0x13: err << "FLUSHA Not Implemented\n"; break;
        case 0x14: err << "MSCAL Not Implemented\n"; break;
        case 0x15: err << "MSCALF Not Implemented\n"; break;
        case 0x17: err << "MSCNT Not Implemented\n"; break;
        default:
          err << std::hex << n << " Unknown Vif cmd.. (" << cmd << ") .. STOP\n" << std::dec;
          return;
      }
    }
    n += 1 + skip;
  }
}

int writeDumpFile(const char* name, const char* text, std::size_t size) {
  // Through the file devices: a new or truncated file, names kept inside their root.
  int32_t d = open(name, kWriteNew);
  if (d < 0) return -1;
  std::size_t done = 0;
  while (done < size) {
    // Pieces of at most 64 KB keep each request within int32_t: 150000 bytes go out as 65536,
    // 65536 and 18928 if every write is complete. A short write is continued from where it
    // stopped.
    int32_t piece = size - done > 0x10000 ? 0x10000 : static_cast<int32_t>(size - done);
    int32_t n = write(d, text + done, piece);
    // Without this stop, a device that accepts no more bytes would keep the loop running for ever.
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  close(d);
  // Success means that every byte was accepted, so an empty text yields an empty file and 0. After
  // a failed write the descriptor is closed, but the partial file is not removed.
  return done == size ? 0 : -1;
}

}  // namespace Psx2
