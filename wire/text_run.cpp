#include "wire/text_run.h"

namespace wire {
namespace {

void put_u32(std::string& out, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) out += static_cast<char>(v >> (8 * i));
}

bool fits(std::uint64_t count, std::uint64_t cap) { return count <= 0xFFFFFFFFu && count <= cap; }

}  // namespace

bool encode_text_run(std::string& out, std::string_view text, std::span<const std::uint32_t> values,
                     std::uint64_t text_cap, std::uint64_t value_cap) {
  if (!fits(text.size(), text_cap)) return false;
  put_u32(out, static_cast<std::uint32_t>(text.size()));
  out.append(text);
  if (!fits(values.size(), value_cap)) return false;
  put_u32(out, static_cast<std::uint32_t>(values.size()));
  for (std::uint32_t v : values) put_u32(out, v);
  return true;
}

}  // namespace wire
