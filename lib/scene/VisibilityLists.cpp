/*
 * Keeps, for each grid cell, a sorted list of the cells visible from it, packed into 16 bits an
 * entry or, at high resolution, 32 bits with a mask of viewpoint sub-cells. A constructor makes
 * the empty lists and has the world parse a text file into them through reserve, setEntry and
 * shrink; finish then sorts them. After that setViewpoint picks the current cell and isVisible
 * searches its list by halves, so no search may come before finish. Saving walks the same lists
 * and writes them as version 3 text.
 */
#include "lib/scene/VisibilityLists.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "console/ee/Console.h"
#include "lib/platform/ifstream.h"
#include "lib/platform/ofstream.h"
#include "lib/scene/World.h"
#include "lib/util/ErrorStream.h"

namespace Sceno {

namespace {

// Grows a list to n entries, keeping the old ones and zeroing the new. The count rises to n at
// once, so unfilled entries already count and must be set or cut off by shrink. A smaller n
// changes nothing.
template <class T>
void reserveList(StaticArray<StaticArray<T>>& lists, int32_t cell, int32_t n) {
  if (cell < 0 || cell >= lists.count) return;
  StaticArray<T>& list = lists.data[cell];
  if (list.count >= n) return;
  T* grown = new T[n]();
  std::copy(list.data, list.data + list.count, grown);
  delete[] list.data;
  list.data = grown;
  list.count = n;
}

template <class T>
void makeLists(StaticArray<StaticArray<T>>& lists, const World* w) {
  // Multiplied in 64 bits so that a large grid cannot overflow; a grid without cells gives no
  // lists.
  const int64_t cells = w->cellsX > 0 && w->cellsZ > 0 ? int64_t(w->cellsX) * w->cellsZ : 0;
  lists.count = static_cast<int32_t>(std::min<int64_t>(cells, INT32_MAX));
  lists.data = new StaticArray<T>[lists.count];
}

// Frees the inner arrays first, since the outer one holds their pointers. Count and pointer are
// left as they were, so this is for destructors only.
template <class T>
void freeLists(StaticArray<StaticArray<T>>& lists) {
  for (int32_t i = 0; i < lists.count; ++i) delete[] lists.data[i].data;
  delete[] lists.data;
}

// The visible cell sits in an entry's top bits, so plain numeric order is also order by cell,
// which findEntry relies on.
template <class T>
void sortLists(StaticArray<StaticArray<T>>& lists) {
  for (int32_t i = 0; i < lists.count; ++i)
    if (lists.data[i].count >= 2) std::sort(lists.data[i].data, lists.data[i].data + lists.data[i].count);
}

// The entry of `list` whose visible cell (entry >> shift) is `cell`, or null.
template <class T>
const T* findEntry(const StaticArray<T>& list, int32_t cell, int shift) {
  // With shift 1 the entries 4, 9, 14 stand for cells 2, 4, 7. Looking for 7 tries index 1, finds
  // 4, moves lo to 2 and hits.
  int32_t lo = 0, hi = list.count - 1;
  while (lo <= hi) {
    const int32_t mid = lo + (hi - lo) / 2;
    const int32_t at = static_cast<int32_t>(list.data[mid] >> shift);
    if (at == cell) return &list.data[mid];
    if (at < cell)
      lo = mid + 1;
    else
      hi = mid - 1;
  }
  return nullptr;
}

// The truncated grid coordinate of x; a large value for NaN or far off.
int32_t coordinate(float x, float origin, float inverse) {
  const float f = (x - origin) * inverse;
  // Written as a negation so that NaN fails too, and done before the cast, which is undefined for
  // values out of range. INT32_MAX then fails the callers' upper bounds. Truncation takes -0.5 to
  // 0, so the callers' sign test alone would not stop a point just short of the origin; they ask
  // isInside first.
  if (!(f > -1e9f && f < 1e9f)) return INT32_MAX;
  return static_cast<int32_t>(f);
}

// The cell under (x, z) by the plain arithmetic; false off the grid (the far
// edges included).
bool plainCell(const World& w, float x, float z, int32_t& cell) {
  if (!w.isInside(Math::Vector3(x, 0.0f, z))) return false;
  // With origin 0, cell size 50 and 10 columns, the point (120, 80) gives column 2, row 1 and so
  // cell 12.
  const int32_t col = coordinate(x, w.originX, w.invCellSize), row = coordinate(z, w.originZ, w.invCellSize);
  if (col < 0 || row < 0 || col >= w.cellsX || row >= w.cellsZ) return false;
  cell = w.cellsX * row + col;
  return true;
}

// The words of a text file, each with its line. A word longer than any
// record's is reported and ends the file.
class Words {
 public:
  static constexpr std::size_t kMaxWord = 64;

