/*
 * Moves QZ data through a 4096-byte window: fillBuffer refills it from the file, directly or
 * through zlib, and read, readInt and readString consume it by advancing readPosition_. open reads
 * the class table, announces its counts and normally closes the file; load reopens it, skips the
 * table by the size open noted, and hands each class block to its BaseDescriptor. References are
 * resolved only after the last block, so an object can refer to one that comes later in the file.
 * The first fault sets failed_, after which readInt and readExact return at once, so a caller can
 * read several values and test once. The context for reports is static, so loads must not overlap.
 */
#include "lib/Lumo/QzIn.h"

#include <cstdarg>
#include <cstring>

#include "console/ee/Console.h"
#include "console/ee/Heap.h"
#include "lib/Lumo/QzFiles.h"
#include "lib/Lumo/StringAllocator.h"
#include "lib/util/ErrorStream.h"

// Integers are copied byte for byte out of the buffer with no swapping, so the bytes 01 00 00 00
// must mean 1 here.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "QZ values are read as little-endian");

namespace Qz {

HandlerPool* allocator = nullptr;

HandlerPool::HandlerPool()
    : size_(kSize), start_(static_cast<unsigned char*>(ee::heapMalloc(kSize))), cursor_(start_) {
  if (!start_) FATAL_ERROR("Qz::allocator - no memory for the field-handler pool");
}

void* HandlerPool::take(std::size_t size) {
  // Each record takes 32 bytes whatever size was asked, which lets used() divide by the record
  // size. The 128th record starts at 4064 and ends exactly at 4096; a 129th, or an object over 32
  // bytes, is fatal.
  if (size > static_cast<std::size_t>(kRecordSize) || (cursor_ - start_) + kRecordSize > size_)
    FATAL_ERROR("Qz::allocator - more than %d field handlers in one list", kRecords);
  void* p = cursor_;
  cursor_ += kRecordSize;
  return p;
}

}  // namespace Qz

// While true, open gives its descriptor and buffers back once the class table is read, so files
// waiting for load hold neither.
bool QzIn::tempClose = true;
int64_t QzIn::totalCharRead = 0;
QzIn* QzIn::current_ = nullptr;
const char* QzIn::class_ = nullptr;
const char* QzIn::object_ = nullptr;
const char* QzIn::field_ = nullptr;

namespace {

// The decompressor's memory comes from the runtime heap, not the memory pool.
voidpf zlibAlloc(voidpf, uInt items, uInt size) {
  return ee::heapMalloc(static_cast<std::size_t>(items) * size);
}
void zlibFree(voidpf, voidpf p) { ee::heapFree(p); }

// A 4096-byte buffer aligned to 64 bytes inside a 4160-byte block.
unsigned char* alignedBuffer(unsigned char*& block) {
  block = new unsigned char[QzIn::kBufferSize + 64];
  // Adding 64 and rounding down moves the start 1 to 64 bytes on: 0x1010 gives 0x1040, and so does
  // 0x1000. The 4096 bytes therefore fit in the block, but only the block pointer may be given to
  // delete[].
  return reinterpret_cast<unsigned char*>((reinterpret_cast<uintptr_t>(block) + 64) & ~uintptr_t(63));
}

// Largest expansion of deflate data.
constexpr int64_t kInflateRatio = 1032;

}  // namespace

QzIn::QzIn() {
  if (!Qz::allocator) Qz::allocator = new Qz::HandlerPool();
  BaseOfBase::initStringAllocator();
  // With no class registered the reader starts out failed, so open and load return without
  // touching a file.
  if (!BaseDescriptor::anyRegistered()) {
    ee::consoleErr() << "QzIn::QzIn - No Descriptors\n";
    failed_ = 1;
    error_ = "no class is registered";
  }
}

QzIn::~QzIn() {
  // reportBadReference goes through current_, which must not outlive the reader.
  if (current_ == this) current_ = nullptr;
  if (fd_ >= 0) Qz::fileSystem().close(fd_);
  fd_ = -1;
  releaseBuffers();
}

