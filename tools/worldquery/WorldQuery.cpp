/*
 * Answers text queries about world files: what rays hit in the collision geometry, and where
 * points lie on named lines. `load` reads and initialises the files, and must succeed before
 * `run`, whose queries search the global instance and group lists. `run` feeds one session line by
 * line; the session keeps the level, the waiting rays and the chosen line from one command to the
 * next. Rays are gathered and tested as a group by `fire`, `count` or the end of the input. The
 * first faulty line is reported and ends the run.
 */
#include "tools/worldquery/WorldQuery.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>

#include "console/ee/Console.h"
#include "console/ee/HostFile.h"
#include "console/ee/GuestMemory.h"
#include "lib/Lumo/Collision.h"
#include "lib/Lumo/CollisionGeometry.h"
#include "lib/Lumo/Geometry.h"
#include "lib/Lumo/Line.h"
#include "lib/Lumo/QzFiles.h"
#include "lib/Lumo/QzIn.h"
#include "lib/Lumo/TriMesh.h"
#include "lib/Lumo/Vu0Program.h"

namespace WorldQuery {

namespace {

using Math::Vector3;

std::string number(float v) {
  if (v == 0) v = 0;  // no "-0"
  char text[32];
  // Six significant digits hide the float's rounding tail: 0.1f prints as 0.1.
  std::snprintf(text, sizeof text, "%g", static_cast<double>(v));
  return text;
}

std::string vec(const Vector3& v) { return "(" + number(v.x) + ", " + number(v.y) + ", " + number(v.z) + ")"; }

// The name of the geometry whose address a hit carries.
std::string tagName(uint32_t tag) {
  if (tag == 0) return "none";
  // Null and pointers outside guest memory are passed over before the conversion, since only a
  // guest address can equal the tag.
  auto named = [tag](Geometry* g) { return g && ee::isGuestPointer(g) && ee::toGuest(g) == tag; };
  for (Geometry* g : Base<Geometry>::instances)
    if (named(g)) return g->getName() ? g->getName() : "?";
  for (Array<Geometry*>* group : Base<Geometry>::groups)
    for (Geometry* g : *group)
      if (named(g)) return g->getName() ? g->getName() : "?";
  char text[16];
  // No listed geometry has this address, so the tag itself is shown.
  std::snprintf(text, sizeof text, "0x%08X", tag);
  return text;
}

struct Ray {
  Vector3 origin, direction;
  float length;
};

class Session {
 public:
  Session(const std::string& name, std::ostream& out, std::ostream& err) : name_(name), out_(out), err_(err) {}
  // The list of ray results is released here, once; between groups `fire` only resets and resizes
  // it.
  ~Session() { query_.collisionDataList.release(); }

  bool line(const std::string& text, int lineNumber);
  // Rays still waiting at the end are fired in full, so the input needs no closing `fire`.
  bool finish() { return rays_.empty() || fire(false); }

 private:
  // Returns false so that a caller can report and give up in one statement.
  bool fault(const std::string& what) {
    err_ << name_ << ":" << lineNumber_ << ": " << what << "\n";
    return false;
  }
  // The numbers after the command word, exactly `n` of them.
  bool numbers(std::istringstream& in, int n, float* values, const char* usage);
  bool fire(bool countOnly);
  // Reports a missing line itself; on null the caller only has to return false.
  const Line* currentLine() {
    if (!line_) fault("no line chosen: give 'line NAME' first");
    return line_;
  }
  void position(const LinePosition& pos) {
    out_ << "segment " << pos.segment << ", param " << number(pos.param) << ", distance " << number(pos.distance)
         << ", point " << vec(pos.point) << ", direction " << vec(pos.direction) << "\n";
  }

