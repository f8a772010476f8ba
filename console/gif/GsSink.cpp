/*
 * Holds the one sink pointer of the process, without owning it.
 */
#include "console/gif/GsSink.h"

namespace gif {
namespace {
GsSink* sink = nullptr;
}

void setGsSink(GsSink* s) { sink = s; }
GsSink* gsSink() { return sink; }

}  // namespace gif
