// Blocks for the records render items own through a pointer (text runs,
// inline contexts), carved from chunks of many blocks: a document's items
// take and give back their records without a heap call each. A record
// returns its block to the pool it came from; the pool frees its chunks
// once its owner dropped it and no record of it is left, so records may
// outlive the arena that made them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <memory>
#include <new>
#include <utility>
#include <vector>

namespace folia {

template <typename T>
class RecordPool;

template <typename T>
struct PooledDelete {
  void operator()(T* record) const { RecordPool<T>::release(record); }
};
template <typename T>
using PooledPtr = std::unique_ptr<T, PooledDelete<T>>;

template <typename T>
class RecordPool {
 public:
  template <typename... Args>
  PooledPtr<T> make(Args&&... args) {
    if (!free_) grow();
    Block* block = free_;
    free_ = block->next;
    block->pool = this;
    T* record = ::new (static_cast<void*>(block->storage)) T(std::forward<Args>(args)...);
    ++live_;
    return PooledPtr<T>(record);
  }

  static void release(T* record) {
    Block* block = reinterpret_cast<Block*>(reinterpret_cast<unsigned char*>(record) - offsetof(Block, storage));
    RecordPool* pool = block->pool;
    record->~T();
    block->next = pool->free_;
    pool->free_ = block;
    if (--pool->live_ == 0 && pool->orphaned_) delete pool;
  }

  // The owner lets go: the pool goes now, or with its last record.
  void orphan() {
    orphaned_ = true;
    if (live_ == 0) delete this;
  }

  ~RecordPool() {
    for (const Chunk& c : chunks_) ::operator delete(c.blocks, c.count * sizeof(Block));
  }

 private:
  struct Block {
    union {
      RecordPool* pool;  // while taken
      Block* next;       // while free
    };
    alignas(T) unsigned char storage[sizeof(T)];
  };
  struct Chunk {
    Block* blocks;
    std::size_t count;
  };

  void grow() {
    // Chunks double from 16 blocks up to 256.
    const std::size_t count = chunks_.empty() ? 16 : std::min<std::size_t>(chunks_.back().count * 2, 256);
    Block* blocks = static_cast<Block*>(::operator new(count * sizeof(Block)));
    chunks_.push_back({blocks, count});
    for (std::size_t i = count; i-- > 0;) {
      blocks[i].next = free_;
      free_ = &blocks[i];
    }
  }

  std::vector<Chunk> chunks_;
  Block* free_ = nullptr;
  std::size_t live_ = 0;
  bool orphaned_ = false;
};

// The owner's handle on a pool, made at the first record.
template <typename T>
class RecordPoolHandle {
 public:
  RecordPoolHandle() = default;
  RecordPoolHandle(const RecordPoolHandle&) = delete;
  RecordPoolHandle& operator=(const RecordPoolHandle&) = delete;
  RecordPoolHandle(RecordPoolHandle&& other) noexcept : pool_(std::exchange(other.pool_, nullptr)) {}
  RecordPoolHandle& operator=(RecordPoolHandle&& other) noexcept {
    if (this != &other) {
      drop();
      pool_ = std::exchange(other.pool_, nullptr);
    }
    return *this;
  }
  ~RecordPoolHandle() { drop(); }

  template <typename... Args>
  PooledPtr<T> make(Args&&... args) {
    if (!pool_) pool_ = new RecordPool<T>();
    return pool_->make(std::forward<Args>(args)...);
  }

 private:
  void drop() {
    if (pool_) std::exchange(pool_, nullptr)->orphan();
  }
  RecordPool<T>* pool_ = nullptr;
};

}  // namespace folia
