// Class descriptors and the named-instance registry of every class that QZ data
// files load.
//
// Every loadable class T derives from Base<T> (through Registered<T, Bases...>,
// see Registered.h). Base<T> keeps, in static storage, the instances of T in the
// order read, the groups of objects of derived classes that were added to T's
// registry, and T's descriptor. The descriptors of all classes form one global
// registry through which the QZ reader drives the classes by name.
#pragma once

#include <cstdint>
#include <cstring>

#include "lib/Lumo/Array.h"
#include "lib/util/StringUtil.h"

class QzIn;
namespace Lumo {
class StringAllocator;
}

// A reference inside one QZ file: bits 31 to 20 the file's class index, bits 19
// to 0 the object's position in that class's block; negative is null.
using ObjectRef = int32_t;
constexpr int kObjectRefClassShift = 20;
constexpr int32_t kObjectRefIndexMask = 0xFFFFF;
constexpr int kMaxFileClassIndex = 2047;
constexpr int kMaxBlockObjects = 0x100000;

inline constexpr ObjectRef makeObjectRef(int classIndex, int position) {
  return static_cast<ObjectRef>((static_cast<uint32_t>(classIndex) << kObjectRefClassShift) |
                                (static_cast<uint32_t>(position) & kObjectRefIndexMask));
}
inline constexpr int objectRefClass(ObjectRef ref) { return ref >> kObjectRefClassShift; }
inline constexpr int objectRefIndex(ObjectRef ref) { return ref & kObjectRefIndexMask; }

// The root of every registered class: a name and a run-time class identity.
class BaseOfBase {
 public:
  static constexpr int64_t kStringPoolSize = 1433600;

  virtual int getClassId() const = 0;
  virtual bool isA(int classId) const = 0;
  virtual bool isExactly(int classId) const = 0;
  virtual ~BaseOfBase() {}
  // Copies the text into the string pool.
  virtual void setName(const char* text) { storeName(text); }
  virtual const char* getName() const { return name; }

  // Creates the string pool once: the last bytes of the memory pool, or a block
  // of the runtime heap while the memory pool is not set up.
  static void initStringAllocator();
  static Lumo::StringAllocator* stringAllocator;
  // Whether the string pool has room for a copy of the text.
  static bool nameFits(const char* text);

  // This part's own name, whatever the object's overrides say.
  void storeName(const char* text);
  const char* nameOfPart() const { return name; }

 protected:
  const char* name = nullptr;
};

// One per registered class.
struct BaseDescriptor {
  int classId = -1;
  const char* name = nullptr;
  int numItems = 0;
  int initOrder = 0;
  int (*count)() = nullptr;
  int (*sizeOf)() = nullptr;
  void (*reserve)(int) = nullptr;
  void (*snapshot)() = nullptr;
  int (*readAll)(QzIn&) = nullptr;
  void (*resolveAll)() = nullptr;
  void (*initAll)() = nullptr;
  // Beyond the reader's needs: the number of name levels of an object record
  // (1 plus those of the bases), the position in registration order, and the
  // operation that forgets (or deletes) every instance.
  int levels = 1;
  int registrationIndex = -1;
  void (*clear)(bool deleteObjects) = nullptr;
  // Appends the shape of an object record: "(" the bases' shapes, the number
  // of this level's fields ")"; "((1)(1)1)" for a class with two bases of one
  // field each and one field of its own.
  void (*shape)(rt::string& out) = nullptr;
  // Calls each(argument, type, name) for every field of an object record, in
  // the order the reader checks them: the bases' first.
  using FieldVisitor = void (*)(void* argument, const char* type, const char* name);
  void (*fieldList)(FieldVisitor each, void* argument) = nullptr;
  // Checks what links the file's objects to each other once its references
  // are resolved (a fault goes to the reader); a class's descendants share
  // it, and a file runs each check once. Null when the class has none.
  void (*checkLoaded)(QzIn& in) = nullptr;

  // Appends the descriptor to the registry; the first one creates the registry
  // and runs Lumo::init.
  static void add(BaseDescriptor* descriptor);
  static Array<BaseDescriptor*>& registry();
  static bool anyRegistered();

  static void resetAll();
  static void reserveAll();
  // The first descriptor with the name; it takes the class index. Null when none.
  static BaseDescriptor* findByName(const char* className, int classIndex);
  static BaseDescriptor* find(const char* className);
  static BaseDescriptor* findByClassId(int classId);
  static void addNumItems(const char* className, int n);