  // Keeps a reference to the stream and the bare path pointer; both must outlive this object.
  Words(Psx2::ifstream& in, const char* path) : in_(in), path_(path) {}
  // The next word; false at the end of the file.
  bool next(std::string& word) {
    word.clear();
    if (ended_) return false;
    int32_t c = 0;
    while (!in_.eof()) {
      c = in_.get();
      if (c == '\n') ++line_;
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') break;
      // Back to 0 after a blank, so blanks at the end of the file give false and not a word.
      c = 0;
    }
    if (c == 0) return false;
    // Taken at the first character, because line_ may move on while the next word is sought.
    wordLine_ = line_;
    word.push_back(static_cast<char>(c));
    while (!in_.eof()) {
      // Only peeked at: the separator stays for the next call, which counts it if it is a newline.
      const int32_t d = in_.peek();
      if (d == ' ' || d == '\t' || d == '\n' || d == '\r' || d == 0) break;
      // A word of exactly 64 characters passes; a 65th ends the file for this and all later calls.
      if (word.size() == kMaxWord) {
        LOG_MESSAGE(LOG_WARNING, "loadVisibilityLists - '" << path_ << "' line " << wordLine_ << ": a word of more than "
                                                           << kMaxWord << " characters ends the file");
        ended_ = true;
        word.clear();
        return false;
      }
      word.push_back(static_cast<char>(in_.get()));
    }
    return true;
  }
  int32_t line() const { return wordLine_; }

 private:
  Psx2::ifstream& in_;
  const char* path_;
  bool ended_ = false;
  int32_t line_ = 1;
  int32_t wordLine_ = 1;
};

// Parses a whole word as a number.
bool toNumber(const std::string& word, double& value) {
  // strtod stops at once on an empty word, where *end is also 0, so it would otherwise pass as a
  // number.
  if (word.empty()) return false;
  // strtod sets errno on a range error but does not clear it, so an old ERANGE would reject a good
  // number.
  errno = 0;
  char* end = nullptr;
  value = std::strtod(word.c_str(), &end);
  // The whole word must be used up, so "12a" fails; "inf" and "nan" parse but are not finite.
  return *end == 0 && errno != ERANGE && std::isfinite(value);
}

// "%g": six significant digits, trailing zeros dropped.
std::string general(float value) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
  return text;
}

}  // namespace

// Finds the cell and which of its 4 x 4 sub-cells holds p, by working on a grid four times as
// fine. With origin 0, cell size 50 and 10 columns, x = 120 and z = 80 give b = 9 and a = 6: cell
// 12, sub-cell row 2, column 1, so bit 9, which is 512.
bool VisibilityListsBase::cellOf(const Math::Vector3& p, int32_t& cell, int32_t& quarterBit) const {
  const World& w = *world;
  if (!w.isInside(p)) return false;
  const int32_t a = coordinate(p.z, w.originZ, w.invCellSize * 4.0f);
  const int32_t b = coordinate(p.x, w.originX, w.invCellSize * 4.0f);
  if (a < 0 || b < 0 || b / 4 >= w.cellsX || a / 4 >= w.cellsZ) return false;
  quarterBit = 1 << (4 * (a % 4) + b % 4);
  cell = w.cellsX * (a / 4) + b / 4;
  return true;
}

// Low resolution.

VisibilityLists::VisibilityLists(World* w, const char* path) : VisibilityListsBase(w) {
  // The lists must exist before loading, as reserve and setEntry refuse cells beyond the count;
  // the world's grid size must be set by then.
  makeLists(cellLists, w);
  w->loadVisibilityLists(*this, path);
}

VisibilityLists::~VisibilityLists() { freeLists(cellLists); }

// A point off the grid returns false and keeps the previous cell, so isVisible goes on answering
// for that one.
bool VisibilityLists::setViewpoint(const Math::Vector3& p, int32_t) {
  int32_t cell = 0;
  if (!plainCell(*world, p.x, p.z, cell)) return false;
  currentCell = cell;
  return true;
}

// topOnly is written only when the result is true. A cell with an empty list sees nothing, itself
// included.
bool VisibilityLists::isVisible(int32_t cell, int32_t& topOnly) const {
  if (currentCell < 0 || currentCell >= cellLists.count) return false;
  const uint16_t* e = findEntry(cellLists.data[currentCell], cell, 1);
  if (!e) return false;
  topOnly = *e & 1;
  return true;
}

int32_t VisibilityLists::getVisibleCount(int32_t cell) const {
  return cell >= 0 && cell < cellLists.count ? cellLists.data[cell].count : 0;
}

