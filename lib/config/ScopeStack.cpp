/*
 * Keeps the open scopes in one vector and the positions of function scopes in another, so push and
 * pop must update both together.
 */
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
  // After the removal, size equals the removed scope's old index: a function pushed at index 2
  // leaves size 2.
  if (!functions_.empty() && functions_.back() == scopes_.size()) functions_.pop_back();
}

Symbol* ScopeStack::createOutermost(const char* name) {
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
