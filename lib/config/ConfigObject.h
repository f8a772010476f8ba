// The base of every native class whose settings come from the scripts. Each
// such class describes its fields once as a Class in the global scope (its
// describe function); configure then fills an object from the script
// instances that match its name.
#pragma once

#include <cstdint>

#include "lib/util/Containers.h"

class Class;
class Scope;

class ConfigObject {
 public:
  ConfigObject() = default;
  explicit ConfigObject(const char* initialName);
  virtual ~ConfigObject() = default;

  // Takes the name when it is not null, then writes the values the scripts
  // hold for the object's name into its fields.
  virtual int configure(const char* newName = nullptr);
  // The class of the describe function.
  virtual Class* getClass() = 0;
  virtual void setName(const rt::string& newName) { name = newName; }
  // The address field offsets count from.
  virtual void* getObject() { return this; }

  const rt::string& getName() const { return name; }

 protected:
  rt::string name;
};

// The cached result of a describe function. The class belongs to the global
// scope it was made in: when that scope has been replaced, the cache is empty.
class ClassDescription {
 public:
  // The class made for the present global scope, or null. Makes the global
  // scope when there is none.
  Class* cached() const;
  // Creates the class, defines it in the global scope and caches it at once, so
  // that a class mentioning itself finds its partly built description.
  Class* begin(const char* className);

 private:
  Class* class_ = nullptr;
  int32_t generation_ = 0;
};

// Runs Describe now and again for every new global scope, so that the class
// stands in the global scope before any script compiles.
template <Class* (*Describe)()>
bool describeAtStartup();

void addDescriptionBuilder(void (*builder)(Scope*));

template <Class* (*Describe)()>
bool describeAtStartup() {
  addDescriptionBuilder([](Scope*) { Describe(); });
  return true;
}
