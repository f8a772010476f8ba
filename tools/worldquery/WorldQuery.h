// worldquery: loads QZ files, fires ray groups at their collision geometry and
// asks their lines, as a query file says. One command per line, "#" starts a
// comment:
//
//   level N                 the level of the next ray groups (default 2)
//   ignore-types on|off     skip the collision-type test
//   ray OX OY OZ DX DY DZ L a ray of the next group (at most 31 in a group)
//   fire | count            fires the group: every ray's nearest and farthest
//                           hit, normal and tag; `count` counts hits only
//   line NAME               the Line that the next line queries ask
//   at D                    the point and direction at distance D
//   nearest X Y Z           the nearest point
//   window X Y Z D W        the nearest point within W of distance D (ground)
//   vertex X Y Z            the nearest vertex
//   all X Y Z               the nearest point over every Line
//   advance SEG D DELTA     moves a position, counting the laps it wraps
//   curvature SEG D         the signed curvature
//   maxcurvature SEG D SEG2 D2
//   smooth SEG PARAM DX DY DZ
//
// A group still open at the end of the file is fired.
#pragma once

#include <istream>
#include <ostream>
#include <string>
#include <vector>

namespace WorldQuery {

// Loads the files through the QZ reader and initialises what they hold; false,
// with the reader's report on `err`, when one is refused.
bool load(const std::vector<std::string>& files, std::ostream& err);

// Runs the query text; false at its first fault, reported on `err` as
// "NAME:LINE: what".
bool run(std::istream& queries, const std::string& name, std::ostream& out, std::ostream& err);

}  // namespace WorldQuery
