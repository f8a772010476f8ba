// What the multi-pass painters share: one texture slot per pass slot (a slot
// may be null), a texture-coordinate channel per slot for some of them, and
// the pass list built once after loading from the slots that hold a texture.
//
// A mesh drawn by a multi-pass painter keeps its batches group after group:
// entry g × G + k is batch k of group g, G being the painter's group size.
#pragma once

#include <cstdint>

#include "lib/Lumo/Array.h"

class ImageTexture;
class Texture;
namespace Lumo {
class RenderState;
}

struct PassEntry {
  int32_t numTextures;
  // The slot the pass binds, -1 for a pass without a texture.
  int32_t textureIndex;
};

namespace Multitexture {

// The slots that `setTexture` (pass, ...) accepts: 0 to MAX_PASSES - 1.
constexpr int MAX_PASSES = 4;

// A pass {1, i} for each slot i that holds a texture; with `defaultPass`, one
// pass {1, -1} when none does.
void buildPasses(const Array<Texture*>& textures, Array<PassEntry>& passes, bool defaultPass);

// The texture of a slot, null past the slots.
Texture* textureAt(const Array<Texture*>& textures, int pass);
// Level 0's size of a slot's texture; 0 and 0 for a null slot or one past the slots.
void textureSize(const Array<Texture*>& textures, int pass, int& width, int& height);
// Slot 0 holds a texture.
bool firstSet(const Array<Texture*>& textures);
// Slot 0 holds a texture that is transparent.
bool firstTransparent(const Array<Texture*>& textures);

// Exactly one slot, holding the texture; with channels, one channel too
// (channel 0 keeps its value, 0 when new).
void setOnly(Array<Texture*>& textures, Texture* texture, Array<int32_t>* channels);
// Slot `pass` (0 to 3) receives the texture, growing the slots (null) to
// pass + 1; with channels, they grow alike (0) and channel `pass` receives
// `channel`. A pass of 4 or more changes nothing.
void setSlot(Array<Texture*>& textures, int pass, Texture* texture, Array<int32_t>* channels, int channel);

// Exactly four slots and four channels (new slots null, new channels 0);
// slot `pass` (0 to 3) receives the texture and channel `pass` the channel. A
// pass of 4 or more changes nothing.
void setFourSlots(Array<Texture*>& textures, int pass, Texture* texture, Array<int32_t>& channels, int channel);

// Binds the slot's texture; a slot emptied since the passes were built turns
// texturing off instead.
void bindSlot(const Array<Texture*>& textures, int slot, Lumo::RenderState& rs);

// The image's texture function and colour component; a change marks the
// image for a rebuild, so the next bind writes it even where the texture is
// already bound.
void setFunction(ImageTexture* image, int32_t mode, int32_t tcc);

// Element by element into `to`, which gets a buffer of its own.
template <class T>
void copyElements(Array<T>& to, const Array<T>& from) {
  to.drop();
  to.reserve(from.size());
  for (const T& v : from) to.append(v);
}

// A new painter of the same class with every field copied: the painter part
// (the name shared), the slots, channels and passes element by element, the
// shininess power. The caller copies the class's other fields.
template <class P>
P* copyOf(const P& from) {
  auto* c = new P();
  c->setName(from.getName());
  c->material = from.material;
  c->skipStateSetup = from.skipStateSetup;
  c->duplicateOf = from.duplicateOf;
  copyElements<Texture*>(c->textures, from.textures);
  if constexpr (requires { from.channels; }) copyElements<int32_t>(c->channels, from.channels);
  copyElements(c->passes, from.passes);
  c->shininessPower = from.shininessPower;
  return c;
}

}  // namespace Multitexture
