// One change the renderer derives from a widget operation: a new value for
// an element's text or for one of its named holes (an attribute), or for a
// data- attribute the page text holds no hole for.
#pragma once

#include <cstdint>
#include <string_view>

namespace folia {

struct PatchRequest {
  std::string_view name;   // the hole's name (non-text requests)
  std::string_view value;  // the new value
  std::int64_t node = 0;   // the widget node id
  // 1: the element's text content; 0: a named hole (the value as the page
  // text writes it); 2: a data- attribute without a hole (the value itself).
  std::uint8_t kind = 0;
};

}  // namespace folia
