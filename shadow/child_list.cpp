/*
 * Keeps an ordered list of child slots that changes between a flat array and indexed chunks as it
 * grows and shrinks. In the flat form chunked_ is null and size_ is 0; in the chunked form flat_
 * is empty and size_ counts the slots, so size() can add the two. A chunked child is found in
 * steps: chunk_of gives its chunk's id, where gives that chunk's index, and a search in the chunk
 * gives the place. Changes to the chunks must keep both maps in step.
 */
#include "shadow/child_list.h"

#include <algorithm>
#include <limits>

namespace shadow {

struct ChildList::Chunked {
  // No child may still map to a dropped id, since find uses the value from where as an index
  // without testing for this mark.
  static constexpr std::uint32_t kGone = std::numeric_limits<std::uint32_t>::max();
  struct Chunk {
    std::uint32_t id = 0;
    std::vector<Slot> slots;
  };
  std::vector<Chunk> chunks;
  // By chunk id, the chunk's index in `chunks` (kGone once dropped). Ids
  // stay while chunks are added and dropped around them, so that the index
  // below is written only for the children that change chunk.
  std::vector<std::uint32_t> where;
  std::unordered_map<Slot, std::uint32_t> chunk_of;  // child -> chunk id

  // Indexes of the chunks from `from` on, after chunks were added or dropped there.
  void renumber_from(std::size_t from) {
    for (std::size_t i = from; i < chunks.size(); ++i) where[chunks[i].id] = static_cast<std::uint32_t>(i);
  }
  // Ids 0.. again once dropped ids outnumber the chunks (rare: each id
  // took half a chunk of insertions).
  void compact_ids() {
    // With 10 chunks, ids are given out anew once where has more than 84 entries. That rewrites
    // the index entry of every child, hence the generous margin.
    if (where.size() <= 2 * chunks.size() + 64) return;
    where.assign(chunks.size(), 0);
    for (std::size_t i = 0; i < chunks.size(); ++i) {
      chunks[i].id = static_cast<std::uint32_t>(i);
      where[i] = static_cast<std::uint32_t>(i);
      for (Slot s : chunks[i].slots) chunk_of[s] = static_cast<std::uint32_t>(i);
    }
  }
};

ChildList::ChildList(std::initializer_list<Slot> slots) : flat_(slots) {
  if (flat_.size() > kChunk) cut_into_chunks();
}

ChildList::ChildList(const ChildList& other)
    : flat_(other.flat_),
      chunked_(other.chunked_ ? std::make_unique<Chunked>(*other.chunked_) : nullptr),
      size_(other.size_) {}

ChildList& ChildList::operator=(const ChildList& other) {
  // The copy is made in full before it is moved in, so a failed allocation leaves this list as it
  // was.
  if (this != &other) *this = ChildList(other);
  return *this;
}

ChildList::ChildList() noexcept = default;
ChildList::ChildList(ChildList&&) noexcept = default;
ChildList& ChildList::operator=(ChildList&&) noexcept = default;
ChildList::~ChildList() = default;

std::size_t ChildList::chunk_count() const {
  if (chunked_) return chunked_->chunks.size();
  return flat_.empty() ? 0 : 1;
}

std::span<const Slot> ChildList::chunk(std::size_t index) const {
  if (chunked_) return chunked_->chunks[index].slots;
  return flat_;
}

// The place holds until the next change to the list. In the chunked form the second search relies
// on the index being right and doesn't test for a miss.
std::optional<ChildList::Place> ChildList::find(Slot child) const {
  if (!chunked_) {
    const auto it = std::find(flat_.begin(), flat_.end(), child);
    if (it == flat_.end()) return std::nullopt;
    return Place{0, static_cast<std::size_t>(it - flat_.begin())};
  }
  const auto known = chunked_->chunk_of.find(child);
  if (known == chunked_->chunk_of.end()) return std::nullopt;
  const std::size_t index = chunked_->where[known->second];
  const std::vector<Slot>& slots = chunked_->chunks[index].slots;
  const auto it = std::find(slots.begin(), slots.end(), child);
  return Place{index, static_cast<std::size_t>(it - slots.begin())};
}

bool ChildList::contains(Slot child) const { return find(child).has_value(); }

void ChildList::insert_before(Slot child, std::optional<Slot> before) {
  const std::optional<Place> place = before ? find(*before) : std::nullopt;
  if (!chunked_) {
    flat_.insert(place ? flat_.begin() + static_cast<std::ptrdiff_t>(place->at) : flat_.end(), child);
    if (flat_.size() > kChunk) cut_into_chunks();
    return;
  }
  auto& chunks = chunked_->chunks;
  // The last chunk exists here, because erase makes the list flat before its chunks can run out.
  const std::size_t index = place ? place->chunk : chunks.size() - 1;
  std::vector<Slot>& slots = chunks[index].slots;
  slots.insert(place ? slots.begin() + static_cast<std::ptrdiff_t>(place->at) : slots.end(), child);
  chunked_->chunk_of[child] = chunks[index].id;
  ++size_;
  // Has to come last: splitting adds to the chunk vector, after which `slots` may no longer be
  // valid.
  if (slots.size() > kChunk) split_chunk(index);
}

bool ChildList::erase(Slot child) {
  const std::optional<Place> place = find(child);
  if (!place) return false;
  if (!chunked_) {
    flat_.erase(flat_.begin() + static_cast<std::ptrdiff_t>(place->at));
    return true;
  }
  auto& chunks = chunked_->chunks;
  std::vector<Slot>& slots = chunks[place->chunk].slots;
  slots.erase(slots.begin() + static_cast<std::ptrdiff_t>(place->at));
  chunked_->chunk_of.erase(child);
  --size_;
  // Flat again at 32 slots, while cutting waits for 129, so a list whose size wavers around one
  // limit doesn't keep changing form.
  if (size_ <= kChunk / 4) {
    make_flat();
    return true;
  }
  // A small chunk joins its next neighbour when both fit in half a chunk,
  // so that chunks stay at least a quarter full on average.
  std::size_t index = place->chunk;
  // Empty chunks must go, because the iterators step to the start of the next chunk and read there
  // without checking that it has a slot.
  if (slots.empty()) {
    drop_chunk(index);
  } else if (index + 1 < chunks.size() && slots.size() + chunks[index + 1].slots.size() <= kChunk / 2) {
    const std::uint32_t id = chunks[index].id;
    for (Slot s : chunks[index + 1].slots) {
      chunks[index].slots.push_back(s);
      chunked_->chunk_of[s] = id;
    }
    drop_chunk(index + 1);
  }
  return true;
}

void ChildList::clear() {
  flat_.clear();
  chunked_.reset();
  size_ = 0;
}

std::vector<Slot> ChildList::take_all() {
  std::vector<Slot> all;
  if (chunked_) {
    all.reserve(size_);
    for (const auto& c : chunked_->chunks) all.insert(all.end(), c.slots.begin(), c.slots.end());
  } else {
    all = std::move(flat_);
  }
  // Also needed after the flat move, since a moved-from vector isn't promised to be empty.
  clear();
  return all;
}

void ChildList::cut_into_chunks() {
  auto chunked = std::make_unique<Chunked>();
  const std::size_t half = kChunk / 2;
  // Half-full chunks leave room for insertions: 129 slots become 64, 64 and 1. Ids equal indexes
  // at this point, so where starts as 0, 1, 2.
  for (std::size_t from = 0; from < flat_.size(); from += half) {
    const auto id = static_cast<std::uint32_t>(chunked->chunks.size());
    const std::size_t to = std::min(flat_.size(), from + half);
    chunked->chunks.push_back({id, std::vector<Slot>(flat_.begin() + static_cast<std::ptrdiff_t>(from),
                                                     flat_.begin() + static_cast<std::ptrdiff_t>(to))});
    chunked->where.push_back(id);
    for (std::size_t i = from; i < to; ++i) chunked->chunk_of[flat_[i]] = id;
  }
  // Read before flat_ is emptied, or the count would be lost.
  size_ = flat_.size();
  flat_ = {};
  chunked_ = std::move(chunked);
}

void ChildList::make_flat() {
  std::vector<Slot> all = take_all();
  flat_ = std::move(all);
}

void ChildList::split_chunk(std::size_t index) {
  auto& chunks = chunked_->chunks;
  // The next unused id; dropped ids keep their entry in where, so none is given out twice before
  // compaction.
  const auto id = static_cast<std::uint32_t>(chunked_->where.size());
  std::vector<Slot>& full = chunks[index].slots;
  const auto middle = full.begin() + static_cast<std::ptrdiff_t>(full.size() / 2);
  std::vector<Slot> tail(middle, full.end());
  full.erase(middle, full.end());
  for (Slot s : tail) chunked_->chunk_of[s] = id;
  // A placeholder that makes room for the new id; renumber_from writes the real index once the
  // chunk is in place.
  chunked_->where.push_back(0);
  chunks.insert(chunks.begin() + static_cast<std::ptrdiff_t>(index + 1), Chunked::Chunk{id, std::move(tail)});
  chunked_->renumber_from(index + 1);
  chunked_->compact_ids();
}

// The caller has already removed the chunk's children from the index or given them another id. The
// mark is set before the erase, while the chunk's id can still be read.
void ChildList::drop_chunk(std::size_t index) {
  auto& chunks = chunked_->chunks;
  chunked_->where[chunks[index].id] = Chunked::kGone;
  chunks.erase(chunks.begin() + static_cast<std::ptrdiff_t>(index));
  chunked_->renumber_from(index);
}

}  // namespace shadow