void QzIn::fault(const char* format, ...) {
  // Later faults are mostly consequences of the first, so only the first text is kept and printed.
  // The position counts data bytes after the header, decompressed ones for a zlib file, so there
  // it is no file offset.
  if (failed_ && !error_.empty()) return;
  failed_ = 1;
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  error_ = text;
  char where[64];
  std::snprintf(where, sizeof where, "%lld", static_cast<long long>(totalRequested_));
  ee::consoleErr() << "QzIn - '" << name_ << "' at data byte " << where << ": " << error_ << "\n";
}

int QzIn::readFile(unsigned char* to, int n, bool announce) {
  int total = 0;
  // A device may return fewer bytes than asked, so reading goes on until the request is filled. A
  // short total then means the end or a read error, and the callers take both as the end of the
  // file.
  while (total < n) {
    int got = Qz::fileSystem().read(fd_, to + total, n - total);
    if (got <= 0) break;
    total += got;
  }
  if (announce && listener_) listener_->bytesRead(total);
  return total;
}

// Can be called repeatedly: the pointers are nulled and inflateEnd runs only for a started stream.
// With the counts at zero, a later read falls through to fillBuffer, which returns 0 without a
// buffer.
void QzIn::releaseBuffers() {
  if (streamStarted_) inflateEnd(&stream_);
  streamStarted_ = false;
  delete[] bufferBlock_;
  delete[] inputBlock_;
  bufferBlock_ = inputBlock_ = nullptr;
  buffer_ = input_ = nullptr;
  bytesInBuffer_ = readPosition_ = 0;
}

bool QzIn::startData(bool announce) {
  releaseBuffers();
  buffer_ = alignedBuffer(bufferBlock_);
  bytesInBuffer_ = readPosition_ = 0;
  totalRequested_ = 0;
  inputRead_ = 0;
  eof_ = 0;
  compressed_ = 0;
  streamEnded_ = false;
  int n = readFile(buffer_, kBufferSize, announce);
  // A file of exactly 8192 bytes fills two reads and leaves eof_ at 0; the third read returns 0
  // bytes and sets it.
  eof_ = n != kBufferSize;
  if (n < kHeaderSize) {
    fault("truncated header: %d bytes, a header has %d", n, kHeaderSize);
    return false;
  }
  int32_t compression;
  std::memcpy(&compression, buffer_ + 28, 4);
  if (compression == 0) {
    bytesInBuffer_ = n;
    // The first read holds header and data together, so a full buffer leaves 4064 data bytes to
    // consume.
    readPosition_ = kHeaderSize;
    return true;
  }
  if (compression != 1) {
    fault("compression word %d is neither 0 (stored) nor 1 (zlib)", compression);
    return false;
  }
  compressed_ = 1;
  // inflateInit looks at the allocation functions and the input fields, so they have to be set or
  // zeroed before it is called.
  stream_ = z_stream{};
  stream_.zalloc = zlibAlloc;
  stream_.zfree = zlibFree;
  input_ = alignedBuffer(inputBlock_);
  if (inflateInit(&stream_) != Z_OK) {
    fault("cannot start the decompressor");
    return false;
  }
  streamStarted_ = true;
  // buffer_ becomes the output window of inflate, so the compressed bytes that came in behind the
  // header must move to input_ first.
  std::memcpy(input_, buffer_ + kHeaderSize, static_cast<std::size_t>(n - kHeaderSize));
  inputRead_ = n - kHeaderSize;
  stream_.next_in = input_;
  stream_.avail_in = static_cast<uInt>(n - kHeaderSize);
  fillBuffer();
  return !failed_;
}

