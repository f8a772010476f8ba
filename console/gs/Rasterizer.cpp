#include "console/gs/Rasterizer.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <atomic>
#include <climits>
#include <cstddef>
#include <cstring>
#include <new>
#include <utility>

#include "console/ee/Console.h"
#include "console/gs/BandWorkers.h"
#include "console/gs/LargePages.h"
#include "console/gs/RasterJob.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace gs {

using namespace raster;

namespace {

// Offsets inside a page of each pixel of the page, from the local memory's own
// addressing, so that a buffer's pixel address is a table read and a page step.
struct PageTable {
  uint32_t height = 0;
  bool wholeBlocks = false;  // each 8x8 block of pixels fills one 256-byte block
  bool stackedLines = false;  // as BufferAddress::stackedLines has it
  uint16_t offset[64 * 64] = {};
};
PageTable pageTables[64];

const PageTable& pageTable(uint32_t psm) {
  PageTable& t = pageTables[psm & 63];
  if (t.height == 0) {
    uint32_t h = (psm & 0xF) == 0x2 || (psm & 0xF) == 0xA ? 64 : 32;
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < 64; ++x)
        t.offset[y * 64 + x] = uint16_t(LocalMemory::pixelAddress(Psm(psm), 0, 1, x, y) % kPageBytes);
    t.wholeBlocks = true;
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < 64; ++x)
        t.wholeBlocks = t.wholeBlocks && t.offset[y * 64 + x] >> 8 == t.offset[(y & ~7u) * 64 + (x & ~7u)] >> 8;
    t.stackedLines = true;
    for (uint32_t y = 0; y < h; ++y)
      for (uint32_t x = 0; x < 64; ++x) {
        const uint32_t line = t.offset[y * 64 + (x & ~7u)] & ~63u, pairLine = t.offset[(y & ~1u) * 64 + (x & ~7u)] & ~63u;
        const bool inLine = (t.offset[y * 64 + x] & ~63u) == line;
        const bool follows = (y & 6) == 0 || line == (t.offset[(y - 2) * 64 + (x & ~7u)] & ~63u) + 64;
        t.stackedLines = t.stackedLines && inLine && line == pairLine && follows;
      }
    t.height = h;
  }
  return t;
}

// A line's pixels: for each major-axis pixel, the minor-axis pixel nearest the line.
uint64_t drawLinePixels(const Job& j, int band, int bands) {
  uint64_t n = 0;
  const Job::Line& l = j.line;
  for (int32_t p = l.p0; p <= l.p1; ++p) {
    int32_t px, py;
    if (l.xMajor) {
      px = p;
      py = lineMinor(p, l.ax, l.ay, l.bx, l.by);
    } else {
      py = p;
      px = lineMinor(p, l.ay, l.ax, l.by, l.bx);
    }
    if (px < j.sx0 || px > j.sx1 || py < j.y0 || py > j.y1) continue;
    if (bands > 1 && bandOfStrip(py >> 3, bands) != band) continue;
    j.span(j, py, px, px);
    ++n;
  }
  return n;
}

// The loops of a state's flags.
Kernels kernels(unsigned flags) {
  if (flags & kGeneral) return generalKernels();
  unsigned i = familyIndex(flags);
  if (!(flags & kTex)) return flatKernels(i);
  switch (flags & (kLinear | kRepeat)) {
    case 0: return pointClampKernels(i);
    case kRepeat: return pointRepeatKernels(i);
    case kLinear: return linearClampKernels(i);
    default: return linearRepeatKernels(i);
  }
}

#ifdef GS_SIMD_SPANS
const bool kHaveAvx2 = [] {
  __builtin_cpu_init();
  return __builtin_cpu_supports("avx2") != 0;
}();
#endif

// Whether the frame and depth pages that pixels (0..x1, y0..y1) can touch overlap.
bool buffersOverlap(const BufferAddress& a, const BufferAddress& b, int32_t x1, int32_t y0, int32_t y1) {
  auto range = [&](const BufferAddress& x, uint32_t& first, uint32_t& last) {
    first = x.base / kPageBytes + (uint32_t(y0) / x.pageHeight) * x.pagesPerRow;
    last = x.base / kPageBytes + (uint32_t(y1) / x.pageHeight) * x.pagesPerRow + (uint32_t(x1) >> 6) + 1;
  };
  uint32_t a0, a1, b0, b1;
  range(a, a0, a1);
  range(b, b0, b1);
  if (a1 > kPages || b1 > kPages) return true;  // wraps round local memory
  return a0 < b1 && b0 < a1;
}

// Records in the ring of the queue, and states they are drawn under. A scene
// drawn a row at a time gives each row's records to the few bands under it:
// the ring holds a few such rows, so that the submitter goes on to the next
// while the bands of the last ones draw theirs (a ring of a tenth of a frame
// left most bands idle and the submitter waiting for room).
constexpr uint32_t kQueueRecords = 32768;
constexpr uint32_t kQueueStates = 1024;
// A primitive of at least this many pixels wakes the workers at once.
constexpr int64_t kUrgentPixels = 16384;

// How the pages of a buffer fall to the bands: its pixel layout inside a page
// and, for the page row `pageRow`, the band of the page's first strip.
uint32_t pageSignature(uint32_t psm, const BufferAddress& b, uint32_t pageRow, int bands) {
  uint32_t layout;
  switch (psm) {
    case PSMCT16: layout = 1; break;
    case PSMCT16S: layout = 2; break;
    case PSMZ32: case PSMZ24: layout = 3; break;
    case PSMZ16: layout = 4; break;
    case PSMZ16S: layout = 5; break;
    default: layout = 0; break;  // PSMCT32, PSMCT24
  }
  static_assert(32 / 8 % kBandStrips == 0, "a page's strips start a band's run");
  return layout << 8 | uint32_t(bandOfStrip(int32_t(pageRow * (b.pageHeight / 8)), bands));
}

