#include "tools/qzdump/QzDump.h"

#include <sys/mman.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <map>
#include <vector>

#include "console/ee/Console.h"
#include "lib/Lumo/QzIn.h"
#include "lib/Lumo/Texture.h"

namespace QzDump {

namespace {

// One level of an object record: its name and its bases' levels.
struct Shape {
  std::vector<Shape> bases;
  int fields = 0;
};

// Parses "(" bases... count ")".
bool parseShape(const std::string& text, std::size_t& at, Shape& shape) {
  if (at >= text.size() || text[at] != '(') return false;
  ++at;
  while (at < text.size() && text[at] == '(') {
    shape.bases.emplace_back();
    if (!parseShape(text, at, shape.bases.back())) return false;
  }
  int n = 0;
  while (at < text.size() && text[at] >= '0' && text[at] <= '9') n = n * 10 + (text[at++] - '0');
  shape.fields = n;
  if (at >= text.size() || text[at] != ')') return false;
  ++at;
  return true;
}

int fieldCount(const Shape& s) {
  int n = s.fields;
  for (const Shape& b : s.bases) n += fieldCount(b);
  return n;
}

struct Field {
  std::string type, name;
};

struct Value {
  std::string text;           // the printed value, references aside
  std::vector<int32_t> refs;  // references, printed with their targets
  bool isRefList = false;
};

struct Object {
  std::vector<std::string> names;  // in the order read
  std::vector<Value> values;
};

struct Block {
  std::string className;
  int32_t classIndex = -1;
  int32_t count = 0;
  bool registered = false;
  bool shapeMatches = true;
  std::vector<Field> fields;
  std::vector<Object> objects;
};

std::string number(float f) {
  char b[32];
  std::snprintf(b, sizeof b, "%g", static_cast<double>(f));
  return b;
}

std::string floats(const unsigned char* bytes, int n) {
  std::string s = "(";
  for (int i = 0; i < n; ++i) {
    float f;
    std::memcpy(&f, bytes + 4 * i, 4);
    s += (i ? ", " : "") + number(f);
  }
  return s + ")";
}

std::string quoted(const char* text) {
  std::string s = "\"";
  for (const char* p = text; *p; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    if (c == '"' || c == '\\') {
      s += '\\';
      s += static_cast<char>(c);
    } else if (c < 32 || c > 126) {
      char b[8];
      std::snprintf(b, sizeof b, "\\x%02X", c);
      s += b;
    } else {
      s += static_cast<char>(c);
    }
  }
  return s + "\"";
}

class Reader {
 public:
  explicit Reader(QzIn& in) : in_(in) {}

  bool readValue(const std::string& type, Value& v) {
    unsigned char b[64];
    int32_t i = 0;
    if (type == "int") {
      if (!in_.readInt(i)) return false;
      v.text = std::to_string(i);
    } else if (type == "unsigned int") {
      if (!in_.readInt(i)) return false;
      v.text = std::to_string(static_cast<uint32_t>(i));
    } else if (type == "short") {
      int16_t s;
      if (!in_.readExact(&s, 2, "a short")) return false;
      v.text = std::to_string(s);
    } else if (type == "unsigned char") {
      if (!in_.readExact(b, 1, "an unsigned char")) return false;
      v.text = std::to_string(b[0]);
    } else if (type == "float" || type == "Math::Angle") {
      if (!in_.readExact(b, 4, "a float")) return false;
      v.text = floats(b, 1).substr(1);
      v.text.pop_back();
    } else if (type == "bool") {
      if (!in_.readInt(i)) return false;
      v.text = i ? "true" : "false";
      if (i != 0 && i != 1) v.text += " (" + std::to_string(i) + ")";
    } else if (type == "Math::Vector3" || type == "Math::Vector4" || type == "Math::Quaternion") {
      if (!in_.readExact(b, 16, "a vector")) return false;
      v.text = floats(b, 4);
    } else if (type == "Math::Matrix4") {
      if (!in_.readExact(b, 64, "a matrix")) return false;
      v.text = floats(b, 4) + " " + floats(b + 16, 4) + " " + floats(b + 32, 4) + " " + floats(b + 48, 4);
    } else if (type == "Math::Box") {
      if (!in_.readExact(b, 32, "a box")) return false;
      int32_t valid;
      std::memcpy(&valid, b + 12, 4);
      v.text = valid ? "{" + floats(b, 3) + " to " + floats(b + 16, 3) + "}" : "{ INVALID BBOX }";
    } else if (type == "char*") {
      char text[QzIn::kStringBuffer];
      in_.readString(text);
      if (in_.failed()) return false;
      v.text = quoted(text);
    } else if (type == "Base<T>*") {
      if (!in_.readInt(i)) return false;
      v.refs.push_back(i);
    } else if (type == "QzArray" || type == "QzStaticArray") {
      return readArray(v, true);
    } else if (type == "PointersArray") {
      int32_t n = 0;
      if (!in_.readInt(n, "an array count")) return false;
      if (n > 0 && int64_t(n) * 4 > in_.remainingBound()) {
        in_.fault("a PointersArray of %d elements runs past the end of the data", n);
        return false;
      }
      v.isRefList = true;
      for (int k = 0; k < n; ++k) {
        if (!in_.readInt(i, "the references of a PointersArray")) return false;
        v.refs.push_back(i);
      }
    } else if (type == "QzStaticArray<QzArray<Math::Vector2> >") {
      int32_t n = 0;
      if (!in_.readInt(n, "an array count")) return false;
      if (n > 0 && int64_t(n) * 8 > in_.remainingBound()) {
        in_.fault("a QzStaticArray of %d arrays runs past the end of the data", n);
        return false;
      }
      v.text = std::to_string(n > 0 ? n : 0) + " arrays [";
      for (int k = 0; k < n; ++k) {
        Value inner;
        if (!readArray(inner, true)) return false;
        v.text += (k ? "; " : "") + inner.text;
      }
      v.text += "]";
    } else if (type == "ImageTexture::Image") {
      return readTextureLevel(v);
    } else {
      in_.fault("unknown field type '%s'", type.c_str());
      return false;
    }
    return true;
  }

