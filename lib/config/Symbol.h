// Everything a configuration script can name: constants, variables, scopes,
// classes, members and functions. Symbols are reference counted by hand; a
// scope that holds a symbol holds one reference.
#pragma once

#include <cstdint>

#include "lib/config/ConfigPool.h"
#include "lib/config/SymbolName.h"

class Scope;
class SymbolValue;

class Symbol : public ConfigPoolObject {
 public:
  // The deepest indentation that diagnostics write.
  static constexpr unsigned kMaxIndent = 45;

  Symbol(const SymbolName& name, Scope* scope) : scope_(scope), name_(name) {}
  Symbol(const Symbol&) = delete;
  Symbol& operator=(const Symbol&) = delete;
  virtual ~Symbol();

  // No kind changes the counting, so calls through any pointer go straight to it.
  virtual int32_t addRef(int32_t n) final { return refCount_ += n; }
  // Deletes the symbol when the count reaches 0 or below; returns the new count.
  virtual int32_t release(int32_t n) final {
    int32_t count = refCount_ -= n;
    if (count <= 0) delete this;
    return count;
  }
  // The copy that a scope copy receives (the symbol itself for shared kinds,
  // null for what is not copied).
  virtual Symbol* clone() = 0;

  virtual bool isConstant() const { return false; }
  virtual bool isVariable() const { return false; }
  virtual bool isNativeVariable() const { return false; }
  virtual bool isStaticVariable() const { return false; }
  virtual bool isInstanceVariable() const { return false; }
  virtual bool isFormalParameter() const { return false; }
  virtual bool isScope() const { return false; }
  virtual bool isClass() const { return false; }
  virtual bool isObjectMember() const { return false; }
  virtual bool isEmbeddedObjectMember() const { return false; }
  virtual bool isObjectPointerMember() const { return false; }
  virtual bool isFunction() const { return false; }
  virtual bool isExternalFunction() const { return false; }

  virtual void setScope(Scope* scope) { scope_ = scope; }
  virtual Scope* getScope() const { return scope_; }
  virtual const char* getName() const { return name_.text(); }
  virtual void setName(const SymbolName& name) { name_ = name; }
  // Indentation and the name on the console stream; false when nothing was written.
  virtual bool printValue(int depth);
  // One diagnostic line on the console stream.
  virtual void print(int depth) = 0;
  // depth spaces, at most kMaxIndent (depth is taken as unsigned).
  virtual void indent(int depth);

  int32_t refCount() const { return refCount_; }
  const SymbolName& symbolName() const { return name_; }
  // The value that names this symbol, made on first use and held by the
  // symbol for its life (no reference is added for the caller).
  SymbolValue* asValue() { return value_ ? value_ : makeValue(); }

 private:
  SymbolValue* makeValue();
  SymbolValue* value_ = nullptr;
  int32_t refCount_ = 0;
  Scope* scope_;
  SymbolName name_;
};