// Returns 0 both at the end of the data and on a fault; failed_ tells them apart.
int QzIn::fillBuffer() {
  readPosition_ = 0;
  bytesInBuffer_ = 0;
  if (failed_ || !buffer_) return 0;
  if (!compressed_) {
    if (eof_) return 0;
    int n = readFile(buffer_, kBufferSize, true);
    eof_ = n != kBufferSize;
    bytesInBuffer_ = n;
    return n;
  }
  if (streamEnded_) return 0;
  for (;;) {
    // New input overwrites input_, so it is read only when inflate has used up the old. At the end
    // of the file inflate is still called without input, as it may hold output that did not fit
    // before.
    if (stream_.avail_in == 0 && !eof_) {
      int n = readFile(input_, kBufferSize, true);
      eof_ = n != kBufferSize;
      inputRead_ += n;
      stream_.next_in = input_;
      stream_.avail_in = static_cast<uInt>(n);
    }
    stream_.next_out = buffer_;
    stream_.avail_out = kBufferSize;
    int r = inflate(&stream_, Z_NO_FLUSH);
    int produced = kBufferSize - static_cast<int>(stream_.avail_out);
    if (r == Z_STREAM_END) {
      streamEnded_ = true;
      bytesInBuffer_ = produced;
      return produced;
    }
    // Z_BUF_ERROR only says that no progress was possible, and inflate may also consume input
    // without giving output. Both go round again, and it is a fault only when the file has nothing
    // more to offer.
    if (r == Z_OK || r == Z_BUF_ERROR) {
      if (produced > 0) {
        bytesInBuffer_ = produced;
        return produced;
      }
      if (stream_.avail_in == 0 && eof_) {
        fault("the zlib stream ends early");
        return 0;
      }
      continue;
    }
    fault("broken zlib stream (%s)", stream_.msg ? stream_.msg : "error");
    return 0;
  }
}

bool QzIn::atEnd() {
  if (readPosition_ < bytesInBuffer_) return false;
  return fillBuffer() == 0;
}

// The position advances by the bytes asked for, not by those delivered, so readExact puts it back
// when the data runs out.
int QzIn::read(void* destination, int n) {
  totalRequested_ += n;
  unsigned char* to = static_cast<unsigned char*>(destination);
  int copied = 0;
  while (copied < n) {
    if (readPosition_ >= bytesInBuffer_ && fillBuffer() == 0) return copied;
    // With 100 bytes left in the window and 256 wanted, this copies 100, refills, and copies the
    // other 156.
    int take = n - copied;
    if (take > bytesInBuffer_ - readPosition_) take = bytesInBuffer_ - readPosition_;
    std::memcpy(to + copied, buffer_ + readPosition_, static_cast<std::size_t>(take));
    readPosition_ += take;
    copied += take;
  }
  return n;
}

bool QzIn::readExact(void* destination, int n, const char* what) {
  if (failed_) return false;
  if (n <= 0) return true;
  int64_t at = totalRequested_;
  if (read(destination, n) == n) return true;
  totalRequested_ = at;
  fault("the data ends inside %s", what);
  return false;
}

bool QzIn::readInt(int32_t& destination, const char* what) {
  if (failed_) return false;
  // The common case, with all four bytes in the window. A value across the window's edge goes
  // through readExact into a local, so the destination keeps its value on failure.
  if (bytesInBuffer_ - readPosition_ >= 4) {
    std::memcpy(&destination, buffer_ + readPosition_, 4);
    readPosition_ += 4;
    totalRequested_ += 4;
    return true;
  }
  int32_t value;
  if (!readExact(&value, 4, what)) return false;
  destination = value;
  return true;
}

QzIn& QzIn::readString(char* buffer) {
  buffer[0] = 0;
  int32_t length = 0;
  if (!readInt(length, "a string length")) return *this;
  if (length <= 0) return *this;
  totalCharRead += length;
  // A length of 256 still passes: the terminator goes to index 256 of a 257-byte buffer. Zero and
  // negative lengths have already returned as an empty string, without a fault.
  if (length > kStringLimit) {
    // Steps back over the length word, so that the report gives the position where the string
    // starts.
    totalRequested_ -= 4;
    fault("string length %d beyond the limit of %d bytes", length, kStringLimit);
    return *this;
  }
  if (!readExact(buffer, length, "a string")) {
    buffer[0] = 0;
    return *this;
  }
  buffer[length] = 0;
  return *this;
}

