// A scope whose members describe the fields of a kind of object, and the
// instances that scripts declare of it. Configuring a native object by name
// writes, for each field, the first value found among the class and its
// matching instances.
#pragma once

#include "lib/config/Scope.h"
#include "lib/util/Containers.h"

class Class : public Scope {
 public:
  using Instances = rt::vector<Scope*>;
  using Sources = rt::vector<Scope*>;

  explicit Class(const SymbolName& name);
  ~Class() override;

  Symbol* clone() override;
  bool isClass() const override { return true; }
  bool printValue(int) override { return false; }
  void print(int) override {}

  // A new instance scope (not added to any scope) registered with this class.
  virtual Scope* createInstance(const char* name, const char* pattern, const char* file, int line);
  // Copies the base's members into this class; null when that fails.
  virtual Class* inheritFrom(Scope* base);
  virtual void registerInstance(Scope* instance);
  // Fills the native object at `object` from this class and the instances whose
  // name or pattern matches `name`.
  virtual int configureObject(void* object, const char* name);
  // Writes each field of the object at `base` from the first source that has
  // a value for it.
  virtual int applyValues(void* base, const char* name, Sources& sources);
  virtual Instances& getInstances() { return instances_; }

 private:
  Instances instances_;
};
