#include "wire/text_run.h"

#include "wire/le.h"

namespace wire {
bool encode_text_run(std::string& out, std::string_view text, std::span<const std::uint32_t> values,
                     std::uint64_t text_cap, std::uint64_t value_cap) {
  if (!count_fits(text.size(), text_cap)) return false;
  put_u32(out, static_cast<std::uint32_t>(text.size()));
  out.append(text);
  if (!count_fits(values.size(), value_cap)) return false;
  put_u32(out, static_cast<std::uint32_t>(values.size()));
  for (std::uint32_t v : values) put_u32(out, v);
  return true;
}

}  // namespace wire
