#include "lib/config/Scope.h"

#include <cstring>
#include <typeinfo>

#include "lib/config/Class.h"
#include "lib/config/Value.h"
#include "lib/config/Variable.h"
#include "lib/util/StringUtil.h"

Scope::Scope(const SymbolName& name, bool autoDeclare) : Symbol(name, nullptr), autoDeclare_(autoDeclare) {}

Scope::~Scope() {
  for (auto& [key, symbol] : members_) {
    SymbolName::releaseShared(key);
    symbol->release(1);
  }
  index_.clear();
  members_.clear();
  for (Symbol* symbol : displaced_) symbol->release(1);
  ConfigPool::free(pattern_);
}

Symbol* Scope::clone() {
  if (pattern_) return nullptr;  // a declared instance is not copied
  Scope* copy = new Scope(symbolName(), false);
  copyMembersTo(copy);
  copy->setGlobalTemplate(globalTemplate_);
  return copy;
}

bool Scope::printValue(int) { return true; }
void Scope::print(int) {}

bool Scope::copyMembersTo(Scope* target) {
  // The copied scopes that need their local template from the target.
  rt::vector<Scope*> scopes;
  auto noteScope = [&scopes](Symbol* copy) {
    if (copy->isScope() && !copy->isClass() && static_cast<Scope*>(copy)->getLocalTemplate())
      scopes.push_back(static_cast<Scope*>(copy));
  };
  if (target->members_.empty() && !members_.empty()) {
    // An empty target takes the member map's shape in one copy, without a
    // name comparison; then each entry gets its member's clone, under the
    // clone's own name block.
    rt::vector<Symbol*> renamed;
    // Copied whole into the empty map: a copy builds the nodes, where an
    // assignment would look for nodes to reuse at each one.
    Members copy(members_);
    target->members_.swap(copy);
    target->index_.reserve(members_.size());
    for (auto it = target->members_.begin(); it != target->members_.end();) {
      // A plain variable, the usual member, is copied here as its clone would
      // be (its name and the null value), and takes no virtual calls.
      Symbol* member = it->second;
      bool plain = &typeid(*member) == &typeid(Variable);
      Symbol* copy = plain ? new Variable(member->symbolName(), nullValue()) : member->clone();
      if (copy && (plain ? copy->Symbol::getName() : copy->getName()) == it->first) {
        it->second = copy;
        copy->symbolName().share();
        if (plain) {
          copy->Symbol::setScope(target);
          copy->Symbol::addRef(1);
        } else {
          copy->setScope(target);
          copy->addRef(1);
          noteScope(copy);
        }
        target->index_.insertReserved(&*it);
        ++it;
        continue;
      }
      if (copy) renamed.push_back(copy);
      it = target->members_.erase(it);
    }
    target->placed_ = target->members_.end();
    for (Symbol* copy : renamed) {
      target->add(copy);
      noteScope(copy);
    }
  } else {
    for (auto& entry : members_) {
      Symbol* copy = entry.second->clone();
      if (!copy) continue;
      target->add(copy);
      noteScope(copy);
    }
  }
  for (Scope* copy : scopes) {
    Class* localTemplate = copy->getLocalTemplate();
    if (!localTemplate) continue;
    Symbol* found = target->findOrCreate(localTemplate->getName(), false);
    if (!found || !found->isClass()) return false;
    Class* local = static_cast<Class*>(found);
    copy->setLocalTemplate(local);
    local->registerInstance(copy);
  }
  return true;
}

Symbol* Scope::find(const char* name) { return findHashed(name, SymbolName::hash(name)); }

Symbol* Scope::findOrCreate(const char* name, bool create) {
  if (Symbol* symbol = find(name)) return symbol;
  if (!autoDeclare_ || !create) return nullptr;
  Variable* variable = new Variable(SymbolName(name), nullValue());
  add(variable);
  return variable;
}