void VisibilityLists::reserve(int32_t cell, int32_t n) { reserveList(cellLists, cell, n); }

bool VisibilityLists::setEntry(int32_t cell, int32_t j, int32_t visibleCell, int32_t, int32_t topOnly) {
  if (cell < 0 || cell >= cellLists.count || j < 0 || j >= cellLists.data[cell].count) return false;
  if (visibleCell < 0 || visibleCell >= kMaxCells) return false;
  // Cell 300 with topOnly becomes 601. The cell has 15 bits here, so kMaxCells may not exceed
  // 32768.
  cellLists.data[cell].data[j] = static_cast<uint16_t>(visibleCell * 2 + (topOnly != 0));
  return true;
}

// Does not check its indices: j must be below getVisibleCount(cell). The mask argument is left
// untouched, as these entries have none.
void VisibilityLists::getEntry(int32_t cell, int32_t j, int32_t& visibleCell, int32_t&, int32_t& topOnly) const {
  const uint16_t e = cellLists.data[cell].data[j];
  visibleCell = e >> 1;
  topOnly = e & 1;
}

// Lowers the count only; the array keeps its size and is freed whole later.
void VisibilityLists::shrink(int32_t cell, int32_t n) {
  if (cell >= 0 && cell < cellLists.count && n < cellLists.data[cell].count) cellLists.data[cell].count = n;
}

void VisibilityLists::finish() { sortLists(cellLists); }

// High resolution.

VisibilityListsHiRes::VisibilityListsHiRes(World* w, const char* path) : VisibilityListsBase(w) {
  makeLists(cellLists, w);
  w->loadVisibilityLists(*this, path);
}

VisibilityListsHiRes::~VisibilityListsHiRes() { freeLists(cellLists); }

bool VisibilityListsHiRes::setViewpoint(const Math::Vector3& p, int32_t ignore) {
  // Stored even when the point proves to be off the grid and the cell stays as it was.
  ignoreSubCells = ignore;
  int32_t cell = 0, bit = 0;
  if (!cellOf(p, cell, bit)) return false;
  viewpointSubCellBit = bit;
  currentCell = cell;
  return true;
}

bool VisibilityListsHiRes::isVisible(int32_t cell, int32_t& topOnly) const {
  if (currentCell < 0 || currentCell >= cellLists.count) return false;
  const uint32_t* e = findEntry(cellLists.data[currentCell], cell, 17);
  if (!e) return false;
  topOnly = (*e >> 16) & 1;
  const uint32_t mask = *e & 0xFFFFu;
  // The mask tells from which sub-cells of the viewing cell the other one is seen: 0x0200 means
  // from sub-cell 9 alone. When sub-cells are ignored, any set bit is enough.
  return ignoreSubCells ? mask != 0 : (mask & uint32_t(viewpointSubCellBit)) != 0;
}

int32_t VisibilityListsHiRes::getVisibleCount(int32_t cell) const {
  return cell >= 0 && cell < cellLists.count ? cellLists.data[cell].count : 0;
}

void VisibilityListsHiRes::reserve(int32_t cell, int32_t n) { reserveList(cellLists, cell, n); }

bool VisibilityListsHiRes::setEntry(int32_t cell, int32_t j, int32_t visibleCell, int32_t mask, int32_t topOnly) {
  if (cell < 0 || cell >= cellLists.count || j < 0 || j >= cellLists.data[cell].count) return false;
  if (visibleCell < 0 || visibleCell >= kMaxCells || mask > 0xFFFF) return false;
  // A negative mask stands for all sixteen sub-cells.
  const uint32_t m = mask < 0 ? 0xFFFFu : uint32_t(mask);
  // Mask in bits 0 to 15, topOnly in bit 16, cell from bit 17 up. Cell 300 with mask 0x00FF and
  // topOnly gives 0x25900FF.
  cellLists.data[cell].data[j] = m + (topOnly != 0 ? 0x10000u : 0u) + uint32_t(visibleCell) * 0x20000u;
  return true;
}

void VisibilityListsHiRes::getEntry(int32_t cell, int32_t j, int32_t& visibleCell, int32_t& mask,
                                    int32_t& topOnly) const {
  const uint32_t e = cellLists.data[cell].data[j];
  visibleCell = static_cast<int32_t>(e >> 17);
  mask = static_cast<int32_t>(e & 0xFFFFu);
  topOnly = (e >> 16) & 1;
}

void VisibilityListsHiRes::shrink(int32_t cell, int32_t n) {
  if (cell >= 0 && cell < cellLists.count && n < cellLists.data[cell].count) cellLists.data[cell].count = n;
}

