// Loadable classes of the tests: every field type, a chain of three levels, a
// class with two bases, references through groups.
#pragma once

#include <string>
#include <vector>

#include "console/ee/Heap.h"
#include "lib/Lumo/Painter.h"
#include "lib/Lumo/Registered.h"

// Every class's init appends "<class>:<object>" here.
std::vector<std::string>& initLog();

class TestAll : public Registered<TestAll> {
 public:
  static constexpr const char* qzName = "TestAll";
  // Arrays start filled, so that what a file leaves alone shows.
  TestAll();
  ~TestAll() override;
  Qz::FieldList fields();
  void init();

  int32_t i = -7;
  uint32_t u = 7;
  int16_t s = -3;
  float f = 0.25f;
  bool b = false;
  uint8_t c = 9;
  Math::Angle angle{0.5f};
  Math::Vector3 v3{1, 2, 3};
  Math::Vector4 v4{};
  Math::Quaternion q;
  Math::Matrix4 m;
  Math::Box box;
  char* text = nullptr;
  TestAll* self = nullptr;
  QzArray<float> floats;
  QzArray<Math::Vector3> points;
  QzStaticArray<int32_t> fixed;
  PointersArray<TestAll> others;
  QzStaticArray<QzArray<Math::Vector2>> uvs;
};

class TestA : public Registered<TestA> {
 public:
  static constexpr const char* qzName = "TestA";
  static constexpr int qzInitOrder = 7;
  Qz::FieldList fields() { return {Qz::field("a", &a)}; }
  void init();
  int32_t a = 0;
};

class TestB : public Registered<TestB, TestA> {
 public:
  static constexpr const char* qzName = "TestB";
  Qz::FieldList fields() { return {Qz::field("b", &b)}; }
  void init();
  float b = 0;
};

class TestC : public Registered<TestC, TestB> {
 public:
  static constexpr const char* qzName = "TestC";
  ~TestC() override { ee::heapFree(c); }
  Qz::FieldList fields() { return {Qz::field("c", &c), Qz::field("peer", &peer)}; }
  void init();
  char* c = nullptr;
  TestA* peer = nullptr;
};

class TestD : public Registered<TestD> {
 public:
  static constexpr const char* qzName = "TestD";
  Qz::FieldList fields() { return {Qz::field("d", &d)}; }
  int32_t d = 0;
};

class TestE : public Registered<TestE, TestA, TestD> {
 public:
  static constexpr const char* qzName = "TestE";
  Qz::FieldList fields() { return {Qz::field("e", &e)}; }
  void init();
  int32_t e = 0;
};

class TestRef : public Registered<TestRef> {
 public:
  static constexpr const char* qzName = "TestRef";
  Qz::FieldList fields() {
    return {Qz::field("a", &a), Qz::field("d", &d), Qz::field("all", &all), Qz::field("list", &list),
            Qz::field("painter", &painter)};
  }
  TestA* a = nullptr;
  TestD* d = nullptr;
  TestAll* all = nullptr;
  ~TestRef() override { list.release(); }
  PointersArray<TestA> list;
  Painter* painter = nullptr;
};

// Registers the test classes after the libraries' (once).
void registerTestClasses();
// The class names that registerTestClasses adds to the registry (registering
// them when not yet).
std::vector<std::string> testClassNames();
