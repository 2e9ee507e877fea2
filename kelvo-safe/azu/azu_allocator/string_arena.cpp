/*
 * Takes ownership of texts and files each in the next slot of a table of buckets that double in
 * size. Buckets are not moved or resized, so views handed out stay valid until the destructor
 * frees texts and buckets.
 */
#include "kelvo-safe/azu/azu_allocator/string_arena.h"

#include <bit>
#include <cstring>

#include "kelvo-safe/kelvo_meter/fatal.h"

namespace kelvo::azu {

StringArena::~StringArena() {
  for (int k = 0; k < kBuckets; ++k) {
    if (!buckets_[k]) continue;
    uint64_t n = bucket_capacity(k);
    for (uint64_t i = 0; i < n; ++i) delete[] buckets_[k][i].ptr;
    delete[] buckets_[k];
  }
}

std::string_view StringArena::store(std::string&& buffer) {
  if (buffer.empty()) return {};
  auto owned = std::make_unique<char[]>(buffer.size());
  std::memcpy(owned.get(), buffer.data(), buffer.size());
  size_t len = buffer.size();
  std::string().swap(buffer);
  return intern(std::move(owned), len);
}

std::string_view StringArena::intern(std::unique_ptr<char[]> text, size_t len) {
  if (count_ >= kCapacity) kelvo::fatal("string arena exhausted");
  // Adding 64 lets the top bit pick the bucket: count_ 63 gives n 127, bucket 0, entry 63; count_
  // 64 gives n 128, bucket 1, entry 0.
  uint64_t n = count_ + 64;
  int k = std::bit_width(n) - 1 - 6;
  uint64_t entry = n - (uint64_t{1} << (k + 6));
  if (!buckets_[k]) {
    uint64_t cap = bucket_capacity(k);
    buckets_[k] = new Entry[cap]();
  }
  Entry& e = buckets_[k][entry];
  if (e.ptr) kelvo::fatal("string arena entry already in use");
  e.ptr = text.release();
  e.len = len;
  ++count_;
  bytes_ += len;
  return {e.ptr, len};
}

int StringArena::buckets_allocated() const {
  int n = 0;
  for (auto* b : buckets_) n += b != nullptr;
  return n;
}

}  // namespace kelvo::azu
