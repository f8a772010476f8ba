/*
 * Flattens the corners into one array per attribute and has PainterVU1Data build a single strip
 * from them, returning the first batch.
 */
#include "tools/testsupport/StripBatch.h"

#include "lib/Lumo/PainterVU1Data.h"

namespace lumotest {

DrawDataEntry stripBatch(const std::vector<Corner>& corners, uint8_t grey) {
  std::vector<int16_t> positions, st;
  std::vector<uint8_t> colours;
  for (const Corner& c : corners) {
    positions.insert(positions.end(), {c.x, c.y, c.z});
    colours.insert(colours.end(), {grey, grey, grey, 128});
    st.insert(st.end(), {c.s, c.t});
  }
  PainterVU1Data builder(PainterVU1Data::kColours, 1);
  PainterVU1Data::Strip strip;
  strip.count = int(corners.size());
  // The strip holds bare pointers, so the vectors must be complete before this and not grow
  // afterwards.
  strip.positions = positions.data();
  strip.colours = colours.data();
  strip.st[0] = st.data();
  builder.addStrip(strip);
  builder.closeBatch();
  return builder.entries()[0];
}

}  // namespace lumotest
