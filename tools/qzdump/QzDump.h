// Lists a QZ file: its class table, its blocks with their field lists, and
// every object with its names, field values and references.
#pragma once

#include <ostream>
#include <string>

namespace QzDump {

// Reads the file `name` through the QZ reader's files (devices or memory
// files) and writes the listing; false when the file is broken. The verdict is
// the reader's own: the file is loaded as the game loads it, and its report is
// the one in `error` (the listing then stops at the fault or shows what it
// could read).
bool dump(const std::string& name, std::ostream& out, std::string* error);

}  // namespace QzDump