// Runs of strips in the rows a scissor can hold.
constexpr int32_t kRuns = 2048 / (8 * kBandStrips);
static_assert((8 * kBandStrips & (8 * kBandStrips - 1)) == 0, "a run's first row is a shift away");
constexpr int kRunShift = __builtin_ctz(8 * kBandStrips);

// The mask of every one of `bands` bands.
uint64_t allBands(int bands) { return bands == 64 ? ~uint64_t(0) : (uint64_t(1) << bands) - 1; }

// The bands that have rows y0 to y1 (inside the scissor's rows), with
// `runBand` the band of each run of strips and `all` allBands(bands).
inline uint64_t bandMask(int32_t y0, int32_t y1, int bands, uint64_t all, const uint8_t* runBand) {
  int32_t u0 = y0 >> kRunShift, count = (y1 >> kRunShift) - u0 + 1;
  if (count >= bands) return all;
  // Fewer runs than bands: from band u0's on, the runs past the last band
  // taking the first ones.
  int first = runBand[u0];
  uint64_t runs = (uint64_t(1) << count) - 1;
  uint64_t m = runs << first;
  if (first + count > bands) m |= runs >> (bands - first);
  return m & all;
}

// A triangle's planes into `out`, four at a time where the machine can.
__attribute__((always_inline)) inline void triangleSetUp(const Vertex& v0, const Vertex& v1, const Vertex& v2,
                                                         bool gouraud, unsigned planes, Gradients& out) {
#ifdef GS_SIMD_SPANS
  if (kHaveAvx2) {
    triangleGradientsAvx2(v0, v1, v2, gouraud, v2, planes, out);
    return;
  }
#endif
  out = triangleGradients(v0, v1, v2, gouraud, v2, planes);
}

// Whether two states are the same, as DrawState's == has it: the twelve
// registers from PRIM to MIPTBP2 compared as words, then the rest.
bool sameState(const DrawState& a, const DrawState& b) {
  static_assert(offsetof(DrawState, prim) == 0 && offsetof(DrawState, miptbp2) == 11 * sizeof(uint64_t) &&
                    sizeof(PrimAttributes) == 8 && sizeof(Tex0) == 8 && sizeof(Tex1) == 8 && sizeof(Clamp) == 8 &&
                    sizeof(Test) == 8 && sizeof(Alpha) == 8 && sizeof(Frame) == 8 && sizeof(Zbuf) == 8 &&
                    sizeof(Scissor) == 8 && sizeof(Texa) == 8,
                "the registers lie side by side");
#if defined(__x86_64__)
  const auto* x = reinterpret_cast<const __m128i*>(&a);
  const auto* y = reinterpret_cast<const __m128i*>(&b);
  __m128i diff = _mm_setzero_si128();
  #pragma GCC unroll 6
  for (int i = 0; i < 6; ++i) diff = _mm_or_si128(diff, _mm_xor_si128(_mm_loadu_si128(x + i), _mm_loadu_si128(y + i)));
  if (_mm_movemask_epi8(_mm_cmpeq_epi8(diff, _mm_setzero_si128())) != 0xFFFF) return false;
#else
  const auto* x = reinterpret_cast<const uint64_t*>(&a);
  const auto* y = reinterpret_cast<const uint64_t*>(&b);
  uint64_t diff = 0;
  for (int i = 0; i < 12; ++i) diff |= x[i] ^ y[i];
  if (diff) return false;
#endif
  return a.fogcol == b.fogcol && a.dimx == b.dimx && a.dthe == b.dthe && a.colclamp == b.colclamp &&
         a.pabe == b.pabe && a.fba == b.fba;
}

// Twice a triangle's signed area, in sixteenths of a pixel squared.
int64_t triangleArea(const Vertex& v0, const Vertex& v1, const Vertex& v2) {
  return int64_t(v1.x - v0.x) * (v2.y - v0.y) - int64_t(v2.x - v0.x) * (v1.y - v0.y);
}

// A triangle's edges, counter-clockwise, each with its inclusion bias, from
// its area as triangleArea gives it.
__attribute__((always_inline)) inline void triangleEdges(const Vertex& v0, const Vertex& v1, const Vertex& v2,
                                                         int64_t area, JobOutline::Edge (&edges)[3]) {
  const Vertex* p[3] = {&v0, &v1, &v2};
  if (area < 0) std::swap(p[1], p[2]);
  #pragma GCC unroll 3
  for (int i = 0; i < 3; ++i) {
    const Vertex& a = *p[i];
    const Vertex& b = *p[i == 2 ? 0 : i + 1];
    JobOutline::Edge& e = edges[i];
    e.ax = a.x;
    e.ay = a.y;
    e.dx = int64_t(b.x) - a.x;
    e.dy = int64_t(b.y) - a.y;
    e.bias = edgeIncluded(e.dx, e.dy) ? 1 : 0;
  }
}
void triangleEdges(const Vertex& v0, const Vertex& v1, const Vertex& v2, JobOutline::Edge (&edges)[3]) {
  triangleEdges(v0, v1, v2, triangleArea(v0, v1, v2), edges);
}

}  // namespace

void raster::BufferAddress::init(uint32_t psm, uint32_t page, uint32_t width) {
  const PageTable& t = pageTable(psm);
  table = t.offset;
  stackedLines = t.stackedLines;
  pageHeight = t.height;
  pageShift = t.height == 64 ? 6 : 5;
  base = page * kPageBytes;
  pagesPerRow = width;
}

// A queued primitive: the state it is drawn under, its outline and
// gradients. A triangle's record holds its vertices and bounds instead, in
// its first lines: the band that draws it works out its edges and gradients
// (the gradients once, for every band, when it has rows in more than one
// band). A record has lines of its own, so that filling one does not take
// lines the bands are reading.
struct alignas(64) Rasterizer::Record {
  static constexpr uint32_t kToSetUp = 0, kReady = 2;
  // A triangle's vertex, on a 16-byte boundary of its own (streamTriangle).
  struct alignas(16) Corner {
    Vertex v;
  };
  std::atomic<uint32_t> state{kReady};
  unsigned planes = kAllPlanes;
  bool gouraud = false;
  bool triangle = false;  // the outline comes from the corners and the bounds below
  uint64_t stateSerial = 0;
  int32_t y0 = 0, y1 = -1, sx0 = 0, sx1 = -1;
  DrawFn draw = nullptr;
  Corner corner[3];
  JobOutline outline;
  Gradients gr;

