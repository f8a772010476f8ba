/*
 * Runs DMA transfers synchronously against channel registers held in guest memory. start reads
 * CHCR and hands over to runNormal or runChain. These turn guest addresses into host pointers with
 * resolve, pass the qwords on to the VIF or GIF through deliver, and write the advanced registers
 * back. finish then clears STR and sets the channel's D_STAT bit, after a fault too. The first
 * fault stays in error_ until sync prints and clears it or the next start drops it, so a send's
 * fault is seen only if sync follows it.
 */
#include "console/dma/Channel.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "console/ee/Console.h"
#include "console/ee/GuestMemory.h"
#include "console/ee/PollPoint.h"
#include "console/gif/Gif.h"
#include "console/vif/Vif.h"

namespace dma {
namespace {
const char* const kTagNames[8] = {"REFE", "CNT", "NEXT", "REF", "REFS", "CALL", "RET", "END"};
}

Channel::Channel(int index) : index_(index), regs_(kChannelRegs[index]) {}

volatile uint32_t* Channel::reg(uint32_t offset) const {
  // The register block is checked against the guest map once, at the first access.
  if (!regsHost_) {
    // kSadr + 4 spans the block from its base to the end of the highest register used, 0x84 bytes.
    if (!ee::isGuestRange(regs_, kSadr + 4))
      ee::fatalHostError("DMA channel %d: registers at 0x%08X are outside the guest memory map", index_, regs_);
    regsHost_ = ee::fromGuest<volatile uint32_t>(regs_);
  }
  return regsHost_ + offset / 4;
}

void Channel::fail(const char* format, ...) {
  // Later faults are dropped, so the message names the one that came first.
  if (error_[0]) return;
  int n = std::snprintf(error_, sizeof error_, "DMA channel %d: ", index_);
  va_list args;
  va_start(args, format);
  std::vsnprintf(error_ + n, sizeof error_ - n, format, args);
  va_end(args);
}

namespace {

constexpr uint32_t kRetail = ee::kRamSize - ee::kProgramBase;

// The host address of [physical, physical + bytes) when it lies in the retail
// RAM, else null: the common case without the map's search.
const uint8_t* inRetailRam(uint32_t physical, uint64_t bytes) {
  // The order of the tests matters: the first keeps physical - kProgramBase from wrapping below
  // zero, the second does the same for kRetail - bytes.
  if (physical < ee::kProgramBase || bytes > kRetail || physical - ee::kProgramBase > kRetail - bytes) return nullptr;
  static const uint8_t* const ram = ee::fromGuest<uint8_t>(ee::kProgramBase);
  return ram + (physical - ee::kProgramBase);
}

}  // namespace

const uint8_t* Channel::resolve(uint32_t address, bool scratchpad, uint32_t qwc, const char* what) {
  if (address & 15) {
    fail("%s address 0x%08X is not on a qword boundary", what, address);
    return nullptr;
  }
  uint64_t bytes = uint64_t(qwc) * 16;
  if (scratchpad || (address & 0xF0000000u) == ee::kScratchpadBase) {
    uint32_t offset = address & 0x0FFFFFFFu;
    // The sum is 64 bits wide, so a large qwc cannot wrap it. Offset 0x3FF0 with 2 qwords ends at
    // 0x4010 and is refused.
    if (offset + bytes > ee::kScratchpadSize) {
      fail("%s at scratch-pad offset 0x%X, %u qwords, runs past the scratch pad", what, offset, qwc);
      return nullptr;
    }
    return ee::fromGuest<uint8_t>(ee::kScratchpadBase + offset);
  }
  uint32_t physical = ee::physicalAddress(address);
  if (const uint8_t* ram = inRetailRam(physical, bytes)) return ram;
  // isGuestRange alone would not do: the channel registers at 0x10008000 are in the guest map too,
  // and must not be taken for data. A transfer of zero qwords is checked as if it had one.
  if (physical < ee::kProgramBase || physical >= 0x10000000u ||
      !ee::isGuestRange(physical, static_cast<uint32_t>(bytes ? bytes : 16))) {
    fail("%s address 0x%08X (%u qwords) is outside main memory", what, address, qwc);
    return nullptr;
  }
  return ee::fromGuest<uint8_t>(physical);
}

uint8_t* Channel::resolveWritable(uint32_t address, uint32_t qwc) {
  return const_cast<uint8_t*>(resolve(address, false, qwc, "destination"));
}

bool Channel::deliver(const uint8_t* data, uint32_t qwc) {
  if (qwc == 0) return true;
  // Counted before the peripheral takes the data, so a piece that the VIF rejects is included.
  moved_ += qwc;
  if (index_ == 2) {
    gif::instance().path3(data, qwc);
    return true;
  }
  vif::Vif& v = vif::vif(index_);
  // The VIF's length is in 32-bit words, four to a qword.
  v.take(reinterpret_cast<const uint32_t*>(data), size_t(qwc) * 4);
  if (v.error()) {
    fail("%s", v.error());
    return false;
  }
  return true;
}

bool Channel::deliverTagWords(const uint8_t* tag) {
  if (index_ == 2) return true;  // the GIF takes no tag words
  vif::Vif& v = vif::vif(index_);
  // Bytes 8 to 15 of the tag, its upper two words, are what tag transfer sends.
  v.take(reinterpret_cast<const uint32_t*>(tag + 8), 2);
  if (v.error()) {
    fail("%s", v.error());
    return false;
  }
  return true;
}

void Channel::start() {
  // error_ and tags_ belong to one send, while moved_ runs on from send to send.
  error_[0] = 0;
  tags_ = 0;
  uint32_t chcr = *reg(kChcr);
  if (!(chcr & kChcrStr)) return;
  // An error left in the VIF by an earlier send would make deliver fail this one as well.
  if (index_ != 2 && vif::vif(index_).error()) vif::vif(index_).reset();
  uint32_t mode = (chcr >> 2) & 3;
  if (mode == 1)
    runChain();
  else if (mode == 0)
    runNormal();
  else
    fail("interleave mode is only for the scratch-pad channels");
  finish();
}

void Channel::finish() {
  if (index_ == 0 || index_ == 1) vif::vif(index_).publish();
  *reg(kChcr) = *reg(kChcr) & ~kChcrStr;
  *ee::fromGuest<volatile uint32_t>(kDStat) = *ee::fromGuest<volatile uint32_t>(kDStat) | (1u << index_);
  // The VIF has taken the whole chain: an interrupt it raised (a MARK at a
  // frame's end) runs its handler here, where the console would have run it.
  if (index_ == 0 || index_ == 1) vif::pollInterrupts();
}

void Channel::runNormal() {
  uint32_t chcr = *reg(kChcr);
  uint32_t madr = *reg(kMadr);
  uint32_t qwc = *reg(kQwc) & 0xFFFF;
  bool spr = madr & 0x80000000u;
  if (chcr & kChcrDir) {
    const uint8_t* data = resolve(madr & 0x7FFFFFFF, spr, qwc, "source");
    if (data) deliver(data, qwc);
  } else {
    if (index_ != 2) {
      fail("transfers from VIF%d to memory are not supported", index_);
      return;
    }
    uint8_t* out = resolveWritable(madr, qwc);
    if (!out) return;
    std::size_t got = gif::instance().readImage(reinterpret_cast<uint64_t*>(out), size_t(qwc) * 2);
    // readImage counts 64-bit units, two to a qword. If 4 qwords are asked for and 5 units arrive,
    // the 24 bytes from offset 40 are zeroed, so the guest never reads stale memory as image data.
    if (got < size_t(qwc) * 2) {
      std::memset(out + got * 8, 0, size_t(qwc) * 16 - got * 8);
      fail("the GS had %zu of the %u qwords asked for", got / 2, qwc);
    }
    moved_ += qwc;
  }
  *reg(kMadr) = madr + qwc * 16;
  *reg(kQwc) = 0;
}

void Channel::runChain() {
  uint32_t chcr = *reg(kChcr);
  bool tte = chcr & kChcrTte;
  bool tie = chcr & kChcrTie;
  if (!(chcr & kChcrDir)) {
    fail("destination-chain mode is not supported on this channel");
    return;
  }
  uint32_t tadr = *reg(kTadr);
  uint32_t asp = (chcr >> 4) & 3;
  // The call stack is ASR0 and ASR1, with its depth in CHCR bits 4 and 5. All three are worked on
  // in locals and stored after the loop.
  uint32_t asr[2] = {*reg(kAsr0), *reg(kAsr1)};
  bool done = false;
  while (!done) {
    if (++tags_ > kMaxTags) {
      fail("the chain runs past %u tags (a loop?); stopped at tag 0x%08X", kMaxTags, tadr);
      break;
    }
    // Bit 31 of TADR selects the scratch pad, so it is split off the address and passed as the
    // flag.
    const uint8_t* tag = resolve(tadr & 0x7FFFFFFF, tadr & 0x80000000u, 1, "tag");
    if (!tag) break;
    uint32_t w0, w1;
    std::memcpy(&w0, tag, 4);
    std::memcpy(&w1, tag + 4, 4);
    uint32_t qwc = w0 & 0xFFFF;
    uint32_t id = (w0 >> 28) & 7;
    bool irq = w0 >> 31;
    uint32_t addr = w1 & 0x7FFFFFFF;
    bool spr = w1 >> 31;
    // The tag's upper 16 bits replace the upper half of CHCR; the mode and flag bits below are
    // kept.
    chcr = (chcr & 0xFFFF) | (w0 & 0xFFFF0000u);
    // The tag's words go ahead of its data because a VIF code in them can govern how that data is
    // taken.
    if (tte && !deliverTagWords(tag)) break;
    uint32_t after = tadr + 16;  // the qword after the tag
    uint32_t next = 0;
    const uint8_t* data = nullptr;
    // These tags carry their data right behind them; the others point to it with their address
    // field.
    switch (id) {
      case CNT:
      case NEXT:
      case CALL:
      case RET:
      case END:
        data = resolve(after & 0x7FFFFFFF, after & 0x80000000u, qwc, kTagNames[id]);
        break;
      default:  // REF, REFS, REFE
        data = resolve(addr, spr, qwc, kTagNames[id]);
        break;
    }
    // Leaving here keeps the TADR register on the failing tag, because the registers are advanced
    // only further down.
    if (!data) break;
    if (!deliver(data, qwc)) break;
    uint32_t dataEnd = after + qwc * 16;
    switch (id) {
      case REFE:
        done = true;
        next = after;
        break;
      case CNT:
        next = dataEnd;
        break;
      case NEXT:
        // The whole word is used, not addr: bit 31 has to survive for the chain to move into the
        // scratch pad.
        next = w1;
        break;
      case REF:
      case REFS:
        next = after;
        break;
      case CALL:
        if (asp == 2) {
          fail("CALL tag at 0x%08X: the call stack is full (two levels)", tadr);
          done = true;
          break;
        }
        // The return address lies behind the CALL's own data: a CALL at qword 5 with 2 qwords
        // pushes the address of qword 8.
        asr[asp++] = dataEnd;
        next = w1;
        break;
      case RET:
        // With nothing to return to, a RET ends the chain once its data is sent.
        if (asp == 0) {
          done = true;
          next = dataEnd;
        } else {
          next = asr[--asp];
        }
        break;
      case END:
        done = true;
        next = tadr;  // TADR stays on the END tag
        break;
    }
    tadr = next;
    *reg(kTadr) = tadr;
    *reg(kMadr) = id == REF || id == REFS || id == REFE ? addr + qwc * 16 : dataEnd;
    // Tested after TADR has moved on, so a chain halted by an interrupt tag can be resumed from
    // the register.
    if (irq && tie) done = true;
  }
  *reg(kAsr0) = asr[0];
  *reg(kAsr1) = asr[1];
  *reg(kQwc) = 0;
  *reg(kChcr) = (chcr & ~(3u << 4)) | (asp & 3) << 4;
}

void Channel::sendChain(uint32_t tadr) {
  *reg(kTadr) = tadr;
  *reg(kQwc) = 0;
  uint32_t chcr = *reg(kChcr);
  // The old mode and stack depth are cleared first. A depth left over from a halted chain would
  // make an unmatched RET jump to a stale address instead of ending the chain.
  chcr = (chcr & ~(3u << 2) & ~(3u << 4)) | kChcrDir | kChcrChain | kChcrStr;
  *reg(kChcr) = chcr;
  start();
}

void Channel::sendNormal(uint32_t madr, uint32_t qwc, bool toMemory) {
  *reg(kMadr) = madr;
  *reg(kQwc) = qwc;
  // Clearing both mode bits selects normal mode, whatever the last send used.
  uint32_t chcr = *reg(kChcr) & ~(3u << 2) & ~kChcrDir;
  if (!toMemory) chcr |= kChcrDir;
  *reg(kChcr) = chcr | kChcrStr;
  start();
}

int Channel::sync() {
  ee::pollPoint();
  vif::pollInterrupts();
  if (!error_[0]) return 0;
  ee::consoleErr() << error_ << "\n";
  // Cleared once reported, so a second wait without a new send returns 0.
  error_[0] = 0;
  return -1;
}

void writeDStat(uint32_t value) {
  // With 0x20006 in the register, storing 0x20004 first clears bit 2, giving 0x20002, then flips
  // bit 17, giving 0x2.
  volatile uint32_t* stat = ee::fromGuest<volatile uint32_t>(kDStat);
  *stat = (*stat & ~(value & kDStatStatusBits)) ^ (value & ~kDStatStatusBits);
}

Channel& channel(int index) {
  // Channels are built in static storage on first use and never destroyed, so references to them
  // stay valid while the program exits. The index is checked first because it selects both the
  // slot and the register base.
  static Channel* channels[3] = {nullptr, nullptr, nullptr};
  if (index < 0 || index > 2) ee::fatalHostError("no DMA channel %d", index);
  if (!channels[index]) {
    alignas(Channel) static unsigned char storage[3][sizeof(Channel)];
    channels[index] = new (storage[index]) Channel(index);
  }
  return *channels[index];
}

}  // namespace dma
