// What deforming and morphing meshes share: lists of items that edit the
// packed 16-bit vertex positions inside a mesh's batches, their QZ reader, and
// the addressing of a position.
//
// A list is an array of items; an item is an array of records plus two word
// offsets (pass 0, the other passes). For item j and pass number k of a pass
// list p, the block is batch j x stride + p(k); vertex v's x, y and z are the
// three 16-bit values at byte 4 x offset + 6 x v of the block's data.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "lib/Lumo/Array.h"
#include "lib/Lumo/DrawTriMesh.h"
#include "lib/Lumo/QzIn.h"
#include "lib/util/Numeric.h"

template <class Record>
struct PositionItem {
  Array<Record> records;
  int8_t offsets[2] = {0, 0};
};
template <class Record>
using PositionList = Array<PositionItem<Record>>;
template <class Record>
using PositionLists = Array<PositionList<Record>>;

template <class Record>
void releasePositionLists(PositionLists<Record>& lists) {
  for (PositionList<Record>& list : lists) {
    for (PositionItem<Record>& item : list) item.records.release();
    list.release();
  }
  lists.release();
}

// The pass list p0, p1, p2 up to its first negative value; the count.
inline int positionPasses(int p0, int p1, int p2, int passes[3]) {
  const int given[3] = {p0, p1, p2};
  int n = 0;
  while (n < 3 && given[n] >= 0) {
    passes[n] = given[n];
    ++n;
  }
  return n;
}

// Calls edit(xyz) on the position of every record of every item of the list,
// for every pass, in that order; a position outside its batch is skipped and
// reported once per mesh through `fault`.
template <class Record, class Edit, class Fault>
void editPositions(DrawTriMesh& mesh, const PositionList<Record>& list, int stride, const int* passes, int passCount,
                   Edit edit, Fault fault) {
  DrawTriMesh::DrawDataList& batches = mesh.getDrawDataList();
  for (int j = 0; j < list.size(); ++j) {
    const PositionItem<Record>& item = list[j];
    for (int k = 0; k < passCount; ++k) {
      int batch = j * stride + passes[k];
      int offset = item.offsets[k == 0 ? 0 : 1];
      for (const Record& r : item.records) {
        int64_t byte = int64_t(offset) * 4 + int64_t(r.vertex) * 6;
        if (batch < 0 || batch >= batches.size() || offset < 0 || r.vertex < 0 ||
            byte + 6 > int64_t(batches[batch].qwc) * 16) {
          fault(batch, offset, r.vertex);
          continue;
        }
        uint8_t* at = mesh.batchData(batch) + byte;
        uint16_t xyz[3];
        std::memcpy(xyz, at, sizeof xyz);
        edit(xyz, r);
        std::memcpy(at, xyz, sizeof xyz);
      }
    }
  }
}

// v + d in 16 bits.
inline uint16_t wrapAdd(uint16_t v, int32_t d) { return static_cast<uint16_t>(uint32_t(v) + uint32_t(d)); }

// The reader of a field of PositionLists<Record>: int32 list count; per list
// int32 item count; per item int32 record count, the records
// (Record::kFileBytes each, Record::decode), then the two int8 offsets.
template <class Record>
class PositionListsReader : public Qz::FieldHandler {
 public:
  PositionListsReader(const char* n, PositionLists<Record>* lists, const char* type)
      : FieldHandler(n, lists), type_(type) {}
  const char* typeName() const override { return type_; }
  int read(QzIn& in) override {
    auto& lists = *static_cast<PositionLists<Record>*>(address);
    int32_t listCount = 0;
    if (!count(in, listCount, 4, "lists")) return 0;
    lists.reserve(listCount);
    for (int32_t i = 0; i < listCount; ++i) {
      lists.append(PositionList<Record>());
      PositionList<Record>& list = lists[lists.size() - 1];
      int32_t itemCount = 0;
      if (!count(in, itemCount, 6, "items")) return 0;
      list.reserve(itemCount);
      for (int32_t j = 0; j < itemCount; ++j) {
        list.append(PositionItem<Record>());
        PositionItem<Record>& item = list[list.size() - 1];
        int32_t recordCount = 0;
        if (!count(in, recordCount, Record::kFileBytes, "records")) return 0;
        item.records.reserve(recordCount);
        for (int32_t r = 0; r < recordCount; ++r) {
          uint8_t bytes[Record::kFileBytes];
          if (!in.readExact(bytes, Record::kFileBytes, "a record of a position list")) return 0;
          Record record;
          Record::decode(bytes, record);
          item.records.append(record);
        }
        if (!in.readExact(item.offsets, 2, "the offsets of a position list item")) return 0;
      }
    }
    return 1;
  }
  // "N lists, I items, R records [" each of the first eight lists' items' record counts "...]".
  void describe(Qz::FieldValue& out) const override {
    const auto& lists = *static_cast<const PositionLists<Record>*>(address);
    int64_t items = 0, records = 0;
    for (const PositionList<Record>& list : lists) {
      items += list.size();
      for (const PositionItem<Record>& item : list) records += item.records.size();
    }
    out.text = std::to_string(lists.size()) + " lists, " + std::to_string(items) + " items, " +
               std::to_string(records) + " records [";
    for (int i = 0; i < lists.size() && i < 8; ++i) {
      out.text += i ? "; (" : "(";
      for (int j = 0; j < lists[i].size() && j < 8; ++j)
        out.text += (j ? ", " : "") + std::to_string(lists[i][j].records.size());
      out.text += lists[i].size() > 8 ? ", ...)" : ")";
    }
    out.text += lists.size() > 8 ? "; ...]" : "]";
  }

 private:
  // A count of things of at least `bytes` bytes each that the data can hold.
  static bool count(QzIn& in, int32_t& n, int bytes, const char* what) {
    if (!in.readInt(n, "a count of a position list")) return false;
    if (n < 0 || int64_t(n) * bytes > in.remainingBound()) {
      in.fault("a position list announces %d %s, more than the data can hold", n, what);
      return false;
    }
    return true;
  }
  const char* type_;
};