  // The record's outline into `to`.
  void outlineTo(JobOutline& to) const {
    if (!triangle) {
      to = outline;
      return;
    }
    to.rect = false;
    to.y0 = y0;
    to.y1 = y1;
    to.sx0 = sx0;
    to.sx1 = sx1;
    to.draw = draw;
    triangleEdges(corner[0].v, corner[1].v, corner[2].v, to.edges);
  }

  // The record's gradients into `to`: a triangle's are worked out by each
  // band that draws it, which costs less than waiting for the lines of the
  // band that did.
  void gradients(Gradients& to) const {
    if (state.load(std::memory_order_relaxed) == kToSetUp) {
      triangleSetUp(corner[0].v, corner[1].v, corner[2].v, gouraud, planes, to);
      return;
    }
    to = gr;
  }
};

namespace {
// The lines of a triangle's record that the submitter fills: those before its outline.
constexpr std::size_t kSetUpBytes = (offsetof(Rasterizer::Record, outline) + 63) / 64 * 64;
static_assert(kSetUpBytes <= offsetof(Rasterizer::Record, gr), "a triangle's record leaves its gradients' lines out");
}  // namespace

// A band's job: the state of the last record it drew, copied once per
// state, and each record's own part.
struct alignas(64) Rasterizer::BandJob {
  Job job;
  uint64_t stateSerial = 0;
};

namespace {

// Copies a record set up on the submitting thread into its slot of the ring.
// The slot's lines were last read by the bands: ordinary stores would wait
// for each line to be taken from their caches, streaming stores do not (BandWorkers fences them before it publishes). The record is
// copied as bytes, its atomic word with it (nothing reads the slot meanwhile).
// Sanitizer builds copy with memcpy, which they see. `bytes` is whole lines.
void queueRecord(void* slot, const void* record, std::size_t bytes) {
#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__) && !defined(DRAV_SANITIZE)
  auto* to = static_cast<__m128i*>(slot);
  const auto* from = static_cast<const __m128i*>(record);
  for (std::size_t i = 0; i < bytes / sizeof(__m128i); i += 4) {  // a line at a time
    _mm_stream_si128(to + i, _mm_load_si128(from + i));
    _mm_stream_si128(to + i + 1, _mm_load_si128(from + i + 1));
    _mm_stream_si128(to + i + 2, _mm_load_si128(from + i + 2));
    _mm_stream_si128(to + i + 3, _mm_load_si128(from + i + 3));
  }
#else
  std::memcpy(slot, record, bytes);
#endif
}

// What a triangle's record holds besides its corners.
struct TriangleHead {
  unsigned planes;
  bool gouraud;
  uint64_t stateSerial;
  int32_t y0, y1, sx0, sx1;
  Rasterizer::DrawFn draw;
};

// Writes a triangle's record into its slot, as queueRecord would copy one
// filled with `head` and the corners `v0` to `v2`: the fields are put
// together in registers, and the corners read as they are (a copy's wide
// loads of fields just stored one by one are not forwarded from those stores:
// they wait for them to reach the cache). `scratch` is a record to fill and
// copy where streaming stores are not used.
void streamTriangle(void* slot, const TriangleHead& head, const Vertex& v0, const Vertex& v1, const Vertex& v2,
                    Rasterizer::Record& scratch) {
  using R = Rasterizer::Record;
#if defined(__x86_64__) && !defined(__SANITIZE_THREAD__) && !defined(DRAV_SANITIZE)
  static_assert(offsetof(R, planes) == 4 && offsetof(R, gouraud) == 8 && offsetof(R, triangle) == 9 &&
                    offsetof(R, stateSerial) == 16 && offsetof(R, y0) == 24 && offsetof(R, y1) == 28 &&
                    offsetof(R, sx0) == 32 && offsetof(R, sx1) == 36 && offsetof(R, draw) == 40 &&
                    offsetof(R, corner) == 48 && sizeof(R::Corner) == 48 && sizeof(Vertex) == 40 &&
                    R::kToSetUp == 0 && kSetUpBytes == 192,
                "a triangle's record is laid out as its 16-byte words below");
  (void)scratch;
  auto* to = static_cast<__m128i*>(slot);
  auto pair = [](int32_t lo, int32_t hi) { return int64_t(uint64_t(uint32_t(lo)) | uint64_t(uint32_t(hi)) << 32); };
  _mm_stream_si128(to, _mm_set_epi32(0, int32_t(uint32_t(head.gouraud) | 1u << 8), int32_t(head.planes), 0));
  _mm_stream_si128(to + 1, _mm_set_epi64x(pair(head.y0, head.y1), int64_t(head.stateSerial)));
  _mm_stream_si128(to + 2, _mm_set_epi64x(int64_t(reinterpret_cast<uintptr_t>(head.draw)), pair(head.sx0, head.sx1)));
  const Vertex* corners[3] = {&v0, &v1, &v2};
  for (int i = 0; i < 3; ++i) {
    const auto* from = reinterpret_cast<const __m128i*>(corners[i]);
    _mm_stream_si128(to + 3 + 3 * i, _mm_loadu_si128(from));
    _mm_stream_si128(to + 4 + 3 * i, _mm_loadu_si128(from + 1));
    _mm_stream_si128(to + 5 + 3 * i, _mm_loadl_epi64(from + 2));
  }
#else
  scratch.state.store(R::kToSetUp, std::memory_order_relaxed);
  scratch.planes = head.planes;
  scratch.gouraud = head.gouraud;
  scratch.triangle = true;
  scratch.stateSerial = head.stateSerial;
  scratch.y0 = head.y0;
  scratch.y1 = head.y1;
  scratch.sx0 = head.sx0;
  scratch.sx1 = head.sx1;
  scratch.draw = head.draw;
  scratch.corner[0].v = v0;
  scratch.corner[1].v = v1;
  scratch.corner[2].v = v2;
  queueRecord(slot, &scratch, kSetUpBytes);
#endif
}

}  // namespace

