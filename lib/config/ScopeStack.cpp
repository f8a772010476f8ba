#include "lib/config/ScopeStack.h"

#include "lib/config/Scope.h"

ScopeStack::ScopeStack() { scopes_.push_back(getGlobalScope()); }

void ScopeStack::push(Scope* scope) { scopes_.push_back(scope); }

void ScopeStack::pop() {
  if (scopes_.size() > 1) scopes_.pop_back();
}

Symbol* ScopeStack::find(const char* name) {
  bool create = strict_ == 0;
  if (scopes_.size() == 1) return scopes_.front()->findOrCreate(name, create);
  for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it)
    if (Symbol* symbol = (*it)->findOrCreate(name, false)) return symbol;
  return scopes_.front()->findOrCreate(name, create);
}

rt::vector<Symbol*> ScopeStack::findAll(const char* pattern) {
  for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it) {
    rt::vector<Symbol*>& matches = (*it)->findMatching(pattern);
    if (!matches.empty()) return matches;
  }
  return {};
}

Scope* ScopeStack::enclosingFunction() const {
  for (auto it = scopes_.rbegin(); it != scopes_.rend(); ++it)
    if ((*it)->isFunction()) return *it;
  return nullptr;
}
