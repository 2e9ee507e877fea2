// The constant pool, the wide constants, the lookup-cache list, the
// binding-site table and the literal constants.
#include <charconv>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/regexp/regexp_record.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/bigint.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/compile_messages.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/executable_context.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

// Values are matched by their raw bits, so a repeated value shares one entry: adding A, B, A to an
// empty pool returns 0, 1, 0.
std::uint32_t constant_pool_add(ExecutableContext& ctx, Value value) {
  if (auto found = ctx.constant_index.find(value.bits())) return *found;
  auto index = static_cast<std::uint32_t>(ctx.constants.size());
  ctx.constants.push_back(value);
  ctx.constant_index.insert(value.bits(), index);
  return index;
}

// Shares entries as the constant pool does, keyed by the raw handle; the list and its index must
// grow together.
std::uint32_t lookup_cache_add(ExecutableContext& ctx, CacheHandle cache_handle) {
  if (auto found = ctx.lookup_cache_index.find(cache_handle.raw())) return *found;
  auto index = static_cast<std::uint32_t>(ctx.lookup_caches.size());
  ctx.lookup_caches.push_back(cache_handle);
  ctx.lookup_cache_index.insert(cache_handle.raw(), index);
  return index;
}

// A site starts as 0xFFFF, which stands for no recorded name. Sites stop at 65536, so the highest
// number handed out is 65535 and fits 16 bits.
std::optional<std::uint32_t> binding_site_add(ExecutableContext& ctx) {
  if (ctx.binding_sites.size() >= 65536) return std::nullopt;
  ctx.binding_sites.push_back(0xFFFF);
  return static_cast<std::uint32_t>(ctx.binding_sites.size() - 1);
}

void binding_site_record_name(ExecutableContext& ctx, std::uint32_t site, std::uint32_t constant_index) {
  if (site < ctx.binding_sites.size()) {
    // Entries are 16 bits wide, so a larger index becomes the no-name mark; a bare cast would turn
    // 70000 into 4464 and name another constant.
    ctx.binding_sites[site] = static_cast<std::uint16_t>(constant_index < 0xFFFF ? constant_index : 0xFFFF);
  }
}

void emit_boolean_constant(ExecutableContext& ctx, bool value) {
  emit_instruction_with_constant(ctx, Op::StoreConstant, Value::boolean(value));
}

void emit_number_constant(ExecutableContext& ctx, Value number) {
  emit_instruction_with_constant(ctx, Op::StoreConstant, number);
}

void emit_property_key_constant(ExecutableContext& ctx, PropertyKey key) {
  // Private names and the no-key marker must not reach the pool as ordinary values, so either one
  // ends the engine here.
  if (key.is_private_name() || key.is_no_key()) fatal_unreachable();
  emit_instruction_with_constant(ctx, Op::StoreConstant, key.as_value());
}

Value emit_bigint_literal(ExecutableContext& ctx, std::string_view digits, std::uint32_t radix) {
  Heap& heap = ctx.agent->heap;
  Value value;
  std::int64_t small = 0;
  auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), small, static_cast<int>(radix));
  // The small path counts only if the digits fit 64 signed bits and were all consumed. In radix
  // 10, 9223372036854775807 takes it, while 9223372036854775808 overflows and is parsed as a big
  // integer below.
  if (ec == std::errc() && end == digits.data() + digits.size() && !digits.empty()) {
    value = bigint_from_i64(heap, small);
  } else {
    auto parsed = numerus::biguint_from_radix_digits(digits, radix);
    if (!parsed.ok()) fatal_unreachable("BigInt literal digits");
    value = bigint_into_value(heap, numerus::bigint_from_unsigned(std::move(parsed).value()));
  }
  emit_instruction_with_constant(ctx, Op::StoreConstant, value);
  return value;
}

// The result is unwrapped without a check, so the pattern and flags must already be known to be
// valid.
Value regexp_create_from_literal(Agent& agent, Value pattern, std::uint8_t flags) {
  return regexp_record_from_literal(agent, pattern, flags).value();
}

