/*
 * Models the two vector units, whose micro-programs run as registered C++ routines. setProgram has
 * to come before registerEntry, because it empties the entry table. start and resume both go
 * through run, which compares micro memory with the program image before it calls a routine. A
 * successful comparison is remembered until an upload, a new program or a reset drops it.
 */
#include "console/vu/VectorUnit.h"

#include <cstring>
#include <new>

#include "console/ee/Console.h"
#include "console/ee/GuestMemory.h"
#include "console/gif/Gif.h"

namespace vu {

VectorUnit::VectorUnit(int index)
    : index_(index),
      micro_(ee::fromGuest<uint8_t>(index ? ee::kVu1MicroMem : ee::kVu0MicroMem)),
      data_(ee::fromGuest<uint8_t>(index ? ee::kVu1DataMem : ee::kVu0DataMem)) {
  clearRegisters();
}

void VectorUnit::clearRegisters() {
  regs_ = {};
  regs_.vf[0][3] = 1.0f;
}

void VectorUnit::setProgram(const void* image, uint32_t doublewords) {
  if (doublewords * 8 > microBytes())
    ee::fatalHostError("VU%d program of %u instructions does not fit its micro memory (%u)", index_,
                       doublewords, microBytes() / 8);
  // Just the pointer is kept, so the image must outlive its use by the unit.
  image_ = static_cast<const uint8_t*>(image);
  imageDoublewords_ = doublewords;
  verified_ = false;
  entryCount_ = 0;
  hasContinue_ = false;
}

void VectorUnit::registerEntry(uint32_t entry, Routine routine) {
  // Registering an address again replaces its routine and takes no second slot.
  for (std::size_t i = 0; i < entryCount_; ++i)
    if (entries_[i].address == entry) {
      entries_[i].routine = routine;
      return;
    }
  if (entryCount_ == kMaxEntries)
    ee::fatalHostError("VU%d: more than %zu micro-program entries registered", index_, kMaxEntries);
  entries_[entryCount_++] = {entry, routine};
}

void VectorUnit::reset() {
  image_ = nullptr;
  imageDoublewords_ = 0;
  verified_ = false;
  // lastIndex_ may stay stale: run tests it against entryCount_ and the entry's address before
  // using it.
  entryCount_ = 0;
  hasContinue_ = false;
  calls_ = 0;
  clearRegisters();
  std::memset(micro_, 0, microBytes());
  std::memset(data_, 0, dataBytes());
}

// The range is ignored: after any upload the next run compares the whole program again.
void VectorUnit::noteUpload(uint32_t, uint32_t) { verified_ = false; }

bool VectorUnit::programResident() {
  if (verified_) return true;
  if (!image_) return false;
  // A mismatch is not remembered, so the next run compares again.
  verified_ = std::memcmp(micro_, image_, imageDoublewords_ * 8) == 0;
  return verified_;
}

void VectorUnit::run(uint32_t entry, uint32_t top, uint32_t itop, bool resumed) {
  if (!programResident())
    ee::fatalHostError(image_ ? "VU%d: %s %u, but the micro memory does not hold the uploaded program"
                              : "VU%d: %s %u, but no program was ever set for the unit",
                       index_, resumed ? "MSCNT at" : "MSCAL of entry", entry);
  if (entry >= imageDoublewords_)
    ee::fatalHostError("VU%d: entry %u lies past the program's %u instructions", index_, entry,
                       imageDoublewords_);
  // A frame calls the same few entries over and over: the last one found first.
  std::size_t i = lastIndex_ < entryCount_ && entries_[lastIndex_].address == entry ? lastIndex_ : 0;
  for (; i < entryCount_; ++i)
    if (entries_[i].address == entry) {
      ++calls_;
      lastEntry_ = entry;
      lastIndex_ = i;
      // Cleared before the routine runs, so a setContinue made inside it survives, and a routine
      // that makes none leaves nothing for MSCNT to resume.
      hasContinue_ = false;
      entries_[i].routine(Call{*this, entry, top, itop, resumed});
      // vf0 and vi0 are constants whatever a routine wrote.
      regs_.vf[0][0] = regs_.vf[0][1] = regs_.vf[0][2] = 0.0f;
      regs_.vf[0][3] = 1.0f;
      regs_.vi[0] = 0;
      return;
    }
  ee::fatalHostError("VU%d: no micro-program routine at entry %u", index_, entry);
}

void VectorUnit::start(uint32_t entry, uint32_t top, uint32_t itop) { run(entry, top, itop, false); }

void VectorUnit::resume(uint32_t top, uint32_t itop) {
  if (!hasContinue_) ee::fatalHostError("VU%d: MSCNT with no program to continue", index_);
  run(continue_, top, itop, true);
}

void VectorUnit::xgkick(uint32_t address) {
  if (index_ != 1) ee::fatalHostError("XGKICK on VU%d", index_);
  // The byte address wraps: on VU1 qword 1025 gives 16400 % 16384 = 16.
  gif::instance().kick(data_, dataBytes(), (address * 16) % dataBytes());
}

VectorUnit& unit(int index) {
  static VectorUnit* units[2] = {nullptr, nullptr};
  if (index < 0 || index > 1) ee::fatalHostError("no vector unit %d", index);
  if (!units[index]) {
    // Built in static storage on first use and not destroyed at exit, so references to a unit stay
    // valid.
    alignas(VectorUnit) static unsigned char storage[2][sizeof(VectorUnit)];
    units[index] = new (storage[index]) VectorUnit(index);
  }
  return *units[index];
}

}  // namespace vu
