/*
 * Turns script objects into painters and puts them in place of the simple painters of chosen
 * meshes. describe() publishes the fields and constants to the script class; replaceAll() then
 * reads each instance through configure() and hands its painters to the meshes. From there the
 * settings act in draw(), once per mesh drawn. A numeric field left at -1 counts as not set and
 * leaves the simple painter's state as it is.
 */
#include "lib/viewer/ConfiguredSimplePainter.h"

#include <cstddef>

#include "lib/Lumo/DrawTriMesh.h"
#include "lib/Lumo/Geometry.h"
#include "lib/Lumo/RenderState.h"
#include "lib/Lumo/Texture.h"
#include "lib/config/Class.h"
#include "lib/config/Constant.h"
#include "lib/config/Scope.h"
#include "lib/config/Value.h"
#include "lib/config/ValueConversion.h"
#include "lib/config/ValueConverter.h"
#include "lib/config/Variable.h"
#include "lib/util/ErrorStream.h"

namespace {

ClassDescription description;
const bool described = describeAtStartup<&ConfiguredSimplePainter::describe>();

constexpr uint8_t kTex0 = 0x06;
constexpr int kTfxShift = 35;

}  // namespace

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* ConfiguredSimplePainter::describe() {
  (void)described;
  // The class is built once and the cached one returned afterwards; building it again would add
  // the variables and constants a second time.
  if (Class* cls = description.cached()) return cls;
  using P = ConfiguredSimplePainter;
  Class* cls = description.begin("ConfiguredSimplePainter");
  // The offsets are taken from the start of the whole object, so they hold only as long as
  // getObject() returns that same address.
  cls->add(new InstanceVariable(SymbolName("blendFuncSrc"), offsetof(P, blendFuncSrc), ValueConverter<int>::instance(),
                                nullValue()))
      ->add(new InstanceVariable(SymbolName("blendFuncDst"), offsetof(P, blendFuncDst),
                                 ValueConverter<int>::instance(), nullValue()))
      ->add(new InstanceVariable(SymbolName("textureFunc"), offsetof(P, textureFunc), ValueConverter<int>::instance(),
                                 nullValue()))
      ->add(new InstanceVariable(SymbolName("replaceGeos"), offsetof(P, replaceGeos),
                                 ValueConverter<rt::vector<rt::string>>::instance(), nullValue()));
  const struct {
    const char* name;
    int value;
  } constants[] = {{"BLEND_ZERO", Lumo::BLEND_ZERO},
                   {"BLEND_ONE", Lumo::BLEND_ONE},
                   {"BLEND_SRC_ALPHA", Lumo::BLEND_SRC_ALPHA},
                   {"BLEND_DST_ALPHA", Lumo::BLEND_DST_ALPHA},
                   {"BLEND_ONE_MINUS_SRC_ALPHA", Lumo::BLEND_ONE_MINUS_SRC_ALPHA},
                   {"BLEND_ONE_MINUS_DST_ALPHA", Lumo::BLEND_ONE_MINUS_DST_ALPHA},
                   {"TEXTURE_MODULATE", ImageTexture::TEXTURE_MODULATE},
                   {"TEXTURE_DECAL", ImageTexture::TEXTURE_DECAL},
                   {"TEXTURE_HIGHLIGHT", ImageTexture::TEXTURE_HIGHLIGHT},
                   {"TEXTURE_HIGHLIGHT2", ImageTexture::TEXTURE_HIGHLIGHT2}};
  for (const auto& c : constants) cls->add(new Constant(SymbolName(c.name), makeIntValue(c.value)));
  return cls;
}
#pragma GCC diagnostic pop

// Remembering the replaced painter is what lets replaceAll() find this one again for the next mesh
// that used it.
void ConfiguredSimplePainter::copyTextureFrom(SimplePainter* painter) {
  replacedPainter = painter;
  setTexture(painter->getTexture(0));
}

