// Re-entrancy guard of the agent's rooting stacks and the heap's globals.
//
// A plain signed counter: 0 free, n > 0 held by n readers, -1 held by one
// writer. It is not a lock: it turns a nested use on the same thread (a push
// while a read is in progress, and the like) into a fatal stop. A borrow is
// held for the few instructions of one operation, never across a call that
// may run script code or collect.
#pragma once

#include <cstdint>
#include <limits>

#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

class BorrowFlag {
 public:
  std::int64_t state() const { return state_; }
  bool is_free() const { return state_ == 0; }
  bool is_exclusive() const { return state_ == -1; }

  void acquire_exclusive() {
    if (state_ != 0) [[unlikely]] engine_fatal("already borrowed: BorrowMutError");
    state_ = -1;
  }
  void release_exclusive() { state_ = 0; }
  void acquire_shared() {
    if (state_ < 0 || state_ == std::numeric_limits<std::int64_t>::max()) [[unlikely]]
      engine_fatal("already mutably borrowed: BorrowError");
    ++state_;
  }
  void release_shared() { --state_; }

 private:
  std::int64_t state_ = 0;
};

// Holds the flag exclusively for its lifetime; released on every exit,
// including a fatal stop unwinding through it.
class ExclusiveBorrow {
 public:
  explicit ExclusiveBorrow(BorrowFlag& flag) : flag_(flag) { flag_.acquire_exclusive(); }
  ~ExclusiveBorrow() { flag_.release_exclusive(); }
  ExclusiveBorrow(const ExclusiveBorrow&) = delete;
  ExclusiveBorrow& operator=(const ExclusiveBorrow&) = delete;

 private:
  BorrowFlag& flag_;
};

class SharedBorrow {
 public:
  explicit SharedBorrow(BorrowFlag& flag) : flag_(flag) { flag_.acquire_shared(); }
  ~SharedBorrow() { flag_.release_shared(); }
  SharedBorrow(const SharedBorrow&) = delete;
  SharedBorrow& operator=(const SharedBorrow&) = delete;

 private:
  BorrowFlag& flag_;
};

}  // namespace kelvo
