// Field handlers: one per field of a class level, built in `Qz::allocator` with
// `Qz::field(name, &member)`, which picks the handler for the member's type.
//
// The type names that QZ field lists carry and the encodings of the values:
//   "int", "unsigned int", "float", "Math::Angle"   4 bytes
//   "short" 2 bytes, "unsigned char" 1 byte
//   "bool"            an int32; the field becomes 1 when it is not 0
//   "Math::Vector3", "Math::Vector4", "Math::Quaternion"   16 bytes
//   "Math::Matrix4"   64 bytes, "Math::Box" 32 bytes
//   "char*"           a string; the field gets a copy on the runtime heap
//   "Base<T>*"        an ObjectRef, resolved after the file is read
//   "QzArray", "QzStaticArray"   int32 count, int32 element size, the elements
//   "PointersArray"   int32 count, count ObjectRefs
//   "QzStaticArray<QzArray<Math::Vector2> >"   int32 count, count "QzArray"s
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>

#include "console/ee/Heap.h"
#include "lib/Lumo/Base.h"
#include "lib/Lumo/QzIn.h"
#include "lib/math/Angle.h"
#include "lib/math/Vector2.h"
#include "lib/math/Vector3.h"
#include "lib/math/Vector4.h"
#include "lib/math/Quaternion.h"
#include "lib/math/Matrix4.h"
#include "lib/math/Box.h"
#include "lib/util/ErrorStream.h"

namespace Qz {

// How a value of type T is kept in a file: its type name, its size in the file
// and how its bytes become the value. Values are copied byte for byte unless a
// specialisation says otherwise.
template <class T>
struct Codec {
  static constexpr int fileSize = sizeof(T);
  static constexpr bool bytewise = true;
  static void decode(const unsigned char* bytes, T& value) {
    std::memcpy(static_cast<void*>(&value), bytes, sizeof(T));
  }
};

// The in-memory form of a 2D vector on the console took 16 bytes.
template <>
struct Codec<Math::Vector2> {
  static constexpr int fileSize = 16;
  static constexpr bool bytewise = false;
  static void decode(const unsigned char* bytes, Math::Vector2& value) {
    std::memcpy(&value.x, bytes, 4);
    std::memcpy(&value.y, bytes + 4, 4);
  }
};

template <class T>
struct TypeName;
template <> struct TypeName<int32_t> { static constexpr const char* name = "int"; };
template <> struct TypeName<uint32_t> { static constexpr const char* name = "unsigned int"; };
template <> struct TypeName<int16_t> { static constexpr const char* name = "short"; };
template <> struct TypeName<float> { static constexpr const char* name = "float"; };
template <> struct TypeName<uint8_t> { static constexpr const char* name = "unsigned char"; };
template <> struct TypeName<Math::Angle> { static constexpr const char* name = "Math::Angle"; };
template <> struct TypeName<Math::Vector3> { static constexpr const char* name = "Math::Vector3"; };
template <> struct TypeName<Math::Vector4> { static constexpr const char* name = "Math::Vector4"; };
template <> struct TypeName<Math::Quaternion> { static constexpr const char* name = "Math::Quaternion"; };
static_assert(sizeof(Math::Quaternion) == 16);
template <> struct TypeName<Math::Matrix4> { static constexpr const char* name = "Math::Matrix4"; };
static_assert(sizeof(Math::Matrix4) == 64);
template <> struct TypeName<Math::Box> { static constexpr const char* name = "Math::Box"; };
static_assert(sizeof(Math::Box) == 32);
static_assert(sizeof(Math::Angle) == 4 && sizeof(Math::Vector3) == 16 && sizeof(Math::Vector4) == 16);

// Bytes that the allocation operators can still give.
int64_t memoryLeft();

// Values as listings show them.
void describeFloats(std::string& out, const float* values, int n);  // "(1, 2.5)"
// In double quotes, with \" and \\ escaped and bytes outside printable ASCII as \xNN.
std::string quoted(const char* text);
inline void describeValue(std::string& out, int32_t v) { out += std::to_string(v); }
inline void describeValue(std::string& out, uint32_t v) { out += std::to_string(v); }
inline void describeValue(std::string& out, int16_t v) { out += std::to_string(v); }
inline void describeValue(std::string& out, uint8_t v) { out += std::to_string(v); }
void describeValue(std::string& out, float v);
inline void describeValue(std::string& out, Math::Angle v) { describeValue(out, float(v)); }
inline void describeValue(std::string& out, const Math::Vector2& v) { describeFloats(out, &v.x, 2); }
inline void describeValue(std::string& out, const Math::PaddedVector2& v) { describeFloats(out, &v.x, 2); }
void describeValue(std::string& out, const Math::Vector3& v);  // with w
void describeValue(std::string& out, const Math::Vector4& v);
void describeValue(std::string& out, const Math::Quaternion& v);
void describeValue(std::string& out, const Math::Matrix4& v);  // four rows
void describeValue(std::string& out, const Math::Box& v);
// Any other element: its size.
template <class T>
void describeValue(std::string& out, const T&) {
  out += "<" + std::to_string(sizeof(T)) + " bytes>";
}

// "N x SIZE bytes [" the first eight "...]", or "[]".
template <class T>
void describeElements(std::string& out, const T* items, int n, int fileSize) {
  if (n <= 0) {
    out += "[]";
    return;
  }
  out += std::to_string(n) + " x " + std::to_string(fileSize) + " bytes [";
  for (int k = 0; k < n && k < 8; ++k) {
    if (k) out += ", ";
    describeValue(out, items[k]);
  }
  out += n > 8 ? ", ...]" : "]";
}

// Reads one value of T; the destination is unchanged when the data has ended.
template <class T>
bool readValue(QzIn& in, T& value, const char* what) {
  unsigned char bytes[Codec<T>::fileSize];
  if (!in.readExact(bytes, Codec<T>::fileSize, what)) return false;
  Codec<T>::decode(bytes, value);
  return true;
}

// Reads n elements of T, in pieces, into `to`.
template <class T>
bool readElements(QzIn& in, T* to, int n, const char* what) {
  if constexpr (Codec<T>::bytewise) {
    return in.readExact(static_cast<void*>(to), n * Codec<T>::fileSize, what);
  } else {
    for (int i = 0; i < n; ++i)
      if (!readValue(in, to[i], what)) return false;
    return true;
  }
}

// A plain value copied from the file.
template <class T>
class SimpleWriter : public FieldHandler {
 public:
  SimpleWriter(const char* n, T* field) : FieldHandler(n, field) {}
  const char* typeName() const override { return TypeName<T>::name; }
  int read(QzIn& in) override { return readValue(in, *static_cast<T*>(address), "a field value"); }
  void describe(FieldValue& out) const override { describeValue(out.text, *static_cast<const T*>(address)); }
};

template <>
class SimpleWriter<bool> : public FieldHandler {
 public:
  SimpleWriter(const char* n, bool* field) : FieldHandler(n, field) {}
  const char* typeName() const override { return "bool"; }
  int read(QzIn& in) override {
    if (!in.readInt(stored_, "a field value")) return 0;
    *static_cast<bool*>(address) = stored_ != 0;
    return 1;
  }
  void describe(FieldValue& out) const override {
    out.text = *static_cast<const bool*>(address) ? "true" : "false";
    if (stored_ != 0 && stored_ != 1) out.text += " (" + std::to_string(stored_) + ")";
  }

