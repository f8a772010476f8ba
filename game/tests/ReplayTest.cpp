// The replay stream: the byte forms of each event, the overflow into END
// bytes, reading back, a long random round trip, and a car that records its
// controls and replays them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "console/ee/Console.h"
#include "game/Replay.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes bytesOf(const Replay& r) { return Bytes(r.bytes(), r.bytes() + r.size()); }

// The parentheses make four bytes to copy over; braces would make a single byte of value 4.
Bytes floatBytes(float f) {
  Bytes b(4);
  std::memcpy(b.data(), &f, 4);
  return b;
}

Bytes operator+(Bytes a, const Bytes& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

struct Form {
  const char* what;
  int32_t step;  // after a first event at step 0
  int32_t kind;
  bool value;
  Bytes expected;  // after the first event's byte
};

// The first byte holds the step delta in its high four bits and the kind in its low four: 0xE8 is
// delta 14 with kind 8. A high half of 15 means that the delta follows as two bytes, low byte
// first, so 300 gives 0x2C, 0x01. Beyond 65535 the delta is split, with a NOP event for each full
// 65535.
TEST(Replay, WritesEachFormAsItsBytes) {
  const Form forms[] = {
      {"delta 0, no payload", 0, Replay::SHIFT_UP, false, {0x09}},
      {"delta 14 in one byte", 14, Replay::REVERSE_ON, false, {0xE8}},
      {"delta 15 in the long form", 15, Replay::REVERSE_ON, false, {0xF8, 0x0F, 0x00}},
      {"delta 65535 long, no filler", 65535, Replay::SHIFT_DOWN, false, {0xFA, 0xFF, 0xFF}},
      {"delta 65536: a filler, then delta 1", 65536, Replay::REVERSE_OFF, false, {0xF0, 0xFF, 0xFF, 0x17}},
      {"delta 131071: two fillers, then delta 1", 131071, Replay::REVERSE_OFF, false,
       {0xF0, 0xFF, 0xFF, 0xF0, 0xFF, 0xFF, 0x17}},
      {"a payload after the short form", 3, Replay::THROTTLE, true, Bytes{0x34} + floatBytes(0.75f)},
      {"a payload after the long form", 300, Replay::SYNC, true, Bytes{0xFE, 0x2C, 0x01} + floatBytes(0.75f)},
      {"a reset carries its mode", 2, Replay::RESET, true, Bytes{0x2D} + floatBytes(0.75f)},
  };
  for (const Form& f : forms) {
    SCOPED_TRACE(f.what);
    Replay r(64);
    ASSERT_NE(r.add(0, Replay::START), 0);
    ASSERT_NE(f.value ? r.addValue(f.step, f.kind, 0.75f) : r.add(f.step, f.kind), 0);
    EXPECT_EQ(bytesOf(r), Bytes{0x01} + f.expected);
    EXPECT_EQ(r.getLastWriteStep(), f.step);

    // Read back: START, then the event at its step (fillers read as NOPs).
    int32_t step = -1, kind = -1;
    float value = 0.0f;
    r.read(step, kind, value);
    EXPECT_EQ(kind, Replay::START);
    EXPECT_EQ(step, 0);
    // Steps add up across fillers: for 65536 the NOP brings the step to 65535 and the real event
    // adds 1. The atEnd check stops the loop if no other kind turns up.
    do r.read(step, kind, value);
    while (kind == Replay::NOP && !r.atEnd());
    EXPECT_EQ(kind, f.kind);
    EXPECT_EQ(step, f.step);
    if (f.value) {
      EXPECT_EQ(value, 0.75f);
    }
    EXPECT_TRUE(r.atEnd());
  }
}

struct Overflow {
  const char* what;
  int32_t capacity;
  int32_t step, kind;
  bool value;
  bool written;
  Bytes expected;
};

TEST(Replay, AnEventThatDoesNotFitFillsTheRestWithEnd) {
  const Overflow cases[] = {
      // START takes one byte; a 5-byte event and its spare byte need 7.
      {"room for the event and one spare byte", 7, 2, Replay::STEERING, true, true,
       Bytes{0x01, 0x22} + floatBytes(0.75f)},
      {"one byte less", 6, 2, Replay::STEERING, true, false, {0x01, 0x0F, 0x0F, 0x0F, 0x0F, 0x0F}},
      {"a long form one byte short", 4, 20, Replay::SHIFT_UP, false, false, {0x01, 0x0F, 0x0F, 0x0F}},
      {"a filler with fewer than four bytes left", 4, 70000, Replay::SHIFT_UP, false, false,
       {0x01, 0x0F, 0x0F, 0x0F}},
      {"a filler that fits, then an event that does not", 6, 70000, Replay::SHIFT_UP, false, false,
       {0x01, 0xF0, 0xFF, 0xFF, 0x0F, 0x0F}},
  };
  for (const Overflow& c : cases) {
    SCOPED_TRACE(c.what);
    Replay r(c.capacity);
    ASSERT_NE(r.add(0, Replay::START), 0);
    const int32_t got = c.value ? r.addValue(c.step, c.kind, 0.75f) : r.add(c.step, c.kind);
    EXPECT_EQ(got != 0, c.written);
    // In the last case 70000 splits into a filler of 65535 and a rest of 4465. The filler is
    // written and stays in the stream; the rest needs three bytes and the spare one, but only two
    // are left, so those two become END.
    EXPECT_EQ(bytesOf(r), c.expected);
    if (!c.written) {
      // Full: every later add fails and writes nothing.
      EXPECT_EQ(r.add(c.step + 1, Replay::SHIFT_DOWN), 0);
      EXPECT_EQ(r.size(), c.capacity);
    }
  }
}

// START and the throttle event use 6 of the 11 bytes. The brake event needs the other five and a
// spare one, so it is refused. An END byte is 0x0F, which has delta 0, so the step read back stays
// at 5 and the refused step 9 does not show.
TEST(Replay, AnOverflowedRecordingReadsBackToAnEndAtTheLastStep) {
  Replay r(11);
  ASSERT_NE(r.add(0, Replay::START), 0);
  ASSERT_NE(r.addValue(5, Replay::THROTTLE, 1.0f), 0);
  ASSERT_EQ(r.addValue(9, Replay::BRAKE, 1.0f), 0);
  int32_t step, kind;
  float value;
  std::vector<std::pair<int32_t, int32_t>> events;
  r.rewind();
  while (!r.atEnd()) {
    r.read(step, kind, value);
    events.emplace_back(step, kind);
  }
  ASSERT_GE(events.size(), 3u);
  EXPECT_EQ(events[0], std::make_pair(0, static_cast<int32_t>(Replay::START)));
  EXPECT_EQ(events[1], std::make_pair(5, static_cast<int32_t>(Replay::THROTTLE)));
  for (std::size_t i = 2; i < events.size(); ++i)
    EXPECT_EQ(events[i], std::make_pair(5, static_cast<int32_t>(Replay::END)));
}

TEST(Replay, PeekLeavesTheEventForRead) {
  Replay r(32);
  r.add(0, Replay::START);
  r.addValue(3, Replay::STEERING, -0.5f);
  r.add(40, Replay::SHIFT_UP);
  int32_t s1, k1, s2, k2;
  float v1 = 0.0f, v2 = 0.0f;
  r.read(s1, k1, v1);
  // The return value marks where the event ends. Peeking twice and then reading must give the same
  // mark, which shows that peek did not move on.
  const int32_t past = r.peek(s1, k1, v1);
  EXPECT_EQ(r.peek(s2, k2, v2), past);
  EXPECT_EQ(std::make_tuple(s1, k1, v1), std::make_tuple(s2, k2, v2));
  EXPECT_EQ(std::make_tuple(s1, k1, v1), std::make_tuple(3, static_cast<int32_t>(Replay::STEERING), -0.5f));
  EXPECT_EQ(r.read(s2, k2, v2), past);
  r.peek(s2, k2, v2);
  EXPECT_EQ(std::make_pair(s2, k2), std::make_pair(40, static_cast<int32_t>(Replay::SHIFT_UP)));
}

// The delta of a cut event is not applied: 0x34 carries delta 3, yet the END is reported at step
// 0.
TEST(Replay, AnEventCutByTheStreamsEndReadsAsEnd) {
  const Bytes cases[] = {
      {0x01, 0x34, 0x00, 0x00},  // a payload cut after two bytes
      {0x01, 0xF9, 0x20},        // a long delta cut after one byte
  };
  for (const Bytes& b : cases) {
    Replay r(16);
    ASSERT_TRUE(r.assign(b.data(), static_cast<int32_t>(b.size())));
    int32_t step, kind;
    float value;
    r.read(step, kind, value);
    EXPECT_EQ(kind, Replay::START);
    r.read(step, kind, value);
    EXPECT_EQ(kind, Replay::END);
    EXPECT_EQ(step, 0);
    EXPECT_TRUE(r.atEnd());
  }
  // More bytes than the capacity are refused by assign.
  Replay small(2);
  const Bytes three = {1, 2, 3};
  EXPECT_FALSE(small.assign(three.data(), 3));
}

TEST(Replay, RandomEventsRoundTrip) {
  struct Event {
    int32_t step, kind;
    float value;
  };
  // The fixed seed and the generator written out here give the same events on each run. The shift
  // keeps the upper 31 bits, since the low bits of such a generator repeat in short cycles.
  uint64_t state = 49;
  auto next = [&state]() {
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<uint32_t>(state >> 33);
  };
  const int32_t kinds[] = {Replay::STEERING, Replay::DIRECT_STEERING, Replay::THROTTLE, Replay::BRAKE,
                           Replay::HANDBRAKE, Replay::REVERSE_OFF,     Replay::REVERSE_ON, Replay::SHIFT_UP,
                           Replay::SHIFT_DOWN, Replay::RESET,         Replay::SYNC};
  std::vector<Event> written;
  // Enough for the worst case: a delta of 139999 takes two fillers (6 bytes), a long form (3) and
  // a payload (4), so 13 bytes, or 1.3 million for 100000 events.
  Replay r(2000000);
  int32_t step = 0;
  for (int i = 0; i < 100000; ++i) {
    // Mostly near steps, some far ones past the long form.
    const uint32_t pick = next() % 100;
    step += pick < 70 ? next() % 15 : pick < 97 ? next() % 2000 : 60000 + next() % 80000;
    const Event e{step, kinds[next() % 11], static_cast<float>(next() % 20001) / 10000.0f - 1.0f};
    ASSERT_NE(Replay::hasPayload(e.kind) ? r.addValue(e.step, e.kind, e.value) : r.add(e.step, e.kind), 0);
    written.push_back(e);
  }
  std::size_t at = 0;
  while (!r.atEnd()) {
    Event e{0, 0, 0.0f};
    r.read(e.step, e.kind, e.value);
    if (e.kind == Replay::NOP) continue;
    ASSERT_LT(at, written.size());
    const Event& w = written[at++];
    ASSERT_EQ(e.step, w.step) << "event " << at - 1;
    ASSERT_EQ(e.kind, w.kind) << "event " << at - 1;
    if (Replay::hasPayload(w.kind)) {
      ASSERT_EQ(e.value, w.value) << "event " << at - 1;
    }
  }
  // Catches a stream that ends early, which the loop alone would let pass.
  EXPECT_EQ(at, written.size());
}

// Deltas only run forward, so a step below the last one has no byte form, while an equal step is
// delta 0. The halt ends the process, so gtest runs the block in a child process and matches the
// message against its stderr.
TEST(ReplayDeathTest, AnEventBeforeTheLastOneIsFatalNamingBothSteps) {
  EXPECT_EXIT(
      {
        Replay r(32);
        r.add(10, Replay::SHIFT_UP);
        r.add(9, Replay::SHIFT_DOWN);
      },
      testing::ExitedWithCode(ee::kHaltStatus), "an event at step 9 comes after one at step 10");
}

}  // namespace
