// The scopes open while a configuration file compiles, innermost first. The
// global scope is pushed first and never popped.
#pragma once

#include <cstddef>
#include <cstdint>

#include "lib/config/Scope.h"
#include "lib/config/SymbolName.h"
#include "lib/util/Containers.h"

class ScopeStack {
 public:
  ScopeStack();

  void push(Scope* scope);
  // Removes the current scope; the global scope stays.
  void pop();
  Scope* current() const { return scopes_.back(); }
  Scope* outermost() const { return scopes_.front(); }
  int32_t depth() const { return static_cast<int32_t>(scopes_.size()); }

  // The name in the open scopes, innermost first; not found, it is created in
  // the outermost scope unless strict is set (and *created set). Null when
  // neither works. The name is laid out as a name block's text (a token text is).
  Symbol* find(const char* name, bool* created = nullptr) {
    // One hash for every scope on the way out.
    uint32_t hash = SymbolName::hash(name);
    for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it)
      if (Symbol* symbol = (*it)->findLaidOut(name, hash)) return symbol;
    Symbol* symbol = createOutermost(name);
    if (created) *created = symbol != nullptr;
    return symbol;
  }
  // The symbols matching the glob pattern in the innermost scope that has any.
  rt::vector<Symbol*> findAll(const char* pattern);
  // The innermost open script function, or null.
  Scope* enclosingFunction() const { return functions_.empty() ? nullptr : scopes_[functions_.back()]; }

  bool strict() const { return strict_ != 0; }
  void setStrict(bool on) { strict_ = on ? 1 : 0; }

 private:
  // A name in no open scope: created in the outermost unless strict is set.
  Symbol* createOutermost(const char* name);

  // Outermost first.
  rt::vector<Scope*> scopes_;
  // Where the open script functions stand in scopes_, innermost last.
  rt::vector<std::size_t> functions_;
  int32_t strict_ = 0;
};
