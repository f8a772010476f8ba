/*
 * Routes console text through two switchable stream pointers and ends the program in an orderly
 * way. The printf-style calls format into a buffer and write to the current stream, which
 * ConsoleCapture swaps for a string stream while it lives. fatalHostError bypasses the pointers
 * and writes to the host's stderr, so a capture cannot hide it.
 */
#include "console/ee/Console.h"

#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <vector>

namespace ee {
namespace {

struct Streams {
  std::ostream* out = &std::cout;
  std::ostream* err = &std::cerr;
};

Streams& streams() {
  // The first allocation of the run may print before any static stream exists.
  static std::ios_base::Init iostreams;
  static Streams s;
  return s;
}

}  // namespace

std::ostream& consoleOut() { return *streams().out; }
std::ostream& consoleErr() { return *streams().err; }

int consoleVprintf(std::ostream& stream, const char* format, va_list args) {
  char small[512];
  va_list copy;
  // The first pass uses up a va_list, and args is needed again when the text does not fit.
  va_copy(copy, args);
  int n = std::vsnprintf(small, sizeof small, format, copy);
  va_end(copy);
  if (n < 0) return n;
  // n excludes the terminator, so 511 characters still fit and 512 take the heap path.
  if (static_cast<std::size_t>(n) < sizeof small) {
    stream.write(small, n);
  } else {
    std::vector<char> big(static_cast<std::size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), format, args);
    stream.write(big.data(), n);
  }
  return n;
}

int consolePrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = consoleVprintf(consoleOut(), format, args);
  va_end(args);
  return n;
}

int consoleErrPrintf(const char* format, ...) {
  va_list args;
  va_start(args, format);
  int n = consoleVprintf(consoleErr(), format, args);
  va_end(args);
  return n;
}

void halt() {
  consoleOut().flush();
  consoleErr().flush();
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  // Skips exit handlers and static destructors; hence the explicit flushes above.
  std::_Exit(kHaltStatus);
}

void exitProgram(int status) {
  consoleOut().flush();
  consoleErr().flush();
  std::cout.flush();
  std::cerr.flush();
  std::fflush(nullptr);
  std::exit(status);
}

void fatalHostError(const char* format, ...) {
  va_list args;
  va_start(args, format);
  std::fputs("console: ", stderr);
  std::vfprintf(stderr, format, args);
  std::fputc('\n', stderr);
  va_end(args);
  halt();
}

struct ConsoleCapture::Impl {
  std::ostringstream out;
  std::ostringstream err;
  std::ostream* savedOut;
  std::ostream* savedErr;
};

// Saves whatever streams are current, so captures can nest if they are destroyed in reverse order.
ConsoleCapture::ConsoleCapture() : impl_(new Impl) {
  impl_->savedOut = streams().out;
  impl_->savedErr = streams().err;
  streams().out = &impl_->out;
  streams().err = &impl_->err;
}

ConsoleCapture::~ConsoleCapture() {
  streams().out = impl_->savedOut;
  streams().err = impl_->savedErr;
  delete impl_;
}

std::string ConsoleCapture::out() const { return impl_->out.str(); }
std::string ConsoleCapture::err() const { return impl_->err.str(); }
void ConsoleCapture::clear() {
  impl_->out.str({});
  impl_->err.str({});
}

}  // namespace ee
