// The reader of QZ data files.
//
// A QZ file is a 32-byte header (a magic text, the compression word at offset
// 28: 0 stored, 1 one zlib stream) and the data: a class table announcing the
// instance counts, then class blocks to the end of the data, each with its
// class name, file class index, object count, field list and object records.
//
// One reader per file. The caller opens every file (`open`), reserves room for
// every class once (`BaseDescriptor::reserveAll`), loads every file in the same
// order (`load`) and finally initialises every object (`QzIn::initAll`).
//
// A file is outside input: a fault of its contents (a string or count beyond
// the limits or the data, an unknown class, a field list that does not match
// its class, a reference past the end of its block, links between objects
// that a class's check refuses, a broken zlib stream, a truncated file) is
// reported on the console's error stream with the file name
// and the data position, the reader is marked failed and the rest of the file
// is not read.
#pragma once

#include <zlib.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "lib/Lumo/Base.h"
#include "lib/util/Containers.h"

class QzIn;

namespace Qz {

// A field's value as its handler read it, for listings: `text`, in which each
// kReference character stands for the next of `references` (object references
// as the file has them); with `list`, the text is a count and the references
// follow one a line.
struct FieldValue {
  static constexpr char kReference = '\x01';
  std::string text;
  std::vector<ObjectRef> references;
  bool list = false;
  void reference(ObjectRef ref) {
    text += kReference;
    references.push_back(ref);
  }
};

// A field handler: the field's name and address in the object being read, and
// the field's type.
class FieldHandler {
 public:
  FieldHandler(const char* fieldName, void* fieldAddress) : name(fieldName), address(fieldAddress) {}
  virtual const char* typeName() const = 0;
  // Reads the field's value; 0 when the value could not be read.
  virtual int read(QzIn& in) = 0;
  // Turns a stored reference into a pointer; nothing for plain values.
  virtual void resolve() {}
  // What the field holds once read, before its references are resolved:
  // counts, sizes, the values or a summary of long arrays.
  virtual void describe(FieldValue& out) const = 0;

  const char* name;
  void* address;
};


// The pool the handler lists are built in: one list at a time.
class HandlerPool {
 public:
  static constexpr int kRecords = 128;
  static constexpr int kRecordSize = 32;
  static constexpr int64_t kSize = int64_t(kRecords) * kRecordSize;

  HandlerPool();
  // Room for one handler record; a fatal error beyond kRecords.
  void* take(std::size_t size);
  void reset() { cursor_ = start_; }
  int used() const { return static_cast<int>((cursor_ - start_) / kRecordSize); }

 private:
  int64_t size_;
  unsigned char* start_;
  unsigned char* cursor_;
};

extern HandlerPool* allocator;

// One class level's handler list, in the file's field order.
class FieldList {
 public:
  FieldList(std::initializer_list<FieldHandler*> handlers) : count_(0) {
    for (FieldHandler* h : handlers)
      if (count_ < HandlerPool::kRecords) items_[count_++] = h;
  }
  FieldHandler* const* begin() const { return items_; }
  FieldHandler* const* end() const { return items_ + count_; }
  int size() const { return count_; }

 private:
  FieldHandler* items_[HandlerPool::kRecords];
  int count_;
};

}  // namespace Qz

// Told what a load reads, as it reads it (qzdump lists a file so): each class
// block's header, its field list as checked, then each object's level names
// and field values, depth first as they come in the file.
class QzListener {
 public:
  virtual ~QzListener() {}
  virtual void classBlock(const char* className, int32_t classIndex) = 0;
  virtual void objectCount(int32_t count) = 0;
  virtual void fieldListed(const char* type, const char* name) = 0;
  virtual void objectStarted() = 0;
  virtual void levelName(const char* name) = 0;
  virtual void fieldRead(const Qz::FieldHandler& field) = 0;
};

// Receives the number of bytes that each read of the file returned.
class QzProgressListener {
 public:
  virtual ~QzProgressListener() {}
  virtual void bytesRead(int n) = 0;
};

