/*
 * Keeps the record tables in one heap block that has the same layout as the file, so loading and
 * saving move it whole. The block is made on first need by clear(), which load(), save() and
 * assignment all call. A file is read into a scratch array and checked before it replaces the
 * block, so a rejected one costs no records already held. Pointers from table() point into the
 * block and end with it.
 */
#include "game/HighScores.h"

#include <cmath>
#include <cstring>
#include <string>

#include "game/DamagedSave.h"
#include "lib/platform/IO.h"
#include "lib/util/ErrorStream.h"

namespace {

void copyText(char* field, int32_t size, const char* text) {
  std::memset(field, 0, static_cast<size_t>(size));
  // At most size - 1 characters are copied into the zeroed field, so its last byte stays the
  // terminator.
  if (text) std::strncpy(field, text, static_cast<size_t>(size - 1));
}

// The first record whose time is not a finite number >= 0, or -1.
int32_t firstBadTime(const uint8_t* block) {
  // 54,000 used bytes make 1,500 records; the time sits at byte 28 of each, behind the two texts
  // of 12 and 16 bytes.
  for (int32_t r = 0; r < HighScores::kUsedBytes / 36; ++r) {
    float time;
    std::memcpy(&time, block + r * 36 + 28, sizeof time);
    if (!(std::isfinite(time) && time >= 0.0f)) return r;
  }
  return -1;
}

void reportUnusable(const char* fault) {
  const std::string aside = DamagedSave::keepAside(HighScores::kFileName);
  LOG_MESSAGE(LOG_WARNING, HighScores::kFileName << ": " << fault << "; " << aside.c_str()
                                                 << "; starting with empty tables; replaced at the end of the race");
}

}  // namespace

HighScores::HighScores(const HighScores& other) { *this = other; }

HighScores& HighScores::operator=(const HighScores& other) {
  if (this == &other) return *this;
  if (!other.block_) {
    delete[] block_;
    block_ = nullptr;
    return *this;
  }
  clear();
  std::memcpy(block_, other.block_, kUsedBytes);
  return *this;
}

HighScores::~HighScores() { delete[] block_; }

void HighScores::clear() {
  // The parentheses zero the whole block, including the 272 bytes behind the tables, which save()
  // writes but the line below does not reach.
  if (!block_) block_ = new uint8_t[kFileBytes]();
  std::memset(block_, 0, kUsedBytes);
}

int32_t HighScores::load() {
  if (!block_) clear();
  int32_t fd = Psx2::open(kFileName, Psx2::kRead);
  if (fd < 0) {
    LOG_MESSAGE(LOG_WARNING, "High scores file not found!");
    return -1;
  }
  // The spare byte exposes a file that is too long: it gives kFileBytes + 1 bytes instead of
  // passing for an exact fit.
  uint8_t* data = new uint8_t[kFileBytes + 1];
  int32_t got = 0;
  for (int32_t n; got <= kFileBytes && (n = Psx2::read(fd, data + got, kFileBytes + 1 - got)) > 0;) got += n;
  int32_t result = Psx2::close(fd);
  int32_t bad = got == kFileBytes ? firstBadTime(data) : -1;
  if (got != kFileBytes) {
    rt::ostringstream fault;
    if (got > kFileBytes)
      fault << "more than " << kFileBytes << " bytes";
    else
      fault << got << " bytes";
    fault << " where the tables take " << kFileBytes;
    reportUnusable(fault.str().c_str());
    result = -1;
  } else if (bad >= 0) {
    rt::ostringstream fault;
    // Record index 47 is record 7 of table 1 (47 / 10 % 3) of group 1 (47 / 30).
    fault << "record " << bad % kRecords << " of table " << bad / kRecords % kTables << " of group "
          << bad / (kTables * kRecords) << " holds a time that is not a finite number >= 0";
    reportUnusable(fault.str().c_str());
    result = -1;
  } else {
    std::memcpy(block_, data, kFileBytes);
  }
  delete[] data;
  return result;
}

int32_t HighScores::save() {
  if (!block_) clear();
  int32_t fd = Psx2::open(kFileName, Psx2::kWriteNew);
  if (fd < 0) {
    LOG_MESSAGE(LOG_WARNING, "Can't create high scores file!");
    return -1;
  }
  int32_t written = Psx2::write(fd, block_, kFileBytes);
  int32_t result = Psx2::close(fd);
  // Checked after the close, so the descriptor is released on a short write too.
  if (written != kFileBytes) {
    LOG_MESSAGE(LOG_WARNING, kFileName << ": " << written << " of " << kFileBytes << " bytes written");
    return -1;
  }
  return result;
}

HighScoreRecord* HighScores::table(int32_t t, int32_t g) {
  if (g < 0 || g >= kGroups || t < 0 || t >= kTables) {
    LOG_MESSAGE(LOG_WARNING, "High-score table " << t << " of group " << g
                                                 << " does not exist (groups 0 to 49, tables 0 to 2): no table");
    return nullptr;
  }
  if (!block_) return nullptr;
  return reinterpret_cast<HighScoreRecord*>(block_ + g * kGroupBytes + kFirstRecord[t] * 36);
}

int32_t HighScores::insert(HighScoreRecord* table, int32_t count, const char* name, const char* carName,
                           float time, int32_t laps, int32_t place) {
  if (!table) return -1;
  // Equal times rank behind the older record: with 60, 62 and 65 in the table, a new 62 takes
  // index 2.
  int32_t at = 0;
  while (at < count && !(table[at].time > time)) ++at;
  if (at == count) return -1;
  // Moves count - at - 1 records, so the last one is overwritten and nothing lands beyond the
  // table; at the last index nothing moves.
  std::memmove(table + at + 1, table + at, sizeof(HighScoreRecord) * static_cast<size_t>(count - at - 1));
  HighScoreRecord& r = table[at];
  copyText(r.name, sizeof r.name, name);
  copyText(r.carName, sizeof r.carName, carName);
  r.time = time;
  r.laps = static_cast<int16_t>(laps);
  r.place = static_cast<int16_t>(place);
  return at;
}