Rasterizer::Rasterizer(LocalMemory& mem, const ClutBuffer& clut) : mem_(mem), clut_(clut) {
  for (uint32_t psm : {PSMCT32, PSMCT24, PSMCT16, PSMCT16S, PSMZ32, PSMZ24, PSMZ16, PSMZ16S})
    pageTable(psm);
  void* raw = std::aligned_alloc(alignof(Job), sizeof(Job));
  if (!raw) ee::fatalHostError("no host memory for the GS rasteriser");
  scratch_ = ::new (raw) Job();
}

Rasterizer::~Rasterizer() {
  setThreads(1);
  scratch_->~Job();
  std::free(scratch_);
}

void Rasterizer::setThreads(int threads) {
  if (threads < 1) threads = 1;
  if (threads > 64) threads = 64;
  if (threads == threads_) return;
  releaseHold();
  if (workers_) {
    workers_->finish();
    pixels_ += workers_->pixels();
    BandWorkers::destroy(workers_);
    for (uint32_t i = 0; i <= kQueueRecords; ++i) ring_[i].~Record();
    for (uint32_t i = 0; i < kQueueStates; ++i) states_[i].~JobState();
    for (int i = 0; i < threads_; ++i) bandJobs_[i].~BandJob();
    std::free(ring_);
    std::free(states_);
    std::free(stateTickets_);
    std::free(bandJobs_);
    workers_ = nullptr;
    ring_ = nullptr;
    states_ = nullptr;
    stateTickets_ = nullptr;
    bandJobs_ = nullptr;
  }
  stateQueued_ = false;
  for (PageUse& p : pages_) p = PageUse();
  clipMarked_ = false;
  threads_ = threads;
  if (threads == 1) return;
  // The ring, and after it the record being set up, copied into the ring when queued.
  ring_ = static_cast<Record*>(allocateLarge(sizeof(Record) * (kQueueRecords + 1)));
  states_ = static_cast<JobState*>(allocateLarge(sizeof(JobState) * kQueueStates));
  stateTickets_ = static_cast<uint64_t*>(std::calloc(kQueueStates, sizeof(uint64_t)));
  bandJobs_ = static_cast<BandJob*>(std::aligned_alloc(alignof(BandJob), sizeof(BandJob) * std::size_t(threads)));
  if (!ring_ || !states_ || !stateTickets_ || !bandJobs_)
    ee::fatalHostError("no host memory for the GS queue");
  for (uint32_t i = 0; i <= kQueueRecords; ++i) ::new (&ring_[i]) Record();
  for (uint32_t i = 0; i < kQueueStates; ++i) ::new (&states_[i]) JobState();
  for (int i = 0; i < threads; ++i) ::new (&bandJobs_[i]) BandJob();
  static_assert(sizeof runBand_ == kRuns, "a band for every run");
  for (int32_t u = 0; u < kRuns; ++u) runBand_[u] = uint8_t(bandOfStrip(u * kBandStrips, threads));
  allBands_ = allBands(threads);
  workers_ = BandWorkers::create(threads, kQueueRecords, &Rasterizer::drawRecord, this);
  workers_->setHeld(held_);
}

void Rasterizer::setQueueHeld(bool held) {
  held_ = held;
  if (workers_) {
    workers_->flush();
    workers_->setHeld(held);
  }
}

void Rasterizer::finish() const {
  if (workers_) workers_->finish();
}

void Rasterizer::flush() const {
  if (workers_) workers_->flush();
}

uint64_t Rasterizer::queuedUse(uint32_t first, uint32_t count) const {
  uint64_t need = 0;
  for (uint32_t i = 0; i < count; ++i) {
    uint64_t t = pages_[(first + i) % kPages].ticket;
    if (clipMarked_ && t >= clipFirst_) t = clipLast_;
    if (t > need) need = t;
  }
  return need;
}

void Rasterizer::settlePages(uint32_t first, uint32_t count) const {
  if (!workers_) return;
  uint64_t need = queuedUse(first, count);
  if (need) workers_->waitFor(need);
}

void Rasterizer::holdPages(const uint32_t first[2], const uint32_t count[2], PageHold* hold) {
  if (holdCount_ == kHolds) releaseAt(0);
  Held& h = holds_[holdCount_++];
  h.hold = hold;
  h.need = 0;
  std::memset(h.pages, 0, sizeof h.pages);
  if (!workers_) {
    releaseAt(holdCount_ - 1);
    return;
  }
  for (int i = 0; i < 2; ++i) {
    uint64_t need = queuedUse(first[i], count[i]);
    if (need > h.need) h.need = need;
    for (uint32_t p = 0; p < count[i] && p < kPages; ++p) {
      uint32_t page = (first[i] + p) % kPages;
      h.pages[page / 64] |= uint64_t(1) << (page % 64);
      heldPages_[page / 64] |= uint64_t(1) << (page % 64);
    }
  }
  // Primitives under a state whose scissor is marked mark no pages of their
  // own: the next one marks its pages again, and so meets the hold.
  retireClip();
}

void Rasterizer::releaseAt(int index) {
  const Held h = holds_[index];
  for (int i = index + 1; i < holdCount_; ++i) holds_[i - 1] = holds_[i];
  --holdCount_;
  std::memset(heldPages_, 0, sizeof heldPages_);
  for (int i = 0; i < holdCount_; ++i)
    for (uint32_t w = 0; w < kPages / 64; ++w) heldPages_[w] |= holds_[i].pages[w];
  if (workers_ && h.need) workers_->waitFor(h.need);
  h.hold->capture(mem_);
}