void VisibilityListsHiRes::finish() { sortLists(cellLists); }

// The file.

void World::loadVisibilityLists(VisibilityListsBase& lists, const char* path) const {
  // The text is an optional version record, a cellSize record, then "cell x z n" records, each
  // followed by its "visible x z" records with a mask from version 2 and topOnly from version 3.
  // Without a path the lists simply stay empty.
  if (!path || !*path) return;
  Psx2::ifstream in(path);
  if (in.fail()) {
    LOG_MESSAGE(LOG_INFO1, "loadVisibilityLists: unable to open : '" << path << "'");
    return;
  }
  Words words(in, path);
  std::string word, number;
  // Tells a malformed number, already logged, from the plain end of the file, since pair returns
  // false for both.
  bool bad = false;
  int32_t line = 0;
  // A word (its line kept) and the number after it.
  auto pair = [&](double& value) {
    if (!words.next(word)) return false;
    line = words.line();
    if (!words.next(number) || !toNumber(number, value)) {
      LOG_MESSAGE(LOG_WARNING, "loadVisibilityLists - '" << path << "' line " << words.line() << ": '" << number
                                                         << "' after '" << word << "' is not a number");
      bad = true;
      return false;
    }
    return true;
  };
  auto readNumber = [&](double& value) {
    if (words.next(number) && toNumber(number, value)) return true;
    LOG_MESSAGE(LOG_WARNING, "loadVisibilityLists - '" << path << "' line " << words.line() << ": '" << number
                                                       << "' after '" << word << "' is not a number");
    bad = true;
    return false;
  };

  double value = 0.0;
  if (!pair(value)) {
    if (!bad) LOG_MESSAGE(LOG_WARNING, "loadVisibilityLists - '" << path << "' is empty");
    return;
  }
  // A file that opens with cellSize has no version record and counts as version 1.
  int32_t version = 1;
  if (word == "version") {
    // The range is checked before the cast; a value outside it becomes 0, which the next test
    // refuses.
    version = value >= -1e9 && value <= 1e9 ? static_cast<int32_t>(value) : 0;
    if (version < 1 || version > 3) {
      LOG_MESSAGE(LOG_WARNING, "Unsupported Visibility file version : " << version << " in '" << path << "'");
      return;
    }
    if (!pair(value)) {
      if (!bad) LOG_MESSAGE(LOG_WARNING, "loadVisibilityLists - '" << path << "' ends after its version");
      return;
    }
  }
  if (word != "cellSize") {
    LOG_MESSAGE(LOG_WARNING, "loadVisibilityLists - '" << path << "' line " << words.line()
                                                       << ": no cellSize record but '" << word << "'");
    return;
  }
  // Narrowed to float first, because a decimal such as 0.1 differs as a double from the nearest
  // float.
  if (static_cast<float>(value) != cellSize) {
    LOG_MESSAGE(LOG_WARNING, "loadVisibilityLists - Incompatible cell size " << number << " in '" << path
                                                                             << "', the world's is " << cellSize);
    return;
  }

  int32_t current = -1, taken = 0, promised = 0, cellLine = 0, cells = 0, visibles = 0;
  // A cell whose records stopped short keeps the entries it has.
  auto closeCell = [&]() {
    // reserve has already counted all promised entries, and the unfilled zeros would read as cell
    // 0. With 5 promised and 3 taken, the list is cut to 3.
    if (current >= 0 && taken < promised) {
      LOG_MESSAGE(LOG_WARNING, "loadVisibilityLists - '" << path << "' line " << cellLine << ": the cell promises "
                                                         << promised << " visible records and has " << taken);
      lists.shrink(current, taken);
    }
    current = -1;
  };
  while (!bad) {
    double x = 0.0, z = 0.0;
    // Word, x and z are read before the word is judged, so an unknown record must carry exactly
    // two numbers for the reading to stay in step.
    if (!pair(x)) break;
    if (!readNumber(z)) break;
    const float fx = static_cast<float>(x), fz = static_cast<float>(z);
    if (word == "cell") {
      double n = 0.0;
      if (!readNumber(n)) break;
      // Closed before the new cell is judged: if that one is refused, current stays -1 and its
      // visible records are passed over, not added to the cell before.
      closeCell();
      int32_t c = 0;
      if (!plainCell(*this, fx, fz, c) || c >= lists.getCellCount()) {
        LOG_MESSAGE(LOG_WARNING, "loadVisibilityLists(line " << line << ") - cellSize out of range : '" << path
                                                             << "' names a cell at (" << x << ", " << z
                                                             << ") off the grid; its records are skipped");
      } else if (lists.getVisibleCount(c) > 0) {
        LOG_MESSAGE(LOG_WARNING, "loadVisibilityLists - '" << path << "' line " << line << ": cell (" << x << ", "
                                                           << z << ") is listed again; the first list holds");
      } else if (n > 0.0) {
        // A list never holds more entries than there are cells.
        promised = n < double(lists.getCellCount()) ? static_cast<int32_t>(n) : lists.getCellCount();
        // A count between 0 and 1 truncates to 0 and opens no cell.
        if (promised < 1) continue;
        lists.reserve(c, promised);
        current = c;
        taken = 0;
        cellLine = line;
        ++cells;
      }
    } else if (word == "visible") {
      // Older versions lack these fields: their entries are seen from every sub-cell and are not
      // top only.
      double mask = 0xFFFF, topOnly = 0;
      if (version >= 2 && !readNumber(mask)) break;
      if (version >= 3 && !readNumber(topOnly)) break;
      // Comes after the reads above, since a skipped record's numbers must still be consumed.
      if (current < 0) continue;
      int32_t v = 0;
      if (taken >= promised) {
        LOG_MESSAGE(LOG_WARNING, "loadVisibilityLists - '" << path << "' line " << line
                                                           << ": a visible record beyond the cell's count of "
                                                           << promised << " is skipped");
      } else if (!plainCell(*this, fx, fz, v)) {
        LOG_MESSAGE(LOG_WARNING, "loadVisibilityLists - '" << path << "' line " << line << ": visible point (" << x
                                                           << ", " << z << ") lies off the grid and is skipped");
      } else if (!(mask >= -1e9 && mask <= 65535.0) ||
                 !lists.setEntry(current, taken, v, static_cast<int32_t>(mask), topOnly != 0.0)) {
        LOG_MESSAGE(LOG_WARNING, "loadVisibilityLists - '" << path << "' line " << line << ": mask " << mask
                                                           << " is not a sub-cell mask; the record is skipped");
      } else {
        // Moves on only for an accepted record, so a refused one leaves no gap and the next takes
        // its slot.
        ++taken;
        ++visibles;
      }
    } else {
      LOG_MESSAGE(LOG_WARNING, "World::loadVisibilityLists(line " << line << ") - '" << path
                                                                  << "': unknown record '" << word << "' ignored");
    }
  }
  // The last cell has no cell record after it to close it. This must precede finish, as sorting
  // would bring unfilled zeros to the front and shrink would then drop real entries. Both also run
  // after a bad number, so what was read before it is kept.
  closeCell();
  lists.finish();
  LOG_MESSAGE(LOG_INFO1, "Read from '" << path << "' cells=" << cells << " visibles=" << visibles);
}

