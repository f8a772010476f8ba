// A symbol that holds other symbols by name, in strcmp order. The outermost
// scope is the global scope "GLOBAL".
#pragma once

#include <cstddef>
#include <cstring>
#include <map>

#include "lib/config/MemberAllocator.h"
#include "lib/config/Symbol.h"
#include "lib/config/SymbolIndex.h"
#include "lib/util/Containers.h"

class Class;
class Program;

class Scope : public Symbol {
 public:
  struct KeyLess {
    using is_transparent = void;
    // strcmp's order. Both are laid out as name blocks' texts
    // (SymbolName::less): the keys are, and so is every name looked up.
    bool operator()(const char* a, const char* b) const { return SymbolName::less(a, b); }
  };
  // Keys are the texts of shared name blocks (SymbolName::share).
  using Members = std::map<char*, Symbol*, KeyLess, MemberAllocator<std::pair<char* const, Symbol*>>>;

  Scope(const SymbolName& name, bool autoDeclare);
  ~Scope() override;

  Symbol* clone() override;
  bool isScope() const override { return true; }
  bool printValue(int depth) override;
  void print(int depth) override;

  // Copies every member (each kind's clone) into target; false when a copied
  // member's class cannot be found as a class in target.
  virtual bool copyMembersTo(Scope* target);
  // This scope's own member of that name, or null.
  virtual Symbol* find(const char* name);
  // find, with the name's SymbolName::hash.
  Symbol* findHashed(const char* name, uint32_t hash) const {
    SymbolIndex::Entry* entry = index_.find(name, hash);
    return entry ? entry->second : nullptr;
  }
  // findHashed, for a name laid out as a name block's text.
  Symbol* findLaidOut(const char* name, uint32_t hash) const {
    SymbolIndex::Entry* entry = index_.findLaidOut(name, hash);
    return entry ? entry->second : nullptr;
  }
  // find; when absent and both autoDeclare and create are set, a new Variable
  // holding nullValue is added and returned.
  virtual Symbol* findOrCreate(const char* name, bool create);
  // The members whose names match the glob pattern, in name order. The list is
  // shared: it is valid until the next findMatching.
  virtual rt::vector<Symbol*>& findMatching(const char* pattern);
  // Enters the symbol under its name (replacing, not releasing, a symbol of the
  // same name) and takes one reference; returns this scope.
  virtual Scope* add(Symbol* symbol);
  // add, returning the symbol.
  virtual Symbol* define(Symbol* symbol);
  // Enters a class-typed member or instance with a local copy of its class;
  // null when the class's name is taken by a symbol that is not a class.
  virtual Scope* addInstance(Scope* instance);
  virtual void setAutoDeclare(bool flag) { autoDeclare_ = flag; }
  virtual void setGlobalTemplate(Scope* scope) { globalTemplate_ = scope; }
  virtual void setLocalTemplate(Class* localTemplate) { localTemplate_ = localTemplate; }
  virtual Scope* getGlobalTemplate() const { return globalTemplate_; }
  virtual Class* getLocalTemplate() const { return localTemplate_; }
  virtual void setPattern(const char* text);
  // The pattern, or "" when none is set.
  virtual const char* getPattern() const { return pattern_ ? pattern_ : ""; }
  virtual void setSourcePosition(const char* file, int line);
  virtual void setProgram(Program* program) { program_ = program; }
  virtual Program* getProgram() const { return program_; }
  // Whether text matches this scope's name, or its pattern, read as a glob pattern.
  virtual bool nameMatches(const char* text);
  // Writes every static variable back to its native address; with recurse set,
  // also the static members of every class held here (one level deep).
  virtual void storeStatics(bool recurse);

  bool autoDeclare() const { return autoDeclare_; }
  bool hasPattern() const { return pattern_ != nullptr; }
  const Members& members() const { return members_; }

 private:
  bool autoDeclare_;
  Scope* globalTemplate_ = nullptr;
  Class* localTemplate_ = nullptr;
  char* pattern_ = nullptr;
  Members members_;
  // Every member, by name.
  SymbolIndex index_;
  // The member entered last (end when none).
  Members::iterator placed_ = members_.end();
  // Members that a later one of the same name replaced: kept alive, as code
  // may still point at them, until the scope goes.
  rt::vector<Symbol*> displaced_;
  Program* program_ = nullptr;
};

// The global scope, created on first use.
Scope* getGlobalScope();
// Deletes the global scope; the next getGlobalScope makes a fresh one and runs
// the builders below on it.
void destroyGlobalScope();
// A function that enters built-ins into a new global scope. Registered
// builders run, in registration order, each time the global scope is created,
// so that the built-ins survive destroyGlobalScope.
using GlobalScopeBuilder = void (*)(Scope* global);
void addGlobalScopeBuilder(GlobalScopeBuilder builder);
// Counts the global scopes created so far: a pointer cached from a global
// scope is valid only while this number is unchanged.
int32_t globalScopeGeneration();
