#include "lib/config/SymbolIndex.h"

uint32_t SymbolIndex::hash(const char* name) {
  // FNV-1a.
  uint32_t h = 2166136261u;
  for (const unsigned char* p = reinterpret_cast<const unsigned char*>(name); *p; ++p) h = (h ^ *p) * 16777619u;
  return h;
}

namespace {

bool sameName(const char* a, const char* b) {
  while (*a != '\0' && *a == *b) ++a, ++b;
  return *a == *b;
}

}  // namespace

SymbolIndex::Entry* SymbolIndex::find(const char* name) const {
  if (slots_.empty()) return nullptr;
  std::size_t mask = slots_.size() - 1;
  for (std::size_t i = hash(name) & mask;; i = (i + 1) & mask) {
    Entry* entry = slots_[i];
    if (!entry) return nullptr;
    if (sameName(entry->first, name)) return entry;
  }
}

void SymbolIndex::place(Entry* entry) {
  std::size_t mask = slots_.size() - 1;
  std::size_t i = hash(entry->first) & mask;
  while (slots_[i]) i = (i + 1) & mask;
  slots_[i] = entry;
}

void SymbolIndex::grow() {
  rt::vector<Entry*> old;
  old.swap(slots_);
  slots_.assign(old.empty() ? 64 : old.size() * 2, nullptr);
  for (Entry* entry : old)
    if (entry) place(entry);
}

void SymbolIndex::insert(Entry* entry) {
  if ((count_ + 1) * 2 > slots_.size()) grow();
  place(entry);
  ++count_;
}

void SymbolIndex::clear() {
  rt::vector<Entry*>().swap(slots_);
  count_ = 0;
}
