// The heap record behind a long string, and the shared buffers that
// concatenation builds.
//
// Invariants:
// - A record holds 8 bytes or more; shorter texts are SmallStrings. Every
//   record but a concatenation's is interned when made: one interned record
//   per distinct text. A concatenation's record (a built text) enters the
//   intern table only when it is first used as a property key, or is
//   replaced there by the equal interned record; until then two heap strings
//   of one text may have two handles, so texts are compared by their bytes.
//   A Substring record is interned like the others; only its bytes live
//   elsewhere.
// - A Substring record reads a window of another record's text (its parent,
//   never itself a Substring) and that parent's UTF-16 index entries. The
//   parent's bytes and table never move while it lives (a long std::string
//   keeps its buffer when the record moves, static and frozen shared texts
//   stay put), and the collector keeps the parent alive or copies the window
//   first.
// - `hash` is the raw hash H(0, text) of the heap's StringHasher, or all ones
//   when not computed yet.
// - The text never changes. A Shared record's buffer may grow around its
//   window, or be frozen, without changing the window's bytes.
// - Records release what they own in their destructor (the collector's drop).
// - SharedStringBuffer is only used on the agent's thread; its "lock" is a
//   guard that detects re-entrance and is poisoned by a fatal stop while held.
//   Reference counts and the memory counters are atomic as they may be read
//   by the embedding from another thread.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace kelvo {

inline constexpr std::uint64_t kMaxStringBytes = 27021597764222973ull;  // 3 x (2^53 - 1)
inline constexpr std::uint64_t kHashUnknown = ~0ull;

struct SharedStringMemory {
  std::atomic<std::int64_t> live_bytes{0};
  std::atomic<std::uint64_t> bytes_since_collection{0};
  std::uint64_t heap_limit = 0;

  void add_live(std::int64_t delta) { live_bytes.fetch_add(delta, std::memory_order_relaxed); }
  void add_since_collection(std::uint64_t n) {
    std::uint64_t cur = bytes_since_collection.load(std::memory_order_relaxed);
    std::uint64_t next;
    do {
      next = cur + n < cur ? ~0ull : cur + n;
    } while (!bytes_since_collection.compare_exchange_weak(cur, next, std::memory_order_relaxed));
  }
};

// A ring of bytes with an exact capacity; the ring layout is not observable.
// The storage is left uninitialised: only the len_ bytes written are read,
// so that a large buffer is written once, not cleared first.
class ByteDeque {
 public:
  explicit ByteDeque(std::size_t capacity = 0)
      : storage_(capacity ? new std::uint8_t[capacity] : nullptr), capacity_(capacity) {}
  // A moved-from deque is empty.
  ByteDeque(ByteDeque&& other) noexcept { *this = std::move(other); }
  ByteDeque& operator=(ByteDeque&& other) noexcept {
    storage_ = std::move(other.storage_);
    capacity_ = std::exchange(other.capacity_, 0);
    head_ = std::exchange(other.head_, 0);
    len_ = std::exchange(other.len_, 0);
    return *this;
  }
  std::size_t capacity() const { return capacity_; }
  std::size_t size() const { return len_; }
  void push_back(std::string_view bytes);
  void push_front(std::string_view bytes);
  // Appends the `n` bytes that start `from` bytes into the deque's own text
  // (s + s), growing first if need be, with no copy of its own.
  void push_back_own(std::size_t from, std::size_t n);
  void grow_to(std::size_t capacity);
  void make_contiguous();
  // The byte at logical position i (< size()), wherever the ring holds it.
  std::uint8_t at(std::size_t i) const {
    std::size_t k = head_ + i;
    return storage_[k >= capacity_ ? k - capacity_ : k];
  }
  // Valid after make_contiguous.
  std::string_view contiguous() const {
    return std::string_view(reinterpret_cast<const char*>(storage_.get()) + head_, len_);
  }

 private:
  // The len_ bytes in logical order into out.
  void copy_in_order(std::uint8_t* out) const;
  // Moves the bytes to fresh storage of `capacity` bytes, starting at 0.
  void relocate(std::size_t capacity);
  std::unique_ptr<std::uint8_t[]> storage_;
  std::size_t capacity_ = 0;
  std::size_t head_ = 0;
  std::size_t len_ = 0;
};

