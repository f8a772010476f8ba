// Ghost samples: the bytes of each sample form, the recorder's limits, the
// player's interpolation and its end at cut or damaged data, and a long
// trajectory played back within the format's bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "game/Ghost.h"

namespace {

using Bytes = std::vector<uint8_t>;
using Math::Quaternion;
using Math::Vector3;

// Drives a recorder and a player over one byte buffer and checks both the bytes written and the
// poses that come back. The recorder is reset before a recording and the player rewound before a
// playback. Recording steps may start anywhere, while playing steps count from 1 at the first
// sample: after a first sample at 100, one recorded at 110 is due at playing step 11. The first
// sample is a 22-byte key, which gives the fixed offsets used in the tests; later ones mostly hold
// just what changed.
constexpr float kTwoPi = 6.28318530718f;

// Orientation and wheel angle keep their defaults, so two calls with equal arguments give poses
// with no difference to record.
GhostPose poseAt(const Vector3& p, float speed = 10.0f, int brake = 0) {
  GhostPose g;
  g.position = p;
  g.speed = speed;
  g.brake = brake;
  return g;
}

class GhostTest : public testing::Test {
 protected:
  void SetUp() override {
    // The recorder is given the buffer's address, so a test can allocate again at another size and
    // carry on after a reset.
    buffer_.allocate(4096);
    Ghost::initRecorder(recorder_, &buffer_, 1, 60);
    Ghost::resetRecorder(recorder_);
  }
  // `from` must not exceed the used count, or the range would run backwards.
  Bytes sampleBytes(std::size_t from) const { return Bytes(buffer_.data + from, buffer_.data + buffer_.used); }