rt::vector<Symbol*>& Scope::findMatching(const char* pattern) {
  static rt::vector<Symbol*>& result = *new rt::vector<Symbol*>;
  // The prefix laid out as a name block's text, for the map's comparisons.
  static rt::vector<char>& prefix = *new rt::vector<char>;
  result.clear();
  std::size_t prefixLength = std::strcspn(pattern, "*?[");
  if (pattern[prefixLength] == '\0') {
    // No wildcard: the pattern matches its own name only.
    if (Symbol* symbol = Scope::find(pattern)) result.push_back(symbol);
    return result;
  }
  prefix.assign(SymbolName::paddedSize(prefixLength), '\0');
  std::memcpy(prefix.data(), pattern, prefixLength);
  const char* rest = pattern + prefixLength;
  for (auto it = members_.lower_bound(prefix.data()); it != members_.end(); ++it) {
    if (std::strncmp(it->first, prefix.data(), prefixLength) != 0) break;
    if (globMatch(it->first + prefixLength, rest)) result.push_back(it->second);
  }
  return result;
}

namespace {

// Whether name is the text of the symbol's own name block.
bool ownName(Symbol* symbol, const char* name) {
  const SymbolName& own = symbol->symbolName();
  return !own.isNull() && own.text() == name;
}

}  // namespace

Scope* Scope::add(Symbol* symbol) {
  const char* name = symbol->getName();
  bool own = ownName(symbol, name);
  // Members are mostly entered in name order (copies of a scope, generated
  // names): the place after the member entered last is offered as the hint,
  // which the map checks with its two comparisons before it searches.
  Members::iterator hint = members_.end();
  if (!members_.empty()) {
    uint32_t hash = own ? SymbolName::sharedHash(name) : SymbolName::hash(name);
    if (SymbolIndex::Entry* entry = index_.find(name, hash)) {
      displaced_.push_back(entry->second);
      entry->second = symbol;
      symbol->setScope(this);
      symbol->addRef(1);
      return this;
    }
    if (placed_ != members_.end()) hint = std::next(placed_);
  }
  // The key is the symbol's own name block, shared, where the name is its own.
  char* key = own ? symbol->symbolName().share() : SymbolName(name).share();
  placed_ = members_.emplace_hint(hint, key, symbol);
  index_.insert(&*placed_);
  symbol->setScope(this);
  symbol->addRef(1);
  return this;
}

Symbol* Scope::define(Symbol* symbol) {
  add(symbol);
  return symbol;
}

Scope* Scope::addInstance(Scope* instance) {
  Scope* globalClass = instance->getGlobalTemplate();
  if (!globalClass) return nullptr;
  Symbol* found = find(globalClass->getName());
  if (found && !found->isClass()) return nullptr;
  Class* local = static_cast<Class*>(found);
  if (!local) {
    local = static_cast<Class*>(globalClass->clone());
    local->setGlobalTemplate(globalClass);
    add(local);
  }
  instance->setLocalTemplate(local);
  local->registerInstance(instance);
  return add(instance);
}

void Scope::setPattern(const char* text) {
  char* copy = configPoolCopy(text ? text : "");
  ConfigPool::free(pattern_);
  pattern_ = copy;
}

void Scope::setSourcePosition(const char*, int) {}

bool Scope::nameMatches(const char* text) {
  if (globMatch(text, getName())) return true;
  return pattern_ && globMatch(text, pattern_);
}

void Scope::storeStatics(bool recurse) {
  for (auto& entry : members_) {
    Symbol* symbol = entry.second;
    if (symbol->isStaticVariable()) {
      StaticVariable* variable = static_cast<StaticVariable*>(symbol);
      variable->store(variable->getAddress());
    } else if (symbol->isClass() && recurse) {
      static_cast<Class*>(symbol)->storeStatics(false);
    }
  }
}

namespace {

Scope* globalScope = nullptr;
int32_t generation = 0;

rt::vector<GlobalScopeBuilder>& builders() {
  static rt::vector<GlobalScopeBuilder>& list = *new rt::vector<GlobalScopeBuilder>;
  return list;
}

}  // namespace

Scope* getGlobalScope() {
  if (!globalScope) {
    globalScope = new Scope(SymbolName("GLOBAL"), true);
    ++generation;
    // A builder may add further builders; those run too.
    for (std::size_t i = 0; i < builders().size(); ++i) builders()[i](globalScope);
  }
  return globalScope;
}

void destroyGlobalScope() {
  Scope* scope = globalScope;
  globalScope = nullptr;
  delete scope;
}

void addGlobalScopeBuilder(GlobalScopeBuilder builder) {
  builders().push_back(builder);
  if (globalScope) builder(globalScope);
}

int32_t globalScopeGeneration() { return generation; }
