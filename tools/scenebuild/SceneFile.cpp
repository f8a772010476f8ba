/*
 * Hands out one block per class and numbers the classes in the order they are first asked for;
 * references to a class's objects carry that number. block() registers a class, while classIndex()
 * and count() only look, so asking them about an unknown class adds nothing.
 */
#include "tools/scenebuild/SceneFile.h"

namespace scenebuild {

QzWriter::Block& SceneFile::block(const std::string& className, const std::vector<QzWriter::Field>& fields) {
  auto it = indices_.find(className);
  if (it != indices_.end()) {
    for (QzWriter::Block& b : file_.blocks()) {
      if (b.className != className) continue;
      // A block made early (for a reference) gets its fields with its first object.
      if (b.fields.empty())
        for (const QzWriter::Field& f : fields) b.field(f.type, f.name);
      return b;
    }
  }
  // Taken before the insertion below, so the first class gets 0.
  int32_t index = static_cast<int32_t>(indices_.size());
  indices_[className] = index;
  QzWriter::Block& b = file_.block(className, index);
  for (const QzWriter::Field& f : fields) b.field(f.type, f.name);
  return b;
}

int32_t SceneFile::classIndex(const std::string& className) const {
  auto it = indices_.find(className);
  return it == indices_.end() ? -1 : it->second;
}

int32_t SceneFile::count(const std::string& className) {
  for (const QzWriter::Block& b : file_.blocks())
    if (b.className == className) return static_cast<int32_t>(b.objects.size());
  return 0;
}

}  // namespace scenebuild