  GhostBuffer buffer_;
  GhostRecorder recorder_;
};

struct SampleForm {
  const char* what;
  GhostPose second;  // after a first sample of poseAt({1, 2, 3}) at step 10
  int32_t step;
  // -1 records no event, while -2 is a real code, stored as 0xFE.
  int32_t event;
  float eventValue;
  Bytes expected;
};

// A buffer's bytes past its samples are zero, whatever its memory held before:
// a used count past them then plays the same in every run.
TEST(GhostBufferTest, AllocatedBytesAreZeroOverReusedMemory) {
  constexpr int32_t kBytes = 4096;
  // Freed memory of the same size is likely, though not certain, to be handed out again, so bytes
  // left uncleared would show up as 0xA5.
  uint8_t* junk = new uint8_t[kBytes];
  std::memset(junk, 0xA5, kBytes);
  delete[] junk;
  GhostBuffer buffer;
  buffer.allocate(kBytes);
  EXPECT_EQ(std::count(buffer.data, buffer.data + kBytes, uint8_t(0)), kBytes);
}

TEST_F(GhostTest, WritesEachSampleFormAsItsBytes) {
  GhostPose turned = poseAt({1, 2, 3});
  turned.orientation.setRotationY(Math::Angle(0.5f));
  GhostPose rolled = poseAt({1, 2, 3});
  rolled.wheelAngle = 1.0f;
  const SampleForm forms[] = {
      {"nothing changed: two bytes", poseAt({1, 2, 3}), 11, -1, 0.0f, {0x00, 0x01}},
      {"nothing changed, the brake on", poseAt({1, 2, 3}, 10.0f, 1), 11, -1, 0.0f, {0x08, 0x01}},
      {"steps 300 apart give a delta of 255", poseAt({1, 2, 3}), 310, -1, 0.0f, {0x00, 0xFF}},
      // 0.25 m = 4096 units; -1 / 16384 m rounds toward zero to 0.
      {"a position change in 16-bit units", poseAt({1.25f, 2.0f - 0.5f / 16384.0f, 3.5f}), 12, -1, 0.0f,
       {0x01, 0x02, 0x00, 0x10, 0x00, 0x00, 0x00, 0x20}},
      {"a change of 2 m is written absolutely", poseAt({3, 2, 3}), 11, -1, 0.0f,
       {0x81, 0x01, 0, 0, 0x40, 0x40, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40}},
      // Axis (0, 1, 0): X 2047, Y 4095, Z 2047; angle 0.5 rad: 325.
      {"an orientation as packed axis and angle", turned, 11, -1, 0.0f,
       {0x02, 0x01, 0xFF, 0xFF, 0xFF, 0x45, 0x7F, 0x71}},
      {"a wheel angle", rolled, 11, -1, 0.0f, {0x04, 0x01, 40}},
      {"speed -41 m/s stored as 0", poseAt({1, 2, 3}, -41.0f), 11, -1, 0.0f, {0x10, 0x01, 0}},
      {"speed 300 m/s stored as 255", poseAt({1, 2, 3}, 300.0f), 11, -1, 0.0f, {0x10, 0x01, 255}},
      {"an event with its value", poseAt({1, 2, 3}), 11, 3, 0.5f, {0x20, 0x01, 3, 127}},
      {"an event inside the minimum interval is written", poseAt({1, 2, 3}), 10, -2, 2.0f, {0x20, 0x00, 0xFE, 255}},
  };
  for (const SampleForm& f : forms) {
    SCOPED_TRACE(f.what);
    // Without the reset, the first sample would be a change from the previous form's pose instead
    // of a key, and the offset of the second would shift.
    Ghost::resetRecorder(recorder_);
    Ghost::record(recorder_, poseAt({1, 2, 3}), -1, 10, 0.0f);
    ASSERT_EQ(buffer_.used, Ghost::kKeySampleSize);
    Ghost::record(recorder_, f.second, f.event, f.step, f.eventValue);
    EXPECT_EQ(sampleBytes(Ghost::kKeySampleSize), f.expected);
  }
}

TEST_F(GhostTest, KeySamplesComeFirstAndEverySixtieth) {
  // A rotation of angle 0 packs the axis (0, 0, 1): 2047, 2047, 4095 and 0.
  Ghost::record(recorder_, poseAt({1, 2, 3}, 0.0f, 1), -1, 5, 0.0f);
  // Two leading bytes, 12 of position, 6 of orientation, then one each for wheel angle and speed
  // make 22. The brake is a flag bit without a byte of its own, and speed 0 is stored as 40, which
  // leaves room for reversing.
  const Bytes key = {0x9F, 0x00, 0, 0, 0x80, 0x3F, 0, 0, 0, 0x40, 0, 0, 0x40, 0x40,
                     0xFF, 0xFF, 0xFF, 0x00, 0x77, 0xF0, 0, 40};
  EXPECT_EQ(sampleBytes(0), key);
  std::vector<int> keys;
  for (int i = 2; i <= 130; ++i) {
    const int32_t before = buffer_.used;
    Ghost::record(recorder_, poseAt({1, 2, 3}), -1, 5 + i, 0.0f);
    // The top bit also marks an absolute position after a large move. The car stands still here,
    // so the bit can only mean a key.
    if (buffer_.data[before] & 0x80) keys.push_back(i);
  }
  EXPECT_EQ(keys, (std::vector<int>{61, 121}));
}

TEST_F(GhostTest, AFullRecorderEndsAtItsLastWholeSample) {
  // 25 bytes: the key takes 22 and an unchanged sample 2, which leaves one byte for a sample that
  // needs 8. The capacity then drops to 24, the end of the last whole sample.
  buffer_.allocate(Ghost::kKeySampleSize + 3);
  Ghost::resetRecorder(recorder_);
  Ghost::record(recorder_, poseAt({1, 2, 3}), -1, 1, 0.0f);
  Ghost::record(recorder_, poseAt({1, 2, 3}), -1, 2, 0.0f);       // two bytes: fits
  Ghost::record(recorder_, poseAt({1.5f, 2, 3}), -1, 3, 0.0f);    // eight: does not
  EXPECT_EQ(recorder_.full, 1);
  EXPECT_EQ(buffer_.capacity, Ghost::kKeySampleSize + 2);
  Ghost::record(recorder_, poseAt({1, 2, 3}), -1, 4, 0.0f);
  EXPECT_EQ(buffer_.used, Ghost::kKeySampleSize + 2) << "dropped until the next reset";
  // The next lap has the whole buffer again: a key and a three-byte sample fill it.
  Ghost::resetRecorder(recorder_);
  EXPECT_EQ(buffer_.capacity, Ghost::kKeySampleSize + 3);
  Ghost::record(recorder_, poseAt({1, 2, 3}), -1, 1, 0.0f);
  EXPECT_EQ(buffer_.used, Ghost::kKeySampleSize);
  // A speed change alone takes three bytes, 22 + 3 = 25. Filling the buffer exactly must not count
  // as full.
  Ghost::record(recorder_, poseAt({1, 2, 3}, 11.0f), -1, 2, 0.0f);
  EXPECT_EQ(recorder_.full, 0);
  EXPECT_EQ(buffer_.used, Ghost::kKeySampleSize + 3);
}

TEST_F(GhostTest, PlaybackInterpolatesBetweenSamples) {
  GhostPose a = poseAt({0, 0, 0}, 10.0f, 0);
  // In 255ths of a turn 6.2 is stored as 251 and 0.1 as 4. Their plain middle, 127.5, is about
  // 3.14; the short way through the wrap would give nearly 0.
  a.wheelAngle = 6.2f;
  GhostPose b = poseAt({1, 0, -2}, 20.0f, 1);
  b.wheelAngle = 0.1f;
  b.orientation.setRotationY(Math::Angle(1.0f));
  Ghost::record(recorder_, a, -1, 100, 0.0f);
  Ghost::record(recorder_, b, 7, 110, 0.4f);
  Ghost::record(recorder_, b, -1, 120, 0.0f);
  GhostPlayer player;
  Ghost::initPlayer(player, &buffer_);
  Ghost::rewindPlayer(player);
  float sums[Ghost::kEventCodes] = {};
  GhostPose pose;
  ASSERT_EQ(Ghost::play(player, pose, 1, sums), 1);
  EXPECT_EQ(pose.position, Vector3(0, 0, 0));
  ASSERT_EQ(Ghost::play(player, pose, 6, sums), 1);  // half-way to the second sample, at 11
  EXPECT_EQ(pose.position, Vector3(0.5f, 0.0f, -1.0f));
  EXPECT_EQ(pose.speed, 15.0f);
  EXPECT_EQ(pose.brake, 1) << "t = 0.5 takes the later sample's brake";
  EXPECT_NEAR(pose.wheelAngle, 3.14f, 0.02f) << "interpolated without regard to the wrap";
  Vector3 axis;
  Math::Angle angle;
  pose.orientation.getAxisAngle(axis, angle);
  EXPECT_NEAR(static_cast<float>(angle), 0.5f, 0.003f);
  // The event belongs to the second sample, so it is not added until playback reaches step 11.
  EXPECT_EQ(sums[7], 0.0f);
  ASSERT_EQ(Ghost::play(player, pose, 11, sums), 1);
  EXPECT_EQ(pose.position, Vector3(1, 0, -2));
  EXPECT_NEAR(sums[7], 0.4f, 1.0f / 255.0f);
  // The last sample, recorded at 120, is due at playing step 21 and still counts as playing; step
  // 22 is the first past it.
  ASSERT_EQ(Ghost::play(player, pose, 21, sums), 1);
  EXPECT_EQ(Ghost::play(player, pose, 22, sums), 0) << "exhausted";
  EXPECT_EQ(pose.position, Vector3(1, 0, -2)) << "the last sample's pose";
  EXPECT_NEAR(sums[7], 0.4f, 1.0f / 255.0f) << "each event adds once";
  EXPECT_EQ(player.damaged, 0);
}

TEST_F(GhostTest, CutOrDamagedSamplesEndThePlaybackInsideTheBuffer) {
  Ghost::record(recorder_, poseAt({0, 0, 0}), -1, 10, 0.0f);
  Ghost::record(recorder_, poseAt({0.5f, 0, 0}), -1, 20, 0.0f);  // 8 bytes at 22
  Ghost::record(recorder_, poseAt({1.0f, 0, 0}), -1, 30, 0.0f);  // 8 bytes at 30
  struct Damage {
    const char* what;
    int32_t used;     // the buffer's used bytes
    int32_t offset;   // a byte changed, or -1
    uint8_t value;
    float lastX;      // where the playback stops
    int32_t damaged;
  };
  // Offset 30 is the third sample's flag byte. A used count of 35 leaves five of its eight bytes,
  // which is damage, but 31 leaves a lone flag byte, which is taken as a plain end. With 0x81 the
  // sample would need 14 bytes and reach 44, past 38. With a used count of 100000 the reading
  // stops at the capacity, and the zero bytes after the samples read as unchanged samples with no
  // step between them.
  const Damage cases[] = {
      {"whole", 38, -1, 0, 1.0f, 0},
      {"the last sample cut", 35, -1, 0, 0.5f, 1},
      {"cut after its flags", 31, -1, 0, 0.5f, 0},
      {"a flag the recorder never writes", 38, 30, 0x41, 0.5f, 1},
      {"the last sample claiming an absolute position past the end", 38, 30, 0x81, 0.5f, 1},
      {"a used count beyond the capacity", 100000, -1, 0, 1.0f, 0},
      {"nothing recorded", 0, -1, 0, 0.0f, 0},
  };
  // Taken once, before any case, since each case changes the shared buffer and must start from
  // intact samples.
  const Bytes saved(buffer_.data, buffer_.data + buffer_.used);
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    std::memcpy(buffer_.data, saved.data(), saved.size());
    if (d.offset >= 0) buffer_.data[d.offset] = d.value;
    buffer_.used = d.used;
    GhostPlayer player;
    Ghost::initPlayer(player, &buffer_);
    Ghost::rewindPlayer(player);
    GhostPose pose;
    // The limit of 1000 steps makes a playback that never ends fail the check below instead of
    // hanging; intact samples last 21 steps.
    int32_t step = 1, result = 1;
    while (result && step < 1000) result = Ghost::play(player, pose, step++, nullptr);
    EXPECT_EQ(result, 0);
    if (d.used == 0) {
      EXPECT_EQ(step, 2) << "the first call finds nothing to play";
    }
    EXPECT_EQ(pose.position.x, d.lastX);
    EXPECT_EQ(player.damaged, d.damaged);
    // The cursor may stop at the end of the readable bytes but not beyond, whichever of the two
    // limits is smaller.
    EXPECT_LE(player.cursor, buffer_.data + std::min(d.used, buffer_.capacity));
  }
}

