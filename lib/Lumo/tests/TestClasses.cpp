/*
 * Supplies the parts of the loadable test classes that need code: filling and freeing TestAll's
 * arrays, listing its fields by name and address, logging init calls, and registering the classes.
 * The log is one list shared by all classes, and it keeps the order in which objects were
 * initialised. Registration runs once however often it is asked for, and the name list triggers it
 * itself.
 */
#include "lib/Lumo/tests/TestClasses.h"

#include "console/ee/Heap.h"

std::vector<std::string>& initLog() {
  static std::vector<std::string> log;
  return log;
}

namespace {
void logInit(const char* cls, const char* name) {
  // An object without a name is logged with nothing after the colon, such as "TestA:".
  initLog().push_back(std::string(cls) + ":" + (name ? name : ""));
}
}  // namespace

TestAll::TestAll() {
  floats.append(9.0f);
  fixed.growTo(3);
  for (int k = 0; k < 3; ++k) fixed.data[k] = k + 1;
}

TestAll::~TestAll() {
  ee::heapFree(text);
  floats.release();
  points.release();
  others.release();
  // The inner arrays go first, since deleting the outer one takes away the access to them.
  for (int k = 0; k < uvs.size; ++k) uvs.data[k].release();
  delete[] uvs.data;
  delete[] fixed.data;
}

Qz::FieldList TestAll::fields() {
  return {Qz::field("i", &i),
          Qz::field("u", &u),
          Qz::field("s", &s),
          Qz::field("f", &f),
          Qz::field("b", &b),
          Qz::field("c", &c),
          Qz::field("angle", &angle),
          Qz::field("v3", &v3),
          Qz::field("v4", &v4),
          Qz::field("q", &q),
          Qz::field("m", &m),
          Qz::field("box", &box),
          Qz::field("text", &text),
          Qz::field("self", &self),
          Qz::field("floats", &floats),
          Qz::field("points", &points),
          Qz::field("fixed", &fixed),
          Qz::field("others", &others),
          Qz::field("uvs", &uvs)};
}

void TestAll::init() { logInit("TestAll", getName()); }
void TestA::init() { logInit("TestA", getName()); }
void TestB::init() { logInit("TestB", getName()); }
void TestC::init() { logInit("TestC", getName()); }
void TestE::init() { logInit("TestE", getName()); }

void registerTestClasses() {
  static bool done = false;
  if (done) return;
  // Set before the calls, so a nested call returns at once.
  done = true;
  TestAll::registerClass();
  TestA::registerClass();
  TestB::registerClass();
  TestC::registerClass();
  TestD::registerClass();
  TestE::registerClass();
  TestRef::registerClass();
}

std::vector<std::string> testClassNames() {
  registerTestClasses();
  return {Base<TestAll>::descriptor.name, Base<TestA>::descriptor.name, Base<TestB>::descriptor.name,
          Base<TestC>::descriptor.name,   Base<TestD>::descriptor.name, Base<TestE>::descriptor.name,
          Base<TestRef>::descriptor.name};
}
