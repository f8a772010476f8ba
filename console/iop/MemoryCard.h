// The memory-card library over per-card directories: STATE/mc0 and STATE/mc1.
//
// Every request returns 0 when the library takes it (negative when it is
// refused: the library is not started, or the previous request was not
// synced), and its result is fetched with sceMcSync. A card can be switched to
// missing, of another kind, or unformatted: with the launch options "card0"
// and "card1" ("missing", "other", "unformatted") or setCardState.
//
// Results: sceMcGetInfo 0 (the same card as before), -1 (a formatted card
// new since the last look), -2 (an unformatted card), -10 (no card);
// sceMcOpen a card descriptor; sceMcRead/sceMcWrite bytes; sceMcSeek the new
// position; sceMcGetDir the number of entries; failures kErrNoEntry and the
// others below.
#pragma once

#include <cstdint>

namespace iop {

enum class CardState { Ready, Missing, OtherKind, Unformatted };

// The state of the card in a port; the launch option gives the default.
void setCardState(int port, CardState state);
CardState cardState(int port);
// Forgets every override, open file and pending request (tests).
void resetMemoryCards();

constexpr int kCardConsole = 2;  // the card kind of this console
constexpr int kCardOlderKind = 1;

constexpr int kMcErrNoCard = -10;
constexpr int kMcErrUnformatted = -2;
constexpr int kMcErrNoEntry = -4;
constexpr int kMcErrTooMany = -7;
constexpr int kMcErrBadDescriptor = -5;
constexpr int kMcErrInvalid = -8;

constexpr int kMaxCardFiles = 8;

}  // namespace iop

// One directory entry as sceMcGetDir reports it.
struct sceMcTblGetDir {
  uint32_t attributes;  // 0x8000 for a directory
  uint32_t fileSizeByte;
  char entryName[32];
};

int sceMcInit();
int sceMcGetInfo(int port, int slot, int* type, int* freeClusters, int* format);
// mode: 1 read, 2 write, 3 both, 0x200 create, 0x400 truncate. A write lands
// at its offset and a shorter rewrite keeps the old tail; the changes reach
// the card's file all at once when it is closed.
int sceMcOpen(int port, int slot, const char* name, int mode);
int sceMcClose(int fd);
int sceMcRead(int fd, void* buffer, int size);
int sceMcWrite(int fd, const void* buffer, int size);
int sceMcSeek(int fd, int offset, int whence);
int sceMcMkdir(int port, int slot, const char* name);
int sceMcDelete(int port, int slot, const char* name);
// Entries matching name (its last piece may hold "*" and "?").
int sceMcGetDir(int port, int slot, const char* name, unsigned mode, int maxEntries, sceMcTblGetDir* table);
// Waits for the pending request (mode 0) or looks (mode 1): 1 when a request
// completed (its number in *command, its result in *result), -1 when none is pending.
int sceMcSync(int mode, int* command, int* result);
