// The standard containers and strings of the game's code. Like the console's
// own standard library they allocate from the runtime heap, never from the
// memory pool.
#pragma once

#include <list>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "console/ee/HeapAllocator.h"

namespace rt {

template <class T>
using allocator = ee::HeapAllocator<T>;

using string = std::basic_string<char, std::char_traits<char>, allocator<char>>;
using stringbuf = std::basic_stringbuf<char, std::char_traits<char>, allocator<char>>;
using ostringstream = std::basic_ostringstream<char, std::char_traits<char>, allocator<char>>;
using istringstream = std::basic_istringstream<char, std::char_traits<char>, allocator<char>>;

template <class T>
using vector = std::vector<T, allocator<T>>;
template <class T>
using list = std::list<T, allocator<T>>;
template <class K, class V, class Less = std::less<K>>
using map = std::map<K, V, Less, allocator<std::pair<const K, V>>>;

}  // namespace rt