TEST_F(GhostTest, TheFileHeaderGivesTheSampleCount) {
  Ghost::record(recorder_, poseAt({0, 0, 0}), -1, 10, 0.0f);
  Ghost::record(recorder_, poseAt({0.5f, 0, 0}), -1, 20, 0.0f);
  uint8_t header[GhostBuffer::kFileHeader] = {'G', 'S', 'F', 'K'};
  const Bytes file = buffer_.fileImage(header);
  ASSERT_EQ(file.size(), 280u + 30u);
  // One key of 22 bytes and one change of 8 make 30. The count starts at byte 4, low byte first.
  EXPECT_EQ(file[4], 30);
  GhostBuffer loaded;
  loaded.allocate(64);
  std::string fault;
  ASSERT_TRUE(loaded.takeFile(file.data(), static_cast<int32_t>(file.size()), fault)) << fault;
  EXPECT_EQ(Bytes(loaded.data, loaded.data + loaded.used), sampleBytes(0));

  struct Refusal {
    const char* what;
    int32_t size;
    int32_t count;
    int32_t capacity;
    const char* fault;
  };
  // `size` is the length passed to takeFile, not the length of the image, which keeps its 310
  // bytes, so a short size never makes the test itself point past its data.
  const Refusal refusals[] = {
      {"shorter than the header", 279, 30, 64, "is shorter than its 280-byte header (279 bytes)"},
      {"more samples claimed than read", 300, 30, 64, "claims 30 sample bytes, but 20 follow its header"},
      {"a negative count", 310, -1, 64, "claims -1 sample bytes, but 30 follow its header"},
      {"more than the buffer holds", 310, 30, 16, "holds 30 sample bytes, more than the buffer's 16"},
  };
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.what);
    Bytes bad = file;
    std::memcpy(bad.data() + 4, &r.count, 4);
    GhostBuffer target;
    target.allocate(r.capacity);
    EXPECT_FALSE(target.takeFile(bad.data(), r.size, fault));
    EXPECT_EQ(fault, r.fault);
    // A refused file leaves the buffer empty, with no partly copied samples to play.
    EXPECT_EQ(target.used, 0);
  }
}

