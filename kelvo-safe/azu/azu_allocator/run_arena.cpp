#include "kelvo-safe/azu/azu_allocator/run_arena.h"

#include "kelvo-safe/kelvo_meter/fatal.h"

namespace kelvo::azu {

RunArena::~RunArena() {
  for (Chunk* c : chunks_) {
    if (c != nullptr) ::operator delete(static_cast<void*>(c));
  }
}

RunArena::Run RunArena::begin_run() {
  if (open_ != 0) kelvo::fatal("a run begins inside another");
  if (runs_.size() >= kNone - 1) kelvo::fatal("too many runs");
  runs_.push_back(RunState{kNone, 0, 1, 0});
  open_ = static_cast<Run>(runs_.size());
  // The chunk being filled counts the run at once, whether or not a node of
  // it lands there.
  count_in_current();
  return open_;
}

void RunArena::end_run(Run run) {
  if (run == 0 || run != open_) return;
  runs_[run - 1].open = 0;
  open_ = 0;
}

void RunArena::count_in_current() {
  if (open_ == 0 || current_ == kNone) return;
  RunState& state = runs_[open_ - 1];
  if (state.first != kNone && state.last == current_) return;
  if (state.first == kNone) state.first = current_;
  state.last = current_;
  ++chunks_[current_]->runs;
}

void RunArena::free_chunk(std::uint32_t number) {
  Chunk* c = chunks_[number];
  chunks_[number] = nullptr;
  --chunks_held_;
  reserved_ -= c->bytes;
  ::operator delete(static_cast<void*>(c));
}

void RunArena::release_run(Run run) {
  if (run == 0 || run > runs_.size()) return;
  RunState& state = runs_[run - 1];
  if (state.open != 0 || state.released != 0) return;
  state.released = 1;
  if (state.first == kNone) return;
  for (std::uint32_t n = state.first; n <= state.last; ++n) {
    Chunk* c = chunks_[n];
    if (c == nullptr || c->runs == 0) kelvo::fatal("a run's chunk is gone");
    if (--c->runs == 0 && n != current_) free_chunk(n);
  }
}

void* RunArena::allocate_slow(std::size_t size, std::size_t align) {
  // A node larger than a chunk's room gets a chunk of its size; either way
  // the new chunk is the one filled from now on, so that a run's chunks
  // follow one another.
  std::size_t need = sizeof(Chunk) + size + align;
  std::size_t bytes = need > kChunkBytes ? need : kChunkBytes;
  if (chunks_.size() >= kNone - 1) kelvo::fatal("too many chunks");
  auto* c = static_cast<Chunk*>(::operator new(bytes));
  c->bytes = bytes;
  c->runs = 0;
  if (current_ != kNone && chunks_[current_] != nullptr && chunks_[current_]->runs == 0) free_chunk(current_);
  chunks_.push_back(c);
  current_ = static_cast<std::uint32_t>(chunks_.size() - 1);
  ++chunks_held_;
  reserved_ += bytes;
  cur_ = reinterpret_cast<char*>(c) + sizeof(Chunk);
  end_ = reinterpret_cast<char*>(c) + bytes;
  void* p = allocate(size, align);
  count_in_current();
  return p;
}

}  // namespace kelvo::azu
