#include "tools/qzdump/QzDump.h"

#include <sys/mman.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <vector>

#include "console/ee/Console.h"
#include "lib/Lumo/QzIn.h"
#include "lib/Lumo/SimpleWriter.h"
#include "lib/Lumo/Texture.h"

namespace QzDump {

namespace {

struct Field {
  std::string type, name;
};

struct Object {
  std::vector<std::string> names;  // in the order read
  std::vector<Qz::FieldValue> values;
};

struct Block {
  std::string className;
  int32_t classIndex = -1;
  int32_t count = 0;
  std::vector<Field> fields;
  std::vector<Object> objects;
};

// The blocks of a file as the reader reads them: every field through its
// class's own handler, so that the listing holds what the game reads.
class Listing : public QzListener {
 public:
  std::vector<Block> blocks;

  void classBlock(const char* className, int32_t classIndex) override {
    blocks.push_back({className, classIndex, 0, {}, {}});
  }
  void objectCount(int32_t count) override { blocks.back().count = count; }
  void fieldListed(const char* type, const char* name) override { blocks.back().fields.push_back({type, name}); }
  void objectStarted() override { blocks.back().objects.emplace_back(); }
  void levelName(const char* name) override { blocks.back().objects.back().names.push_back(name); }
  void fieldRead(const Qz::FieldHandler& field) override {
    Qz::FieldValue value;
    field.describe(value);
    blocks.back().objects.back().values.push_back(std::move(value));
  }
};

// The file is loaded as the game loads it, with every one of its checks;
// what it loads is forgotten again.
//
// The swappable-textures buffer is another file's content: while the file is
// read, the buffer is as large as a level may ask (address space reserved,
// never touched), so that only the file's own faults count.
class AnySwapBuffer {
 public:
  AnySwapBuffer() : savedBuffer_(ImageTexture::swapBuffer), savedSize_(ImageTexture::swapBufferSize) {
    void* p = ::mmap(nullptr, kSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return;
    reserved_ = static_cast<uint8_t*>(p);
    ImageTexture::swapBuffer = reserved_;
    ImageTexture::swapBufferSize = INT32_MAX;
  }
  ~AnySwapBuffer() {
    ImageTexture::swapBuffer = savedBuffer_;
    ImageTexture::swapBufferSize = savedSize_;
    if (reserved_) ::munmap(reserved_, kSize);
  }
  AnySwapBuffer(const AnySwapBuffer&) = delete;
  AnySwapBuffer& operator=(const AnySwapBuffer&) = delete;

 private:
  static constexpr std::size_t kSize = std::size_t(INT32_MAX);
  uint8_t* savedBuffer_;
  int32_t savedSize_;
  uint8_t* reserved_ = nullptr;
};

std::string placeReferences(const Qz::FieldValue& value, const std::function<std::string(int32_t)>& target) {
  std::string out;
  std::size_t next = 0;
  for (char c : value.text) {
    if (c == Qz::FieldValue::kReference && next < value.references.size())
      out += target(value.references[next++]);
    else
      out += c;
  }
  return out;
}

}  // namespace

bool dump(const std::string& name, std::ostream& out, std::string* error) {
  Listing listing;
  bool ok = false, compressed = false;
  std::string message;
  std::vector<QzIn::ClassTableEntry> table;
  {
    AnySwapBuffer swap;
    QzIn in;
    in.setListener(&listing);
    in.open(name.c_str());
    BaseDescriptor::reserveAll();
    in.load();
    ok = !in.failed();
    if (!ok) message = in.error().empty() ? "the reader refuses the file" : in.error().c_str();
    compressed = in.compressed();
    for (const auto& e : in.classTable()) table.push_back(e);
  }
  BaseDescriptor::clearAll(true);
  const std::vector<Block>& blocks = listing.blocks;

  // The objects of each class index, for naming the references.
  std::map<int, const Block*> byIndex;
  for (const Block& b : blocks)
    if (!byIndex.count(b.classIndex)) byIndex[b.classIndex] = &b;
  auto target = [&](int32_t ref) -> std::string {
    if (ref < 0) return "null";
    int ci = objectRefClass(ref), oi = objectRefIndex(ref);
    std::string s = "-> " + std::to_string(ci) + ":" + std::to_string(oi);
    auto it = byIndex.find(ci);
    if (it == byIndex.end()) return s + " (no block with that class index)";
    const Block& b = *it->second;
    if (oi >= static_cast<int>(b.objects.size())) return s + " (past the end of '" + b.className + "')";
    const Object& o = b.objects[std::size_t(oi)];
    return s + " " + b.className + " '" + (o.names.empty() ? "" : o.names.back()) + "'";
  };

  out << "file '" << name << "'";
  if (ok || !table.empty()) out << (compressed ? " (zlib)" : " (stored)");
  out << "\nclass table: " << table.size() << " entries\n";
  for (const auto& e : table) out << "  " << e.className.c_str() << " " << e.count << "\n";
  for (const Block& b : blocks) {
    out << "block '" << b.className << "' class index " << b.classIndex << ", " << b.count << " objects\n";
    for (const Field& f : b.fields) out << "  field " << f.type << " " << f.name << "\n";
    for (std::size_t k = 0; k < b.objects.size(); ++k) {
      const Object& o = b.objects[k];
      out << "  [" << k << "] '" << (o.names.empty() ? "" : o.names.back()) << "'";
      if (o.names.size() > 1) {
        out << " (levels:";
        for (const std::string& n : o.names) out << " '" << n << "'";
        out << ")";
      }
      out << "\n";
      for (std::size_t v = 0; v < o.values.size() && v < b.fields.size(); ++v) {
        const Qz::FieldValue& value = o.values[v];
        out << "    " << b.fields[v].name << " = " << placeReferences(value, target);
        if (value.list)
          for (int32_t r : value.references) out << "\n      " << target(r);
        out << "\n";
      }
    }
  }
  // The listing shows what could be read; whether the file is sound is the
  // reader's to say.
  if (!ok) {
    out << "error: " << message << "\n";
    if (error) *error = message;
    return false;
  }
  return true;
}

}  // namespace QzDump