struct SharedStore {
  ByteDeque queue;
  std::int64_t front = 0;  // logical position of the queue's first byte
};

class SharedStringBuffer;

// Counted reference to a shared buffer; the last one releases it.
class SharedBufferRef {
 public:
  SharedBufferRef() = default;
  explicit SharedBufferRef(SharedStringBuffer* buffer);
  SharedBufferRef(const SharedBufferRef& other);
  SharedBufferRef(SharedBufferRef&& other) noexcept : buffer_(other.buffer_) { other.buffer_ = nullptr; }
  SharedBufferRef& operator=(SharedBufferRef other) noexcept {
    std::swap(buffer_, other.buffer_);
    return *this;
  }
  ~SharedBufferRef();
  SharedStringBuffer* get() const { return buffer_; }
  SharedStringBuffer* operator->() const { return buffer_; }

 private:
  SharedStringBuffer* buffer_ = nullptr;
};

class SharedStringBuffer {
 public:
  SharedStringBuffer(std::shared_ptr<SharedStringMemory> memory, SharedStore store);
  ~SharedStringBuffer();

  // Re-entrance and poison guard standing for the buffer's lock.
  class Guard {
   public:
    explicit Guard(SharedStringBuffer& b);
    ~Guard();
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

   private:
    SharedStringBuffer& buffer_;
    unsigned stops_at_entry_;
  };

  bool is_frozen() const { return frozen_.has_value(); }
  const SharedStore* frozen() const { return frozen_ ? &*frozen_ : nullptr; }
  // The live store; only under a Guard.
  std::optional<SharedStore>& live() { return live_; }
  // Freezes (once) and answers the frozen store.
  const SharedStore& freeze();
  // The contiguous bytes of whichever store exists (makes the live queue
  // contiguous without freezing). Only under a Guard when live.
  std::string_view bytes_unfrozen();
  std::int64_t front() const { return frozen_ ? frozen_->front : live_->front; }
  SharedStringMemory& memory() { return *memory_; }

 private:
  friend class SharedBufferRef;
  std::atomic<std::uint32_t> refs_{0};
  std::shared_ptr<SharedStringMemory> memory_;
  bool locked_ = false;
  bool poisoned_ = false;
  std::optional<SharedStore> live_;
  std::optional<SharedStore> frozen_;
};

struct SharedStringSlice {
  SharedBufferRef buffer;
  std::int64_t start = 0;
  std::uint64_t length = 0;
  std::uint64_t utf16_length = 0;
  std::uint64_t power = 0;  // K^length mod p, or 0 when unknown
};

// A text's UTF-16 index: for each unit, the byte offset where its code point
// starts (0 past unit 0 for the second unit of a pair). It is kept by blocks
// of 64 units: the block's first offset, and for a block that is not all
// ASCII a row of 64 one-byte steps from it (a block spans at most 189 bytes
// past its first unit), so that mostly-ASCII text costs about a byte for
// every 5 units rather than 8 bytes for each.
class Utf16Table {
 public:
  static constexpr unsigned kBlockBits = 6;
  static constexpr std::uint64_t kBlockUnits = std::uint64_t{1} << kBlockBits;
  // The step that marks the second unit of a pair.
  static constexpr std::uint8_t kPairSecond = 0xFF;
  // The row of a block whose units are single bytes.
  static constexpr std::uint32_t kAsciiRow = ~std::uint32_t{0};

  explicit Utf16Table(std::uint64_t units) : units_(units) {
    const std::uint64_t blocks = (units + kBlockUnits - 1) >> kBlockBits;
    bases_.reserve(blocks);
    rows_.reserve(blocks);
  }
  std::uint64_t size() const { return units_; }
  // Entry k (< size()).
  std::uint64_t at(std::uint64_t k) const {
    const std::uint64_t b = k >> kBlockBits;
    const std::uint32_t row = rows_[b];
    if (row == kAsciiRow) return bases_[b] + (k & (kBlockUnits - 1));
    const std::uint8_t step = steps_[(std::uint64_t{row} << kBlockBits) | (k & (kBlockUnits - 1))];
    return step == kPairSecond ? 0 : bases_[b] + step;
  }
  // Appends a block of `n` steps (64, the last block only may be short) from
  // `base`, the start of the code point of the block's first unit.
  void push_block(std::uint64_t base, const std::uint8_t* steps, std::uint64_t n);
  // Appends a block of 64 single-byte units starting at `base`.
  void push_ascii_block(std::uint64_t base) {
    bases_.push_back(base);
    rows_.push_back(kAsciiRow);
  }
  // Checks that every block is in and gives back the rows' spare room.
  void finish();
  // The bytes the table holds.
  std::uint64_t memory_bytes() const {
    return bases_.capacity() * sizeof(std::uint64_t) + rows_.capacity() * sizeof(std::uint32_t) + steps_.capacity();
  }