void Rasterizer::releaseHoldsOf(uint32_t page) {
  for (int i = 0; i < holdCount_;)
    if (held(holds_[i].pages, page)) releaseAt(i);
    else ++i;
}

void Rasterizer::releaseHold() {
  while (holdCount_) releaseAt(0);
}

uint64_t Rasterizer::pixelsDrawn() const {
  finish();
  return pixels_ + (workers_ ? workers_->pixels() : 0);
}

void Rasterizer::Fence::awaitRecords(uint64_t ticket) {
  if (r_.workers_ && ticket) r_.workers_->waitFor(ticket);
}

void Rasterizer::Fence::awaitPages(uint32_t first, uint32_t count) { r_.settlePages(first, count); }

uint64_t Rasterizer::drawRecord(void* self, uint64_t index, const uint64_t* ahead, int count, int band, int bands) {
  Rasterizer& r = *static_cast<Rasterizer*>(self);
  uint32_t slot = uint32_t(index) & (kQueueRecords - 1);
  // The band's next records come from memory (the submitter streams them
  // there): their first lines are asked for while this one is drawn (a
  // triangle's whole record).
  for (int i = 0; i < count; ++i) {
    const char* p = reinterpret_cast<const char*>(&r.ring_[uint32_t(ahead[i]) & (kQueueRecords - 1)]);
    for (std::size_t line = 0; line < kSetUpBytes; line += 64) __builtin_prefetch(p + line);
  }
  Record& rec = r.ring_[slot];
  BandJob& b = r.bandJobs_[band];
  if (b.stateSerial != rec.stateSerial) {
    static_cast<JobState&>(b.job) = r.states_[rec.stateSerial & (kQueueStates - 1)];
    b.stateSerial = rec.stateSerial;
  }
  rec.outlineTo(b.job);
  rec.gradients(b.job.gr);
  return b.job.draw(b.job, band, bands);
}

// The job to set up, the calling thread's own, and when queued the record it
// goes to. prepare() and the primitive's set-up give every field the drawing
// reads.
Rasterizer::Job& Rasterizer::begin() {
  if (!workers_) {
    current_ = nullptr;
    ticket_ = 0;
    return *scratch_;
  }
  uint64_t n = workers_->reserve();
  current_ = &ring_[kQueueRecords];
  ticket_ = n + 1;
  current_->state.store(Record::kReady, std::memory_order_relaxed);
  current_->triangle = false;
  return *scratch_;
}

// The job's state part, worked out again only when the state changes, and its
// texture levels, looked up again only when their texels may have changed.
__attribute__((always_inline)) inline bool Rasterizer::prepare(Job& j, const DrawState& st) {
  levelsKept_ = false;
  const bool named = namedState_ != 0 && namedState_ == preparedName_;
  preparedName_ = namedState_;
  namedState_ = 0;
  if (!preparedValid_ || (!named && !sameState(st, j.st))) {
    retireClip();
    clipTried_ = false;
    preparedOk_ = prepareState(j, st);
    preparedValid_ = true;
    stateQueued_ = false;
    levelsFound_ = false;
  }
  // The primitive sets its own bounds, gradients, edges or line.
  j.rect = false;
  j.rx0 = 0;
  j.rx1 = -1;
  j.y0 = j.clipY0;
  j.y1 = j.clipY1;
  j.sx0 = j.clipX0;
  j.sx1 = j.clipX1;
  j.draw = j.kernel;
  if (!preparedOk_) return false;
  if (j.levelCount == 0) return true;
  // Local memory and the colour table as they were when found_ was last
  // renewed: what was fresh then still is, where its slot holds the same decode.
  const uint64_t touches = mem_.touches();
  const uint32_t clutVersion = clut_.version();
  const bool unchanged = levelsFound_ && foundTouches_ == touches && foundClut_ == clutVersion;
  QueueFence* fence = workers_ ? &fence_ : nullptr;
  for (uint32_t i = 0; i < j.levelCount; ++i) {
    if (unchanged ? cache_.renewHeld(found_[i], ticket_)
                  : levelsFound_ && cache_.renew(mem_, clut_, found_[i], ticket_))
      continue;
    TextureLevel l = cache_.level(mem_, clut_, st, i, ticket_, fence, found_[i]);
    if (!(l == j.levels[i])) {
      j.levels[i] = l;
      stateQueued_ = false;
    }
  }
  levelsFound_ = true;
  foundTouches_ = touches;
  foundClut_ = clutVersion;
  return true;
}

// Puts the job's state part in the ring of states, for the records that follow.
void Rasterizer::pushState() {
  uint32_t slot = uint32_t(++stateSerial_) & (kQueueStates - 1);
  // Every band is done with the state the slot held once the records after its
  // last use are drawn (each band takes a state when it draws a record).
  if (stateTickets_[slot]) workers_->waitFor(stateTickets_[slot]);
  states_[slot] = *scratch_;
  stateQueued_ = true;
}

