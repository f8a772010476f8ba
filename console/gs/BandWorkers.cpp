#include "console/gs/BandWorkers.h"

#include <cstdlib>
#include <new>

#include "console/ee/Console.h"

namespace gs {

BandWorkers* BandWorkers::create(int threads) {
  void* raw = std::malloc(sizeof(BandWorkers));
  if (!raw) ee::fatalHostError("no host memory for the GS workers");
  BandWorkers* w = ::new (raw) BandWorkers();
  w->threads_ = threads < 1 ? 1 : threads;
  pthread_mutex_init(&w->mutex_, nullptr);
  pthread_cond_init(&w->start_, nullptr);
  pthread_cond_init(&w->done_, nullptr);
  int extra = w->threads_ - 1;
  w->ids_ = static_cast<pthread_t*>(std::malloc(sizeof(pthread_t) * (extra > 0 ? extra : 1)));
  w->starts_ = static_cast<Start*>(std::malloc(sizeof(Start) * (extra > 0 ? extra : 1)));
  if (!w->ids_ || !w->starts_) ee::fatalHostError("no host memory for the GS workers");
  for (int i = 0; i < extra; ++i) {
    w->starts_[i] = {w, i + 1};
    if (pthread_create(&w->ids_[i], nullptr, &BandWorkers::main, &w->starts_[i]) != 0)
      ee::fatalHostError("cannot start GS worker thread %d", i + 1);
  }
  return w;
}

void BandWorkers::destroy(BandWorkers* w) {
  if (!w) return;
  pthread_mutex_lock(&w->mutex_);
  w->quit_ = true;
  pthread_cond_broadcast(&w->start_);
  pthread_mutex_unlock(&w->mutex_);
  for (int i = 0; i < w->threads_ - 1; ++i) pthread_join(w->ids_[i], nullptr);
  pthread_cond_destroy(&w->start_);
  pthread_cond_destroy(&w->done_);
  pthread_mutex_destroy(&w->mutex_);
  std::free(w->ids_);
  std::free(w->starts_);
  w->~BandWorkers();
  std::free(w);
}

void* BandWorkers::main(void* start) {
  Start* s = static_cast<Start*>(start);
  s->self->loop(s->band);
  return nullptr;
}

void BandWorkers::loop(int band) {
  uint64_t seen = 0;
  for (;;) {
    pthread_mutex_lock(&mutex_);
    while (!quit_ && generation_ == seen) pthread_cond_wait(&start_, &mutex_);
    if (quit_) {
      pthread_mutex_unlock(&mutex_);
      return;
    }
    seen = generation_;
    Task task = task_;
    void* context = context_;
    pthread_mutex_unlock(&mutex_);
    task(context, band, threads_);
    pthread_mutex_lock(&mutex_);
    if (++finished_ == threads_ - 1) pthread_cond_signal(&done_);
    pthread_mutex_unlock(&mutex_);
  }
}

void BandWorkers::run(Task task, void* context) {
  if (threads_ == 1) {
    task(context, 0, 1);
    return;
  }
  pthread_mutex_lock(&mutex_);
  task_ = task;
  context_ = context;
  finished_ = 0;
  ++generation_;
  pthread_cond_broadcast(&start_);
  pthread_mutex_unlock(&mutex_);
  task(context, 0, threads_);
  pthread_mutex_lock(&mutex_);
  while (finished_ < threads_ - 1) pthread_cond_wait(&done_, &mutex_);
  pthread_mutex_unlock(&mutex_);
}

}  // namespace gs
