/*
 * Builds fast-load archives from memory or from a directory tree, and reads them back as items or
 * as a listing. Packing runs through packEntries, which normalises and sorts the names, fixes each
 * offset, and then streams the image in that order through ImageWriter into an ArchiveOut. Reading
 * runs readHeader, unpackStream and checkEntries in turn; an ImageKeeper decides how much of the
 * unpacked image stays in memory. Failures return false with a text in *error. The header and
 * piece buffers are static and shared, so two packs or two reads must not run at the same time.
 */
#include "lib/platform/FastFileWriter.h"

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include "console/ee/HeapAllocator.h"
#include "console/ee/HostFile.h"

namespace Psx2 {

namespace {

constexpr uint32_t kHeader = 4096;
// Deflate's greatest expansion: no stream unpacks to more than this many bytes
// per byte.
constexpr uint64_t kMaxInflateRatio = 1032;
// Pieces in which files are read and streams are (un)packed.
constexpr std::size_t kPiece = 65536;

void putWord(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>((v >> (8 * i)) & 0xFF);
}

uint32_t getWord(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// Rounds up to a multiple of 16: 44 becomes 48, and 48 stays 48.
uint64_t align16(uint64_t n) { return (n + 15) & ~uint64_t{15}; }

// ---- writing

// Where an archive's bytes go: appended in order, then the header rewritten.
struct ArchiveOut {
  virtual ~ArchiveOut() = default;
  virtual bool append(const uint8_t* data, std::size_t n) = 0;
  virtual bool rewriteHeader(const uint8_t* header) = 0;
};

// Collects the archive in the caller's string, which is emptied first and has to outlive this
// object.
struct StringOut : ArchiveOut {
  std::string* text;
  explicit StringOut(std::string* t) : text(t) { text->clear(); }
  bool append(const uint8_t* data, std::size_t n) override {
    text->append(reinterpret_cast<const char*>(data), n);
    return true;
  }
  bool rewriteHeader(const uint8_t* header) override {
    // Needs 4096 bytes in the string already; ImageWriter::start has appended them as a blank
    // header.
    std::memcpy(&(*text)[0], header, kHeader);
    return true;
  }
};

struct FileOut : ArchiveOut {
  std::FILE* file;
  explicit FileOut(std::FILE* f) : file(f) {}
  bool append(const uint8_t* data, std::size_t n) override { return std::fwrite(data, 1, n, file) == n; }
  bool rewriteHeader(const uint8_t* header) override {
    // The output has to be seekable. Afterwards the position is just behind the header, so nothing
    // may be appended once this has run.
    return std::fseek(file, 0, SEEK_SET) == 0 && std::fwrite(header, 1, kHeader, file) == kHeader;
  }
};

// One file to pack: its bytes in memory, or a host file read as it is packed.
struct PackEntry {
  // data is set for bytes in memory and null for a host file, which is then read from path. size
  // goes into the entry table before the bytes are packed, so the two have to agree.
  std::string name;
  uint64_t size;
  const std::string* data;
  std::string path;
};

// The unpacked archive's bytes in order: the first 4096 kept for the plain
// header, the rest deflated into the output as they come.
class ImageWriter {
 public:
  // Call start once, then put and zeros in image order, then finish. The output is held by
  // reference and must outlive the writer.
  explicit ImageWriter(ArchiveOut& out) : out_(out) {}
  ~ImageWriter() {
    // Packing can stop at any step, so the deflater is freed here and not in finish, and just when
    // start got it going.
    if (started_) deflateEnd(&stream_);
  }
  bool start() {
    if (deflateInit(&stream_, Z_BEST_COMPRESSION) != Z_OK) return false;
    started_ = true;
    static const uint8_t kBlank[kHeader] = {};
    return out_.append(kBlank, kHeader);  // the header's place, filled in at the end
  }
  bool put(const uint8_t* data, std::size_t n) {
    // A piece may straddle the header's end: with at_ at 4000 and 200 bytes to put, 96 go into
    // header_ and the other 104 are deflated.
    while (n > 0 && at_ < kHeader) {
      std::size_t k = std::min<std::size_t>(n, kHeader - at_);
      std::memcpy(header_ + at_, data, k);
      at_ += k;
      data += k;
      n -= k;
    }
    at_ += n;
    return n == 0 || deflatePiece(data, n, Z_NO_FLUSH);
  }
  bool zeros(uint64_t n) {
    static const uint8_t kZeros[16] = {};
    // Writes in steps of up to 16 bytes, so 20 zeros go out as 16 and then 4.
    for (; n > 0; n -= std::min<uint64_t>(n, 16))
      if (!put(kZeros, static_cast<std::size_t>(std::min<uint64_t>(n, 16)))) return false;
    return true;
  }
  uint8_t* header() { return header_; }
  // Ends the stream and writes the header with the stream's length.
  bool finish() {
    // Even an image that fits in the header gets a complete, empty zlib stream after it. total_out
    // is final only once this call has returned, so the length word is set afterwards.
    if (!deflatePiece(nullptr, 0, Z_FINISH)) return false;
    putWord(header_ + 12, static_cast<uint32_t>(stream_.total_out));
    // The length has just 32 bits in the header, so a longer stream is refused and not cut.
    return stream_.total_out <= 0xFFFFFFFFu && out_.rewriteHeader(header_);
  }

 private:
  bool deflatePiece(const uint8_t* data, std::size_t n, int flush) {
    static uint8_t packed[kPiece];
    stream_.next_in = const_cast<Bytef*>(data);
    stream_.avail_in = static_cast<uInt>(n);
    // Loops until deflate has nothing more to hand over. Without a finish, space left in packed
    // means that the input is used up; with Z_FINISH the end is reached only at Z_STREAM_END.
    // Z_BUF_ERROR is no failure here: it comes up when the call before filled packed exactly and
    // nothing was left.
    for (;;) {
      stream_.next_out = packed;
      stream_.avail_out = sizeof packed;
      int result = deflate(&stream_, flush);
      if (result == Z_STREAM_ERROR) return false;
      if (!out_.append(packed, sizeof packed - stream_.avail_out)) return false;
      if (flush == Z_FINISH ? result == Z_STREAM_END : stream_.avail_out != 0) return true;
    }
  }

  ArchiveOut& out_;
  z_stream stream_{};
  bool started_ = false;
  uint8_t header_[kHeader] = {};
  uint64_t at_ = 0;
};

// Packs one file's bytes and insists on the size found earlier, because the offsets of the files
// after it are already in the table. Sets *error itself on failure.
bool putFileData(ImageWriter& image, const PackEntry& entry, std::string* error) {
  if (entry.data) return image.put(reinterpret_cast<const uint8_t*>(entry.data->data()), entry.data->size());
  // Still a regular file, not a link put in its place since the scan.
  int fd = ee::openRegularFile(entry.path.c_str(), O_RDONLY | O_NOFOLLOW);
  std::FILE* in = fd >= 0 ? fdopen(fd, "rb") : nullptr;
  if (!in) {
    *error = entry.path + ": cannot be read";
    // fdopen takes over the descriptor only when it succeeds, so a failed one leaves it to be
    // closed here.
    if (fd >= 0) close(fd);
    return false;
  }
  static uint8_t piece[kPiece];
  uint64_t left = entry.size;
  bool ok = true;
  while (ok && left > 0) {
    std::size_t n = std::fread(piece, 1, static_cast<std::size_t>(std::min<uint64_t>(left, sizeof piece)), in);
    if (n == 0) break;
    ok = image.put(piece, n);
    left -= n;
  }
  // Looks for one byte beyond the expected size: a file scanned at 100 bytes that now has 101 is
  // caught here, while one that shrank leaves left above 0.
  bool grew = ok && left == 0 && std::fgetc(in) != EOF;
  std::fclose(in);
  if (ok && (left > 0 || grew)) {
    *error = entry.path + ": changed size while it was packed";
    return false;
  }
  if (!ok) *error = "the archive cannot be written";
  return ok;
}

// Whether a stored name has a "." or ".." piece: a name that would climb out
// of where the archive's files are unpacked or looked up.
bool climbs(const std::string& name) {
  // Running to at == name.size() includes the piece after the last separator. In "A\..\B" the
  // second piece starts at 2 with length 2 and matches; a piece "..." has length 3 and passes.
  for (std::size_t at = 0; at <= name.size();) {
    std::size_t end = std::min(name.find('\\', at), name.size());
    std::size_t n = end - at;
    if ((n == 1 || n == 2) && name.compare(at, n, std::string(n, '.')) == 0) return true;
    at = end + 1;
  }
  return false;
}

// Takes the entries by value since it rewrites their names and sorts them. Names are settled
// first, then the layout, and only then is anything written, so a bad name costs no output.
bool packEntries(std::vector<PackEntry> entries, ArchiveOut& out, std::string* error) {
  for (PackEntry& entry : entries) {
    entry.name = fastFileStoredName(entry.name);
    // A zero byte would end the name early in strcmp and in the stored table, so it is refused
    // along with empty names and names that end in a separator.
    if (entry.name.empty() || entry.name.back() == '\\' || entry.name.find('\0') != std::string::npos ||
        climbs(entry.name)) {
      *error = "bad file name '" + entry.name + "'";
      return false;
    }
  }
  // The loader refuses a table that is not in strcmp order, so the sort uses the same comparison.
  std::sort(entries.begin(), entries.end(), [](const PackEntry& a, const PackEntry& b) {
    return std::strcmp(a.name.c_str(), b.name.c_str()) < 0;
  });
  // After the sort equal names are neighbours, so comparing each with the one before finds them
  // all. "a.txt" and "A.TXT" collide here, as both are stored in upper case.
  for (std::size_t i = 1; i < entries.size(); ++i)
    if (entries[i].name == entries[i - 1].name) {
      *error = "two files are stored as " + entries[i].name + " (names differ only in case)";
      return false;
    }
  // Header and entry table, then the names, then the data, each aligned to 16.
  uint64_t at = 16 + 12 * uint64_t(entries.size());
  std::vector<uint64_t> nameAt, dataAt;
  for (const PackEntry& entry : entries) {
    nameAt.push_back(at);
    at += entry.name.size() + 1;
  }
  for (const PackEntry& entry : entries) {
    at = align16(at);
    dataAt.push_back(at);
    at += entry.size;
  }
  uint64_t total = std::max<uint64_t>(at, kHeader);
  // The sums are 64-bit so that this test sees the real size; below the limit, the offsets and
  // sizes fit the table's 32-bit words.
  if (total > 0xFFFFFFF0u) {
    *error = "the archive would be larger than 4 GB";
    return false;
  }
  ImageWriter image(out);
  if (!image.start()) {
    *error = "the archive cannot be written";
    return false;
  }
  uint8_t word[12];
  putWord(word, static_cast<uint32_t>(entries.size()));
  putWord(word + 4, static_cast<uint32_t>(total));
  putWord(word + 8, 1);
  bool ok = image.put(word, 12) && image.zeros(4);
  for (std::size_t i = 0; ok && i < entries.size(); ++i) {
    putWord(word, static_cast<uint32_t>(nameAt[i]));
    putWord(word + 4, static_cast<uint32_t>(dataAt[i]));
    putWord(word + 8, static_cast<uint32_t>(entries[i].size));
    ok = image.put(word, 12);
  }
  for (std::size_t i = 0; ok && i < entries.size(); ++i)
    ok = image.put(reinterpret_cast<const uint8_t*>(entries[i].name.c_str()), entries[i].name.size() + 1);
  // Where the names end, or the end of the 16-byte header when there are no files. From here
  // written follows the image position, so the gaps below come out as exact differences.
  uint64_t written = nameAt.empty() ? 16 : nameAt.back() + entries.back().name.size() + 1;
  for (std::size_t i = 0; ok && i < entries.size(); ++i) {
    ok = image.zeros(dataAt[i] - written);
    // Returns at once to keep the message that putFileData has set, which names the file; the
    // general one below would replace it.
    if (ok && !putFileData(image, entries[i], error)) return false;
    written = dataAt[i] + entries[i].size;
  }
  // Pads a small archive up to 4096 bytes: in the two-file example, from 67 on.
  ok = ok && image.zeros(total - written);
  // The header's fourth word (the stream's length) is written at the end; the
  // header bytes that the image did not reach stay zero.
  if (!ok || !image.finish()) {
    *error = "the archive cannot be written";
    return false;
  }
  return true;
}

// ---- reading

struct ArchiveIn {
  virtual ~ArchiveIn() = default;
  // Up to n bytes; 0 at the end, -1 on a read error.
  virtual long read(uint8_t* out, std::size_t n) = 0;
};

// Keeps a reference to the text, which must outlive the reader.
struct StringIn : ArchiveIn {
  const std::string& text;
  std::size_t at = 0;
  explicit StringIn(const std::string& t) : text(t) {}
  long read(uint8_t* out, std::size_t n) override {
    n = std::min(n, text.size() - at);
    std::memcpy(out, text.data() + at, n);
    at += n;
    return static_cast<long>(n);
  }
};

struct FileIn : ArchiveIn {
  std::FILE* file;
  explicit FileIn(std::FILE* f) : file(f) {}
  long read(uint8_t* out, std::size_t n) override {
    std::size_t got = std::fread(out, 1, n, file);
    // Bytes that arrived before an error are still handed over; -1 is returned only when a read
    // got nothing.
    return got == 0 && std::ferror(file) ? -1 : static_cast<long>(got);
  }
};

using Bytes = host::vector<uint8_t>;

// Takes the unpacked archive's bytes in order; keeps what it needs.
struct ImageKeeper {
  virtual ~ImageKeeper() = default;
  virtual void take(const uint8_t* data, std::size_t n) = 0;
};

// Keeps everything.
struct WholeImage : ImageKeeper {
  Bytes bytes;
  void take(const uint8_t* data, std::size_t n) override { bytes.insert(bytes.end(), data, data + n); }
};

// Keeps the entry table and the names: up to the first zero byte at or after
// the highest name offset, which ends every name.
struct TableAndNames : ImageKeeper {
  Bytes bytes;
  uint32_t count;
  std::size_t tableEnd;
  std::size_t highestName = 0;
  std::size_t scanned = 0;
  bool haveTable = false, done = false;
  // count comes from a checked header, or is 0 when the header was refused.
  explicit TableAndNames(uint32_t n) : count(n), tableEnd(16 + 12 * std::size_t(n)) {}
  void take(const uint8_t* data, std::size_t n) override {
    if (done) return;
    bytes.insert(bytes.end(), data, data + n);
    if (!haveTable && bytes.size() >= tableEnd) {
      haveTable = true;
      // Name offsets need not rise with the entries, so all are looked at. An offset beyond the
      // archive keeps done false: the whole image is then kept, and checkEntries refuses the
      // entry.
      for (uint32_t i = 0; i < count; ++i) highestName = std::max<std::size_t>(highestName, getWord(&bytes[16 + 12 * i]));
      if (count == 0) done = true;
    }
    if (haveTable && !done && bytes.size() > highestName) {
      // scanned marks what earlier calls have searched, so a long name that arrives in pieces is
      // not searched again from its start.
      std::size_t from = std::max(scanned, highestName);
      if (std::memchr(&bytes[from], 0, bytes.size() - from)) done = true;
      scanned = bytes.size();
    }
  }
};

// The header's first 4096 bytes, read and checked against the file's size,
// before anything is unpacked.
uint8_t headerBytes[kHeader];

bool readHeader(ArchiveIn& in, uint64_t fileSize, uint32_t* count, uint32_t* total, std::string* error) {
  // A file known to be too small is not read at all; got is then 0 and gives the same message as a
  // short read.
  long got = fileSize < kHeader ? 0 : in.read(headerBytes, kHeader);
  if (got != static_cast<long>(kHeader)) {
    *error = got < 0 ? "read error" : "shorter than its 4096-byte header";
    return false;
  }
  *count = getWord(headerBytes);
  *total = getWord(headerBytes + 4);
  if (*total < kHeader) {
    *error = "its total size is smaller than the header";
    return false;
  }
  uint64_t packed = fileSize - kHeader;
  // With 10 compressed bytes at most 10320 can come out, so a total above 14416 is refused. With
  // none, total has to be exactly 4096. This keeps a tiny file from announcing a huge image.
  if (*total - kHeader > packed * kMaxInflateRatio) {
    char text[160];
    std::snprintf(text, sizeof text, "its total size of %u bytes is more than its %llu compressed bytes can hold",
                  *total, static_cast<unsigned long long>(packed));
    *error = text;
    return false;
  }
  // checkEntries indexes the table by count without a test of its own, so this bound has to hold
  // before it runs.
  if (*count > (*total - 16) / 12) {
    *error = "its entry table is larger than the archive";
    return false;
  }
  return true;
}

// Hands the header and then the unpacked stream to `keep`, with the loader's
// checks of the stream.
bool unpackStream(ArchiveIn& in, uint32_t total, ImageKeeper& keep, std::string* error) {
  static uint8_t piece[kPiece], unpacked[kPiece];
  keep.take(headerBytes, kHeader);
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) {
    *error = "the inflater does not start";
    return false;
  }
  uint64_t produced = 0, expected = total - kHeader;
  bool ended = false, anyInput = false;
  const char* fault = nullptr;
  while (!fault) {
    long n = in.read(piece, sizeof piece);
    if (n < 0) fault = "read error";
    if (n <= 0) break;
    if (ended) {
      fault = "data after the end of the compressed stream";
      break;
    }
    anyInput = true;
    stream.next_in = piece;
    stream.avail_in = static_cast<uInt>(n);
    // One piece of input can fill unpacked many times over, so the loop goes on while input is
    // left or the output came back full, as inflate may still hold bytes.
    do {
      stream.next_out = unpacked;
      stream.avail_out = sizeof unpacked;
      int result = inflate(&stream, Z_NO_FLUSH);
      // Z_BUF_ERROR passes here, unlike in the loader: with a fresh output buffer it means that
      // inflate needs more input, and the break below goes to read it.
      if (result != Z_OK && result != Z_STREAM_END && result != Z_BUF_ERROR) {
        fault = "the compressed stream is corrupt";
        break;
      }
      std::size_t out = sizeof unpacked - stream.avail_out;
      // Tested before the bytes are handed on, so a keeper never receives more than the announced
      // size.
      if (produced + out > expected) {
        fault = "the compressed stream unpacks to more than the announced size";
        break;
      }
      keep.take(unpacked, out);
      produced += out;
      if (result == Z_STREAM_END) {
        ended = true;
        // Catches extra bytes within the same piece; the test of ended above catches those that
        // arrive with a later read.
        if (stream.avail_in > 0) fault = "data after the end of the compressed stream";
        break;
      }
      if (result == Z_BUF_ERROR) break;
    } while (stream.avail_in > 0 || stream.avail_out == 0);
  }
  inflateEnd(&stream);
  // Having no stream at all is accepted when the header is the whole archive.
  if (!fault && !ended && (anyInput || total > kHeader)) fault = "truncated: the compressed stream ends early";
  if (!fault && produced != expected) fault = "the compressed stream unpacks to less than the announced size";
  if (fault) *error = fault;
  return !fault;
}

// The loader's checks of the entry table, on the kept bytes (every name ends
// inside them unless it runs past the archive's end). Calls `entry` for each.
template <class Entry>
bool checkEntries(const Bytes& image, uint32_t count, uint32_t total, std::string* error, const Entry& entry) {
  // The callback runs as each entry passes, so on a false result the caller's list may already
  // hold the entries before the faulty one.
  const char* previous = nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    const uint8_t* e = &image[16 + 12 * i];
    uint32_t name = getWord(e), offset = getWord(e + 4), size = getWord(e + 8);
    const char* fault = nullptr;
    if (name >= total)
      fault = "an entry's name lies outside the archive";
    else if (name >= image.size() || !std::memchr(&image[name], 0, image.size() - name))
      fault = "an entry's name runs past the archive's end";
    else if (offset > total || size > total - offset)
      fault = "an entry's data lie outside the archive";
    const char* text = fault ? nullptr : reinterpret_cast<const char*>(&image[name]);
    if (!fault && previous && std::strcmp(previous, text) >= 0) fault = "the entries are not sorted by name";
    if (fault) {
      *error = fault;
      return false;
    }
    previous = text;
    entry(text, offset, size);
  }
  return true;
}

// A size that cannot be found out counts as 0, which readHeader then reports as a file shorter
// than its header. The position is back at the start afterwards.
uint64_t fileSizeOf(std::FILE* f) {
  if (std::fseek(f, 0, SEEK_END) != 0) return 0;
  long size = std::ftell(f);
  std::rewind(f);
  return size < 0 ? 0 : static_cast<uint64_t>(size);
}

}  // namespace

