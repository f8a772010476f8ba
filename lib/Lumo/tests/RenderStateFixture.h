// A test with a fresh render state and frame-globals record, restored after.
#pragma once

#include <gtest/gtest.h>

#include <memory>

#include "lib/Lumo/RenderState.h"
#include "tools/testsupport/RenderStateSupport.h"

class WithRenderState : public testing::Test {
 protected:
  void SetUp() override { rs = lumotest::freshRenderState(); }
  void TearDown() override { lumotest::dropRenderState(rs); }
  TransformStack& ts() { return *rs->transformStack; }

  std::unique_ptr<Lumo::RenderState> rs;
};
