/*
 * Renders values, handles, errors and property keys as diagnostic text, in the form Name(field).
 * The value formatter chooses the payload text by tag and wraps it with tuple, which nests: a heap
 * value shows its tag name around the name and index of its record. The object, function, string
 * and error formatters delegate to it. The alternate flag is passed down through each level and
 * spreads the same text over indented lines.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/debug_format.h"

#include <charconv>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/wtf8/wtf8.h"

namespace kelvo {

namespace {

// In alternate form each newline inside the field is followed by four more spaces, so an already
// formatted tuple shifts right as a block. A field 1 in A in B prints B(, then A( indented by 4, 1
// indented by 8, and the closing brackets on their own lines.
std::string tuple(std::string_view name, const std::string& field, bool alternate) {
  std::string out(name);
  if (alternate) {
    out += "(\n    ";
    for (char c : field) {
      out.push_back(c);
      if (c == '\n') out += "    ";
    }
    out += ",\n)";
  } else {
    out += "(" + field + ")";
  }
  return out;
}

// Quoted diagnostic string of UTF-8 text.
std::string quoted(std::string_view wtf8) {
  LossyUtf8 t = wtf8_to_string_lossy(wtf8);
  std::string out = "\"";
  for (char c : t.text()) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\0': out += "\\0"; break;
      default: out.push_back(c);
    }
  }
  return out + "\"";
}

// Typed-array tags supply their own name instead of that of their heap kind, so such a value shows
// the same name at both levels.
const char* handle_name_of_tag(Tag t) {
  if (is_typed_array_tag(t)) return tag_info(t).name;
  return kHeapKindName[static_cast<std::size_t>(tag_info(t).kind)];
}

std::string handle_text_of(Tag t, std::uint32_t handle, bool alternate) {
  // Handles count from 1 and the text shows a zero-based index, so handle 1 prints as 0. The cast
  // keeps the subtraction in 32 bits.
  std::string index = std::to_string(static_cast<std::uint32_t>(handle - 1u));
  if (t == Tag::Arguments) {
    return tuple("UnmappedArguments", tuple("OrdinaryObject", index, alternate), alternate);
  }
  return tuple(handle_name_of_tag(t), index, alternate);
}

// Without a precision, to_chars writes the shortest digits that read back as the same double, so
// 5.0 prints as 5. It adds no terminator, hence the length from r.ptr.
std::string double_text(double d) {
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, d);
  return std::string(buf, static_cast<std::size_t>(r.ptr - buf));
}

}  // namespace

std::string handle_debug_format(HeapKind kind, std::uint32_t handle, bool alternate) {
  return tuple(kHeapKindName[static_cast<std::size_t>(kind)], std::to_string(static_cast<std::uint32_t>(handle - 1u)), alternate);
}

std::string value_debug_format(Value v, bool alternate) {
  Tag t = v.tag();
  const TagInfo& info = tag_info(t);
  switch (t) {
    case Tag::Undefined:
    case Tag::Null:
    case Tag::BuiltinProxyRevokerFunction:
      return info.name;
    case Tag::Boolean: return tuple(info.name, v.boolean_value() ? "true" : "false", alternate);
    case Tag::SmallString: return tuple(info.name, quoted(v.small_string_value().text()), alternate);
    case Tag::Integer:
    case Tag::SmallBigInt:
      return tuple(info.name, std::to_string(v.int_payload()), alternate);
    case Tag::SmallF64: return tuple(info.name, double_text(v.small_f64_value()), alternate);
    default:
      // Only tags that carry a heap handle may reach the line below; reading a handle from any
      // other form would print a meaningless index.
      if (info.form != TagForm::Heap) fatal_absent_tag(static_cast<std::uint8_t>(t));
      return tuple(info.name, handle_text_of(t, v.handle(), alternate), alternate);
  }
}

std::string object_debug_format(Object o, bool alternate) { return value_debug_format(o.value(), alternate); }

std::string function_debug_format(Value f, bool alternate) {
  if (f.tag() == Tag::BuiltinProxyRevokerFunction) fatal_not_implemented();
  return value_debug_format(f, alternate);
}

std::string string_debug_format(Value s, bool alternate) {
  if (!s.is_string()) fatal_unreachable("not a string value");
  return value_debug_format(s, alternate);
}

std::string small_string_debug_format(SmallString s) { return quoted(s.text()); }

// Gives the bare digits without the type name around them. It accepts inline payloads only; a heap
// number or BigInt is fatal.
std::string number_payload_debug_format(Value v) {
  if (v.tag() == Tag::Integer || v.tag() == Tag::SmallBigInt) return std::to_string(v.int_payload());
  if (v.tag() == Tag::SmallF64) return double_text(v.small_f64_value());
  fatal_unreachable("not an inline number payload");
}

std::string error_value_debug_format(const JsError& e, bool alternate) {
  return tuple("JsError", value_debug_format(e.value, alternate), alternate);
}

// Strings and integers appear as plain text, while a symbol's description is quoted and escaped. A
// symbol without a description prints as Symbol().
std::string property_key_display(Heap& heap, PropertyKey key) {
  switch (key.tag_byte()) {
    case 8: return std::to_string(key.integer_value());
    case 4:
    case 5: {
      // Tag 4 carries a handle, from which a String value is rebuilt; tag 5 converts directly.
      // Both can then share string_bytes.
      Value v = key.tag_byte() == 4 ? Value::heap(Tag::String, key.handle()) : key.as_value();
      return std::string(wtf8_to_string_lossy(string_bytes(heap, v)).text());
    }
    case 6: {
      const SymbolHeapData& s = heap.get(BaseIndex<SymbolHeapData>::from_raw(key.handle()));
      if (!s.description.is_string()) return "Symbol()";
      return "Symbol(" + quoted(string_bytes(heap, s.description)) + ")";
    }
    case PropertyKey::kPrivateNameTag: return "##" + std::to_string(key.handle());
    default: fatal_unreachable("no key to display");
  }
}

// The numeric value of the class indexes the table, so names must stay in enumeration order, and
// the bound of 13 must change together with the table.
const char* element_array_class_debug_format(ElementArrayClass cls) {
  static const char* kNames[] = {"Empty", "EmptyIntrinsic", "E1", "E2", "E3", "E4", "E6", "E8", "E10", "E12", "E16", "E24", "E32"};
  auto i = static_cast<std::uint8_t>(cls);
  if (i >= 13) fatal_unreachable("element array class");
  return kNames[i];
}

}  // namespace kelvo
