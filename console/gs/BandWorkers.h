// Worker threads that draw bands of scanlines of one primitive at a time. The
// threads never allocate: their state is host memory taken on the main thread.
#pragma once

#include <pthread.h>

#include <cstdint>

namespace gs {

class BandWorkers {
 public:
  // Work for band `band` of `bands`: rows where (y / 8) % bands == band.
  using Task = void (*)(void* context, int band, int bands);

  static BandWorkers* create(int threads);  // threads - 1 workers beside the caller
  static void destroy(BandWorkers* workers);

  int bands() const { return threads_; }
  // Runs the task for every band (band 0 on the calling thread) and waits.
  void run(Task task, void* context);

 private:
  static void* main(void* self);
  void loop(int band);

  int threads_ = 1;
  pthread_t* ids_ = nullptr;
  pthread_mutex_t mutex_;
  pthread_cond_t start_, done_;
  uint64_t generation_ = 0;
  int finished_ = 0;
  bool quit_ = false;
  Task task_ = nullptr;
  void* context_ = nullptr;
  struct Start {
    BandWorkers* self;
    int band;
  }* starts_ = nullptr;
};

}  // namespace gs