  // Sorts by descending initOrder with the array's quicksort.
  static void sortByInitOrder();
  // Forgets every loaded object (deleting them when asked) and their names,
  // the announced counts and the class indices, and puts the registry back
  // into registration order. For tools and tests that load more than once.
  static void clearAll(bool deleteObjects);
};

namespace Lumo {
// Prints the instance counts of the rendering classes; run by the first
// descriptor registration.
void init();
// Registers Lumo's own loadable classes in their order, for what uses Lumo
// alone (its tests); a program registers its list of every library's classes
// where it is put together. Calling it again does nothing.
void registerClasses();
}  // namespace Lumo

template <class T>
class Base : public BaseOfBase {
 public:
  static inline Array<T*> instances;
  static inline Array<int> groupKeys;
  static inline Array<Array<T*>*> groups;
  static inline Array<int> groupCounts;
  static inline int snapshotCount = 0;
  static inline BaseDescriptor descriptor;

  // The first instance whose name equals `name`; groups are not searched.
  static T* find(const char* name) {
    for (T* object : instances) {
      const char* n = object->getName();
      if (n && name && std::strcmp(n, name) == 0) return object;
    }
    return nullptr;
  }

  // Every instance whose name matches the glob pattern. The result array is
  // shared: the next call overwrites it.
  static Array<T*>& findMatching(const char* pattern) {
    static Array<T*> result;
    result.clear();
    result.reserve(16);
    collect(instances, pattern, result);
    return result;
  }

  // As findMatching, then the members of every group.
  static Array<T*>& findMatchingWithGroups(const char* pattern) {
    static Array<T*> result;
    result.clear();
    result.reserve(16);
    collect(instances, pattern, result);
    for (Array<T*>* group : groups) collect(*group, pattern, result);
    return result;
  }

  // Calls f(object) on every object read since the last snapshot (the
  // current file's): the own instances, then each group's, in read order.
  template <class F>
  static void forEachSinceSnapshot(F f) {
    for (int i = snapshotCount; i < instances.size(); ++i) f(instances[i]);
    for (int g = 0; g < groups.size(); ++g)
      for (int i = groupCounts[g]; i < groups[g]->size(); ++i) f((*groups[g])[i]);
  }

  static int count() { return instances.size(); }
  static int sizeOf() { return static_cast<int>(sizeof(T)); }
  static void reserve(int n) { instances.reserve(n); }

  static void snapshot() {
    snapshotCount = instances.size();
    for (int i = 0; i < groupCounts.size(); ++i) groupCounts[i] = groups[i]->size();
  }

  static int readAll(QzIn& in);
  static void resolveAll();
  static void initAll();

  static void addGroup(int key, int n) {
    for (int k : groupKeys)
      if (k == key) return;
    groupKeys.append(key);
    Array<T*>* group = new Array<T*>();
    group->reserve(n);
    groups.append(group);
    groupCounts.append(0);
  }

  static void addToGroup(T* object) {
    int key = object->getClassId();
    for (int i = 0; i < groupKeys.size(); ++i) {
      if (groupKeys[i] == key) {
        groups[i]->append(object);
        return;
      }
    }
  }

  // The object of the file being loaded that `ref` names: in T's own block when
  // the class index is T's, else in the group with that key; null otherwise. A
  // position past the objects that the file gave the block is reported as a
  // fault of the file and resolves to null.
  static T* resolvePointer(ObjectRef ref) {
    if (ref < 0) return nullptr;
    int classIndex = objectRefClass(ref);
    int index = objectRefIndex(ref);
    if (classIndex == descriptor.classId) {
      int available = instances.size() - snapshotCount;
      if (index < available) return instances[snapshotCount + index];
      badReference(ref, available);
      return nullptr;
    }
    for (int i = 0; i < groupKeys.size(); ++i) {
      if (groupKeys[i] != classIndex) continue;
      int available = groups[i]->size() - groupCounts[i];
      if (index < available) return (*groups[i])[groupCounts[i] + index];
      badReference(ref, available);
      return nullptr;
    }
    return nullptr;
  }

  static void clear(bool deleteObjects) {
    if (deleteObjects)
      for (T* object : instances) delete object;
    instances.release();
    for (Array<T*>* group : groups) {
      group->release();
      delete group;
    }
    groupKeys.release();
    groups.release();
    groupCounts.release();
    snapshotCount = 0;
  }

 private:
  static void collect(Array<T*>& from, const char* pattern, Array<T*>& to) {
    for (T* object : from) {
      const char* n = object->getName();
      if (n && globMatch(n, pattern)) to.append(object);
    }
  }
  static void badReference(ObjectRef ref, int available);
};
