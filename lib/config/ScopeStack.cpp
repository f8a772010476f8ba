#include "lib/config/ScopeStack.h"

#include "lib/config/Scope.h"

ScopeStack::ScopeStack() { scopes_.push_back(getGlobalScope()); }

void ScopeStack::push(Scope* scope) {
  if (scope->isFunction()) functions_.push_back(scopes_.size());
  scopes_.push_back(scope);
}

void ScopeStack::pop() {
  if (scopes_.size() <= 1) return;
  scopes_.pop_back();
  if (!functions_.empty() && functions_.back() == scopes_.size()) functions_.pop_back();
}

Symbol* ScopeStack::find(const char* name) {
  // One hash for every scope on the way out.
  uint32_t hash = SymbolName::hash(name);
  for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it)
    if (Symbol* symbol = (*it)->findHashed(name, hash)) return symbol;
  if (strict_ != 0) return nullptr;
  return scopes_.front()->findOrCreate(name, true);
}

rt::vector<Symbol*> ScopeStack::findAll(const char* pattern) {
  for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) {
    rt::vector<Symbol*>& matches = (*it)->findMatching(pattern);
    if (!matches.empty()) return matches;
  }
  return {};
}
