// The shape every loadable class follows.
//
//   class SpotLight : public Registered<SpotLight, PointLight> {
//    public:
//     static constexpr const char* qzName = "SpotLight";
//     static constexpr int qzInitOrder = 0;
//     Qz::FieldList fields();   // this level's file fields, in file order
//     void init();              // this level's initialisation
//     void validate(QzIn& in);  // optional: faults of what was read, to in.fault
//     static void checkLoaded(QzIn& in);  // optional: faults of the file's links
//   };
//
// Registered<T, Bases...> derives from Base<T> and from the registered bases,
// implements the class identity for every base part of the object, and reads,
// checks, resolves, initialises and groups objects level by level: the bases
// first, in order, then T's own level.
#pragma once

#include <new>
#include <string>

#include "lib/Lumo/Base.h"
#include "lib/Lumo/QzIn.h"
#include "lib/Lumo/SimpleWriter.h"

template <class T, class... Bases>
class Registered : public Base<T>, public Bases... {
 public:
  static constexpr int qzInitOrder = 0;

  int getClassId() const override { return Base<T>::descriptor.classId; }
  bool isExactly(int id) const override { return id == Base<T>::descriptor.classId; }
  bool isA(int id) const override { return id == Base<T>::descriptor.classId || (Bases::isA(id) || ...); }
  // One name per object, held by its first part.
  void setName(const char* text) override { static_cast<Base<T>*>(this)->storeName(text); }
  const char* getName() const override { return static_cast<const Base<T>*>(this)->nameOfPart(); }

  // This level's file fields and initialisation; classes declare their own.
  Qz::FieldList fields() { return {}; }
  void init() {}
  // Checks this level's values once they are read; a fault goes to in.fault.
  void validate(QzIn&) {}

  static constexpr int levels() { return 1 + (0 + ... + Bases::levels()); }

  static bool checkFields(T* object, QzIn& in) {
    bool ok = true;
    ((ok = Bases::checkFields(static_cast<Bases*>(object), in) && ok), ...);
    if (in.failed()) return false;
    return in.checkFields(object->T::fields()) && ok;
  }

  static void readFields(T* object, QzIn& in) {
    char text[QzIn::kStringBuffer];
    in.readString(text);
    if (in.failed()) return;
    if (!BaseOfBase::nameFits(text)) {
      in.fault("the names of the file's objects overflow the string pool of %lld bytes",
               static_cast<long long>(BaseOfBase::kStringPoolSize));
      return;
    }
    object->setName(text);
    if (QzListener* l = in.listener()) l->levelName(text);
    QzIn::setContext(T::qzName, object->getName());
    in.readString(text);
    (Bases::readFields(static_cast<Bases*>(object), in), ...);
    if (in.failed()) return;
    QzIn::setContext(T::qzName, object->getName());
    in.readFields(object->T::fields());
    if (!in.failed()) object->T::validate(in);
  }

  static void resolveFields(T* object) {
    (Bases::resolveFields(static_cast<Bases*>(object)), ...);
    QzIn::setContext(T::qzName, object->getName());
    QzIn::resolveFields(object->T::fields());
  }

  static void initObject(T* object) {
    (Bases::initObject(static_cast<Bases*>(object)), ...);
    object->T::init();
  }

  // Adds the objects appended from position `from` to the groups of every
  // registered ancestor, the nearest first.
  static void postRead(int from) {
    int n = Base<T>::instances.size() - from;
    addToGroupsOfBases<T>(from, n);
  }

  // The objects of descendant D go to the group of each of this class's bases,
  // then of their bases.
  template <class D>
  static void addToGroupsOfBases([[maybe_unused]] int from, [[maybe_unused]] int n) {
    (addToGroupOf<Bases, D>(from, n), ...);
  }
  template <class B, class D>
  static void addToGroupOf(int from, int n) {
    Base<B>::addGroup(Base<D>::descriptor.classId, n);
    for (int i = from; i < Base<D>::instances.size(); ++i) Base<B>::addToGroup(Base<D>::instances[i]);
    B::template addToGroupsOfBases<D>(from, n);
  }

  static void appendShape(rt::string& out) {
    out += '(';
    (Bases::appendShape(out), ...);
    if (!Qz::allocator) Qz::allocator = new Qz::HandlerPool();
    T* object = new T();
    int n = object->T::fields().size();
    Qz::allocator->reset();
    delete object;
    out += std::to_string(n).c_str();
    out += ')';
  }

  static void listFields(BaseDescriptor::FieldVisitor each, void* argument) {
    (Bases::listFields(each, argument), ...);
    if (!Qz::allocator) Qz::allocator = new Qz::HandlerPool();
    T* object = new T();
    for (Qz::FieldHandler* h : object->T::fields()) each(argument, h->typeName(), h->name);
    Qz::allocator->reset();
    delete object;
  }

  // Empties T's registry and registers its descriptor.
  static void registerClass() {
    BaseDescriptor& d = Base<T>::descriptor;
    Base<T>::instances.drop();
    Base<T>::groupKeys.drop();
    Base<T>::groups.drop();
    Base<T>::groupCounts.drop();
    Base<T>::snapshotCount = 0;
    d.name = T::qzName;
    d.initOrder = T::qzInitOrder;
    d.count = &Base<T>::count;
    d.sizeOf = &Base<T>::sizeOf;
    d.reserve = &Base<T>::reserve;
    d.snapshot = &Base<T>::snapshot;
    d.readAll = &Base<T>::readAll;
    d.resolveAll = &Base<T>::resolveAll;
    d.initAll = &Base<T>::initAll;
    d.levels = levels();
    d.clear = &Base<T>::clear;
    d.shape = &appendShape;
    d.fieldList = &listFields;
    if constexpr (requires(QzIn& in) { T::checkLoaded(in); }) d.checkLoaded = &T::checkLoaded;
    BaseDescriptor::add(&d);
  }

};

// Helpers of Base<T> that need the reader and the class's operations.
template <class T>
int Base<T>::readAll(QzIn& in) {
  int32_t count = 0;
  if (!in.readInt(count, "a class block header")) return 0;
  if (QzListener* l = in.listener()) l->objectCount(count);
  if (count == 0) return 0;
  if (count < 0 || count > kMaxBlockObjects ||
      int64_t(count) * 8 * T::levels() > in.remainingBound()) {
    in.fault("class block '%s' announces %d objects, more than the data can hold", T::qzName, count);
    return 0;
  }
  T* object = new T();
  if (!T::checkFields(object, in)) {
    delete object;
    return 0;
  }
  if (instances.capacity() < count) instances.reserve(count);
  int from = instances.size();
  for (int i = 0; i < count; ++i) {
    if (i > 0) object = new T();
    if (QzListener* l = in.listener()) l->objectStarted();
    T::readFields(object, in);
    if (in.failed()) {
      delete object;
      break;
    }
    instances.append(object);
  }
  T::postRead(from);
  QzIn::setContext(T::qzName, nullptr);
  return 1;
}

template <class T>
void Base<T>::resolveAll() {
  for (int i = snapshotCount; i < instances.size(); ++i) T::resolveFields(instances[i]);
}

template <class T>
void Base<T>::initAll() {
  for (int i = 0; i < instances.size(); ++i) T::initObject(instances[i]);
}

template <class T>
void Base<T>::badReference(ObjectRef ref, int available) {
  QzIn::reportBadReference(ref, available, T::qzName);
}
