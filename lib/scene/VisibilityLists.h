// Precomputed visibility: for every grid cell, the sorted list of cells that
// can be seen from it, each with a flag for cells seen only above the top
// height (their top statics alone need drawing). The high-resolution kind
// also keeps, per entry, the mask of the 4 x 4 sub-cells of the viewing cell
// from which the entry is visible (sub-cell (r, c), r along z, is bit 4r + c).
//
// The drawing pass sets the camera as the viewpoint once per view, then asks
// `isVisible` for each cell in the camera's range. The lists come from the
// text file "visLists.dat" (`World::loadVisibilityLists`), and
// `saveVisibilityLists` writes what the reader reads back:
//
//   version 3
//   cellSize 20
//   cell 10 30 2
//    visible   10   30 65535 0
//    visible   30   30    -1 1
//
// A visible cell's index must fit in 15 bits, so a grid of more than 32768
// cells cannot use lists.
#pragma once

#include <cstdint>

#include "lib/math/Vector3.h"

namespace Sceno {

class World;

// Owned elements and their count; grows only through `reserve`.
template <class T>
struct StaticArray {
  T* data = nullptr;
  int32_t count = 0;
};

class VisibilityListsBase {
 public:
  // Highest number of cells whose index fits an entry.
  static constexpr int32_t kMaxCells = 32768;

  explicit VisibilityListsBase(World* w) : world(w) {}
  virtual ~VisibilityListsBase() = default;
  VisibilityListsBase(const VisibilityListsBase&) = delete;
  VisibilityListsBase& operator=(const VisibilityListsBase&) = delete;

  // Makes the cell under p current; false (and the current cell kept) when p
  // is off the grid or on its far edge.
  virtual bool setViewpoint(const Math::Vector3& p, int32_t ignoreSubCells) = 0;
  // Whether the cell is in the current cell's list (and, high-resolution,
  // visible from the viewpoint's sub-cell); topOnly is set when it is.
  virtual bool isVisible(int32_t cell, int32_t& topOnly) const = 0;
  virtual int32_t getCellCount() const = 0;
  virtual int32_t getVisibleCount(int32_t cell) const = 0;
  // Grows the cell's list to n entries, keeping the old ones.
  virtual void reserve(int32_t cell, int32_t n) = 0;
  // Entry j of the cell's list; false for a cell or entry out of range.
  virtual bool setEntry(int32_t cell, int32_t j, int32_t visibleCell, int32_t mask, int32_t topOnly) = 0;
  // The mask is left as the caller set it when the lists keep none.
  virtual void getEntry(int32_t cell, int32_t j, int32_t& visibleCell, int32_t& mask, int32_t& topOnly) const = 0;
  // Sorts every list by visible cell.
  virtual void finish() = 0;
  // Cuts the cell's list to its first n entries (a file gave fewer records
  // than it promised).
  virtual void shrink(int32_t cell, int32_t n) = 0;

  int32_t getCurrentCell() const { return currentCell; }

  World* world;
  int32_t currentCell = 0;

 protected:
  // The cell under p by the quarter-cell arithmetic; false off the grid.
  bool cellOf(const Math::Vector3& p, int32_t& cell, int32_t& quarterBit) const;
};

// Entries {bit 0 topOnly, bits 1-15 the visible cell}.
class VisibilityLists : public VisibilityListsBase {
 public:
  // Empty lists for every cell, then the file at path (may be null).
  VisibilityLists(World* w, const char* path);
  ~VisibilityLists() override;

  bool setViewpoint(const Math::Vector3& p, int32_t ignoreSubCells = 0) override;
  bool isVisible(int32_t cell, int32_t& topOnly) const override;
  int32_t getCellCount() const override { return cellLists.count; }
  int32_t getVisibleCount(int32_t cell) const override;
  void reserve(int32_t cell, int32_t n) override;
  bool setEntry(int32_t cell, int32_t j, int32_t visibleCell, int32_t mask, int32_t topOnly) override;
  void getEntry(int32_t cell, int32_t j, int32_t& visibleCell, int32_t& mask, int32_t& topOnly) const override;
  void finish() override;
  void shrink(int32_t cell, int32_t n) override;

  StaticArray<StaticArray<uint16_t>> cellLists;
};

// Entries {bits 0-15 subCellMask, bit 16 topOnly, bits 17-31 the visible cell}.
class VisibilityListsHiRes : public VisibilityListsBase {
 public:
  VisibilityListsHiRes(World* w, const char* path);
  ~VisibilityListsHiRes() override;

  bool setViewpoint(const Math::Vector3& p, int32_t ignoreSubCells = 0) override;
  bool isVisible(int32_t cell, int32_t& topOnly) const override;
  int32_t getCellCount() const override { return cellLists.count; }
  int32_t getVisibleCount(int32_t cell) const override;
  void reserve(int32_t cell, int32_t n) override;
  bool setEntry(int32_t cell, int32_t j, int32_t visibleCell, int32_t mask, int32_t topOnly) override;
  void getEntry(int32_t cell, int32_t j, int32_t& visibleCell, int32_t& mask, int32_t& topOnly) const override;
  void finish() override;
  void shrink(int32_t cell, int32_t n) override;

  StaticArray<StaticArray<uint32_t>> cellLists;
  int32_t viewpointSubCellBit = 1;
  int32_t ignoreSubCells = 0;
};

// Writes the lists as the reader reads them; false (with a console line)
// when the file does not open.
bool saveVisibilityLists(const VisibilityListsBase& lists, const char* path);

}  // namespace Sceno
