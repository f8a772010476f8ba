// Catches a call that blocks: while a Deadline lives, an alarm after a few
// seconds interrupts whatever waits (it fails with EINTR) and is noted, so a
// test reports the wait instead of hanging.
#pragma once

#include <signal.h>
#include <unistd.h>

class Deadline {
 public:
  explicit Deadline(unsigned seconds = 2) {
    struct sigaction action {};
    action.sa_handler = [](int) { rang() = 1; };
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;  // no SA_RESTART: the waiting call returns
    sigaction(SIGALRM, &action, &previous_);
    rang() = 0;
    alarm(seconds);
  }
  ~Deadline() {
    alarm(0);
    sigaction(SIGALRM, &previous_, nullptr);
  }
  Deadline(const Deadline&) = delete;
  Deadline& operator=(const Deadline&) = delete;
  // Whether something waited until the alarm.
  bool passed() const { return rang() != 0; }

 private:
  static volatile sig_atomic_t& rang() {
    static volatile sig_atomic_t flag = 0;
    return flag;
  }
  struct sigaction previous_ {};
};
