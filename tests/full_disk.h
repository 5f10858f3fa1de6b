#pragma once

// A disk that fills up, for as long as this lives: no file of the process may grow past `room`
// bytes, and a write beyond fails as it would on a full disk, without the signal that would
// end the process.

#include <csignal>

#include <sys/resource.h>

class FullDisk {
 public:
  explicit FullDisk(rlim_t room) : signal_(std::signal(SIGXFSZ, SIG_IGN)) {
    getrlimit(RLIMIT_FSIZE, &old_);
    const rlimit limit{room, old_.rlim_max};
    set_ = setrlimit(RLIMIT_FSIZE, &limit) == 0;
  }
  ~FullDisk() {
    setrlimit(RLIMIT_FSIZE, &old_);
    std::signal(SIGXFSZ, signal_);
  }
  FullDisk(const FullDisk&) = delete;
  FullDisk& operator=(const FullDisk&) = delete;
  bool Set() const { return set_; }

 private:
  void (*signal_)(int);
  rlimit old_{};
  bool set_ = false;
};
