/*
 * Stores string text for heap records: a growable byte ring, a reference-counted buffer that
 * several records can view through slices, and the constructors and comparison of the records
 * themselves. A shared buffer starts with a live store whose ring may wrap, and freezing moves
 * that store into a read-only one with its bytes in a single run. Readers of a live store take the
 * buffer's guard and straighten the ring before they form a view, while readers of a frozen store
 * need neither step. The end of the code fills the block table that maps UTF-16 units to byte
 * positions.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string_record.h"

#include <algorithm>
#include <cstring>

#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

// Bytes must not point into this ring, since growing frees the old storage before the copy;
// push_back_own serves that case.
void ByteDeque::push_back(std::string_view bytes) {
  if (bytes.empty()) return;
  if (len_ + bytes.size() > capacity_) grow_to(len_ + bytes.size());
  std::size_t cap = capacity_;
  // head_ < cap and len_ <= cap: one subtraction wraps the tail.
  std::size_t tail = head_ + len_;
  // With capacity 8, head 6 and length 1, the tail is 7: of three new bytes one goes to slot 7 and
  // two wrap to slots 0 and 1.
  if (tail >= cap) tail -= cap;
  std::size_t first = std::min(bytes.size(), cap - tail);
  std::memcpy(storage_.get() + tail, bytes.data(), first);
  std::memcpy(storage_.get(), bytes.data() + first, bytes.size() - first);
  len_ += bytes.size();
}

void ByteDeque::push_back_own(std::size_t from, std::size_t n) {
  // Written as a subtraction after the first test, so that a huge n cannot overflow from + n and
  // pass.
  if (from > len_ || n > len_ - from) engine_fatal("a byte deque's own range lies past its bytes");
  if (n == 0) return;
  // Room is made before the source view is taken, so the push_back below does not relocate and
  // free the bytes it reads.
  if (len_ + n > capacity_) grow_to(len_ + n);
  make_contiguous();
  // The source lies in head_ .. head_ + len_; the bytes written go after it
  // and wrap to below head_ at most (len_ + n <= capacity_): no overlap.
  push_back(std::string_view(reinterpret_cast<const char*>(storage_.get()) + head_ + from, n));
}

void ByteDeque::push_front(std::string_view bytes) {
  if (bytes.empty()) return;
  if (len_ + bytes.size() > capacity_) grow_to(len_ + bytes.size());
  std::size_t cap = capacity_;
  std::size_t n = bytes.size();
  // Steps the head back by n around the ring. With capacity 8, head 2 and n 3 it becomes 7, so one
  // byte lands in slot 7 and two in slots 0 and 1.
  std::size_t new_head = (head_ + cap - n % cap) % cap;
  // Bytes land at new_head .. new_head + n - 1 (wrapping), in order.
  std::size_t first = std::min(n, cap - new_head);
  std::memcpy(storage_.get() + new_head, bytes.data(), first);
  std::memcpy(storage_.get(), bytes.data() + first, n - first);
  head_ = new_head;
  len_ += n;
}

void ByteDeque::copy_in_order(std::uint8_t* out) const {
  if (len_ == 0) return;
  // The ring's bytes from head_ to the end of storage, then the wrapped rest.
  std::size_t first = std::min(len_, capacity_ - head_);
  std::memcpy(out, storage_.get() + head_, first);
  std::memcpy(out + first, storage_.get(), len_ - first);
}

// The capacity must be at least the current length. Views into the old storage dangle afterwards,
// and the bytes start at slot 0.
void ByteDeque::relocate(std::size_t capacity) {
  std::unique_ptr<std::uint8_t[]> fresh(new std::uint8_t[capacity]);
  copy_in_order(fresh.get());
  storage_ = std::move(fresh);
  capacity_ = capacity;
  head_ = 0;
}

void ByteDeque::grow_to(std::size_t capacity) {
  if (capacity > capacity_) relocate(capacity);
}

void ByteDeque::make_contiguous() {
  if (head_ + len_ > capacity_) relocate(capacity_);
}

SharedBufferRef::SharedBufferRef(SharedStringBuffer* buffer) : buffer_(buffer) {
  if (buffer_) buffer_->refs_.fetch_add(1, std::memory_order_relaxed);
}

SharedBufferRef::SharedBufferRef(const SharedBufferRef& other) : buffer_(other.buffer_) {
  if (buffer_) buffer_->refs_.fetch_add(1, std::memory_order_relaxed);
}

SharedBufferRef::~SharedBufferRef() {
  // Acquire-release ordering makes the writes of the other holders visible to the one that drops
  // the last count and deletes the buffer.
  if (buffer_ && buffer_->refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete buffer_;
}

SharedStringBuffer::SharedStringBuffer(std::shared_ptr<SharedStringMemory> memory, SharedStore store)
    : memory_(std::move(memory)), live_(std::move(store)) {}

SharedStringBuffer::~SharedStringBuffer() {
  // Release: the store's capacity + 120 leave the live count. A destructor
  // never stops; a broken store (poisoned, or neither store present) is left
  // uncounted.
  const SharedStore* store = frozen_ ? &*frozen_ : (live_ ? &*live_ : nullptr);
  if (store && !poisoned_) memory_->add_live(-static_cast<std::int64_t>(store->queue.capacity() + 120));
}

// A stop raised here leaves the flags as they were, because the destructor does not run for a
// guard whose constructor did not finish.
SharedStringBuffer::Guard::Guard(SharedStringBuffer& b) : buffer_(b), stops_at_entry_(fatal_stops_thrown()) {
  if (b.poisoned_) engine_fatal("PoisonError: the shared string buffer's lock is poisoned");
  if (b.locked_) engine_fatal("the shared string buffer's lock is already held");
  b.locked_ = true;
}

SharedStringBuffer::Guard::~Guard() {
  // The only exception the guarded steps can raise is a fatal stop.
  if (fatal_stops_thrown() != stops_at_entry_) buffer_.poisoned_ = true;
  buffer_.locked_ = false;
}

// One-way: once frozen_ is set, live_ stays empty and later calls return the same store without a
// guard. The ring is straightened first because window reads it as one run.
const SharedStore& SharedStringBuffer::freeze() {
  if (!frozen_) {
    Guard guard(*this);
    if (!live_) engine_fatal("the shared string buffer has no live store");
    live_->queue.make_contiguous();
    frozen_.emplace(std::move(*live_));
    live_.reset();
  }
  return *frozen_;
}

// While the store is live the caller must hold the Guard, as straightening may relocate the ring.
// The view lasts until the storage is next replaced.
std::string_view SharedStringBuffer::bytes_unfrozen() {
  if (frozen_) return frozen_->queue.contiguous();
  live_->queue.make_contiguous();
  return live_->queue.contiguous();
}

namespace {

std::string_view window(const SharedStore& store, const SharedStringSlice& slice) {
  // Slice starts and the store's front are signed positions on one scale: with front -3, a slice
  // that starts at 0 begins at byte 3 of the run.
  std::int64_t offset = slice.start - store.front;
  if (offset < 0) engine_fatal("a shared string slice starts before its buffer's front");
  return store.queue.contiguous().substr(static_cast<std::size_t>(offset), slice.length);
}

}  // namespace

std::string_view shared_string_bytes_freezing(const SharedStringSlice& slice) {
  return window(slice.buffer->freeze(), slice);
}

std::string_view record_bytes_unfrozen(StringRecord& r) {
  if (r.kind() != StringRecord::Text::Shared) return r.plain_bytes();
  SharedStringSlice& s = *r.slice();
  SharedStringBuffer& b = *s.buffer.get();
  std::string_view all;
  if (b.is_frozen()) {
    all = b.bytes_unfrozen();
  } else {
    SharedStringBuffer::Guard guard(b);
    all = b.bytes_unfrozen();
  }
  return all.substr(static_cast<std::size_t>(s.start - b.front()), s.length);
}

bool shared_slice_eq_bytes(const SharedStringSlice& slice, std::string_view bytes) {
  if (slice.length != bytes.size()) return false;
  SharedStringBuffer& b = *slice.buffer.get();
  if (b.is_frozen()) return window(*b.frozen(), slice) == bytes;
  SharedStringBuffer::Guard guard(b);
  // Called for its effect: window needs the live ring in one run.
  b.bytes_unfrozen();
  return window(*b.live(), slice) == bytes;
}

bool string_data_eq(const StringRecord& a, const StringRecord& b) {
  using T = StringRecord::Text;
  bool as = a.kind() == T::Shared, bs = b.kind() == T::Shared;
  if (!as && !bs) return a.plain_bytes() == b.plain_bytes();
  if (as != bs) return as ? shared_slice_eq_bytes(*a.slice(), b.plain_bytes()) : shared_slice_eq_bytes(*b.slice(), a.plain_bytes());
  const SharedStringSlice& x = *a.slice();
  const SharedStringSlice& y = *b.slice();
  if (x.length != y.length) return false;
  if (x.buffer.get() == y.buffer.get()) {
    if (x.start == y.start) return true;
    SharedStringBuffer& buf = *x.buffer.get();
    if (buf.is_frozen()) return window(*buf.frozen(), x) == window(*buf.frozen(), y);
    // One guard covers both windows, since a second guard on the same buffer would be fatal.
    SharedStringBuffer::Guard guard(buf);
    buf.bytes_unfrozen();
    return window(*buf.live(), x) == window(*buf.live(), y);
  }
  // Two buffers: the lower address is read first; the guards never nest on
  // one buffer.
  const SharedStringSlice& first = x.buffer.get() < y.buffer.get() ? x : y;
  const SharedStringSlice& second = &first == &x ? y : x;
  SharedStringBuffer& fb = *first.buffer.get();
  if (fb.is_frozen()) return shared_slice_eq_bytes(second, window(*fb.frozen(), first));
  SharedStringBuffer::Guard guard(fb);
  fb.bytes_unfrozen();
  return shared_slice_eq_bytes(second, window(*fb.live(), first));
}

StringRecord StringRecord::owned(std::string bytes, std::uint64_t hash) {
  StringRecord r;
  r.kind_ = Text::Owned;
  r.text_.emplace<std::string>(std::move(bytes));
  r.hash = hash;
  return r;
}

// Text that fits InlineText is kept inside the record, and longer text gets its own std::string.
// The hash is taken as given, so it must belong to these bytes.
StringRecord StringRecord::owned_copy(std::string_view bytes, std::uint64_t hash) {
  if (bytes.size() <= InlineText::kCapacity) return StringRecord(OwnedInPlace{}, InlineText::of(bytes), hash);
  return owned(std::string(bytes), hash);
}

StringRecord StringRecord::concatenated(std::string bytes, std::uint64_t hash) {
  StringRecord r = owned(std::move(bytes), hash);
  r.kind_ = Text::Concatenated;
  return r;
}

// Keeps a view without copying, so the text must outlive the record.
StringRecord StringRecord::static_text(std::string_view text, std::uint64_t hash) {
  StringRecord r;
  r.kind_ = Text::Static;
  r.text_.emplace<std::string_view>(text);
  r.hash = hash;
  return r;
}

StringRecord StringRecord::shared(SharedStringSlice&& slice, std::uint64_t hash) {
  StringRecord r;
  r.kind_ = Text::Shared;
  r.text_.emplace<SharedStringSlice>(std::move(slice));
  r.hash = hash;
  return r;
}

StringRecord StringRecord::substring(SubstringText text, std::uint64_t hash) {
  StringRecord r;
  r.kind_ = Text::Substring;
  r.text_.emplace<SubstringText>(text);
  r.hash = hash;
  return r;
}

void StringRecord::own_substring_copy() {
  const SubstringText* w = substring_text();
  if (w == nullptr) return;
  kind_ = Text::Owned;
  if (w->length <= InlineText::kCapacity) {
    text_.emplace<InlineText>(InlineText::of(std::string_view(w->data, w->length)));
  } else {
    // The copy is made before emplace, which destroys the SubstringText that w points to.
    std::string copy(w->data, w->length);
    text_.emplace<std::string>(std::move(copy));
  }
  if (cell.entries != nullptr) cell = Utf16Cell{};
}

// Each row is padded with zeros to a full block, so the row number is the step count divided by
// the block size. For 70 units, the second block holds 6 steps and 58 zeros.
void Utf16Table::push_block(std::uint64_t base, const std::uint8_t* steps, std::uint64_t n) {
  if (n == 0 || n > kBlockUnits) fatal_unreachable("a UTF-16 index block holds 1 to 64 units");
  const std::uint64_t row = steps_.size() >> kBlockBits;
  if (row >= kAsciiRow) fatal_unreachable("too many UTF-16 index rows");
  steps_.insert(steps_.end(), steps, steps + n);
  steps_.resize(steps_.size() + (kBlockUnits - n), 0);
  bases_.push_back(base);
  rows_.push_back(static_cast<std::uint32_t>(row));
}

void Utf16Table::finish() {
  // Rounds the unit count up to whole blocks: 70 units need (70 + 63) >> 6 = 2 bases.
  if (bases_.size() != (units_ + kBlockUnits - 1) >> kBlockBits) fatal_unreachable("a UTF-16 index misses blocks");
  steps_.shrink_to_fit();
}

}  // namespace kelvo