// Leading and doubled separators are dropped: "/data//ui/a.tm2" becomes "DATA\UI\A.TM2". A closing
// separator stays, and packEntries refuses such a name.
std::string fastFileStoredName(const std::string& path) {
  std::string out;
  for (char c : path) {
    if (c == '/') c = '\\';
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c == '\\' && (out.empty() || out.back() == '\\')) continue;
    out += c;
  }
  return out;
}

bool packFastFile(std::vector<FastFileItem> items, std::string* archive, std::string* error) {
  std::vector<PackEntry> entries;
  // The entries point into items, which stays alive and unchanged until packEntries has returned.
  for (const FastFileItem& item : items) entries.push_back({item.name, item.data.size(), &item.data, {}});
  StringOut out(archive);
  return packEntries(std::move(entries), out, error);
}

bool packFastFileDirectory(const std::string& directory, const std::string& output, std::string* error,
                           std::vector<std::string>* skipped) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Link targets are made canonical below, so the root has to be in the same form for the
  // comparison to work.
  fs::path root = fs::canonical(directory, ec);
  if (ec || !fs::is_directory(root, ec)) {
    *error = directory + ": not a directory";
    return false;
  }
  auto skip = [&](const fs::path& path, const char* why) {
    if (skipped) skipped->push_back(path.string() + ": " + why);
  };
  std::vector<PackEntry> entries;
  // Links to directories are not followed; a link to a file is packed under
  // its own name when the file lies inside the directory.
  for (fs::recursive_directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
    fs::file_status status = it->symlink_status(ec);
    if (ec) break;
    // The iterator goes down into directories by itself; they get no entry of their own, so empty
    // ones leave no trace in the archive.
    if (fs::is_directory(status)) continue;
    fs::path file = it->path();
    if (fs::is_symlink(status)) {
      // A separate error code, because ec would end the whole scan while a broken link is merely
      // skipped.
      std::error_code broken;
      file = fs::canonical(it->path(), broken);
      if (broken) {
        skip(it->path(), "a broken link");
        continue;
      }
      // For a root "/a", a target "/a/b/f" gives "b/f" and is inside, while "/c/f" gives "../c/f"
      // and is out.
      fs::path below = file.lexically_relative(root);
      if (below.empty() || *below.begin() == "..") {
        skip(it->path(), "a link out of the directory");
        continue;
      }
      status = fs::status(file, broken);
      if (fs::is_directory(status)) {
        skip(it->path(), "a link to a directory");
        continue;
      }
    }
    if (!fs::is_regular_file(status)) {
      skip(it->path(), "not a regular file");
      continue;
    }
    uint64_t size = fs::file_size(file, ec);
    if (ec) break;
    // The name comes from the link's own place in the tree, but the path is the resolved target,
    // since putFileData opens it without following a link.
    entries.push_back({it->path().lexically_relative(directory).generic_string(), size, nullptr, file.string()});
  }
  // Any error of the walk or of a file's size ends up here, before the output is created or
  // truncated.
  if (ec) {
    *error = directory + ": " + ec.message();
    return false;
  }
  std::FILE* file = std::fopen(output.c_str(), "wb");
  if (!file) {
    *error = output + ": cannot be written";
    return false;
  }
  FileOut out(file);
  bool ok = packEntries(std::move(entries), out, error);
  // fclose writes out what is still buffered, so a full disk may show only here. An earlier
  // failure keeps its own message.
  if (std::fclose(file) != 0 && ok) {
    *error = output + ": cannot be written";
    ok = false;
  }
  // A partly written archive is not left behind.
  if (!ok) std::remove(output.c_str());
  return ok;
}