 private:
  std::uint64_t units_ = 0;
  std::vector<std::uint64_t> bases_;
  std::vector<std::uint32_t> rows_;
  std::vector<std::uint8_t> steps_;
};

// The set-once UTF-16 index cell.
struct Utf16Cell {
  bool set = false;
  bool building = false;
  std::unique_ptr<Utf16Table> table;  // built here; absent for ASCII text and substrings
  std::uint64_t utf16_len = 0;
  // The text's index once set: its own table, or its parent's for a
  // substring, whose entries start `entry_unit` units in and are offset by
  // `entry_base` bytes. Null for ASCII text.
  const Utf16Table* entries = nullptr;
  std::uint64_t entry_unit = 0;
  std::uint64_t entry_base = 0;

  // Entry k (< utf16_len): the byte offset where unit k's code point starts,
  // 0 past index 0 for the second unit of a pair.
  std::uint64_t entry(std::uint64_t k) const {
    const std::uint64_t raw = entries->at(entry_unit + k);
    return k > 0 && raw == 0 ? 0 : raw - entry_base;
  }
};

// The text of a Substring record: `length` bytes at `data`, which lie
// `byte_start` bytes (and `unit_start` UTF-16 units) into the text of the
// record `parent` (a handle).
struct SubstringText {
  const char* data = nullptr;
  std::uint64_t length = 0;
  std::uint64_t byte_start = 0;
  std::uint64_t unit_start = 0;
  std::uint32_t parent = 0;
};

// The bytes of a short Owned text, held in the record itself so that making
// one allocates nothing and dropping one frees nothing.
struct InlineText {
  static constexpr std::size_t kCapacity = 39;
  std::uint8_t size = 0;
  char data[kCapacity];
  std::string_view view() const { return std::string_view(data, size); }
  // A copy of at most kCapacity bytes.
  static InlineText of(std::string_view bytes) {
    InlineText t;
    t.size = static_cast<std::uint8_t>(bytes.size());
    std::memcpy(t.data, bytes.data(), bytes.size());
    return t;
  }
};

class StringRecord {
 public:
  enum class Text : std::uint8_t { Owned = 0, Static = 1, Concatenated = 2, Shared = 3, Substring = 4 };

  static StringRecord owned(std::string bytes, std::uint64_t hash = kHashUnknown);
  // An Owned record of a copy of `bytes`: inline when they fit.
  static StringRecord owned_copy(std::string_view bytes, std::uint64_t hash = kHashUnknown);
  static StringRecord concatenated(std::string bytes, std::uint64_t hash = kHashUnknown);
  static StringRecord static_text(std::string_view text, std::uint64_t hash = kHashUnknown);
  static StringRecord shared(SharedStringSlice&& slice, std::uint64_t hash);
  static StringRecord substring(SubstringText text, std::uint64_t hash);

  // An Owned record made where it is stored (a heap vector's emplace), so
  // that a new string is not moved into place.
  struct OwnedInPlace {};
  StringRecord(OwnedInPlace, std::string&& bytes, std::uint64_t raw_hash)
      : hash(raw_hash), kind_(Text::Owned), text_(std::in_place_index<0>, std::move(bytes)) {}
  // The same for a short text.
  StringRecord(OwnedInPlace, const InlineText& text, std::uint64_t raw_hash)
      : hash(raw_hash), kind_(Text::Owned), text_(std::in_place_index<4>, text) {}

  StringRecord(StringRecord&&) noexcept = default;
  StringRecord& operator=(StringRecord&&) noexcept = default;