bool saveVisibilityLists(const VisibilityListsBase& lists, const char* path) {
  Psx2::ofstream out(path ? path : "");
  if (!path || out.fail()) {
    ee::consoleOut() << "saveVisibilityLists unable to open : '" << (path ? path : "") << "'\n";
    return false;
  }
  const World& w = *lists.world;
  out << "version 3\n";
  out << ("cellSize " + general(w.cellSize) + "\n").c_str();
  // At least 1, so that the division and remainder below never divide by zero.
  const int32_t columns = w.cellsX > 0 ? w.cellsX : 1;
  auto centre = [&](int32_t cell, float& x, float& z) {
    // Cells are written by their centres, well clear of the edges where rounding could pick a
    // neighbour. With origin 0, size 50 and 10 columns, cell 12 is written as (125, 75).
    x = w.originX + (float(cell % columns) + 0.5f) * w.cellSize;
    z = w.originZ + (float(cell / columns) + 0.5f) * w.cellSize;
  };
  char line[96];
  for (int32_t c = 0; c < lists.getCellCount(); ++c) {
    const int32_t n = lists.getVisibleCount(c);
    if (n <= 0) continue;
    float x = 0.0f, z = 0.0f;
    centre(c, x, z);
    out << ("cell " + general(x) + " " + general(z) + " " + std::to_string(n) + "\n").c_str();
    for (int32_t j = 0; j < n; ++j) {
      // The low-resolution getEntry leaves the mask alone, so -1 reaches the file, and a
      // high-resolution load takes that as all sub-cells.
      int32_t visible = 0, mask = -1, topOnly = 0;
      lists.getEntry(c, j, visible, mask, topOnly);
      centre(visible, x, z);
      std::snprintf(line, sizeof line, " visible %4.0f %4.0f %5d %d\n", double(x), double(z), mask, topOnly);
      out << line;
    }
  }
  out.close();
  return true;
}

}  // namespace Sceno