 private:
  int32_t stored_ = 0;  // as the file has it
};

template <>
class SimpleWriter<char*> : public FieldHandler {
 public:
  SimpleWriter(const char* n, char** field) : FieldHandler(n, field) {}
  const char* typeName() const override { return "char*"; }
  int read(QzIn& in) override {
    char text[QzIn::kStringBuffer];
    in.readString(text);
    if (in.failed()) return 0;
    std::size_t length = std::strlen(text) + 1;
    char* copy = static_cast<char*>(ee::heapMalloc(length));
    if (!copy) FATAL_ERROR("SimpleWriter<char*>::read - no memory for %zu bytes", length);
    std::memcpy(copy, text, length);
    *static_cast<char**>(address) = copy;
    return 1;
  }
  void describe(FieldValue& out) const override {
    const char* text = *static_cast<char* const*>(address);
    out.text = text ? quoted(text) : "null";
  }
};

// Reference slots hold the raw ObjectRef until the file's references are resolved.
inline void storeRef(void* slot, ObjectRef ref) {
  intptr_t raw = ref;
  std::memcpy(slot, &raw, sizeof raw);
}
inline ObjectRef storedRef(const void* slot) {
  intptr_t raw;
  std::memcpy(&raw, slot, sizeof raw);
  return static_cast<ObjectRef>(raw);
}

// A pointer to an object of registered class T.
template <class T>
class RefWriter : public FieldHandler {
 public:
  RefWriter(const char* n, T** field) : FieldHandler(n, field) {}
  const char* typeName() const override { return "Base<T>*"; }
  int read(QzIn& in) override {
    int32_t ref = -1;
    if (!in.readInt(ref, "a reference")) return 0;
    storeRef(address, ref);
    return 1;
  }
  void resolve() override {
    ObjectRef ref = storedRef(address);
    *static_cast<T**>(address) = ref < 0 ? nullptr : Base<T>::resolvePointer(ref);
  }
  void describe(FieldValue& out) const override { out.reference(storedRef(address)); }
};

}  // namespace Qz