bool Rasterizer::prepareState(Job& j, const DrawState& st) const {
  static_cast<JobState&>(j) = JobState();
  j.st = st;
  j.mem = mem_.bytes();
  j.clipX0 = int32_t(st.scissor.x0());
  j.clipX1 = int32_t(st.scissor.x1());
  j.clipY0 = int32_t(st.scissor.y0());
  j.clipY1 = int32_t(st.scissor.y1());
  uint32_t fpsm = st.frame.psm();
  j.fbFormat = fpsm & 0xF;
  if (j.fbFormat != 0x0 && j.fbFormat != 0x1 && j.fbFormat != 0x2 && j.fbFormat != 0xA)
    return false;  // a frame format the GS cannot draw into
  j.fb.init(fpsm, st.frame.fbp(), st.frame.fbw());
  j.zPsm = st.zbuf.psm();
  if (j.zPsm != PSMZ32 && j.zPsm != PSMZ24 && j.zPsm != PSMZ16 && j.zPsm != PSMZ16S) j.zPsm = PSMZ32;
  j.zb.init(j.zPsm, st.zbuf.zbp(), st.frame.fbw());
  j.zMax = j.zPsm == PSMZ32 ? 0xFFFFFFFFu : j.zPsm == PSMZ24 ? 0xFFFFFFu : 0xFFFFu;
  bool zte = st.test.zte();
  if (zte && st.test.ztst() == 0) return false;
  j.zTest = zte && st.test.ztst() >= 2;
  j.zWriteAllowed = zte && !st.zbuf.zmsk();
  j.tex = st.prim.textured();
  j.blend = st.prim.blended();
  j.uv = st.prim.uvCoordinates();
  j.levelCount = 0;
  if (j.tex) {
    j.logW = logWidth(st.tex0);
    j.logH = logHeight(st.tex0);
    j.lod = lodMatters(st.tex1);
    uint32_t mode = st.tex1.mmin() > 5 ? 0 : st.tex1.mmin();
    j.magLinear = j.lod ? st.tex1.mmag() != 0 : (mode == 1 || mode == 4 || mode == 5);
    j.levelCount = j.lod ? (st.tex1.mxl() > 6 ? 7 : st.tex1.mxl() + 1) : 1;
  }
  bool general = generalOnly_ || fpsm != PSMCT32 || st.frame.fbmsk() != 0 ||
                 (st.test.ate() && st.test.atst() != 1) || st.test.date() || st.prim.fogged() ||
                 st.pabe || st.fba || (j.blend && !st.colclamp) || (j.tex && j.lod);
  unsigned flags = general ? unsigned(kGeneral) : 0u;
  if (j.tex) flags |= kTex;
  if (j.blend) flags |= kBlend;
  if (j.zTest) flags |= kZTest;
  if (j.zWriteAllowed) flags |= kZWrite;
  if (j.tex && j.magLinear && !general) flags |= kLinear;
  if (j.tex && !general && st.clamp.wms() == 0 && st.clamp.wmt() == 0) flags |= kRepeat;
  if (j.blend && !general && st.alpha.a() == 0 && st.alpha.b() == 1 && st.alpha.d() == 1) flags |= kMix;
  j.smallFixed = (j.tex && st.tex0.tfx() == 0 && st.tex0.tcc() ? unsigned(kSmallModulate) : 0u) |
                 (j.blend && st.alpha.c() == 0 ? unsigned(kSmallSourceAlpha) : 0u) |
                 (j.zTest && st.test.ztst() == 3 ? unsigned(kSmallGreater) : 0u);
  if (st.prim.fogged()) j.planes |= kFogPlane;
  if (j.zTest || j.zWriteAllowed) j.planes |= kDepthPlane;
  if (j.tex) j.planes |= j.uv ? kUvPlanes : kStqPlanes;
  const Kernels k = kernels(flags);
  j.span = k.span;
  j.kernel = k.draw;
  j.fill = !general && !j.tex && !j.blend && !j.zTest && pageTable(fpsm).wholeBlocks &&
           (!j.zWriteAllowed || ((j.zPsm == PSMZ32 || j.zPsm == PSMZ24) && pageTable(j.zPsm).wholeBlocks &&
                                 !buffersOverlap(j.fb, j.zb, j.clipX1, j.clipY0, j.clipY1)));
#ifdef GS_SIMD_SPANS
  bool zUsed = j.zTest || j.zWriteAllowed;
  if (!general && kHaveAvx2 && !generalOnly_ && (!j.tex || (flags & kRepeat)) &&
      (!zUsed || ((j.zPsm == PSMZ32 || j.zPsm == PSMZ24) &&
                  !buffersOverlap(j.fb, j.zb, j.clipX1, j.clipY0, j.clipY1)))) {
    unsigned i = familyIndex(flags);
    if (j.zWriteAllowed)
      j.kernel = !j.tex ? simdFlatDepthWriteDraw(i) : (flags & kLinear) ? simdLinearDepthWriteDraw(i) : simdPointDepthWriteDraw(i);
    else
      j.kernel = !j.tex ? simdFlatDraw(i) : (flags & kLinear) ? simdLinearDraw(i) : simdPointDraw(i);
  }
#endif
  return true;
}


// Marks the page as used by the current record. A queued use that maps the
// page's pixels to the bands differently must be drawn first; false when the
// current record itself maps one page two ways.
bool Rasterizer::usePage(uint32_t page, uint32_t signature) {
  if (holdCount_ && held(heldPages_, page % kPages)) releaseHoldsOf(page % kPages);
  PageUse& u = pages_[page % kPages];
  if (u.ticket == ticket_) return u.signature == signature;
  if (u.ticket != 0 && u.signature != signature) workers_->waitFor(u.ticket);
  u.ticket = ticket_;
  u.signature = signature;
  return true;
}

// Gives the pages marked for a state's scissor the ticket of the last
// primitive drawn under it.
void Rasterizer::retireClip() {
  if (!clipMarked_) return;
  for (PageUse& p : pages_)
    if (p.ticket >= clipFirst_) p.ticket = clipLast_;
  clipMarked_ = false;
}