class QzIn {
 public:
  static constexpr int kBufferSize = 4096;
  static constexpr int kHeaderSize = 32;
  // Longest string, with its terminator; string buffers hold one byte more.
  static constexpr int kStringLimit = 256;
  static constexpr int kStringBuffer = kStringLimit + 1;

  QzIn();
  ~QzIn();
  QzIn(const QzIn&) = delete;
  QzIn& operator=(const QzIn&) = delete;

  // Reads the header and the class table and announces the instance counts.
  void open(const char* fileName);
  // Reads every class block, then resolves the references of this file.
  void load();
  // Once after every load: final class identities, the initialisation order,
  // and `init` of every object.
  static void initAll();

  // The next n data bytes; fewer when the data ends first.
  int read(void* destination, int n);
  // Exactly n bytes, or a reported fault naming `what`.
  bool readExact(void* destination, int n, const char* what);
  // A 32-bit value; the destination keeps its value when the data has ended
  // (reported as a fault).
  bool readInt(int32_t& destination, const char* what = "a 32-bit value");
  // A string into a buffer of kStringBuffer bytes; an empty string on a fault.
  QzIn& readString(char* buffer);
  // Refills the data buffer; the number of bytes now in it.
  int fillBuffer();
  // True when no data byte is left.
  bool atEnd();

  bool checkFields(const Qz::FieldList& list);
  void readFields(const Qz::FieldList& list);
  static void resolveFields(const Qz::FieldList& list);

  void close();

  // Reports a fault of the file and marks the reader failed (the first fault
  // only is reported).
  void fault(const char* format, ...) __attribute__((format(printf, 2, 3)));
  bool failed() const { return failed_ != 0; }
  const rt::string& error() const { return error_; }
  const rt::string& name() const { return name_; }
  bool compressed() const { return compressed_ != 0; }
  // Data bytes requested so far.
  int64_t position() const { return totalRequested_; }
  // The most data bytes that can be left: exact for a stored file, the zlib
  // limit for a compressed one.
  int64_t remainingBound() const;

  void setProgressListener(QzProgressListener* listener) { listener_ = listener; }
  void setListener(QzListener* listener) { readListener_ = listener; }
  QzListener* listener() const { return readListener_; }

  // The class table as `open` read it.
  struct ClassTableEntry {
    rt::string className;
    int32_t skipped;
    int32_t count;
  };
  const rt::vector<ClassTableEntry>& classTable() const { return classTable_; }

  // The reader inside `load`, for the reports of reference resolution.
  static QzIn* current() { return current_; }
  static void reportBadReference(ObjectRef ref, int available, const char* className);
  // What is being read or resolved, for reports: the class, the object and
  // the field (null when none).
  static void setContext(const char* className, const char* objectName);
  static void setField(const char* fieldName) { field_ = fieldName; }
  static const char* contextClass() { return class_ ? class_ : "?"; }
  static const char* contextObject() { return object_ ? object_ : ""; }

  static bool tempClose;
  static int64_t totalCharRead;

 private:
  bool startData(bool announce);
  void releaseBuffers();
  int readFile(unsigned char* to, int n, bool announce);

  rt::string name_;
  int fd_ = -1;
  int failed_ = 0;
  int eof_ = 0;
  int compressed_ = 0;
  unsigned char* buffer_ = nullptr;
  unsigned char* bufferBlock_ = nullptr;
  int bytesInBuffer_ = 0;
  int readPosition_ = 0;
  z_stream stream_{};
  bool streamStarted_ = false;
  bool streamEnded_ = false;
  unsigned char* input_ = nullptr;
  unsigned char* inputBlock_ = nullptr;
  int64_t totalRequested_ = 0;
  int64_t classTableSize_ = 0;
  int64_t inputRead_ = 0;
  int64_t fileSize_ = 0;
  QzProgressListener* listener_ = nullptr;
  QzListener* readListener_ = nullptr;
  rt::string error_;
  rt::vector<ClassTableEntry> classTable_;

  static QzIn* current_;
  static const char* class_;
  static const char* object_;
  static const char* field_;
};
