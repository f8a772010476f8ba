/*
 * Appends a micro-program's upload to a packet on the first load; later calls return the address
 * and leave the packet alone.
 */
#include "lib/platform/MicroProgram.h"

#include "console/ee/GuestMemory.h"
#include "lib/platform/Packet.h"

MicroProgram::MicroProgram(int32_t unit, const void* start, const void* end)
    : unit_(unit), start_(start), end_(end) {}

int32_t MicroProgram::load(Psx2::Packet& packet) {
  if (loaded_) return address_;
  address_ = 0;
  uint32_t size = doublewords();
  if (size) packet.addMicroProgram(0, ee::toGuest(start_), size);
  loaded_ = 1;
  return 0;
}