int64_t QzIn::remainingBound() const {
  int64_t inBuffer = bytesInBuffer_ - readPosition_;
  if (fileSize_ < 0) return INT64_MAX / 2;
  if (!compressed_) return fileSize_ - kHeaderSize - totalRequested_;
  if (streamEnded_) return inBuffer;
  // Counts compressed bytes that inflate has not taken yet. For a 1000-byte file read to its end
  // with 10 bytes waiting, this is 1000 - 32 - 968 + 10 = 10, so the bound is 10 * 1032 plus the
  // window and 65536.
  int64_t unread = fileSize_ - kHeaderSize - inputRead_ + stream_.avail_in;
  if (unread < 0) unread = 0;
  return unread * kInflateRatio + inBuffer + 65536;
}

void QzIn::setContext(const char* className, const char* objectName) {
  class_ = className;
  object_ = objectName;
  field_ = nullptr;
}

bool QzIn::checkFields(const Qz::FieldList& list) {
  bool ok = !failed_;
  for (Qz::FieldHandler* h : list) {
    if (!ok) break;
    char type[kStringBuffer];
    char field[kStringBuffer];
    readString(type);
    readString(field);
    if (failed_) {
      ok = false;
      break;
    }
    if (readListener_) readListener_->fieldListed(type, field);
    if (std::strcmp(type, h->typeName()) != 0 || std::strcmp(field, h->name) != 0) {
      fault("the field list of class '%s' does not match: the file has %s '%s' where the class has %s '%s'",
            contextClass(), type, field, h->typeName(), h->name);
      ok = false;
    }
  }
  // Frees the records the list was built in, on failure too. The list must not be used after this
  // call, since the next take overwrites its records; reading the fields needs a newly built one.
  Qz::allocator->reset();
  return ok;
}

void QzIn::readFields(const Qz::FieldList& list) {
  for (Qz::FieldHandler* h : list) {
    if (failed_) break;
    field_ = h->name;
    if (h->read(*this) && !failed_ && readListener_) readListener_->fieldRead(*h);
  }
  field_ = nullptr;
  Qz::allocator->reset();
}

void QzIn::resolveFields(const Qz::FieldList& list) {
  for (Qz::FieldHandler* h : list) {
    field_ = h->name;
    h->resolve();
  }
  field_ = nullptr;
  Qz::allocator->reset();
}

// Static because a handler's resolve gets no reader; load keeps current_ set until its checks are
// done. Outside that time nothing is reported.
void QzIn::reportBadReference(ObjectRef ref, int available, const char* className) {
  if (!current_) return;
  char target[64];
  std::snprintf(target, sizeof target, "%d", objectRefClass(ref));
  current_->fault("reference 0x%08X in field '%s' of %s '%s' names object %d of class index %s, whose block "
                  "in this file has %d objects (a '%s' reference)",
                  static_cast<uint32_t>(ref), field_ ? field_ : "?", contextClass(), object_ ? object_ : "",
                  objectRefIndex(ref), target, available, className);
}

void QzIn::close() {
  releaseBuffers();
  if (fd_ >= 0) Qz::fileSystem().close(fd_);
  fd_ = -1;
  Lumo::StringAllocator* pool = BaseOfBase::stringAllocator;
  ee::consolePrintf("totalCharRead=%lld Lumo::StringAllocator: %lld of %lld\n", static_cast<long long>(totalCharRead),
                    static_cast<long long>(pool ? pool->used() : 0), static_cast<long long>(BaseOfBase::kStringPoolSize));
}

