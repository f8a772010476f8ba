/*
 * Runs a main-style function on the console's main-thread stack and hands its result back to the
 * host caller. runOnGuestStack copies the arguments into the guest heap and describes the call in
 * a Call that stays on the host stack; eeCallOnStack then switches stacks and enters onGuestStack,
 * which unpacks it. Under DRAV_SANITIZE each switch needs a start call before it and a finish call
 * after it.
 */
#include <cstring>

#include "console/ee/Console.h"
#include "console/ee/Entry.h"
#include "console/ee/GuestMemory.h"
#include "console/ee/Heap.h"

#if defined(DRAV_SANITIZE)
#include <sanitizer/common_interface_defs.h>
#endif

// Calls fn(arg) with the stack pointer at stackTop (16-byte aligned) and comes
// back to the caller's stack. x86-64 System V.
extern "C" void eeCallOnStack(void* arg, void (*fn)(void*), void* stackTop);
// arg is already in rdi, where fn expects it. rbp is callee-saved, so it still holds the host
// stack pointer when fn returns, and the CFI based on it lets unwinding cross the switch.
asm(R"(
  .text
  .globl eeCallOnStack
  .type eeCallOnStack, @function
eeCallOnStack:
  .cfi_startproc
  push %rbp
  .cfi_def_cfa_offset 16
  .cfi_offset %rbp, -16
  mov %rsp, %rbp
  .cfi_def_cfa_register %rbp
  mov %rdx, %rsp
  call *%rsi
  mov %rbp, %rsp
  pop %rbp
  .cfi_def_cfa %rsp, 8
  ret
  .cfi_endproc
  .size eeCallOnStack, .-eeCallOnStack
)");

namespace ee {
namespace {

struct Call {
  int (*fn)(int, char**);
  int argc;
  char** argv;
  int result;
  void* fakeStack;
  const void* hostStackBottom;
  std::size_t hostStackSize;
};

void onGuestStack(void* p) {
  Call* call = static_cast<Call*>(p);
#if defined(DRAV_SANITIZE)
  __sanitizer_finish_switch_fiber(nullptr, &call->hostStackBottom, &call->hostStackSize);
#endif
  call->result = call->fn(call->argc, call->argv);
#if defined(DRAV_SANITIZE)
  // The null save slot tells AddressSanitizer this stack is left for good, so its fake frames are
  // freed.
  __sanitizer_start_switch_fiber(nullptr, call->hostStackBottom, call->hostStackSize);
#endif
}

}  // namespace

int runOnGuestStack(int (*fn)(int, char**), int argc, char** argv) {
  mapGuestMemory();
  // The argument strings live in guest memory, as the console's loader leaves them.
  char** guestArgv = static_cast<char**>(heapMalloc(sizeof(char*) * (argc + 1)));
  if (!guestArgv) fatalHostError("no heap for the program's arguments");
  for (int i = 0; i < argc; ++i) {
    std::size_t n = std::strlen(argv[i]) + 1;
    guestArgv[i] = static_cast<char*>(heapMalloc(n));
    if (!guestArgv[i]) fatalHostError("no heap for the program's arguments");
    std::memcpy(guestArgv[i], argv[i], n);
  }
  guestArgv[argc] = nullptr;

  Call call{fn, argc, guestArgv, 0, nullptr, nullptr, 0};
  void* stackBottom = reinterpret_cast<void*>(static_cast<uintptr_t>(kStackBottom));
  void* stackTop = reinterpret_cast<void*>(static_cast<uintptr_t>(kStackTop));
#if defined(DRAV_SANITIZE)
  __sanitizer_start_switch_fiber(&call.fakeStack, stackBottom, kStackSize);
#else
  (void)stackBottom;
#endif
  eeCallOnStack(&call, onGuestStack, stackTop);
#if defined(DRAV_SANITIZE)
  __sanitizer_finish_switch_fiber(call.fakeStack, nullptr, nullptr);
#endif
  return call.result;
}

}  // namespace ee
