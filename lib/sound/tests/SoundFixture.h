// The sound client against the driver stand-in: a temporary data root and disc
// with the driver's modules, host mode, and every call the driver receives
// recorded.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "console/ee/Clock.h"
#include "console/ee/LaunchOptions.h"
#include "console/ee/tests/TestDirectory.h"
#include "console/iop/Sif.h"
#include "console/sound/Protocol.h"
#include "console/sound/SoundDriver.h"
#include "console/sound/WavFile.h"
#include "lib/platform/IO.h"
#include "lib/platform/Iop.h"
#include "lib/sound/Sound.h"

class SoundFixture : public testing::Test {
 protected:
  void SetUp() override {
    root_ = testdir::make("sound");
    std::filesystem::create_directories(root_ + "/data");
    std::filesystem::create_directories(root_ + "/disc");
    ee::setLaunchOption("data", root_ + "/data");
    ee::setLaunchOption("disc", root_ + "/disc");
    ee::setClockMode(ee::ClockMode::Virtual);
    iop::resetIopForTests();
    IOP::resetIopServicesForTests();
    Psx2::IO::setHostMode(1);
    Sound::resetForTests();
    driver().setRecording(true);
  }
  void TearDown() override {
    Sound::resetForTests();
    driver().reset();
    driver().setRecording(false);
    Psx2::IO::setHostMode(0);
    ee::clearLaunchOptions();
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
  }

  static sounddriver::SoundDriver& driver() { return sounddriver::SoundDriver::instance(); }
  // Starts the client and forgets the start-up calls.
  void start() {
    ASSERT_EQ(Sound::init(0), 1);
    driver().clearRecordedCalls();
  }

  void write(const std::string& relative, const std::string& bytes) const {
    std::filesystem::path p(root_ + "/" + relative);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  // A mono 48 kHz WAV of `frames` frames at a constant level.
  void writeTone(const std::string& relative, uint32_t frames, int16_t level = 8000) const {
    std::filesystem::path p(root_ + "/" + relative);
    std::filesystem::create_directories(p.parent_path());
    sounddriver::WavWriter w;
    ASSERT_TRUE(w.open(p.c_str(), 48000, 1));
    std::vector<int16_t> s(frames, level);
    w.write(s.data(), frames);
  }

  static const std::vector<sounddriver::RecordedCall> calls() {
    return std::vector<sounddriver::RecordedCall>(driver().recordedCalls().begin(), driver().recordedCalls().end());
  }
  static std::vector<uint32_t> functions() {
    std::vector<uint32_t> f;
    for (const auto& c : driver().recordedCalls()) f.push_back(c.function);
    return f;
  }
  static std::vector<uint32_t> words(const sounddriver::RecordedCall& c) {
    std::vector<uint32_t> w;
    for (size_t i = 0; i < c.words(); ++i) w.push_back(c.word(i));
    return w;
  }
  // Flushes and returns the words of the command buffer the driver received
  // (empty when the buffer was empty), then forgets the calls.
  static std::vector<uint32_t> sent() {
    driver().clearRecordedCalls();
    Sound::flush();
    std::vector<uint32_t> w;
    for (const auto& c : driver().recordedCalls())
      if (c.function == Sound::CALL_COMMANDS) w = words(c);
    driver().clearRecordedCalls();
    return w;
  }
  // The commands still in the client's buffer.
  static std::vector<uint32_t> buffered() {
    return std::vector<uint32_t>(Sound::commandBuffer(), Sound::commandBuffer() + Sound::commandWordsUsed());
  }

  std::string root_;
};

using Words = std::vector<uint32_t>;
