/*
 * Carves node storage out of growing blocks and finds the span of a term through whichever node
 * its variant holds.
 */
#include "kelvo-safe/azu/azu_regular_expression/ast.h"

#include <algorithm>

namespace kelvo::azu::regexp {

void* TreeArena::allocate(std::size_t size, std::size_t align) {
  std::size_t pad = (align - reinterpret_cast<std::uintptr_t>(next_) % align) % align;
  // The null test covers a zero-size request, which would pass the room test before a first block
  // exists.
  if (next_ == nullptr || pad + size > left_) {
    block_size_ = std::min<std::size_t>(block_size_ * 2, 64 * 1024);
    // Adding `align` leaves room for the largest possible pad, so an oversized request fits its
    // new block.
    std::size_t bytes = std::max(block_size_, size + align);
    blocks_.push_back(std::make_unique<std::byte[]>(bytes));
    next_ = blocks_.back().get();
    left_ = bytes;
    pad = (align - reinterpret_cast<std::uintptr_t>(next_) % align) % align;
  }
  void* out = next_ + pad;
  next_ += pad + size;
  left_ -= pad + size;
  return out;
}

Span TermNode::span() const {
  return std::visit([](const auto* n) { return n->span; }, node);
}

}  // namespace kelvo::azu::regexp
