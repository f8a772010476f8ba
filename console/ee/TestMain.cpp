// The main of every test executable: guest memory is mapped before the tests
// run, and death tests re-execute the binary (the guest RAM is shared memory, a
// forked child would write into the parent's).
#include <gtest/gtest.h>

#include "console/ee/GuestMemory.h"

#if defined(DRAV_SANITIZE)
// The game's objects live on the runtime heap, which the leak checker does not
// see; what it would report are the host libraries' own (death tests' regular
// expressions). The environment can still override these.
extern "C" const char* __asan_default_options() { return "halt_on_error=1:detect_leaks=0"; }
extern "C" const char* __ubsan_default_options() { return "halt_on_error=1:print_stacktrace=1"; }
#endif

int main(int argc, char** argv) {
  ee::mapGuestMemory();
  testing::InitGoogleTest(&argc, argv);
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  return RUN_ALL_TESTS();
}