void ConfiguredSimplePainter::replaceAll() {
  // The names are copied first, so the loop does not depend on the instance list staying unchanged
  // while painters are configured.
  rt::vector<rt::string> names;
  for (Scope* instance : describe()->getInstances()) names.push_back(instance->getName());
  const int simple = Base<SimplePainter>::descriptor.classId;
  for (const rt::string& name : names) {
    rt::vector<ConfiguredSimplePainter*> painters;
    auto make = [&]() {
      auto* p = new ConfiguredSimplePainter();
      painters.push_back(p);
      p->configure(name.c_str());
      return p;
    };
    // One painter is needed just to read `replaceGeos`. Its `replacedPainter` is still null, which
    // marks it as free for the first simple painter found below.
    ConfiguredSimplePainter* first = make();
    if (first->replaceGeos.empty()) {
      // Nothing can reach it.
      painters.clear();
      delete first;
      continue;
    }
    // The first painter's list: a later painter reads the same one.
    const rt::vector<rt::string> patterns = first->replaceGeos;
    for (const rt::string& pattern : patterns) {
      Array<Geometry*>& found = Base<Geometry>::findMatchingWithGroups(pattern.c_str());
      if (found.empty())
        LOG_MESSAGE(LOG_INFO2, "ConfiguredSimplePainter '" << name << "': no geometry matches '" << pattern << "'");
      for (Geometry* g : found) {
        for (int i = 0; i < g->getTriMeshCount(0); ++i) {
          DrawTriMesh* mesh = g->getTriMesh(0, i);
          Painter* old = mesh->getPainter();
          // Meshes without a painter or with another kind are left alone. Configured painters pass
          // this test too, so when several objects match a mesh the last one wins.
          if (!old || !old->isExactly(simple)) continue;
          auto* replaced = static_cast<SimplePainter*>(old);
          ConfiguredSimplePainter* chosen = nullptr;
          // Takes the painter already standing in for this one, or else the free first one. Meshes
          // with painters A, B, A get the first painter, a new one, then the first again, so
          // meshes that shared a painter still do.
          for (ConfiguredSimplePainter* p : painters)
            if (!p->replacedPainter || p->replacedPainter == replaced) {
              chosen = p;
              break;
            }
          if (!chosen) chosen = make();
          // A reused painter already has its texture; only one without a counterpart takes it
          // here.
          if (!chosen->replacedPainter) chosen->copyTextureFrom(replaced);
          mesh->setPainter(chosen);
        }
      }
    }
  }
}

void ConfiguredSimplePainter::draw(DrawTriMesh* mesh, const Array<int>& indexList, Lumo::RenderState& rs) {
  rs.lastPainter = this;
  rs.textureContextMode = 1;
  ImageTexture* image = nullptr;
  if (!texture) {
    rs.setTexturing(0);
    rs.setBlending(0);
    rs.setAlphaTestEnable(0);
  } else {
    texture->bind(rs);
    // The exact class test guards the cast, since TEX0 is read from the ImageTexture. Other kinds
    // of texture keep their own function.
    if (textureFunc >= 0 && texture->isExactly(Base<ImageTexture>::descriptor.classId)) {
      image = static_cast<ImageTexture*>(texture);
      // The function is two bits wide. Or-ing can only set bits, so the result is the requested
      // function when that field of the image's TEX0 is zero.
      const uint64_t tfx = uint64_t(textureFunc & 3) << kTfxShift;
      // Each context has its own register: context 0 writes 0x06 and context 1 writes 0x07.
      rs.appendRegisters({{uint8_t(kTex0 + rs.currentContext), image->TEX0 | tfx}});
    }
  }
  // Both factors must be set; with only one given, the blend function stays as it was.
  if (blendFuncSrc >= 0 && blendFuncDst >= 0) rs.setBlendFunc(blendFuncSrc, blendFuncDst);
  drawBatches(mesh, indexList, rs, vu1Entry);
  // This runs even if no factors were set, so painters that follow start from ordinary alpha
  // blending.
  rs.setBlendFunc(Lumo::BLEND_SRC_ALPHA, Lumo::BLEND_ONE_MINUS_SRC_ALPHA);
  // `image` is set only when TEX0 was overridden, so the plain value is written back in just that
  // case.
  if (image) rs.appendRegisters({{uint8_t(kTex0 + rs.currentContext), image->TEX0}});
}
