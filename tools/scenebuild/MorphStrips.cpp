/*
 * Turns the strips of several morph targets into one morph mesh. The batches come from target 0
 * alone, and the layout that the batch builder reports then says where each strip vertex went, so
 * that the positions of every target can be recorded under the same batch and vertex index. The
 * shapes of the targets are compared first, since later steps index all of them by target 0's
 * strips.
 */
#include "tools/scenebuild/MorphStrips.h"

#include <cstdint>
#include <stdexcept>

namespace scenebuild {

MorphTriMeshDesc morphStripMesh(const std::string& name,
                                const std::vector<std::vector<std::vector<StripVertex>>>& targets, bool textured,
                                bool batchPerStrip) {
  auto fault = [&name](const std::string& what) { throw std::invalid_argument("morph mesh '" + name + "': " + what); };
  if (targets.empty()) fault("no target");
  const std::vector<std::vector<StripVertex>>& rest = targets[0];
  for (size_t t = 1; t < targets.size(); ++t) {
    bool same = targets[t].size() == rest.size();
    // Testing same in the loop condition keeps a target with fewer strips from being indexed past
    // its end.
    for (size_t s = 0; same && s < rest.size(); ++s) same = targets[t][s].size() == rest[s].size();
    if (!same) fault("target " + std::to_string(t) + " has other strips than target 0");
  }
  MorphTriMeshDesc m;
  m.mesh.name = name;
  StripLayout layout;
  m.mesh.batches = stripBatches(rest, textured, batchPerStrip, &layout);
  // Checked before the narrowing to int8_t below: word 127 passes, word 128 throws.
  for (size_t g = 0; g < layout.positionWords.size(); ++g)
    if (layout.positionWords[g] > INT8_MAX)
      fault("batch " + std::to_string(g) + " starts its positions at word " + std::to_string(layout.positionWords[g]) +
            ", beyond " + std::to_string(INT8_MAX));
  m.targets.resize(targets.size());
  for (auto& items : m.targets) {
    items.resize(layout.positionWords.size());
    for (size_t g = 0; g < items.size(); ++g)
      items[g].offset0 = items[g].offsetRest = static_cast<int8_t>(layout.positionWords[g]);
  }
  // Each placement adds one record to every target, so record i of a batch means the same vertex
  // in all targets. Index 127, the 128th vertex, still fits.
  for (const PainterVU1Data::Placement& at : layout.placements) {
    if (at.index > INT8_MAX)
      fault("batch " + std::to_string(at.group) + " holds more than " + std::to_string(INT8_MAX + 1) +
            " vertices; start a batch at every strip or shorten the strips");
    for (size_t t = 0; t < targets.size(); ++t) {
      const StripVertex& v = targets[t][size_t(at.strip)][size_t(at.vertex)];
      m.targets[t][size_t(at.group)].records.push_back({{v.x, v.y, v.z}, static_cast<int8_t>(at.index)});
    }
  }
  return m;
}

}  // namespace scenebuild
