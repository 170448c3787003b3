// Working buffers kept for each thread, safe to use at any time of the
// thread's life: a call made after the thread's own objects were destroyed
// (a static object's destructor at exit runs after those of the main
// thread) gets a fresh instance for the call instead of the destroyed one.
#pragma once

#include <optional>

namespace zet::os {

template <typename T>
class ThreadScratch {
 public:
  ThreadScratch() : value_(gone_ ? &own_.emplace() : &kept().value) {}
  ThreadScratch(const ThreadScratch&) = delete;
  ThreadScratch& operator=(const ThreadScratch&) = delete;

  T& operator*() { return *value_; }
  T* operator->() { return value_; }

 private:
  struct Kept {
    T value;
    ~Kept() { gone_ = true; }
  };
  static Kept& kept() {
    thread_local Kept instance;
    return instance;
  }
  // Trivially destructible, so it stays readable after the thread's objects are gone.
  static inline thread_local bool gone_ = false;

  std::optional<T> own_;
  T* value_;
};

}  // namespace zet::os
