// Scoped lock on a mutex handle; a null handle locks nothing.
#pragma once

#include "platform/named_mutex.h"

class AutoMutex {
 public:
  explicit AutoMutex(platform::MutexHandle handle) : handle_(std::move(handle)) {
    if (handle_) handle_->lock();
  }
  virtual ~AutoMutex() {
    if (handle_) handle_->unlock();
  }
  AutoMutex(const AutoMutex&) = delete;
  AutoMutex& operator=(const AutoMutex&) = delete;

 private:
  platform::MutexHandle handle_;  // a copy, so the mutex outlives any close of the original
};
