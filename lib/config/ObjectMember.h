// Class-typed members: a field that is itself a described object, embedded in
// the native object or reached through a pointer stored in it.
#pragma once

#include <cstdint>

#include "lib/config/Scope.h"

class Class;

class ObjectMember : public Scope {
 public:
  // The member holds copies of the member class's members; the member class
  // becomes its global template.
  ObjectMember(const SymbolName& name, int32_t offset, Class* memberClass);

  bool isObjectMember() const override { return true; }
  void print(int) override {}
  virtual int32_t getOffset() const { return offset_; }

 private:
  int32_t offset_;
};

class EmbeddedObjectMember : public ObjectMember {
 public:
  EmbeddedObjectMember(const SymbolName& name, int32_t offset, Class* memberClass);
  Symbol* clone() override;
  bool isEmbeddedObjectMember() const override { return true; }
};

class ObjectPointerMember : public ObjectMember {
 public:
  ObjectPointerMember(const SymbolName& name, int32_t offset, Class* memberClass);
  Symbol* clone() override;
  bool isObjectPointerMember() const override { return true; }
};