// Bumps the versions of the pages the job writes (the texture cache sees them
// change) and, when queued, records the pages it reads and writes; false when
// the job cannot be split into bands. The first primitive of a state marks
// every page of the scissor when they are few, and the primitives after it
// then have nothing to mark, until a texture is decoded (its pages may be
// among those marked).
bool Rasterizer::touchPages(const Job& j) {
  if (clipMarked_) {
    if (cache_.decodes() == clipDecodes_) {
      clipLast_ = ticket_;
      return true;
    }
    retireClip();
  } else if (!clipTried_) {
    clipTried_ = true;
    auto pages = [&](const BufferAddress& b) {
      uint32_t rows = (uint32_t(j.clipY1) >> b.pageShift) - (uint32_t(j.clipY0) >> b.pageShift) + 1;
      uint32_t cols = (uint32_t(j.clipX1) >> 6) - (uint32_t(j.clipX0) >> 6) + 1;
      uint32_t last = b.base / kPageBytes + (uint32_t(j.clipY1) >> b.pageShift) * b.pagesPerRow + cols;
      return last > kPages ? kPages : rows * cols;  // wrapping round memory: too many
    };
    bool few = pages(j.fb) <= kPages / 2 && (!(j.zTest || j.zWriteAllowed) || pages(j.zb) <= kPages / 2);
    if (j.clipX0 <= j.clipX1 && j.clipY0 <= j.clipY1 && few &&
        markPages(j, j.clipX0, j.clipX1, j.clipY0, j.clipY1)) {
      clipMarked_ = true;
      clipFirst_ = clipLast_ = ticket_;
      clipDecodes_ = cache_.decodes();
      return true;
    }
  }
  int32_t x0 = j.sx0, x1 = j.sx1;
  if (j.rect) {
    if (j.rx0 > x0) x0 = j.rx0;
    if (j.rx1 < x1) x1 = j.rx1;
  }
  if (x0 > x1 || j.y0 > j.y1) return true;
  return markPages(j, x0, x1, j.y0, j.y1);
}

bool Rasterizer::markPages(const Job& j, int32_t x0, int32_t x1, int32_t y0, int32_t y1) {
  bool bandable = true;
  auto touch = [&](const BufferAddress& b, uint32_t psm, bool written) {
    uint32_t row0 = uint32_t(y0) >> b.pageShift, row1 = uint32_t(y1) >> b.pageShift;
    uint32_t first = b.base / kPageBytes;
    for (uint32_t r = row0; r <= row1; ++r) {
      uint32_t signature = workers_ ? pageSignature(psm, b, r, workers_->bands()) : 0;
      for (uint32_t c = uint32_t(x0) >> 6; c <= uint32_t(x1) >> 6; ++c) {
        uint32_t page = first + r * b.pagesPerRow + c;
        if (written) mem_.touchPage(page);
        if (workers_ && !usePage(page, signature)) bandable = false;
      }
    }
  };
  touch(j.fb, j.st.frame.psm(), true);
  if (j.zTest || j.zWriteAllowed) touch(j.zb, j.zPsm, j.zWriteAllowed);
  return bandable;
}

void Rasterizer::run(Job& j) {
  int32_t sy0 = int32_t(j.st.scissor.y0()), sy1 = int32_t(j.st.scissor.y1());
  if (j.y0 < sy0) j.y0 = sy0;
  if (j.y1 > sy1) j.y1 = sy1;
  if (j.y0 > j.y1) return;
  bool bandable = touchPages(j);
  if (!current_) {
    pixels_ += j.draw(j, 0, 1);
    return;
  }
  if (!bandable) {
    // The bands cannot share it out: draw it here once the queue is empty.
    // Nothing queued uses a page then (and the record's own marks must not
    // meet the next record, which takes its place in the ring).
    workers_->finish();
    for (PageUse& p : pages_) p = PageUse();
    clipMarked_ = false;
    if (current_->triangle) {
      triangleEdges(current_->corner[0].v, current_->corner[1].v, current_->corner[2].v, j.edges);
      current_->gradients(j.gr);
    }
    pixels_ += j.draw(j, 0, 1);
    return;
  }
  if (!stateQueued_) pushState();
  uint32_t slot = uint32_t(ticket_ - 1) & (kQueueRecords - 1);
  stateTickets_[stateSerial_ & (kQueueStates - 1)] = ticket_;
  current_->stateSerial = stateSerial_;
  bool toSetUp = current_->state.load(std::memory_order_relaxed) == Record::kToSetUp;
  if (toSetUp) {  // the bands work out the rest
    current_->y0 = j.y0;
    current_->y1 = j.y1;
    current_->sx0 = j.sx0;
    current_->sx1 = j.sx1;
    current_->draw = j.draw;
  } else {
    current_->outline = j;
    current_->gr = j.gr;
  }
  int bands = workers_->bands();
  int64_t width = j.rect ? int64_t(j.rx1) - j.rx0 + 1 : int64_t(j.sx1) - j.sx0 + 1;
  static_assert(sizeof(Record) % 64 == 0, "a record fills whole lines");
  queueRecord(&ring_[slot], current_, toSetUp ? kSetUpBytes : sizeof(Record));
  workers_->submit(width * (int64_t(j.y1) - j.y0 + 1) >= kUrgentPixels, bandMask(j.y0, j.y1, bands, allBands_, runBand_));
}

// A queued triangle under the state of the primitive before it, its texture
// levels as they were and its scissor's pages marked: straight into the ring,
// with none of prepare's and run's checks. False, having changed nothing that
// matters, when it is not such a triangle.
bool Rasterizer::queueTriangle(const DrawState& st, const Vertex& v0, const Vertex& v1, const Vertex& v2) {
  if (!preparedValid_ || !preparedOk_ || !levelsFound_ || !clipMarked_ || cache_.decodes() != clipDecodes_ ||
      triangleArea(v0, v1, v2) == 0)
    return false;
  const Job& j = *scratch_;
  const uint64_t ticket = workers_->reserve() + 1;
  if (levelsKept_ && keptTouches_ == mem_.touches() && keptClut_ == clut_.version()) {
    for (uint32_t i = 0; i < j.levelCount; ++i) cache_.keep(found_[i], ticket);
  } else {
    for (uint32_t i = 0; i < j.levelCount; ++i)
      if (!cache_.renew(mem_, clut_, found_[i], ticket)) return false;
    levelsKept_ = true;
    keptTouches_ = mem_.touches();
    keptClut_ = clut_.version();
  }
  namedState_ = 0;
  int32_t minY = std::min({v0.y, v1.y, v2.y}), maxY = std::max({v0.y, v1.y, v2.y});
  int32_t minX = std::min({v0.x, v1.x, v2.x}), maxX = std::max({v0.x, v1.x, v2.x});
  const int32_t y0 = std::max((minY + 15) >> 4, j.clipY0), y1 = std::min(((maxY + 15) >> 4) - 1, j.clipY1);
  if (y0 > y1) return true;
  const int32_t sx0 = std::max((minX + 15) >> 4, j.clipX0), sx1 = std::min(((maxX + 15) >> 4) - 1, j.clipX1);
  ticket_ = ticket;
  clipLast_ = ticket;
  if (!stateQueued_) pushState();
  stateTickets_[stateSerial_ & (kQueueStates - 1)] = ticket;
  const TriangleHead head{j.planes, st.prim.gouraud(), stateSerial_, y0, y1, sx0, sx1, j.kernel};
  streamTriangle(&ring_[uint32_t(ticket - 1) & (kQueueRecords - 1)], head, v0, v1, v2, ring_[kQueueRecords]);
  const int64_t pixels = (int64_t(sx1) - sx0 + 1) * (int64_t(y1) - y0 + 1);
  workers_->submit(pixels >= kUrgentPixels, bandMask(y0, y1, workers_->bands(), allBands_, runBand_));
  return true;
}

