// Lists a QZ file: its class table, its blocks with their field lists, and
// every object with its names, field values and references.
#pragma once

#include <ostream>
#include <string>

namespace QzDump {

// Reads the file `name` through the QZ reader's files (devices or memory
// files) and writes the listing; false when the file is broken, with the
// reader's report in `error` (the listing then stops where the fault is).
bool dump(const std::string& name, std::ostream& out, std::string* error);

}  // namespace QzDump