  Text kind() const { return kind_; }
  bool is_concat_or_shared() const { return kind_ == Text::Concatenated || kind_ == Text::Shared; }
  // False for a built text not in the intern table (yet).
  bool in_intern_table() const { return in_intern_table_; }
  void set_in_intern_table(bool in) { in_intern_table_ = in; }
  std::uint64_t byte_len() const {
    switch (kind_) {
      case Text::Owned:
        if (const auto* t = std::get_if<InlineText>(&text_)) return t->size;
        return owned().size();
      case Text::Concatenated:
        return owned().size();
      case Text::Static:
        return std::get_if<std::string_view>(&text_)->size();
      case Text::Shared:
        return std::get_if<SharedStringSlice>(&text_)->length;
      case Text::Substring:
        return std::get_if<SubstringText>(&text_)->length;
    }
    return 0;
  }
  // The text; reading a Shared record's bytes freezes its buffer.
  std::string_view bytes() const;
  // Owned/Concatenated/Static/Substring text without freezing anything.
  // (Empty for a Shared record.)
  std::string_view plain_bytes() const {
    switch (text_.index()) {
      case 0:
        return *std::get_if<0>(&text_);
      case 1:
        return *std::get_if<1>(&text_);
      case 3: {
        const SubstringText& w = *std::get_if<3>(&text_);
        return std::string_view(w.data, w.length);
      }
      case 4:
        return std::get_if<4>(&text_)->view();
      default:
        return {};
    }
  }
  // The window of a Substring record, else null.
  SubstringText* substring_text() { return std::get_if<SubstringText>(&text_); }
  const SubstringText* substring_text() const { return std::get_if<SubstringText>(&text_); }
  // Makes a Substring record own a copy of its window (its parent is about
  // to go); the hash stays, the UTF-16 facts stay only for ASCII text.
  void own_substring_copy();
  // The capacity a std::string of the text would have (an inline text is
  // counted as its copy into one would be, so that the heap's estimate does
  // not depend on where the bytes are kept).
  std::size_t owned_capacity() const {
    if (const auto* t = std::get_if<InlineText>(&text_)) return std::max<std::size_t>(t->size, 15);
    return owned().capacity();
  }
  // The slice of a Shared record, else null. The slice lives in the record:
  // it moves with it when the record vector grows.
  SharedStringSlice* slice() const { return const_cast<SharedStringSlice*>(std::get_if<SharedStringSlice>(&text_)); }

  std::uint64_t hash = kHashUnknown;
  Utf16Cell cell;

 private:
  StringRecord() = default;
  Text kind_ = Text::Owned;
  bool in_intern_table_ = true;
  // The text by kind: the owned bytes (Owned, Concatenated), the static
  // view, or the shared slice, held in the record itself so that a new
  // concatenation allocates no slice of its own.
  std::variant<std::string, std::string_view, SharedStringSlice, SubstringText, InlineText> text_;

  const std::string& owned() const { return *std::get_if<std::string>(&text_); }
};
static_assert(std::is_nothrow_move_constructible_v<StringRecord>);

// The window of a slice: reads (and freezes) its buffer.
std::string_view shared_string_bytes_freezing(const SharedStringSlice& slice);
// The same, in line for a buffer frozen already (the usual case once a
// built text is read).
inline std::string_view shared_string_bytes(const SharedStringSlice& slice) {
  if (const SharedStore* f = slice.buffer->frozen()) {
    const std::int64_t offset = slice.start - f->front;
    const std::string_view all = f->queue.contiguous();
    if (offset >= 0 && static_cast<std::uint64_t>(offset) <= all.size()) {
      return all.substr(static_cast<std::size_t>(offset), slice.length);
    }
  }
  return shared_string_bytes_freezing(slice);
}
// The record's text without freezing a shared buffer (for reads that end
// before the buffer next changes: the view is valid until then).
std::string_view record_bytes_unfrozen(StringRecord& r);
// Equality of a slice's text with bytes; reads without freezing.
bool shared_slice_eq_bytes(const SharedStringSlice& slice, std::string_view bytes);
bool string_data_eq(const StringRecord& a, const StringRecord& b);

inline std::string_view StringRecord::bytes() const {
  if (kind_ == Text::Shared) return shared_string_bytes(*slice());
  return plain_bytes();
}

}  // namespace kelvo