// One minute round a banked, climbing circle at 30 m/s, a sample per frame
// (every 10 steps of 1/300 s), played back at every step.
TEST_F(GhostTest, ASixtySecondTrajectoryPlaysBackWithinTheFormatsBounds) {
  buffer_.allocate(300000);
  Ghost::resetRecorder(recorder_);
  // At 30 m/s a frame moves the car about 1 m, under the 2 m that forces an absolute position.
  // Positions are therefore stored as changes, and their rounding adds up from one key to the
  // next.
  auto truth = [](int32_t step) {
    const float t = static_cast<float>(step) / 300.0f;
    const float a = t * 30.0f / 60.0f;  // radius 60 m
    GhostPose p;
    p.position = Vector3(60.0f * std::cos(a), 2.0f + 0.5f * std::sin(t), 60.0f * std::sin(a));
    Quaternion yaw, roll;
    yaw.setRotationY(Math::Angle(-a));
    roll.setRotationX(Math::Angle(0.1f * std::sin(3.0f * t)));
    Quaternion::multiply(p.orientation, roll, yaw);
    p.wheelAngle = std::fmod(t * 70.0f, kTwoPi);
    p.speed = 30.0f + std::sin(t);
    p.brake = static_cast<int32_t>(t) % 7 == 3;
    return p;
  };
  const int32_t lastStep = 60 * 300;
  for (int32_t step = 10; step <= lastStep; step += 10) Ghost::record(recorder_, truth(step), -1, step, 0.0f);
  ASSERT_EQ(recorder_.full, 0);
  // A full change is 2 + 6 + 6 + 1 + 1 = 16 bytes. 1800 of them, with 6 bytes more for each of 30
  // keys, come to 28980, under the limit of 30600.
  EXPECT_LT(buffer_.used, 1800 * 17) << "mostly 16-byte samples";

  GhostPlayer player;
  Ghost::initPlayer(player, &buffer_);
  Ghost::rewindPlayer(player);
  GhostPose pose;
  float worstPosition = 0.0f, worstAngle = 0.0f;
  // Each change cut by at most 2^-14 m per axis, over the 59 samples
  // between two key samples.
  const float positionBound = std::sqrt(3.0f) * 59.0f / 16384.0f;
  for (int32_t step = 10; step <= lastStep; ++step) {
    // The first sample, recorded at step 10, is playing step 1, hence the 9.
    ASSERT_EQ(Ghost::play(player, pose, step - 9, nullptr), 1) << "step " << step;
    // Poses are compared at sample steps only. Between them the player blends in a straight line,
    // which leaves the circle and misreads a wheel angle that wraps.
    if (step % 10) continue;
    const GhostPose want = truth(step);
    worstPosition = std::max(worstPosition, (pose.position - want.position).length());
    // The rotation between the two.
    Quaternion inverse = want.orientation, between;
    inverse.invert();
    Quaternion::multiply(between, pose.orientation, inverse);
    // A quaternion and its negative are the same rotation, so the sign of w is dropped. The cap at
    // 1 keeps rounding from pushing acos out of its domain, where it returns NaN.
    worstAngle = std::max(worstAngle, 2.0f * std::acos(std::min(1.0f, std::fabs(between.w))));
    ASSERT_NEAR(pose.speed, want.speed, 1.0f);
    ASSERT_NEAR(pose.wheelAngle, want.wheelAngle, kTwoPi / 255.0f + 1e-4f);
    ASSERT_EQ(pose.brake, want.brake);
  }
  // The bound is about 6.2 mm.
  EXPECT_LE(worstPosition, positionBound);
  // An axis component within 1/2047.5, the angle within 2 pi / 4095.
  EXPECT_LE(worstAngle, 0.008f);
  // The last sample was due at playing step 17991, so step 18000 lies past the end.
  EXPECT_EQ(Ghost::play(player, pose, lastStep, nullptr), 0);
}

}  // namespace
