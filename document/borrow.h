// The borrow guard of the container's records: free, some readers, or one
// writer. A conflicting take is an internal fault and stops the program; the
// guards only catch re-entry, they are no lock between threads.
#pragma once

#include <cstdint>

#include "kelvo-safe/kelvo_meter/fatal.h"

namespace document {

class Borrow {
 public:
  // Readers share; a writer excludes everything.
  void take_read() {
    if (count_ < 0) kelvo::fatal("already borrowed");
    ++count_;
  }
  void take_write() {
    if (count_ != 0) kelvo::fatal("already borrowed");
    count_ = -1;
  }
  void release_read() { --count_; }
  void release_write() { count_ = 0; }
  bool free() const { return count_ == 0; }
  std::int64_t count() const { return count_; }

 private:
  std::int64_t count_ = 0;  // 0 free, > 0 readers, -1 one writer
};

// Scoped takes.
class ReadBorrow {
 public:
  explicit ReadBorrow(Borrow& b) : b_(b) { b_.take_read(); }
  ~ReadBorrow() { b_.release_read(); }
  ReadBorrow(const ReadBorrow&) = delete;
  ReadBorrow& operator=(const ReadBorrow&) = delete;

 private:
  Borrow& b_;
};

class WriteBorrow {
 public:
  explicit WriteBorrow(Borrow& b) : b_(b) { b_.take_write(); }
  ~WriteBorrow() { b_.release_write(); }
  WriteBorrow(const WriteBorrow&) = delete;
  WriteBorrow& operator=(const WriteBorrow&) = delete;

 private:
  Borrow& b_;
};

}  // namespace document
