// Scripts for the particle classes, a reset generator, the log captured, and
// helpers that make arrays and systems from script text.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "console/ee/Console.h"
#include "lib/config/tests/ConfigFileFixture.h"
#include "lib/math/SineTable.h"
#include "lib/particles/Particle.h"
#include "lib/particles/ParticleArray.h"
#include "lib/particles/System.h"

class ParticleTest : public ConfigFileTest {
 protected:
  void SetUp() override {
    ConfigFileTest::SetUp();
    Math::initSineTable();
    Particle::resetRandomSeed();
    log_ = std::make_unique<ee::ConsoleCapture>();
  }
  void TearDown() override {
    log_.reset();
    ConfigFileTest::TearDown();
  }
  // What the log printed since the test began (or the last call).
  std::string logged() {
    std::string text = log_->out() + log_->err();
    log_->clear();
    return text;
  }
  // Fatal errors write to the real console.
  void stopCapture() { log_.reset(); }
  // Runs the script, expecting no report.
  void script(const std::string& text) {
    std::vector<std::string> reports = runScript(text);
    ASSERT_TRUE(reports.empty()) << reports[0];
  }
  // Arrays and systems live for the whole run, as in the game.
  static ParticleArray* makeArray(const char* name, int32_t count) {
    auto* a = new ParticleArray;
    a->init(name, count);
    return a;
  }
  static Particle::System* makeSystem(const char* name, ParticleArray* array) {
    auto* s = new Particle::System;
    s->init(name, array);
    s->movable.enabled = true;
    return s;
  }
  // A live particle of one second's life, everything else zero.
  static Particle fresh() {
    Particle p{};
    p.lifetime = 1.0f;
    p.setAlive(true);
    return p;
  }
  // The next n draws of a reset generator, the generator reset again.
  static std::vector<float> draws(int n) {
    Particle::resetRandomSeed();
    std::vector<float> out;
    for (int i = 0; i < n; ++i) out.push_back(Particle::random());
    Particle::resetRandomSeed();
    return out;
  }
  static std::vector<float> xyz(const float v[3]) { return {v[0], v[1], v[2]}; }
  static std::vector<int> rgba(const ColorRGBA8& c) { return {c.r, c.g, c.b, c.a}; }
  static int32_t alive(ParticleArray& a) {
    int32_t n = 0;
    for (int32_t i = 0; i < a.getMaxParticles(); ++i) n += a[i].isAlive() ? 1 : 0;
    return n;
  }

 private:
  std::unique_ptr<ee::ConsoleCapture> log_;
};