// The array field types. Each keeps its elements in a plain array and reads
// itself through a small virtual base.
class ArrayBase {
 public:
  virtual int read(QzIn& in) = 0;
  virtual void describe(Qz::FieldValue& out) const = 0;
};

// Reads the count and element size (-1: none in the file) of an array field,
// checking them against the element, the data and the memory left for
// elements of `memorySize` bytes; 0 count means "keep the array".
bool readArrayHeader(QzIn& in, int32_t& count, int elementSize, int memorySize, const char* arrayType);

template <class T>
class QzArray : public Array<T>, public ArrayBase {
 public:
  int read(QzIn& in) override {
    int32_t count = 0;
    if (!readArrayHeader(in, count, Qz::Codec<T>::fileSize, sizeof(T), "QzArray")) return 0;
    if (count <= 0) return 1;
    if (this->capacity() < count) this->reserve(count);
    this->setSize(count);
    return Qz::readElements(in, this->begin(), count, "the elements of a QzArray") ? 1 : 0;
  }
  void describe(Qz::FieldValue& out) const override {
    Qz::describeElements(out.text, this->begin(), this->size(), Qz::Codec<T>::fileSize);
  }
};

template <class T>
struct StaticArray {
  T* data = nullptr;
  int size = 0;
};

class QzStaticArrayBase {
 public:
  virtual int read(QzIn& in) = 0;
  virtual void describe(Qz::FieldValue& out) const = 0;
};

template <class T>
class QzStaticArray : public StaticArray<T>, public QzStaticArrayBase {
 public:
  int read(QzIn& in) override {
    int32_t count = 0;
    if (!readArrayHeader(in, count, Qz::Codec<T>::fileSize, sizeof(T), "QzStaticArray")) return 0;
    if (count <= 0) return 1;
    growTo(count);
    return Qz::readElements(in, this->data, count, "the elements of a QzStaticArray") ? 1 : 0;
  }
  void describe(Qz::FieldValue& out) const override {
    Qz::describeElements(out.text, this->data, this->size, Qz::Codec<T>::fileSize);
  }
  // A new buffer of n elements holding the old ones, when it holds fewer.
  void growTo(int n) {
    if (this->size >= n) return;
    T* buffer = new T[n];
    for (int i = 0; i < this->size; ++i) buffer[i] = this->data[i];
    delete[] this->data;
    this->data = buffer;
    this->size = n;
  }
};

class PointersArrayBase {
 public:
  virtual int read(QzIn& in) = 0;
  virtual void resolve() = 0;
  virtual void describe(Qz::FieldValue& out) const = 0;
};

template <class T>
class PointersArray : public Array<T*>, public PointersArrayBase {
 public:
  int read(QzIn& in) override {
    int32_t count = 0;
    if (!readArrayHeader(in, count, -1, sizeof(T*), "PointersArray")) return 0;
    if (count <= 0) return 1;
    if (this->capacity() < count) this->reserve(count);
    this->setSize(count);
    for (int i = 0; i < count; ++i) {
      int32_t ref = -1;
      if (!in.readInt(ref, "the references of a PointersArray")) return 0;
      Qz::storeRef(&(*this)[i], ref);
    }
    return 1;
  }
  void resolve() override {
    for (int i = 0; i < this->size(); ++i) {
      ObjectRef ref = Qz::storedRef(&(*this)[i]);
      (*this)[i] = ref < 0 ? nullptr : Base<T>::resolvePointer(ref);
    }
  }
  void describe(Qz::FieldValue& out) const override {
    out.list = true;
    out.text = std::to_string(this->size()) + " references";
    for (int i = 0; i < this->size(); ++i) out.references.push_back(Qz::storedRef(&(*this)[i]));
  }
};