bool unpackFastFile(const std::string& archive, std::vector<FastFileItem>* items, std::string* error) {
  StringIn in(archive);
  uint32_t count = 0, total = 0;
  if (!readHeader(in, archive.size(), &count, &total, error)) return false;
  WholeImage whole;
  if (!unpackStream(in, total, whole, error)) return false;
  // Cleared only now, so a bad header or stream leaves the caller's items untouched.
  items->clear();
  // unpackStream has made sure that the image holds exactly total bytes, so an offset and size
  // that pass the check lie inside it.
  return checkEntries(whole.bytes, count, total, error, [&](const char* name, uint32_t offset, uint32_t size) {
    items->push_back({name, std::string(reinterpret_cast<const char*>(whole.bytes.data()) + offset, size)});
  });
}

bool listFastFile(const std::string& path, std::vector<FastFileListing>* entries, std::string* error) {
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) {
    *error = "cannot be read";
    return false;
  }
  FileIn in(file);
  uint32_t count = 0, total = 0;
  bool ok = readHeader(in, fileSizeOf(file), &count, &total, error);
  TableAndNames kept(ok ? count : 0);
  // The whole stream is still unpacked and checked, though the data behind the names are dropped
  // as they come.
  ok = ok && unpackStream(in, total, kept, error);
  std::fclose(file);
  entries->clear();
  return ok && checkEntries(kept.bytes, count, total, error,
                            [&](const char* name, uint32_t, uint32_t size) { entries->push_back({name, size}); });
}

}  // namespace Psx2
