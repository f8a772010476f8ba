#include "console/vif/Vif.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <array>
#include <bit>
#include <utility>
#include <new>

#include "console/ee/Console.h"
#include "console/ee/GuestMemory.h"
#include "console/gif/Gif.h"
#include "console/vu/VectorUnit.h"

namespace vif {
namespace {

struct Handler {
  InterruptHandler handler = nullptr;
  void* context = nullptr;
};
Handler handlers[2];

// WL 0 counts as 256; CL 0 stays 0, a filling write of nothing but fill
// elements into consecutive qwords.
inline uint32_t writeCount(uint32_t wl) { return wl ? wl : 256; }

// Elements are decoded from the stream as little-endian host values.
static_assert(std::endian::native == std::endian::little);

template <uint32_t VN, uint32_t VL>
constexpr uint32_t kElementBytes = VL == 3 ? 2 : (4 >> VL) * (VN + 1);
// A V3 element reads its w from the stream's next value, 0 when it holds no more.
template <uint32_t VN, uint32_t VL>
constexpr uint32_t kElementNeeds = VN == 2 && VL != 3 ? kElementBytes<VN, VL> * 4 / 3 : kElementBytes<VN, VL>;

// Four components as one register (GCC and clang vector extensions), and
// the narrower lanes they are widened from.
using Lanes = uint32_t __attribute__((vector_size(16)));
using SignedLanes = int32_t __attribute__((vector_size(16)));
using Halves = int16_t __attribute__((vector_size(16)));
using UnsignedHalves = uint16_t __attribute__((vector_size(16)));
using Bytes = int8_t __attribute__((vector_size(16)));
using Doubles = uint64_t __attribute__((vector_size(16)));

// Four 16-bit values (the low one first), widened by sign or zero.
inline Lanes widenHalves(uint64_t v, bool usn) {
  Halves h = (Halves)(Doubles{v, 0});
  h = __builtin_shufflevector(h, h, 0, 0, 1, 1, 2, 2, 3, 3);
  return usn ? (Lanes)h >> 16 : (Lanes)((SignedLanes)h >> 16);
}
// Four 8-bit values (the low one first), widened by sign or zero.
inline Lanes widenBytes(uint32_t v, bool usn) {
  Bytes b = (Bytes)(Lanes{v, 0, 0, 0});
  b = __builtin_shufflevector(b, b, 0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7);
  Halves h = usn ? (Halves)((UnsignedHalves)b >> 8) : (Halves)b >> 8;
  h = __builtin_shufflevector(h, h, 0, 0, 1, 1, 2, 2, 3, 3);
  return usn ? (Lanes)h >> 16 : (Lanes)((SignedLanes)h >> 16);
}
// The first N bytes at `e` as a little-endian value (N of 1, 2, 3, 4, 6 or 8).
template <typename T, uint32_t N>
inline T loadBytes(const uint8_t* e) {
  if constexpr (N == 3 || N == 6) {
    return loadBytes<T, N / 3 * 2>(e) | loadBytes<T, N / 3>(e + N / 3 * 2) << (N / 3 * 16);
  } else {
    T v = 0;
    std::memcpy(&v, e, N);
    return v;
  }
}

// Decodes the element at `e`, `available` bytes of the unpack's data starting
// there: S formats repeat x, V2 repeats x and y as z and w, V3 reads its w
// from the stream's next value (0 when it holds no more).
template <uint32_t VN, uint32_t VL>
inline __attribute__((always_inline)) Lanes decodeLanes(const uint8_t* e, uint32_t available, bool usn) {
  constexpr bool v3 = VN == 2;
  if constexpr (VL == 3) {
    uint32_t c = e[0] | e[1] << 8;
    return Lanes{(c & 0x1F) << 3, ((c >> 5) & 0x1F) << 3, ((c >> 10) & 0x1F) << 3, ((c >> 15) & 1) << 7};
  } else if constexpr (VL == 0) {
    if constexpr (VN == 0) {
      uint32_t x = loadBytes<uint32_t, 4>(e);
      return Lanes{x, x, x, x};
    } else if constexpr (VN == 1) {
      uint64_t xy = loadBytes<uint64_t, 8>(e);
      return (Lanes)(Doubles{xy, xy});
    } else {
      Lanes v{};
      if (v3 && available < 16) std::memcpy(&v, e, 12);
      else std::memcpy(&v, e, 16);
      return v;
    }
  } else if constexpr (VL == 1) {
    uint64_t h;
    if constexpr (VN == 0) h = loadBytes<uint64_t, 2>(e) * 0x0001000100010001u;
    else if constexpr (VN == 1) h = loadBytes<uint64_t, 4>(e) * 0x0000000100000001u;
    else h = v3 && available < 8 ? loadBytes<uint64_t, 6>(e) : loadBytes<uint64_t, 8>(e);
    return widenHalves(h, usn);
  } else {
    uint32_t b;
    if constexpr (VN == 0) b = loadBytes<uint32_t, 1>(e) * 0x01010101u;
    else if constexpr (VN == 1) b = loadBytes<uint32_t, 2>(e) * 0x00010001u;
    else b = v3 && available < 4 ? loadBytes<uint32_t, 3>(e) : loadBytes<uint32_t, 4>(e);
    return widenBytes(b, usn);
  }
}

// decodeLanes into `out[0..3]`.
template <uint32_t VN, uint32_t VL>
void decode(const uint8_t* e, uint32_t available, bool usn, uint32_t* out) {
  Lanes v = decodeLanes<VN, VL>(e, available, usn);
  std::memcpy(out, &v, 16);
}

// What a mask row makes of each field, as lane masks: the element's value, a
// fixed value (the row or column register, already in `fixed`) or the memory
// left as it is.
struct FieldMask {
  Lanes fromData, fixed, keep;
  bool keepsAny;
};

// Mode-0 elements of one format straight into the data memory, as many as
// `limit` and the bytes allow, masked by one row when `mask` is given; returns
// how many were written. Each qword is stored whole, so that the program's
// whole-qword reads of it are forwarded from the store.
template <uint32_t VN, uint32_t VL, bool Usn, int Masking>  // 0 none, 1 data and fixed fields, 2 kept fields too
uint32_t unpackRunOf(const uint8_t* d, uint32_t bytes, bool allIn, uint32_t limit, uint8_t* mem, uint32_t address,
                     uint32_t stride, uint32_t memMask, const FieldMask* mask) {
  constexpr uint32_t size = kElementBytes<VN, VL>, needs = kElementNeeds<VN, VL>;
  // The elements read whole; with all the data in, a V3 one at the very end
  // has no next value for its w and is read short.
  uint32_t whole = bytes >= needs ? (bytes - needs) / size + 1 : 0;
  uint32_t n = allIn ? bytes / size : whole;
  if (n > limit) n = limit;
  if (whole > n) whole = n;
  Lanes fromData{}, fixed{}, keep{};
  if constexpr (Masking > 0) {
    fromData = mask->fromData;
    fixed = mask->fixed;
    keep = mask->keep;
  }
  auto put = [&](uint8_t* q, Lanes v) {
    if constexpr (Masking > 0) v = (v & fromData) | fixed;
    if constexpr (Masking > 1) {
      Lanes old;
      std::memcpy(&old, q, 16);
      v |= old & keep;
    }
    std::memcpy(q, &v, 16);
  };
  uint32_t i = 0;
  // A run that does not wrap around the memory's end goes by pointers.
  if (whole && address + (whole - 1) * stride <= memMask) {
    uint8_t* q = mem + address * 16;
    for (const uint8_t* e = d; i < whole; ++i, e += size, q += 16 * stride)
      put(q, decodeLanes<VN, VL>(e, needs, Usn));
  }
  for (; i < n; ++i)
    put(mem + ((address + i * stride) & memMask) * 16, decodeLanes<VN, VL>(d + i * size, bytes - i * size, Usn));
  return n;
}

template <uint32_t VN, uint32_t VL, bool Usn>
uint32_t unpackRunSigned(const uint8_t* d, uint32_t bytes, bool allIn, uint32_t limit, uint8_t* mem,
                         uint32_t address, uint32_t stride, uint32_t memMask, const FieldMask* mask) {
  if (!mask) return unpackRunOf<VN, VL, Usn, 0>(d, bytes, allIn, limit, mem, address, stride, memMask, mask);
  if (!mask->keepsAny)
    return unpackRunOf<VN, VL, Usn, 1>(d, bytes, allIn, limit, mem, address, stride, memMask, mask);
  return unpackRunOf<VN, VL, Usn, 2>(d, bytes, allIn, limit, mem, address, stride, memMask, mask);
}

// The 32-bit and 5-bit forms are the same signed or not.
template <uint32_t VN, uint32_t VL>
uint32_t unpackRun(const uint8_t* d, uint32_t bytes, bool allIn, bool usn, uint32_t limit, uint8_t* mem,
                   uint32_t address, uint32_t stride, uint32_t memMask, const FieldMask* mask) {
  if (usn && (VL == 1 || VL == 2))
    return unpackRunSigned<VN, VL, true>(d, bytes, allIn, limit, mem, address, stride, memMask, mask);
  return unpackRunSigned<VN, VL, false>(d, bytes, allIn, limit, mem, address, stride, memMask, mask);
}

using UnpackRun = uint32_t (*)(const uint8_t*, uint32_t, bool, bool, uint32_t, uint8_t*, uint32_t, uint32_t,
                               uint32_t, const FieldMask*);
using Decode = void (*)(const uint8_t*, uint32_t, bool, uint32_t*);
// Both by VN * 4 + VL; the 5-bit form exists only as V4.
template <uint32_t... I>
constexpr auto makeRuns(std::integer_sequence<uint32_t, I...>) {
  return std::array<UnpackRun, 16>{&unpackRun<I / 4, I % 4>...};
}
template <uint32_t... I>
constexpr auto makeDecodes(std::integer_sequence<uint32_t, I...>) {
  return std::array<Decode, 16>{&decode<I / 4, I % 4>...};
}
constexpr std::array<UnpackRun, 16> kUnpackRuns = makeRuns(std::make_integer_sequence<uint32_t, 16>{});
constexpr std::array<Decode, 16> kDecodes = makeDecodes(std::make_integer_sequence<uint32_t, 16>{});

}  // namespace

Vif::Vif(int index)
    : index_(index),
      regs_(index ? kVif1Regs : kVif0Regs),
      dataMem_(vu::unit(index).data()),
      dataQwords_(vu::unit(index).dataBytes() / 16),
      microMem_(vu::unit(index).micro()),
      microBytes_(vu::unit(index).microBytes()) {
  if (!ee::isGuestRange(regs_, kRegisterBytes))
    ee::fatalHostError("VIF%d: registers at 0x%08X are outside the guest memory map", index, regs_);
  regsHost_ = ee::fromGuest<volatile uint32_t>(regs_);
  mirror();
}

volatile uint32_t* Vif::reg(uint32_t offset) const { return regsHost_ + offset / 4; }

void Vif::reset() {
  pending_ = Pending::None;
  left_ = got_ = 0;
  directFill_ = 0;
  unpack_ = {};
  cl_ = wl_ = 1;
  mode_ = mask_ = 0;
  std::memset(row_, 0, sizeof row_);
  std::memset(col_, 0, sizeof col_);
  base_ = ofst_ = tops_ = top_ = itops_ = itop_ = mark_ = 0;
  dbf_ = interrupt_ = mskpath3_ = false;
  stat_ = 0;
  error_[0] = 0;
  mirror();
}

void Vif::fail(const char* format, ...) {
  int n = std::snprintf(error_, sizeof error_, "VIF%d: ", index_);
  va_list args;
  va_start(args, format);
  std::vsnprintf(error_ + n, sizeof error_ - n, format, args);
  va_end(args);
  pending_ = Pending::None;
  stat_ |= kStatEr1;
}

bool Vif::takeInterrupt() {
  bool was = interrupt_;
  interrupt_ = false;
  stat_ &= ~kStatInt;
  *reg(kStat) = stat_;
  return was;
}

void Vif::takeFbrst() {
  volatile uint32_t* fbrst = reg(kFbrst);
  if (*fbrst & kFbrstStc) ++stallCancels_;
  *fbrst = 0;
}

void Vif::mirror() {
  uint32_t stat = stat_ & ~3u;
  if (pending_ != Pending::None) stat |= 1;  // VPS: waiting for data
  if (dbf_) stat |= kStatDbf;
  *reg(kStat) = stat;
  *reg(kErr) = 0;
  *reg(kMark) = mark_;
  *reg(kCycle) = (cl_ & 0xFF) | (wl_ & 0xFF) << 8;
  *reg(kMode) = mode_;
  // An 8-bit field: 256 elements to go read as 0.
  *reg(kNum) = pending_ == Pending::Unpack ? (unpack_.num - unpack_.element) & 0xFF : 0;
  *reg(kMask) = mask_;
  *reg(kItops) = itops_;
  *reg(kItop) = itop_;
  if (index_ == 1) {
    *reg(kBase) = base_;
    *reg(kOfst) = ofst_;
    *reg(kTops) = tops_;
    *reg(kTop) = top_;
  }
  for (int i = 0; i < 4; ++i) {
    *reg(kRow0 + 16 * i) = row_[i];
    *reg(kCol0 + 16 * i) = col_[i];
  }
}

void Vif::write(const uint32_t* words, std::size_t count) {
  take(words, count);
  mirror();
}

void Vif::take(const uint32_t* words, std::size_t count) {
  std::size_t i = 0;
  while (i < count && !error_[0]) {
    switch (pending_) {
      case Pending::None:
        command(words[i++]);
        break;
      case Pending::Stmask:
        mask_ = words[i++];
        pending_ = Pending::None;
        break;
      case Pending::Strow:
      case Pending::Stcol:
        (pending_ == Pending::Strow ? row_ : col_)[got_++] = words[i++];
        if (got_ == 4) pending_ = Pending::None;
        break;
      case Pending::Mpg: {
        uint32_t offset = (mpgAddress_ * 8 + got_ * 4) % microBytes_;
        std::memcpy(microMem_ + offset, &words[i++], 4);
        if (++got_ == left_) {
          vu::unit(index_).noteUpload(mpgStart_, mpgDoublewords_);
          pending_ = Pending::None;
        }
        break;
      }
      case Pending::Direct: {
        if (directFill_ == 0 && count - i >= 4) {
          std::size_t whole = (count - i) / 4;
          if (whole > left_) whole = left_;
          gif::instance().path2(reinterpret_cast<const uint8_t*>(words + i), whole);
          i += whole * 4;
          left_ -= static_cast<uint32_t>(whole);
        } else {
          directBuffer_[directFill_++] = words[i++];
          if (directFill_ == 4) {
            gif::instance().path2(reinterpret_cast<const uint8_t*>(directBuffer_), 1);
            directFill_ = 0;
            --left_;
          }
        }
        if (left_ == 0) pending_ = Pending::None;
        break;
      }
      case Pending::Unpack: {
        std::size_t n = count - i;
        if (n > unpack_.dataWordsLeft) n = unpack_.dataWordsLeft;
        unpackWords(words + i, n);
        i += n;
        break;
      }
    }
  }
}

void Vif::command(uint32_t code) {
  *reg(kCode) = code;
  uint32_t cmd = (code >> 24) & 0x7F;
  uint32_t imm = code & 0xFFFF;
  uint32_t num = (code >> 16) & 0xFF;
  if (code & 0x80000000u) {
    interrupt_ = true;
    stat_ |= kStatInt;
  }
  if (cmd >= 0x60) {
    startUnpack(code);
    return;
  }
  switch (cmd) {
    case 0x00:  // NOP
      return;
    case 0x01:  // STCYCL
      cl_ = imm & 0xFF;
      wl_ = (imm >> 8) & 0xFF;
      return;
    case 0x02:  // OFFSET
      if (index_ != 1) break;
      ofst_ = imm & 0x3FF;
      dbf_ = false;
      tops_ = base_;
      return;
    case 0x03:  // BASE
      if (index_ != 1) break;
      base_ = imm & 0x3FF;
      return;
    case 0x04:  // ITOP
      itops_ = imm & 0x3FF;
      return;
    case 0x05:  // STMOD
      mode_ = imm & 3;
      return;
    case 0x06:  // MSKPATH3
      if (index_ != 1) break;
      mskpath3_ = (imm >> 15) & 1;
      return;
    case 0x07:  // MARK
      mark_ = imm;
      stat_ |= kStatMark;
      return;
    case 0x10:  // FLUSHE
    case 0x11:  // FLUSH
    case 0x13:  // FLUSHA
      // Programs and paths finish within the send: nothing to wait for.
      return;
    case 0x14:  // MSCAL
    case 0x15:  // MSCALF
    case 0x17:  // MSCNT
      startProgram(code);
      return;
    case 0x20:
      pending_ = Pending::Stmask;
      return;
    case 0x30:
    case 0x31:
      pending_ = cmd == 0x30 ? Pending::Strow : Pending::Stcol;
      got_ = 0;
      return;
    case 0x4A: {  // MPG
      uint32_t doublewords = num ? num : 256;
      mpgAddress_ = mpgStart_ = imm;
      mpgDoublewords_ = doublewords;
      left_ = doublewords * 2;
      got_ = 0;
      pending_ = Pending::Mpg;
      return;
    }
    case 0x50:  // DIRECT
    case 0x51:  // DIRECTHL
      if (index_ != 1) break;
      left_ = imm ? imm : 65536;
      directFill_ = 0;
      pending_ = Pending::Direct;
      return;
    default:
      fail("unknown command 0x%02X (code 0x%08X)", cmd, code);
      return;
  }
  fail("command 0x%02X (code 0x%08X) exists only on VIF1", cmd, code);
}

void Vif::startProgram(uint32_t code) {
  uint32_t cmd = (code >> 24) & 0x7F;
  uint32_t top = 0;
  if (index_ == 1) {
    top_ = tops_;
    top = top_;
    dbf_ = !dbf_;
    tops_ = dbf_ ? base_ + ofst_ : base_;
  }
  itop_ = itops_;
  mirror();
  vu::VectorUnit& unit = vu::unit(index_);
  if (cmd == 0x17)
    unit.resume(top, itop_);
  else
    unit.start(code & 0xFFFF, top, itop_);
}

void Vif::startUnpack(uint32_t code) {
  uint32_t cmd = (code >> 24) & 0x7F;
  Unpack& u = unpack_;
  u.vl = cmd & 3;
  u.vn = (cmd >> 2) & 3;
  u.masked = (cmd >> 4) & 1;
  u.usn = (code >> 14) & 1;
  u.address = code & 0x3FF;
  if (index_ == 1 && (code & 0x8000)) u.address += tops_;
  u.num = (code >> 16) & 0xFF;
  if (u.num == 0) u.num = 256;
  u.element = 0;
  u.have = 0;
  if (u.vl == 3 && u.vn != 3) {
    fail("UNPACK format %u has no 5-bit form (code 0x%08X)", cmd & 0xF, code);
    return;
  }
  uint32_t bits = u.vl == 3 ? 16 : (32 >> u.vl) * (u.vn + 1);
  u.elementBytes = bits / 8;
  uint32_t cl = cl_, wl = writeCount(wl_);
  uint32_t dataElements = u.num;
  if (cl < wl) dataElements = (u.num / wl) * cl + (u.num % wl < cl ? u.num % wl : cl);
  u.dataWordsLeft = (dataElements * bits + 31) / 32;
  pending_ = Pending::Unpack;
  // Fill elements before the first data and an unpack without data at all
  // (both only with CL 0).
  if (cl == 0) unpackWords(nullptr, 0);
}

void Vif::writeElement(const uint32_t value[4], bool fromData) {
  Unpack& u = unpack_;
  uint32_t cl = cl_, wl = writeCount(wl_);
  uint32_t e = u.element;
  // The common cycle (WL 1) and memory sizes (powers of two) without a division.
  uint32_t cycle = wl == 1 ? 0 : e % wl;
  uint32_t address = cl < wl ? u.address + e : wl == 1 ? u.address + e * cl : u.address + (e / wl) * cl + cycle;
  address = (dataQwords_ & (dataQwords_ - 1)) == 0 ? address & (dataQwords_ - 1) : address % dataQwords_;
  uint32_t* q = reinterpret_cast<uint32_t*>(dataMem_ + address * 16);
  if (fromData && !u.masked && mode_ == 0) {
    std::memcpy(q, value, 16);
    ++u.element;
    return;
  }
  uint32_t maskRow = cycle < 3 ? cycle : 3;
  for (int k = 0; k < 4; ++k) {
    uint32_t field = u.masked ? (mask_ >> ((maskRow * 4 + k) * 2)) & 3 : 0;
    switch (field) {
      case 0:
        if (!fromData) {
          q[k] = row_[k];
        } else if (mode_ == 1) {
          q[k] = value[k] + row_[k];
        } else if (mode_ == 2) {
          row_[k] += value[k];
          q[k] = row_[k];
        } else if (mode_ == 3) {
          row_[k] = value[k];
          q[k] = value[k];
        } else {
          q[k] = value[k];
        }
        break;
      case 1:
        q[k] = row_[k];
        break;
      case 2:
        q[k] = col_[maskRow];
        break;
      default:
        break;  // write-protected
    }
  }
  ++u.element;
}

void Vif::unpackElement(const uint8_t* d, uint32_t available) {
  uint32_t v[4];
  kDecodes[unpack_.vn * 4 + unpack_.vl](d, available, unpack_.usn, v);
  writeElement(v, true);
}

void Vif::fillElement() {
  static const uint32_t none[4] = {0, 0, 0, 0};
  writeElement(none, false);
}

void Vif::unpackWords(const uint32_t* words, std::size_t count) {
  Unpack& u = unpack_;
  uint32_t cl = cl_, wl = writeCount(wl_);
  auto isFill = [&](uint32_t e) { return cl < wl && e % wl >= cl; };
  auto fills = [&] {
    while (u.element < u.num && isFill(u.element)) fillElement();
  };
  fills();
  std::size_t i = 0;
  // Straight copies of whole V4-32 elements.
  if (u.vl == 0 && u.vn == 3 && !u.masked && mode_ == 0) {
    while (u.have == 0 && count - i >= 4 && u.element < u.num && !isFill(u.element)) {
      uint32_t cycle = u.element % wl;
      uint32_t address = cl < wl ? u.address + u.element : u.address + (u.element / wl) * cl + cycle;
      std::memcpy(dataMem_ + (address % dataQwords_) * 16, words + i, 16);
      ++u.element;
      i += 4;
      u.dataWordsLeft -= 4;
      fills();
    }
  }
  // Whole elements read in place while no part of one waits in the buffer;
  // the rest of a word they end inside goes to the buffer.
  uint32_t need = u.vn == 2 && u.vl != 3 ? u.elementBytes * 4 / 3 : u.elementBytes;
  if (u.have == 0 && i < count) {
    const uint8_t* d = reinterpret_cast<const uint8_t*>(words + i);
    const uint32_t bytes = static_cast<uint32_t>(count - i) * 4;
    const bool allIn = u.dataWordsLeft == count - i;
    uint32_t used = 0;
    // In mode 0 without fill elements, with every element at one stride from
    // the last and (when masked) one mask row for all, a run of one format goes
    // straight to memory.
    const bool pow2 = (dataQwords_ & (dataQwords_ - 1)) == 0;
    if (mode_ == 0 && cl >= wl && (wl == 1 || (cl == wl && !u.masked)) && pow2 && u.element < u.num) {
      FieldMask mask{};
      for (int k = 0; u.masked && k < 4; ++k) {
        uint32_t field = (mask_ >> (k * 2)) & 3;
        mask.fromData[k] = field == 0 ? ~0u : 0;
        mask.keep[k] = field == 3 ? ~0u : 0;
        mask.fixed[k] = field == 1 ? row_[k] : field == 2 ? col_[0] : 0;
        mask.keepsAny = mask.keepsAny || field == 3;
      }
      uint32_t stride = wl == 1 ? cl : 1;
      uint32_t n = kUnpackRuns[u.vn * 4 + u.vl](d, bytes, allIn, u.usn, u.num - u.element, dataMem_,
                                                u.address + u.element * stride, stride, dataQwords_ - 1,
                                                u.masked ? &mask : nullptr);
      u.element += n;
      used = n * u.elementBytes;
    }
    while (u.element < u.num && bytes - used >= u.elementBytes && (bytes - used >= need || allIn)) {
      unpackElement(d + used, bytes - used);
      used += u.elementBytes;
      fills();
    }
    uint32_t whole = (used + 3) / 4;
    i += whole;
    u.dataWordsLeft -= whole;
    if (used % 4) {
      u.have = whole * 4 - used;
      std::memcpy(u.bytes, d + used, u.have);
    }
  }
  for (; i < count; ++i) {
    std::memcpy(u.bytes + u.have, &words[i], 4);
    u.have += 4;
    --u.dataWordsLeft;
    uint32_t used = 0;
    // A V3 element waits for the value after it, unless all data are in.
    while (u.element < u.num && u.have - used >= u.elementBytes &&
           (u.have - used >= need || u.dataWordsLeft == 0)) {
      unpackElement(u.bytes + used, u.have - used);
      used += u.elementBytes;
      fills();
    }
    if (used) {
      std::memmove(u.bytes, u.bytes + used, u.have - used);
      u.have -= used;
    }
  }
  if (u.dataWordsLeft == 0) {
    // The rest of the last word is padding; trailing fill elements follow.
    while (u.element < u.num) fillElement();
    u.have = 0;
    pending_ = Pending::None;
  }
}

Vif& vif(int index) {
  static Vif* vifs[2] = {nullptr, nullptr};
  if (index < 0 || index > 1) ee::fatalHostError("no VIF%d", index);
  if (!vifs[index]) {
    alignas(Vif) static unsigned char storage[2][sizeof(Vif)];
    vifs[index] = new (storage[index]) Vif(index);
  }
  return *vifs[index];
}

void setInterruptHandler(int vifIndex, InterruptHandler handler, void* context) {
  if (vifIndex < 0 || vifIndex > 1) ee::fatalHostError("no VIF%d", vifIndex);
  handlers[vifIndex] = {handler, context};
}

int pollInterrupts() {
  int ran = 0;
  for (int i = 0; i < 2; ++i) {
    Vif& v = vif(i);
    if (v.interruptPending() && v.takeInterrupt() && handlers[i].handler) {
      handlers[i].handler(i, handlers[i].context);
      v.takeFbrst();
      ++ran;
    }
  }
  return ran;
}

}  // namespace vif