 private:
  // Six int32 values (width, height, gsOffset, qwc, tbw, swappable), then an
  // offset into the swappable-textures buffer or qwc x 16 bytes of pixels.
  bool readTextureLevel(Value& v) {
    int32_t w[6];
    for (int32_t& x : w)
      if (!in_.readInt(x, "a texture level")) return false;
    v.text = std::to_string(w[0]) + "x" + std::to_string(w[1]) + " gsOffset " + std::to_string(w[2]) + " tbw " +
             std::to_string(w[4]) + " qwc " + std::to_string(w[3]);
    if (w[5]) {
      int32_t offset = 0;
      if (!in_.readInt(offset, "a swappable level's offset")) return false;
      v.text += " swappable at " + std::to_string(offset);
      return true;
    }
    if (w[3] < 0 || int64_t(w[3]) * 16 > in_.remainingBound()) {
      in_.fault("a texture level of %d quadwords runs past the end of the data", w[3]);
      return false;
    }
    unsigned char skip[256];
    for (int64_t left = int64_t(w[3]) * 16; left > 0;) {
      int piece = left > 256 ? 256 : int(left);
      if (!in_.readExact(skip, piece, "a texture level's pixels")) return false;
      left -= piece;
    }
    return true;
  }

  bool readArray(Value& v, bool withSize) {
    int32_t n = 0, size = 0;
    if (!in_.readInt(n, "an array count")) return false;
    if (withSize && !in_.readInt(size, "an array element size")) return false;
    if (n <= 0) {
      v.text = "[]";
      return true;
    }
    if (size <= 0 || size > 4096 || int64_t(n) * size > in_.remainingBound()) {
      in_.fault("an array of %d elements of %d bytes runs past the end of the data", n, size);
      return false;
    }
    v.text = std::to_string(n) + " x " + std::to_string(size) + " bytes [";
    std::vector<unsigned char> element(static_cast<std::size_t>(size));
    for (int k = 0; k < n; ++k) {
      if (!in_.readExact(element.data(), size, "the elements of an array")) return false;
      if (k == 8) v.text += ", ...";
      if (k >= 8) continue;
      std::string e;
      if (size == 4)
        e = floats(element.data(), 1).substr(1), e.pop_back();
      else if (size % 4 == 0 && size <= 64)
        e = floats(element.data(), size / 4);
      else
        e = "<" + std::to_string(size) + " bytes>";
      v.text += (k ? ", " : "") + e;
    }
    v.text += "]";
    return true;
  }