void Rasterizer::setUpTriangle(const DrawState& st, const Vertex& v0, const Vertex& v1, const Vertex& v2) {
  const int64_t area = triangleArea(v0, v1, v2);
  if (area == 0) {
    namedState_ = 0;
    return;
  }
  Job& j = begin();
  if (!prepare(j, st)) return;
  // A queued triangle's edges are worked out by the bands that draw it.
  if (!current_) triangleEdges(v0, v1, v2, area, j.edges);
  int32_t minY = std::min({v0.y, v1.y, v2.y}), maxY = std::max({v0.y, v1.y, v2.y});
  int32_t minX = std::min({v0.x, v1.x, v2.x}), maxX = std::max({v0.x, v1.x, v2.x});
  j.y0 = (minY + 15) >> 4;
  j.y1 = ((maxY + 15) >> 4) - 1;
  if (((minX + 15) >> 4) > j.sx0) j.sx0 = (minX + 15) >> 4;
  if (((maxX + 15) >> 4) - 1 < j.sx1) j.sx1 = ((maxX + 15) >> 4) - 1;
  if (current_) {
    // Worked out by the first band that draws it.
    current_->corner[0].v = v0;
    current_->corner[1].v = v1;
    current_->corner[2].v = v2;
    current_->planes = j.planes;
    current_->gouraud = st.prim.gouraud();
    current_->triangle = true;
    current_->state.store(Record::kToSetUp, std::memory_order_relaxed);
  } else {
    triangleSetUp(v0, v1, v2, st.prim.gouraud(), j.planes, j.gr);
  }
  run(j);
}

void Rasterizer::drawSprite(const DrawState& st, const Vertex& v0, const Vertex& v1) {
  Job& j = begin();
  if (!prepare(j, st)) return;
  j.rect = true;
  j.rx0 = (std::min(v0.x, v1.x) + 15) >> 4;
  j.rx1 = ((std::max(v0.x, v1.x) + 15) >> 4) - 1;
  j.y0 = (std::min(v0.y, v1.y) + 15) >> 4;
  j.y1 = ((std::max(v0.y, v1.y) + 15) >> 4) - 1;
  j.gr = spriteGradients(v0, v1);
  if (j.fill) j.draw = &fillRect;
  run(j);
}

void Rasterizer::drawPoint(const DrawState& st, const Vertex& v) {
  Vertex corner = v;
  corner.x += 16;
  corner.y += 16;
  drawSprite(st, v, corner);
}

void Rasterizer::drawLine(const DrawState& st, const Vertex& v0, const Vertex& v1) {
  int32_t adx = std::abs(v1.x - v0.x), ady = std::abs(v1.y - v0.y);
  if (adx == 0 && ady == 0) {
    namedState_ = 0;
    return;
  }
  Job& j = begin();
  if (!prepare(j, st)) return;
  bool xMajor = adx >= ady;
  bool reversed = xMajor ? v1.x < v0.x : v1.y < v0.y;
  const Vertex& a = reversed ? v1 : v0;
  const Vertex& b = reversed ? v0 : v1;
  j.gr = lineGradients(a, b, st.prim.gouraud(), xMajor);
  if (!st.prim.gouraud()) {
    // Flat lines take the colour of the last vertex whichever way they run.
    j.gr.r = Plane{(int64_t(v1.r) << 16) + 32768, 0, 0};
    j.gr.g = Plane{(int64_t(v1.g) << 16) + 32768, 0, 0};
    j.gr.b = Plane{(int64_t(v1.b) << 16) + 32768, 0, 0};
    j.gr.a = Plane{(int64_t(v1.a) << 16) + 32768, 0, 0};
  }
  Job::Line& l = j.line;
  l.xMajor = xMajor;
  l.ax = a.x;
  l.ay = a.y;
  l.bx = b.x;
  l.by = b.y;
  l.p0 = ((xMajor ? a.x : a.y) + 15) >> 4;
  l.p1 = (((xMajor ? b.x : b.y) + 15) >> 4) - 1;
  if (l.p0 > l.p1) return;
  // The minor axis moves one way along the line: its ends bound the pixels.
  auto minor = [&](int32_t p) {
    return xMajor ? lineMinor(p, a.x, a.y, b.x, b.y) : lineMinor(p, a.y, a.x, b.y, b.x);
  };
  int32_t m0 = minor(l.p0), m1 = minor(l.p1);
  int32_t lo = std::min(m0, m1), hi = std::max(m0, m1);
  int32_t px0 = xMajor ? l.p0 : lo, px1 = xMajor ? l.p1 : hi;
  j.y0 = xMajor ? lo : l.p0;
  j.y1 = xMajor ? hi : l.p1;
  if (px0 > j.sx0) j.sx0 = px0;
  if (px1 < j.sx1) j.sx1 = px1;
  j.draw = &drawLinePixels;
  run(j);
}

}  // namespace gs
