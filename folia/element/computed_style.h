// An element's computed style, shared copy-on-write between elements that
// compute the same values.
#pragma once

#include <cstdint>
#include <utility>

namespace folia {

// Indexes into the display keyword list.
namespace display {
inline constexpr std::uint32_t kNone = 0;
inline constexpr std::uint32_t kBlock = 1;
inline constexpr std::uint32_t kInline = 2;
inline constexpr std::uint32_t kInlineBlock = 3;
inline constexpr std::uint32_t kInlineText = 15;
}  // namespace display

struct ComputedStyle {
  std::uint32_t display = display::kInline;
  std::int32_t style_serial = 0;
};

// A counted handle over one ComputedStyle. Copies share the record; write()
// gives the caller a record of its own first. The count is not atomic: a
// document and its styles live on one thread.
class ComputedStyleRef {
 public:
  // Reads the initial values until the first write.
  ComputedStyleRef() : block_(nullptr) {}
  ComputedStyleRef(const ComputedStyleRef& other) : block_(other.block_) {
    if (block_) ++block_->count;
  }
  ComputedStyleRef(ComputedStyleRef&& other) noexcept : block_(std::exchange(other.block_, nullptr)) {}
  ComputedStyleRef& operator=(ComputedStyleRef other) noexcept {
    std::swap(block_, other.block_);
    return *this;
  }
  ~ComputedStyleRef() { release(); }

  const ComputedStyle& read() const { return block_ ? block_->style : initial(); }
  ComputedStyle& write() {
    if (!block_) {
      block_ = new Block;
    } else if (block_->count > 1) {
      Block* own = new Block{block_->style, 1};
      release();
      block_ = own;
    }
    return block_->style;
  }
  bool shared() const { return block_ && block_->count > 1; }

 private:
  struct Block {
    ComputedStyle style;
    std::uint32_t count = 1;
  };
  static const ComputedStyle& initial() {
    static const ComputedStyle style;
    return style;
  }
  void release() {
    if (block_ && --block_->count == 0) delete block_;
    block_ = nullptr;
  }
  Block* block_;
};

}  // namespace folia