void emit_regexp_literal(ExecutableContext& ctx, std::string_view pattern, std::uint8_t flags) {
  Value source = string_from_text(ctx.agent->heap, pattern);
  // The regexp is built once, at compile time, and kept as a constant. The instruction after it
  // runs at each evaluation, because ECMAScript gives every evaluation of a literal its own
  // object.
  emit_instruction_with_constant(ctx, Op::StoreConstant, regexp_create_from_literal(*ctx.agent, source, flags));
  emit_instruction(ctx, Op::InstantiateRegExpLiteral);
}

namespace {

// Takes lower-case digits only; -1 marks any other character.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

// With the flag set, U+FFFD followed by four hex digits stands for one surrogate. A surrogate on
// its own is written as three bytes, and a high one directly followed by a low one is joined into
// a single four-byte character. For example, the units d83d and de00 first give ED A0 BD, which is
// then replaced by F0 9F 98 80, U+1F600.
Value string_from_source_literal(Agent& agent, std::string_view text, bool has_lone_surrogates) {
  if (!has_lone_surrogates) return string_from_text(agent.heap, text);
  constexpr std::string_view kMarker = "\xEF\xBF\xBD";  // U+FFFD
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    // Seven bytes are needed: three for the marker and four for the digits.
    if (text.substr(i, 3) == kMarker && i + 7 <= text.size()) {
      int unit = 0;
      bool hex = true;
      for (std::size_t j = i + 3; j < i + 7; ++j) {
        int h = hex_value(text[j]);
        hex = hex && h >= 0;
        unit = unit * 16 + (h < 0 ? 0 : h);
      }
      if (hex && unit >= 0xD800 && unit <= 0xDFFF) {
        std::size_t n = out.size();
        // Looks back at the output for a high surrogate: ED followed by A0 to AF encodes D800 to
        // DBFF, whereas ordinary characters after ED have a second byte of at most 9F.
        bool after_high = n >= 3 && static_cast<unsigned char>(out[n - 3]) == 0xED &&
                          static_cast<unsigned char>(out[n - 2]) >= 0xA0 &&
                          static_cast<unsigned char>(out[n - 2]) <= 0xAF;
        if (unit >= 0xDC00 && after_high) {
          std::uint32_t high = 0xD000 | ((static_cast<unsigned char>(out[n - 2]) & 0x3F) << 6) |
                               (static_cast<unsigned char>(out[n - 1]) & 0x3F);
          std::uint32_t cp = 0x10000 + ((high - 0xD800) << 10) + (static_cast<std::uint32_t>(unit) - 0xDC00);
          if (cp > 0x10FFFF) engine_fatal("a surrogate pair decodes to a supplementary char");
          // The high half's three bytes must go before the joined character is appended, or it
          // would appear twice.
          out.resize(n - 3);
          out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
          out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
          out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
          out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
          out.push_back(static_cast<char>(0xE0 | (unit >> 12)));
          out.push_back(static_cast<char>(0x80 | ((unit >> 6) & 0x3F)));
          out.push_back(static_cast<char>(0x80 | (unit & 0x3F)));
        }
        i += 7;
        continue;
      }
    }
    out.push_back(text[i++]);
  }
  return string_from_owned(agent.heap, std::move(out));
}

std::optional<std::int64_t> source_text_integer_key(std::string_view text) {
  if (text == "0") return 0;
  // "-0" is refused because parsing would give 0, yet "-0" and "0" are different property names.
  // "007" fails on its first character for the same reason.
  if (!text.empty() && text != "-0" && (text[0] == '-' || (text[0] >= '1' && text[0] <= '9'))) {
    std::int64_t i = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), i);
    // "1.5" parses as 1 but stops before the end, so it gives no integer; neither does a value
    // beyond kMaxSafeInteger in either direction.
    if (ec == std::errc() && end == text.data() + text.size() && i >= -kMaxSafeInteger && i <= kMaxSafeInteger) {
      return i;
    }
  }
  return std::nullopt;
}

PropertyKey property_key_from_source_text(Agent& agent, std::string_view text) {
  Heap& heap = agent.heap;
  // Integers are tried first, so "42" becomes the integer key 42 without a heap string being made
  // for it.
  if (std::optional<std::int64_t> i = source_text_integer_key(text)) return PropertyKey::integer(*i);
  return value_to_property_key(heap, string_from_text(heap, text));
}

}  // namespace kelvo
