// The section types of the track's collision surfaces: what kind of place a
// surface is. A surface's type is the top 8 bits of its geometry's flags
// word; a type of kSectionTypes or more counts as ST_DEFAULT.
#pragma once

#include <cstdint>

enum SectionType : int32_t {
  ST_DEFAULT = 0,
  ST_DIRT = 1,
  ST_INDOOR = 2,
  ST_METAL = 3,
  ST_GRASS = 4,
  ST_WET = 5,
  ST_DARKDIRT = 6,
  ST_GREENDIRT = 7,
  ST_PIPE = 8,
  ST_TUNNEL = 9,
  ST_BRIDGE = 10,
  ST_ENTRANCE = 11,
  ST_ALWAYSRAIN = 12,
  ST_RAISEDGROUND = 13,
};

constexpr int32_t kSectionTypes = 14;
// Where the type sits in a surface's flags word.
constexpr uint32_t kSectionTypeShift = 24;
