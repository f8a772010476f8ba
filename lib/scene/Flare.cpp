/*
 * Describes the Flare class to the configuration system: the members that can be set by name, each
 * reached through its byte offset, and the named texture values. The work is all in describe,
 * which builds the class once and afterwards returns the cached one.
 */
#include "lib/scene/Flare.h"

#include <cstddef>

#include "lib/config/Class.h"
#include "lib/config/Constant.h"
#include "lib/config/Value.h"
#include "lib/config/ValueConversion.h"
#include "lib/config/ValueConverter.h"
#include "lib/config/Variable.h"
#include "lib/config/VectorConverters.h"

namespace {

// Defined ahead of `described` because objects of one file are initialised in order, and that
// initialiser is given describe, which uses this one.
ClassDescription description;
const bool described = describeAtStartup<&Sceno::Flare::describe>();

template <typename T>
InstanceVariable* key(const char* name, std::size_t offset) {
  // The member is known here only by its offset, so T must be its exact type; the compiler cannot
  // check the match.
  return new InstanceVariable(SymbolName(name), static_cast<int32_t>(offset), ValueConverter<T>::instance(),
                              nullValue());
}

}  // namespace

namespace Sceno {

// offsetof on a class with virtual functions is conditionally supported; the
// compilers we use give the plain byte offset.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
Class* Flare::describe() {
  (void)described;
  if (Class* cls = description.cached()) return cls;
  Class* cls = description.begin("Flare");
  cls->add(key<int>("textureType", offsetof(Flare, textureType)))
      ->add(key<float>("lineDist", offsetof(Flare, lineDist)))
      ->add(key<float>("xScale", offsetof(Flare, xScale)))
      ->add(key<float>("yScale", offsetof(Flare, yScale)))
      ->add(key<Math::Vector4>("color", offsetof(Flare, color)))
      ->add(new Constant(SymbolName("TEXTURE_HALO"), makeIntValue(TEXTURE_HALO)))
      ->add(new Constant(SymbolName("TEXTURE_DISK"), makeIntValue(TEXTURE_DISK)));
  return cls;
}
#pragma GCC diagnostic pop

}  // namespace Sceno
