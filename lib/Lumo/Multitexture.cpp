/*
 * Keeps the texture slots of painters and the optional channel number beside each slot. The
 * setters change slots only; the pass list follows when buildPasses is run again. Reads go through
 * textureAt, which answers null for an index out of range, so empty painters need no special case.
 */
#include "lib/Lumo/Multitexture.h"

#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Texture.h"

namespace Multitexture {

namespace {

// Only lengthens: existing elements keep their values and an array already long enough keeps its
// size.
template <class T>
void growTo(Array<T>& a, int n, const T& fill) {
  a.reserve(n);
  while (a.size() < n) a.append(fill);
}

}  // namespace

// Empty slots get no pass: a texture, a null and a texture give passes for slots 0 and 2. Without
// textures, the default pass carries slot -1, for which textureAt returns null.
void buildPasses(const Array<Texture*>& textures, Array<PassEntry>& passes, bool defaultPass) {
  passes.clear();
  for (int i = 0; i < textures.size(); ++i)
    if (textures[i]) passes.append(PassEntry{1, i});
  if (defaultPass && passes.empty()) passes.append(PassEntry{1, -1});
}

Texture* textureAt(const Array<Texture*>& textures, int pass) {
  return pass >= 0 && pass < textures.size() ? textures[pass] : nullptr;
}

void textureSize(const Array<Texture*>& textures, int pass, int& width, int& height) {
  const Texture* t = textureAt(textures, pass);
  width = t ? t->getWidth(0) : 0;
  height = t ? t->getHeight(0) : 0;
}

bool firstSet(const Array<Texture*>& textures) { return textureAt(textures, 0) != nullptr; }

bool firstTransparent(const Array<Texture*>& textures) {
  const Texture* t = textureAt(textures, 0);
  return t && t->isTransparent();
}

void setOnly(Array<Texture*>& textures, Texture* texture, Array<int32_t>* channels) {
  // Growing first gives an empty array a slot to write; setSize then drops any further ones.
  growTo<Texture*>(textures, 1, nullptr);
  textures.setSize(1);
  textures[0] = texture;
  if (!channels) return;
  growTo<int32_t>(*channels, 1, 0);
  channels->setSize(1);
}

void setSlot(Array<Texture*>& textures, int pass, Texture* texture, Array<int32_t>* channels, int channel) {
  if (pass < 0 || pass >= MAX_PASSES) return;
  // Skipped slots become null: setting pass 2 of an empty array leaves slots 0 and 1 null.
  growTo<Texture*>(textures, pass + 1, nullptr);
  textures[pass] = texture;
  if (!channels) return;
  growTo<int32_t>(*channels, pass + 1, 0);
  (*channels)[pass] = channel;
}

void setFourSlots(Array<Texture*>& textures, int pass, Texture* texture, Array<int32_t>& channels, int channel) {
  if (pass < 0 || pass >= MAX_PASSES) return;
  // Unlike setSlot, the arrays always end up exactly MAX_PASSES long, whichever pass is set.
  growTo<Texture*>(textures, MAX_PASSES, nullptr);
  textures.setSize(MAX_PASSES);
  growTo<int32_t>(channels, MAX_PASSES, 0);
  channels.setSize(MAX_PASSES);
  textures[pass] = texture;
  channels[pass] = channel;
}

void bindSlot(const Array<Texture*>& textures, int slot, Lumo::RenderState& rs) {
  if (Texture* t = textureAt(textures, slot))
    t->bind(rs);
  else
    rs.setTexturing(0);
}

void setFunction(ImageTexture* image, int32_t mode, int32_t tcc) {
  // Setting the same values again must not request a rebuild, as painters call this on each draw.
  if (image->mode == mode && image->tcc == tcc) return;
  image->mode = mode;
  image->tcc = tcc;
  image->forceRebuild = 1;
}

}  // namespace Multitexture