void QzIn::open(const char* fileName) {
  if (failed_) return;
  name_ = fileName ? fileName : "";
  fd_ = Qz::fileSystem().open(name_.c_str());
  if (fd_ < 0) {
    failed_ = 1;
    error_ = "cannot open the file";
    return;
  }
  fileSize_ = Qz::fileSystem().size(fd_);
  if (startData(true)) {
    int32_t n = 0;
    // An entry takes at least 12 bytes: a string length, the skipped word and the count. The
    // 64-bit product keeps a huge n from wrapping past the test.
    if (readInt(n, "the class table") && (n < 0 || int64_t(n) * 12 > remainingBound()))
      fault("a class table of %d entries does not fit in the data", n);
    // Every object takes at least 8 bytes of the data, whatever its class.
    int64_t announced = 0;
    for (int i = 0; i < n && !failed_; ++i) {
      char className[kStringBuffer];
      int32_t skipped = 0, count = 0;
      readString(className);
      readInt(skipped, "the class table");
      if (!readInt(count, "the class table")) break;
      // The sum is tested, not just the single count, so entries that fit one by one cannot
      // together announce more than the data holds: three of 1000 objects need 24000 bytes.
      announced += count;
      if (count < 0 || count > kMaxBlockObjects || announced * 8 > remainingBound()) {
        fault("class table entry '%s' announces %d objects, more than the data can hold", className, count);
        break;
      }
      BaseDescriptor::addNumItems(className, count);
      classTable_.push_back({className, skipped, count});
    }
    // Measured in data bytes after decompression, which is what load has to skip.
    classTableSize_ = totalRequested_;
  }
  if (tempClose || failed_) {
    releaseBuffers();
    if (fd_ >= 0) Qz::fileSystem().close(fd_);
    fd_ = -1;
  }
}

void QzIn::load() {
  if (failed_) return;
  // If open left the file open, the window already stands right behind the class table and nothing
  // needs skipping.
  if (fd_ < 0) {
    fd_ = Qz::fileSystem().open(name_.c_str());
    if (fd_ < 0) {
      failed_ = 1;
      error_ = "cannot reopen the file";
      return;
    }
    fileSize_ = Qz::fileSystem().size(fd_);
    // Not announced, because open already told the progress listener about this first buffer.
    if (!startData(false)) {
      close();
      return;
    }
    char skip[256];
    // A compressed stream cannot be sought, so the table is read and dropped: 600 bytes go as 256,
    // 256 and 88.
    for (int64_t left = classTableSize_; left > 0 && !failed_;) {
      int piece = left > 256 ? 256 : static_cast<int>(left);
      if (!readExact(skip, piece, "the class table")) break;
      left -= piece;
    }
  }
  current_ = this;
  BaseDescriptor::resetAll();
  while (!failed_ && !atEnd()) {
    char className[kStringBuffer];
    readString(className);
    int32_t classIndex = -1;
    readInt(classIndex, "a class block header");
    if (failed_) break;
    if (readListener_) readListener_->classBlock(className, classIndex);
    if (classIndex < 0 || classIndex > kMaxFileClassIndex) {
      fault("class block '%s' has class index %d, outside 0 to %d", className, classIndex, kMaxFileClassIndex);
      break;
    }
    BaseDescriptor* d = BaseDescriptor::findByName(className, classIndex);
    if (!d) {
      fault("class '%s' is not registered", className);
      break;
    }
    // The context keeps the pointer, so it gets the descriptor's name and not the local buffer,
    // which ends with this turn of the loop.
    setContext(d->name, nullptr);
    d->readAll(*this);
  }
  setContext(nullptr, nullptr);
  close();
  // Runs after a fault in the blocks as well, on whatever was loaded until then; it needs no file
  // data, so the file is closed by now.
  for (BaseDescriptor* d : BaseDescriptor::registry()) d->resolveAll();
  setContext(nullptr, nullptr);
  // Each check once, however many classes share it.
  Array<BaseDescriptor*>& registry = BaseDescriptor::registry();
  for (int i = 0; i < registry.size(); ++i) {
    void (*check)(QzIn&) = registry[i]->checkLoaded;
    bool earlier = false;
    // With checks f, f and g on three classes, f runs for the first, is found again and skipped
    // for the second, and g runs for the third.
    for (int j = 0; j < i && !earlier; ++j) earlier = registry[j]->checkLoaded == check;
    if (check && !earlier) check(*this);
  }
  current_ = nullptr;
}

void QzIn::initAll() {
  Array<BaseDescriptor*>& registry = BaseDescriptor::registry();
  // Ids count from 1 in the registry's present order, so they are given out before sortByInitOrder
  // runs.
  for (int i = 0; i < registry.size(); ++i) registry[i]->classId = i + 1;
  BaseDescriptor::sortByInitOrder();
  for (BaseDescriptor* d : registry) d->initAll();
}
