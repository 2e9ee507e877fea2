// Fuzzes the JSON reader and writer. The first byte picks the reading mode;
// the rest is the text. Properties checked on every input:
//  - reading never crashes, and a text that reads gives a value whose written
//    form reads back to an equal value (infinities are written as null) and
//    writes back to the same text;
//  - the first eight bytes as a binary64 write, in both number forms, to text
//    that reads back to the same number.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "widget-sandbox/json/json.h"

namespace {

using sandbox::JsonValue;

[[noreturn]] void fail(const char* what, std::string_view detail) {
  std::fprintf(stderr, "%s: %.*s\n", what, static_cast<int>(detail.size()), detail.data());
  std::abort();
}

// The value as the writer renders it: non-finite numbers become null.
JsonValue written_form(const JsonValue& v) {
  switch (v.kind()) {
    case sandbox::JsonKind::Number:
      return std::isfinite(v.as_number()) ? v : JsonValue();
    case sandbox::JsonKind::Array: {
      JsonValue::Array items;
      for (const JsonValue& item : v.as_array()) items.push_back(written_form(item));
      return JsonValue(std::move(items));
    }
    case sandbox::JsonKind::Object: {
      JsonValue::Object entries;
      for (const sandbox::JsonEntry& e : v.as_object()) entries.push_back({e.key, written_form(e.value)});
      return JsonValue(std::move(entries));
    }
    default:
      return v;
  }
}

void check_number(double x) {
  if (!std::isfinite(x)) {
    if (sandbox::json_write_number(x) != "null") fail("non-finite not written as null", "");
    return;
  }
  for (const std::string& text : {sandbox::json_write_number(x), sandbox::format_number_precise(x)}) {
    std::optional<JsonValue> back = sandbox::json_parse(text);
    if (!back || !back->is_number() || back->as_number() != x) fail("number does not read back", text);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const std::uint8_t mode = data[0];
  const std::string_view text(reinterpret_cast<const char*>(data + 1), size - 1);
  const bool keep_lone = mode & 1;
  // Small limits as well as the usual one, so that the limit's edge is reached.
  const std::uint32_t depth = (mode & 2) ? sandbox::kJsonDepthLimit : (mode >> 2) % 16;

  if (size >= 9) {
    double x;
    std::memcpy(&x, data + 1, sizeof x);
    check_number(x);
  }

  std::optional<JsonValue> value = sandbox::json_parse(text, depth, keep_lone);
  // A parse that keeps an operation batch's command lists as their text reads
  // the same texts and writes the same values.
  if (!keep_lone) {
    std::optional<JsonValue> kept = sandbox::json_parse(text, depth, sandbox::JsonKeptLists{"ops", "cmds"});
    if (kept.has_value() != value.has_value()) fail("a parse keeping lists reads otherwise", std::string(text));
    if (kept && sandbox::json_to_string(*kept) != sandbox::json_to_string(*value))
      fail("a parse keeping lists writes otherwise", std::string(text));
  }
  if (!value) return 0;
  const std::string written = sandbox::json_to_string(*value);
  // The written form is never deeper than what was read.
  std::optional<JsonValue> again = sandbox::json_parse(written, depth, keep_lone);
  if (!again) fail("written text does not read", written);
  if (!(*again == written_form(*value))) fail("written text reads to another value", written);
  if (sandbox::json_to_string(*again) != written) fail("writing is not stable", written);
  return 0;
}