  std::string name_;
  std::ostream& out_;
  std::ostream& err_;
  int lineNumber_ = 0;
  int level_ = 2;
  std::vector<Ray> rays_;
  GroupCollisionData query_;
  // Borrowed from the global line lists, not owned.
  const Line* line_ = nullptr;
};

bool Session::numbers(std::istringstream& in, int n, float* values, const char* usage) {
  std::string word;
  int got = 0;
  while (in >> word) {
    char* end = nullptr;
    float v = std::strtof(word.c_str(), &end);
    // The whole word must be used up, so '3x' is refused, and so are 'nan' and 'inf', which strtof
    // accepts.
    if (end == word.c_str() || *end != '\0' || !std::isfinite(v)) return fault("'" + word + "' is not a number: " + usage);
    // Tested before the store, so `values` never gets more than `n` entries; with `n` 0 any word
    // after the command is a fault.
    if (got == n) return fault(std::string("too many numbers: ") + usage);
    values[got++] = v;
  }
  if (got < n) return fault(std::string("too few numbers: ") + usage);
  return true;
}

bool Session::fire(bool countOnly) {
  if (rays_.empty()) return fault("no rays to fire: give 'ray ...' lines first");
  // The level is read only now, so a `level` given after the rays still applies to the whole
  // group.
  query_.maxCollisionType = level_;
  query_.reset();
  // Sized to the group before the rays are entered one by one, in input order; the listing's ray
  // numbers follow that order.
  query_.resize(static_cast<int>(rays_.size()));
  for (const Ray& r : rays_) query_.update(r.origin, r.direction, r.length);
  // All collide calls must fall between begin and end. Geometry that stands alone and geometry in
  // groups is kept in separate lists, and both are walked so that each ray meets the whole world.
  TriMesh::beginCollisionTest(query_);
  for (CollisionGeometry* g : Base<CollisionGeometry>::instances) g->collide(query_, countOnly);
  for (Array<CollisionGeometry*>* group : Base<CollisionGeometry>::groups)
    for (CollisionGeometry* g : *group) g->collide(query_, countOnly);
  TriMesh::endCollisionTest(query_);
  out_ << (countOnly ? "count" : "fire") << ": " << rays_.size() << (rays_.size() == 1 ? " ray" : " rays")
       << ", level " << level_ << "\n";
  if (countOnly) {
    out_ << "hits " << TriMesh::hitsSinceBegin() << "\n";
  } else {
    for (int i = 0; i < query_.rayCount; ++i) {
      const CollisionData& d = query_.collisionDataList[i];
      out_ << "ray " << i << " from " << vec(d.origin) << " along " << vec(d.direction) << " length "
           << number(d.length) << "\n";
      // Written as a negation so that a distance that is not a number also counts as no hit.
      if (!(d.hitDistance >= 0)) {
        out_ << "  no hit\n";
        continue;
      }
      out_ << "  nearest  t " << number(d.hitDistance) << " at " << vec(d.hitPoint) << " normal "
           << vec(d.hitNormal) << " tag " << tagName(d.hitInfo) << "\n";
      out_ << "  farthest t " << number(d.hitDistance2) << " at " << vec(d.hitPoint2) << " normal "
           << vec(d.hitNormal2) << " tag " << tagName(d.hitInfo2) << "\n";
    }
  }
  // The next group starts empty, and its numbering at ray 0.
  rays_.clear();
  return true;
}

bool Session::line(const std::string& text, int lineNumber) {
  lineNumber_ = lineNumber;
  // Without a '#' `find` gives npos and the whole line is kept.
  std::string code = text.substr(0, text.find('#'));
  std::istringstream in(code);
  std::string command;
  // Blank lines and lines with only a comment succeed without doing anything.
  if (!(in >> command)) return true;
  // Seven is the most that any command takes, for `ray`.
  float v[7];
  // What the line's queries print on the console goes into the listing.
  ee::ConsoleCapture console;
  // Called before a result is written, so that console text stands ahead of it; clearing keeps the
  // flush at the end from printing it twice.
  auto flushConsole = [&] {
    out_ << console.out();
    console.clear();
  };

  if (command == "level") {
    if (!numbers(in, 1, v, "level N")) return false;
    // The fraction is dropped: 2.9 gives level 2.
    level_ = static_cast<int>(v[0]);
  } else if (command == "ignore-types") {
    std::string onOff;
    in >> onOff;
    if (onOff != "on" && onOff != "off") return fault("ignore-types takes on or off");
    // A static setting: it outlasts this session and holds for later ones in the same process.
    CollisionGeometry::ignoreCollisionFlags = onOff == "on";
  } else if (command == "ray") {
    if (!numbers(in, 7, v, "ray OX OY OZ DX DY DZ LENGTH")) return false;
    // Checked before adding, so a group never grows past the limit of one collision test.
    if (static_cast<int>(rays_.size()) == TriMesh::kMaxRays)
      return fault("more than " + std::to_string(TriMesh::kMaxRays) + " rays in one group: fire them first");
    rays_.push_back({Vector3(v[0], v[1], v[2]), Vector3(v[3], v[4], v[5]), v[6]});
  } else if (command == "fire" || command == "count") {
    if (!numbers(in, 0, v, command.c_str())) return false;
    if (!fire(command == "count")) return false;
  } else if (command == "line") {
    std::string lineName;
    if (!(in >> lineName)) return fault("line NAME");
    const Line* found = nullptr;
    // The name is compared again in full, so a match that is not exact is skipped; the first exact
    // one wins.
    for (Line* l : Base<Line>::findMatchingWithGroups(lineName.c_str()))
      if (l->getName() && lineName == l->getName()) {
        found = l;
        break;
      }
    if (!found) return fault("no Line named '" + lineName + "' in the files");
    line_ = found;
    out_ << "line " << lineName << ": " << line_->getNumVertices() << " vertices, length "
         << number(line_->getLength()) << "\n";
  } else if (command == "at") {
    const Line* l = currentLine();
    if (!l || !numbers(in, 1, v, "at D")) return false;
    Vector3 point, direction;
    int ok = l->getDirAndPos(direction, point, v[0]);
    flushConsole();
    out_ << "at " << number(v[0]) << ": ";
    if (ok)
      out_ << "point " << vec(point) << ", direction " << vec(direction) << "\n";
    else
      out_ << "none\n";
  } else if (command == "nearest" || command == "all" || command == "vertex") {
    // `all` searches every line, so it alone works without a chosen line.
    const Line* l = command == "all" ? nullptr : currentLine();
    if ((command != "all" && !l) || !numbers(in, 3, v, (command + " X Y Z").c_str())) return false;
    const Vector3 p(v[0], v[1], v[2]);
    LinePosition pos;
    pos.clear();
    if (command == "nearest") {
      float r = l->getNearestPoint(p, pos, 1);
      flushConsole();
      out_ << "nearest " << vec(p) << ": " << number(r) << ", ";
      position(pos);
    } else if (command == "all") {
      Line* best = nullptr;
      float r = Line::getNearestPointOnAllLines(p, best, pos, 1);
      flushConsole();
      out_ << "all " << vec(p) << ": ";
      if (!best) {
        out_ << "no line within " << number(r) << "\n";
      } else {
        out_ << number(r) << " on " << (best->getName() ? best->getName() : "?") << ", ";
        position(pos);
      }
    } else {
      Vector3 point, direction;
      float distance = 0;
      float r = l->getNearestVertex(p, point, direction, distance);
      flushConsole();
      out_ << "vertex " << vec(p) << ": " << number(r) << ", point " << vec(point) << ", direction "
           << vec(direction) << ", distance " << number(distance) << "\n";
    }
  } else if (command == "window") {
    const Line* l = currentLine();
    if (!l || !numbers(in, 5, v, "window X Y Z D W")) return false;
    LinePosition pos;
    // The distance goes in as the centre of the window and `pos` comes back with the point found.
    pos.distance = v[3];
    Array<int> all;
    // Every vertex is offered as a candidate, so only the window narrows the search.
    for (int i = 0; i < l->getNumVertices(); ++i) all.append(i);
    float r = l->getNearestPointInWindow(Vector3(v[0], v[1], v[2]), all, pos, 1, v[4]);
    all.release();
    flushConsole();
    out_ << "window " << vec(Vector3(v[0], v[1], v[2])) << " around " << number(v[3]) << " within "
         << number(v[4]) << ": ";
    // A negative segment means no point was found, and the other fields are then not printed.
    if (pos.segment < 0) {
      out_ << "nothing in the window\n";
    } else {
      out_ << number(r) << ", ";
      position(pos);
    }
  } else if (command == "advance") {
    const Line* l = currentLine();
    if (!l || !numbers(in, 3, v, "advance SEGMENT DISTANCE DELTA")) return false;
    LinePosition pos;
    pos.segment = static_cast<int>(v[0]);
    pos.distance = v[1];
    l->advance(pos, v[2]);
    flushConsole();
    const float length = l->getLength();
    // Laps are the whole lengths missing from the returned distance. On a line of length 100,
    // going from 90 by 230 and ending at 20 gives (320 - 20) / 100 = 3. Rounding absorbs small
    // float errors, and a line without length counts 0 laps.
    const long laps = length > 0 ? std::lround((v[1] + v[2] - pos.distance) / length) : 0;
    out_ << "advance " << static_cast<int>(v[0]) << " " << number(v[1]) << " by "
         << number(v[2]) << ": laps " << laps << ", ";
    position(pos);
  } else if (command == "curvature" || command == "maxcurvature") {
    const Line* l = currentLine();
    const bool max = command == "maxcurvature";
    if (!l || !numbers(in, max ? 4 : 2, v, max ? "maxcurvature SEGMENT DISTANCE SEGMENT DISTANCE"
                                                : "curvature SEGMENT DISTANCE"))
      return false;
    LinePosition from, to;
    from.segment = static_cast<int>(v[0]);
    from.distance = v[1];
    // `curvature` reads two numbers only, so v[2] and v[3] are unset then and must not be used.
    to.segment = max ? static_cast<int>(v[2]) : 0;
    to.distance = max ? v[3] : 0;
    float k = max ? l->getMaxCurvature(from, to) : l->getCurvature(from);
    out_ << command << " " << from.segment << " " << number(from.distance);
    if (max) out_ << " to " << to.segment << " " << number(to.distance);
    out_ << ": " << number(k) << "\n";
  } else if (command == "smooth") {
    const Line* l = currentLine();
    if (!l || !numbers(in, 5, v, "smooth SEGMENT PARAM DX DY DZ")) return false;
    LinePosition pos;
    pos.segment = static_cast<int>(v[0]);
    pos.param = v[1];
    pos.direction.set(v[2], v[3], v[4]);
    out_ << "smooth " << pos.segment << " " << number(pos.param) << ": "
         << vec(l->getSmoothDirection(pos)) << "\n";
  } else {
    return fault("unknown command '" + command + "'");
  }
  // Commands that did not flush before their result, such as `fire`, `curvature` and `smooth`, get
  // their console text after it.
  flushConsole();
  return true;
}

}  // namespace

bool load(const std::vector<std::string>& files, std::ostream& err) {
  // Qz is given pointers into these buffers, so they are kept until the process ends.
  static std::vector<std::unique_ptr<std::vector<char>>> kept;
  std::vector<std::unique_ptr<QzIn>> readers;
  ee::ConsoleCapture quiet;
  for (const std::string& name : files) {
    // A name with ':' or '$' is not read from the host here but goes to the reader's `open` as it
    // stands.
    if (name.find(':') == std::string::npos && name.find('$') == std::string::npos) {
      kept.push_back(std::make_unique<std::vector<char>>());
      if (!ee::readRegularFile(name.c_str(), *kept.back())) {
        err << "worldquery: cannot open '" << name << "': " << ee::regularFileError(errno) << "\n";
        return false;
      }
      Qz::addMemoryFile(name.c_str(), kept.back()->data(), kept.back()->size());
    }
    readers.push_back(std::make_unique<QzIn>());
    readers.back()->open(name.c_str());
  }
  // One reservation serves all the files, so it stands after the last open and before the first
  // load.
  BaseDescriptor::reserveAll();
  for (auto& r : readers) r->load();
  bool ok = true;
  // Every refused file is named before giving up, and nothing is initialised when even one has
  // failed.
  for (auto& r : readers)
    if (r->failed()) {
      err << "worldquery: '" << r->name() << "' refused: " << r->error() << "\n";
      ok = false;
    }
  if (!ok) return false;
  QzIn::initAll();
  // What initialisation reported (a short line, a mesh that does not fit).
  err << quiet.err();
  Lumo::Vu0Program::load();
  return true;
}

bool run(std::istream& queries, const std::string& name, std::ostream& out, std::ostream& err) {
  Session session(name, out, err);
  std::string text;
  int lines = 0;
  // Blank lines are counted too, so the number in a fault matches the input. After a fault, rays
  // still waiting are not fired.
  while (std::getline(queries, text))
    if (!session.line(text, ++lines)) return false;
  return session.finish();
}

}  // namespace WorldQuery