  QzIn& in_;
};

// Reads one level of an object record and, depth first, its bases' levels.
bool readLevel(QzIn& in, Reader& reader, const Shape& shape, const Block& block, std::size_t& field, Object& o) {
  char text[QzIn::kStringBuffer];
  in.readString(text);
  o.names.push_back(text);
  in.readString(text);
  if (in.failed()) return false;
  for (const Shape& b : shape.bases)
    if (!readLevel(in, reader, b, block, field, o)) return false;
  for (int k = 0; k < shape.fields && field < block.fields.size(); ++k, ++field) {
    o.values.emplace_back();
    if (!reader.readValue(block.fields[field].type, o.values.back())) return false;
  }
  return true;
}

// The reader's verdict on the file: the game's own loading, with every one of
// its checks, and its message when it refuses the file. What it loads is
// forgotten again.
//
// The swappable-textures buffer is another file's content: while the file is
// judged, the buffer is as large as a level may ask (address space reserved,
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

bool readerAccepts(const std::string& name, std::string* message) {
  bool ok;
  {
    AnySwapBuffer swap;
    ee::ConsoleCapture quiet;  // its statistics line and its report
    QzIn in;
    in.open(name.c_str());
    BaseDescriptor::reserveAll();
    in.load();
    ok = !in.failed();
    if (!ok) *message = in.error().empty() ? "the reader refuses the file" : in.error().c_str();
  }
  BaseDescriptor::clearAll(true);
  return ok;
}

}  // namespace

bool dump(const std::string& name, std::ostream& out, std::string* error) {
  std::string refusal;
  bool accepted = readerAccepts(name, &refusal);
  bool savedTempClose = QzIn::tempClose;
  QzIn::tempClose = false;
  QzIn in;
  in.open(name.c_str());
  QzIn::tempClose = savedTempClose;
  std::vector<Block> blocks;
  if (!in.failed()) {
    Reader reader(in);
    while (!in.failed() && !in.atEnd()) {
      Block b;
      char text[QzIn::kStringBuffer];
      in.readString(text);
      b.className = text;
      in.readInt(b.classIndex, "a class block header");
      in.readInt(b.count, "a class block header");
      if (in.failed()) break;
      if (b.count < 0 || int64_t(b.count) * 8 > in.remainingBound()) {
        in.fault("class block '%s' announces %d objects, more than the data can hold", text, b.count);
        break;
      }
      blocks.push_back(b);
      Block& block = blocks.back();
      if (block.count == 0) continue;
      // The class's record shape, or one level holding every field.
      Shape shape;
      BaseDescriptor* d = BaseDescriptor::find(text);
      block.registered = d && d->shape;
      // The field list has no count: take the registered class's, else read
      // type and name pairs while they look like field types.
      if (block.registered) {
        rt::string s;
        d->shape(s);
        std::size_t at = 0;
        parseShape(std::string(s.c_str()), at, shape);
        for (int k = fieldCount(shape); k > 0; --k) {
          char type[QzIn::kStringBuffer], field[QzIn::kStringBuffer];
          in.readString(type).readString(field);
          block.fields.push_back({type, field});
        }
      } else {
        in.fault("class '%s' is not registered: its field list has no length", text);
        break;
      }
      for (int k = 0; k < block.count && !in.failed(); ++k) {
        Object o;
        std::size_t field = 0;
        readLevel(in, reader, shape, block, field, o);
        block.objects.push_back(std::move(o));
      }
    }
    in.close();
  }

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
    return s + " " + b.className + " '" + b.objects[oi].names.back() + "'";
  };

  out << "file '" << name << "'";
  if (!in.failed() || !in.classTable().empty()) out << (in.compressed() ? " (zlib)" : " (stored)");
  out << "\nclass table: " << in.classTable().size() << " entries\n";
  for (const auto& e : in.classTable()) out << "  " << e.className.c_str() << " " << e.count << "\n";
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
        const Value& value = o.values[v];
        out << "    " << b.fields[v].name << " = ";
        if (value.isRefList) {
          out << value.refs.size() << " references";
          for (int32_t r : value.refs) out << "\n      " << target(r);
        } else if (!value.refs.empty()) {
          out << target(value.refs[0]);
        } else {
          out << value.text;
        }
        out << "\n";
      }
    }
  }
  // The listing shows what it could read; whether the file is sound is the
  // reader's to say.
  if (!accepted || in.failed()) {
    std::string message = accepted ? in.error().c_str() : refusal;
    out << "error: " << message << "\n";
    if (error) *error = message;
    return false;
  }
  return true;
}

}  // namespace QzDump