namespace Qz {

class ArrayWriter : public FieldHandler {
 public:
  ArrayWriter(const char* n, ArrayBase* field) : FieldHandler(n, field) {}
  const char* typeName() const override { return "QzArray"; }
  int read(QzIn& in) override {
    if (static_cast<ArrayBase*>(address)->read(in)) return 1;
    if (!in.failed()) FATAL_ERROR("SimpleWriter<ArrayBase*>::read(QzIn& is) - failed");
    return 0;
  }
  void describe(FieldValue& out) const override { static_cast<const ArrayBase*>(address)->describe(out); }
};

class StaticArrayWriter : public FieldHandler {
 public:
  StaticArrayWriter(const char* n, QzStaticArrayBase* field) : FieldHandler(n, field) {}
  const char* typeName() const override { return "QzStaticArray"; }
  int read(QzIn& in) override {
    if (static_cast<QzStaticArrayBase*>(address)->read(in)) return 1;
    if (!in.failed()) FATAL_ERROR("SimpleWriter<QzStaticArrayBase*>::read(QzIn& is) - failed");
    return 0;
  }
  void describe(FieldValue& out) const override { static_cast<const QzStaticArrayBase*>(address)->describe(out); }
};

class PointersArrayWriter : public FieldHandler {
 public:
  PointersArrayWriter(const char* n, PointersArrayBase* field) : FieldHandler(n, field) {}
  const char* typeName() const override { return "PointersArray"; }
  int read(QzIn& in) override { return static_cast<PointersArrayBase*>(address)->read(in); }
  void resolve() override { static_cast<PointersArrayBase*>(address)->resolve(); }
  void describe(FieldValue& out) const override { static_cast<const PointersArrayBase*>(address)->describe(out); }
};

// A static array of arrays of 2D vectors, in either memory form (the file's
// elements are 16 bytes in both).
template <class V>
class Vector2ArraysWriter : public FieldHandler {
 public:
  Vector2ArraysWriter(const char* n, QzStaticArray<QzArray<V>>* field) : FieldHandler(n, field) {}
  const char* typeName() const override { return "QzStaticArray<QzArray<Math::Vector2> >"; }
  int read(QzIn& in) override {
    auto* arrays = static_cast<QzStaticArray<QzArray<V>>*>(address);
    int32_t count = 0;
    if (!readArrayHeader(in, count, -1, sizeof(QzArray<V>), typeName())) return 0;
    if (count <= 0) return 1;
    arrays->growTo(count);
    for (int i = 0; i < count; ++i)
      if (!arrays->data[i].read(in)) return 0;
    return 1;
  }
  void describe(FieldValue& out) const override {
    const auto* arrays = static_cast<const QzStaticArray<QzArray<V>>*>(address);
    out.text = std::to_string(arrays->size) + " arrays [";
    for (int i = 0; i < arrays->size; ++i) {
      FieldValue inner;
      arrays->data[i].describe(inner);
      out.text += (i ? "; " : "") + inner.text;
    }
    out.text += "]";
  }
};

template <class H, class... Args>
FieldHandler* make(Args... args) {
  static_assert(sizeof(H) <= HandlerPool::kRecordSize);
  return new (allocator->take(sizeof(H))) H(args...);
}

template <class T>
FieldHandler* field(const char* name, T* member) {
  return make<SimpleWriter<T>>(name, member);
}
template <class T>
  requires std::is_base_of_v<BaseOfBase, T>
FieldHandler* field(const char* name, T** member) {
  return make<RefWriter<T>>(name, member);
}
inline FieldHandler* field(const char* name, char** member) { return make<SimpleWriter<char*>>(name, member); }
template <class T>
FieldHandler* field(const char* name, QzArray<T>* member) {
  return make<ArrayWriter>(name, static_cast<ArrayBase*>(member));
}
template <class T>
FieldHandler* field(const char* name, QzStaticArray<T>* member) {
  return make<StaticArrayWriter>(name, static_cast<QzStaticArrayBase*>(member));
}
template <class T>
FieldHandler* field(const char* name, PointersArray<T>* member) {
  return make<PointersArrayWriter>(name, static_cast<PointersArrayBase*>(member));
}
inline FieldHandler* field(const char* name, QzStaticArray<QzArray<Math::Vector2>>* member) {
  return make<Vector2ArraysWriter<Math::Vector2>>(name, member);
}
inline FieldHandler* field(const char* name, QzStaticArray<QzArray<Math::PaddedVector2>>* member) {
  return make<Vector2ArraysWriter<Math::PaddedVector2>>(name, member);
}

}  // namespace Qz
