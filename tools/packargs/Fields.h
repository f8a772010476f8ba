// The fields of the packed records as packargs names them: one key per field,
// with its kind and range, and the way to reach it in its record. The same
// keys are read from set-up files and printed by `show`. Nothing here
// allocates through the global operator new, so the tool prints only its own
// output.
#pragma once

#include <cstdint>

#include "game/PackUtil.h"
#include "lib/util/Containers.h"

namespace packargs {

enum class Kind { Number, Drag, Text, Language };

template <class Record>
struct Field {
  const char* key;
  Kind kind;
  int32_t bits;   // width of a number
  int32_t index;  // handed to the accessor: a word or an array index
  int32_t* (*number)(Record&, int32_t);
  float* (*real)(Record&, int32_t);
  rt::string* (*text)(Record&, int32_t);
};

const rt::vector<Field<CarSetup>>& carFields();
const rt::vector<Field<RaceSetup>>& setupFields();
const rt::vector<Field<RaceResult>>& resultFields();

// Reads a value of the field's kind into the record: "" when taken, else
// what is wrong with it.
template <class Record>
rt::string assign(const Field<Record>& field, Record& record, const rt::string& value);
// The field's value as set-up files write it.
template <class Record>
rt::string show(const Field<Record>& field, Record& record);

}  // namespace packargs
