// The VU1 microprogram goes into the first frame's packet and never again,
// with the flat colour after it.
// Alone in its executable: the upload is the process's first.
#include <gtest/gtest.h>

#include <cstring>

#include "console/vu/VectorUnit.h"
#include "lib/Lumo/Painter.h"
#include "lib/Lumo/Vu1Program.h"
#include "lib/platform/MicroProgram.h"
#include "tools/testsupport/FrameRunner.h"

namespace {

TEST(PainterUpload, TheMicroprogramIsUploadedInTheFirstFrameOnly) {
  lumotest::FrameRunner runner;
  ASSERT_FALSE(Painter::microProgram().loaded());
  for (int frame = 0; frame < 3; ++frame) {
    SCOPED_TRACE("frame " + std::to_string(frame + 1));
    ASSERT_TRUE(runner.frame([](Lumo::RenderState& rs) { Painter::loadMicroProgram(*rs.currentPacket); }));
    lumotest::PacketReader sent = runner.readSent();
    EXPECT_EQ(sent.fault(), "");
    uint32_t doublewords = 0;
    for (const lumotest::VifCode* mpg : sent.codesOf(0x4A)) doublewords += mpg->num ? mpg->num : 256;
    EXPECT_EQ(doublewords, frame == 0 ? Lumo::Vu1::kProgramDoublewords : 0u);
  }
  EXPECT_TRUE(Painter::microProgram().loaded());
  EXPECT_EQ(std::memcmp(vu::unit(1).micro(), Lumo::Vu1::imageStart(), Lumo::Vu1::kProgramBytes), 0);
  // A colour flash before any solid-colour draw has a defined colour.
  int32_t flat[4];
  std::memcpy(flat, vu::unit(1).data() + 16 * Lumo::Vu1::kFlatColor, sizeof flat);
  for (int32_t channel : flat) EXPECT_EQ(channel, 128);
}

}  // namespace
