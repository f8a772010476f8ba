#include "lib/platform/FastFileWriter.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

namespace Psx2 {

namespace {

constexpr uint32_t kHeader = 4096;

void putWord(std::string& s, std::size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

uint32_t getWord(const std::string& s, std::size_t at) {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(static_cast<unsigned char>(s[at + i])) << (8 * i);
  return v;
}

std::size_t align16(std::size_t n) { return (n + 15) & ~std::size_t{15}; }

}  // namespace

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
  for (FastFileItem& item : items) {
    item.name = fastFileStoredName(item.name);
    if (item.name.empty() || item.name.back() == '\\' || item.name.find('\0') != std::string::npos) {
      *error = "bad file name '" + item.name + "'";
      return false;
    }
  }
  std::sort(items.begin(), items.end(), [](const FastFileItem& a, const FastFileItem& b) {
    return std::strcmp(a.name.c_str(), b.name.c_str()) < 0;
  });
  for (std::size_t i = 1; i < items.size(); ++i)
    if (items[i].name == items[i - 1].name) {
      *error = "two files are stored as " + items[i].name + " (names differ only in case)";
      return false;
    }
  // Header and entry table, then the names, then the data, each aligned to 16.
  std::size_t at = 16 + 12 * items.size();
  std::vector<std::size_t> nameAt, dataAt;
  for (const FastFileItem& item : items) {
    nameAt.push_back(at);
    at += item.name.size() + 1;
  }
  for (const FastFileItem& item : items) {
    at = align16(at);
    dataAt.push_back(at);
    at += item.data.size();
  }
  std::size_t total = std::max<std::size_t>(at, kHeader);
  if (total > 0xFFFFFFF0u) {
    *error = "the archive would be larger than 4 GB";
    return false;
  }
  std::string image(total, '\0');
  putWord(image, 0, static_cast<uint32_t>(items.size()));
  putWord(image, 4, static_cast<uint32_t>(total));
  putWord(image, 8, 1);
  for (std::size_t i = 0; i < items.size(); ++i) {
    putWord(image, 16 + 12 * i, static_cast<uint32_t>(nameAt[i]));
    putWord(image, 20 + 12 * i, static_cast<uint32_t>(dataAt[i]));
    putWord(image, 24 + 12 * i, static_cast<uint32_t>(items[i].data.size()));
    std::memcpy(&image[nameAt[i]], items[i].name.c_str(), items[i].name.size() + 1);
    if (!items[i].data.empty()) std::memcpy(&image[dataAt[i]], items[i].data.data(), items[i].data.size());
  }
  uLong restSize = static_cast<uLong>(total - kHeader);
  std::string packed(compressBound(restSize), '\0');
  uLongf packedSize = packed.size();
  if (compress2(reinterpret_cast<Bytef*>(&packed[0]), &packedSize,
                reinterpret_cast<const Bytef*>(image.data() + kHeader), restSize, Z_BEST_COMPRESSION) != Z_OK) {
    *error = "compression failed";
    return false;
  }
  packed.resize(packedSize);
  putWord(image, 12, static_cast<uint32_t>(packedSize));
  *archive = image.substr(0, kHeader) + packed;
  return true;
}

bool packFastFileDirectory(const std::string& directory, std::string* archive, std::string* error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  if (!fs::is_directory(directory, ec)) {
    *error = directory + ": not a directory";
    return false;
  }
  std::vector<FastFileItem> items;
  for (fs::recursive_directory_iterator it(directory, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    std::ifstream in(it->path(), std::ios::binary);
    if (!in) {
      *error = it->path().string() + ": cannot be read";
      return false;
    }
    FastFileItem item;
    item.name = fs::relative(it->path(), directory, ec).generic_string();
    item.data.assign(std::istreambuf_iterator<char>(in), {});
    items.push_back(std::move(item));
  }
  if (ec) {
    *error = directory + ": " + ec.message();
    return false;
  }
  return packFastFile(std::move(items), archive, error);
}

bool unpackFastFile(const std::string& archive, std::vector<FastFileItem>* items, std::string* error) {
  if (archive.size() < kHeader) {
    *error = "shorter than its 4096-byte header";
    return false;
  }
  uint32_t count = getWord(archive, 0), total = getWord(archive, 4);
  if (total < kHeader) {
    *error = "its total size is smaller than the header";
    return false;
  }
  if (count > (total - 16) / 12) {
    *error = "its entry table is larger than the archive";
    return false;
  }
  std::string image = archive.substr(0, kHeader);
  image.resize(total);
  if (total > kHeader || archive.size() > kHeader) {
    z_stream stream{};
    if (inflateInit(&stream) != Z_OK) {
      *error = "the inflater does not start";
      return false;
    }
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(archive.data() + kHeader));
    stream.avail_in = static_cast<uInt>(archive.size() - kHeader);
    stream.next_out = reinterpret_cast<Bytef*>(&image[kHeader]);
    stream.avail_out = total - kHeader;
    int result = inflate(&stream, Z_FINISH);
    uLong produced = stream.total_out;
    uInt left = stream.avail_in;
    inflateEnd(&stream);
    if (result == Z_BUF_ERROR && left == 0) {
      *error = "truncated: the compressed stream ends early";
      return false;
    }
    if (result == Z_BUF_ERROR) {
      *error = "the compressed stream unpacks to more than the announced size";
      return false;
    }
    if (result != Z_STREAM_END) {
      *error = "the compressed stream is corrupt";
      return false;
    }
    if (left > 0) {
      *error = "data after the end of the compressed stream";
      return false;
    }
    if (produced != total - kHeader) {
      *error = "the compressed stream unpacks to less than the announced size";
      return false;
    }
  }
  items->clear();
  for (uint32_t i = 0; i < count; ++i) {
    uint32_t name = getWord(image, 16 + 12 * i), offset = getWord(image, 20 + 12 * i),
             size = getWord(image, 24 + 12 * i);
    std::size_t end = name < total ? image.find('\0', name) : std::string::npos;
    if (end == std::string::npos) {
      *error = "an entry's name lies outside the archive";
      return false;
    }
    if (offset > total || size > total - offset) {
      *error = "an entry's data lie outside the archive";
      return false;
    }
    FastFileItem item{image.substr(name, end - name), image.substr(offset, size)};
    if (!items->empty() && std::strcmp(items->back().name.c_str(), item.name.c_str()) >= 0) {
      *error = "the entries are not sorted by name";
      return false;
    }
    items->push_back(std::move(item));
  }
  return true;
}

}  // namespace Psx2
