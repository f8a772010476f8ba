// Many glob patterns against many named objects: a table of (name, object)
// pairs sorted by name, in which a pattern's literal beginning is found by
// bisection, so that only the names sharing it are tried against the whole
// pattern.
//
//   FastMatcher matcher(n);           // room for n pairs
//   matcher.add(name, object);        // at most n times
//   matcher.sort();
//   Array<void*>& found = matcher.findMatching("lamp*");
//
// The names are not copied: they must outlive the matcher (the object model
// keeps its names for the whole run).
#pragma once

#include <cstdint>

#include "lib/Lumo/Array.h"

class FastMatcher {
 public:
  struct Key {
    const char* name;
    void* object;
  };
  // The longest literal beginning that is looked up; a longer one scans the
  // whole table.
  static constexpr int kMaxPrefix = 63;

  // While it is on, tables come from the object model's string pool.
  static inline bool usePool = true;

  explicit FastMatcher(int capacity);
  ~FastMatcher();
  FastMatcher(const FastMatcher&) = delete;
  FastMatcher& operator=(const FastMatcher&) = delete;

  // A pair beyond the capacity is a fatal error naming both.
  void add(const char* name, void* object);
  // By name, as C strings; after the last add, before the first lookup.
  void sort();
  // Every object whose name matches the pattern, in table order. The array
  // belongs to the matcher and is overwritten by the next lookup.
  Array<void*>& findMatching(const char* pattern);
  // The first such object, or null.
  void* findFirst(const char* pattern);

  int size() const { return count_; }
  int capacity() const { return capacity_; }

  // The length of the literal beginning that a lookup bisects for: up to the
  // first '*', '?' or '[' (0 when that is beyond kMaxPrefix).
  static int prefixLength(const char* pattern);

 private:
  // Calls found(object) for each match in table order until it returns false.
  template <class Found>
  void scan(const char* pattern, Found found);

  Key* keys_;
  int capacity_;
  int count_;
  Array<void*> result_;
  bool fromHeap_;
};
