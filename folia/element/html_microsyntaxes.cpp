/*
 * Reads numbers, dimensions and counter lists out of attribute and property text, and queues
 * presentational values as declarations on an element's pending list. Every queued value passes
 * through element_queue_declaration, which appends, so the list keeps the order of the calls. The
 * SVG step queues an element's own font attributes before it initialises the children. Text is
 * often cut at its first NUL before it is tested or parsed, so an emptiness check sees the cut
 * text.
 */
#include "folia/element/html_microsyntaxes.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "cstd/cstd.h"
#include "folia/css/declaration.h"
#include "folia/document/document.h"
#include "folia/element/element_init.h"
#include "folia/element/tree_ops.h"

namespace folia {

namespace {

// Compares the byte directly, so the locale plays no part and a negative char is simply not a
// digit; std::isdigit would need a cast to unsigned char first.
bool is_digit(char c) { return c >= '0' && c <= '9'; }

constexpr std::string_view kSvgTextTags[] = {"a", "g", "text", "tspan", "textpath"};

// Whether a tag name id may be one of kSvgTextTags, decided without the
// name table for the built-in names (their texts are fixed).
bool may_be_svg_text_tag(StringId tag) {
  // Built on the first call and indexed by name id, so the entries must stay in the order of the
  // .def list.
  static const std::vector<bool> builtin = [] {
    constexpr std::string_view stored[] = {
#define FOLIA_NAME(constant, text) text,
#include "folia/names/builtin_names.def"
#undef FOLIA_NAME
    };
    std::vector<bool> out;
    for (std::string_view s : stored) {
      // Each stored text loses its first and last character, and its underscores become hyphens,
      // before it is compared with the tag list.
      std::string name(s.substr(1, s.size() - 2));
      std::replace(name.begin(), name.end(), '_', '-');
      out.push_back(std::find(std::begin(kSvgTextTags), std::end(kSvgTextTags), name) != std::end(kSvgTextTags));
    }
    return out;
  }();
  // An id past the built-in table cannot be judged here, so the answer is a cautious yes except
  // for the empty name and the star. The caller must still compare the name's text.
  return tag >= builtin.size() ? tag != names::kEmptyName && tag != names::kStar : builtin[tag];
}

}  // namespace

void element_queue_declaration(Document& doc, ElementId id, StringId property, DeclarationSource value,
                               bool container_check) {
  PendingDeclaration entry;
  entry.value = std::move(value);
  entry.property = property;
  entry.container_check = container_check;
  document_element(doc, id).pending_declarations.push_back(std::move(entry));
}

void element_queue_token_declaration(Document& doc, ElementId id, StringId property, std::int32_t token_kind,
                                     std::uint8_t number_type, std::string_view unit, float number) {
  CssToken token;
  token.kind = token_kind;
  token.number_type = number_type;
  token.name = unit;
  token.value = number;
  element_queue_declaration(doc, id, property, CssTokens{std::move(token)}, false);
}

float element_attribute_number(const Document& doc, ElementId id, std::string_view name, float fallback) {
  std::optional<std::string_view> value = element_attribute_value(doc, id, name);
  if (!value) return fallback;
  // Cut before the empty test, so a value that starts with a NUL also gives the fallback.
  std::string_view text = cut_at_nul(*value);
  if (text.empty()) return fallback;
  cstd::FloatRead r = cstd::cstd_strtod(text.data(), text.size());
  // The comparison is negated so that NaN, for which it is false, is refused along with infinity
  // and values too large for a float. Text after the number is not looked at.
  if (r.used == 0 || !(std::fabs(r.value) <= std::numeric_limits<float>::max())) return fallback;
  return r.value;
}

DimensionValue parse_dimension_value(std::string_view text) {
  text = cut_at_nul(text);
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t' || text[i] == '\n' || text[i] == '\f' || text[i] == '\r'))
    ++i;
  // The first character after the white space must be a digit, so "-5", "+5" and ".5" all come
  // back as kInvalid.
  if (i >= text.size() || !is_digit(text[i])) return {};
  cstd::IntRead integer = cstd::cstd_atoi(text.data() + i, text.size() - i);
  DimensionValue out{DimensionValue::kLength, static_cast<float>(integer.value)};
  i += integer.used;
  if (i >= text.size()) return out;
  if (text[i] == '.') {
    ++i;
    double scale = 0.1;
    // Adds each fraction digit at its own scale: "2.75%" starts at 2, gains 0.7 and then 0.05, and
    // stops at the percent sign. "5." has no fraction digits and stays the length 5.
    while (i < text.size() && is_digit(text[i])) {
      out.number += static_cast<float>((text[i] - '0') * scale);
      scale /= 10;
      ++i;
    }
    if (i >= text.size()) return out;
  }
  // Other trailing text is ignored, so "10px" is the length 10.
  if (text[i] == '%') out.kind = DimensionValue::kPercentage;
  return out;
}

std::optional<std::int32_t> read_bounded_integer(std::string_view field, std::size_t& cursor, int max_chars) {
  constexpr std::size_t kField = 10;
  if (cursor >= kField) return std::nullopt;
  // Reads past the end of a short field yield NUL, which is neither space, sign nor digit, so
  // every scan stops there.
  auto at = [&](std::size_t i) { return i < field.size() ? field[i] : '\0'; };
  while (cursor < kField && (at(cursor) == ' ' || (at(cursor) >= '\t' && at(cursor) <= '\r'))) ++cursor;
  if (cursor >= kField) return std::nullopt;
  std::size_t i = cursor;
  int taken = 0;
  bool negative = false;
  if (at(i) == '+' || at(i) == '-') {
    negative = at(i) == '-';
    ++i;
    ++taken;
  }
  // On failure the cursor has moved past the white space but not past a sign, since only the local
  // index stepped over it.
  if (i >= kField || taken >= max_chars || !is_digit(at(i))) return std::nullopt;
  std::int32_t value = 0;
  int digits = 0;
  // Five digits at most keep the value within 99999, so it cannot overflow. With "2024-01-15", a
  // read of 4 characters gives 2024 and leaves the cursor at 4; a read of 3 from there takes the
  // hyphen as a sign and gives -1.
  while (digits < 5 && i < kField && taken < max_chars && is_digit(at(i))) {
    value = value * 10 + (at(i) - '0');
    ++i;
    ++taken;
    ++digits;
  }
  cursor = i;
  return negative ? -value : value;
}

std::vector<std::pair<StringId, std::int32_t>> parse_counter_list(StringIdTable& names,
                                                                  const std::vector<std::string>& words,
                                                                  std::int32_t fallback) {
  constexpr std::size_t kMaxPairs = 16;
  std::vector<std::pair<StringId, std::int32_t>> out;
  std::size_t i = 0;
  while (i < words.size() && out.size() < kMaxPairs) {
    // The word in name position is taken whatever it holds, even digits. With fallback 1, the
    // words "a", "2", "b" give (a, 2) and (b, 1). Repeated names stay as separate pairs.
    const std::string& name = words[i++];
    std::int32_t value = fallback;
    if (i < words.size()) {
      std::string_view next = cut_at_nul(words[i]);
      // An integer, with or without its sign.
      const std::string_view digits = !next.empty() && (next[0] == '+' || next[0] == '-') ? next.substr(1) : next;
      // A lone sign is not a number and becomes the next name; without the test for empty digits,
      // all_of would accept it.
      bool numeric = next.empty() || (!digits.empty() && std::all_of(digits.begin(), digits.end(), is_digit));
      if (numeric) {
        value = cstd::cstd_atoi(next.data(), next.size()).value;
        ++i;
      }
    }
    out.emplace_back(names.intern(name), value);
  }
  return out;
}

void svg_font_attributes_then_children(Document& doc, DocumentContainerHandle& ctx, ElementId id) {
  static constexpr std::string_view kFontAttributes[] = {"font-family", "font-weight", "font-style", "font-size"};
  // Tag names are stored in lower case. Only elements inside an svg need
  // their name text, and nothing lies inside one before one exists.
  const Element& e = document_element(doc, id);
  bool takes = false;
  if (e.is_tag() && e.tag_name == names::kSvg) {
    takes = true;
  } else if (doc.has_svg && e.is_tag() && may_be_svg_text_tag(e.tag_name)) {
    bool inside = false;
    // Starts at the parent and climbs until an svg is found at any depth or the ancestors run out.
    for (std::optional<ElementId> a = e.parent; a && !inside; a = document_element(doc, *a).parent) {
      const Element& ancestor = document_element(doc, *a);
      inside = ancestor.is_tag() && ancestor.tag_name == names::kSvg;
    }
    if (inside) {
      SharedName tag = ctx.names.name(e.tag_name);
      takes = std::find(std::begin(kSvgTextTags), std::end(kSvgTextTags), *tag) != std::end(kSvgTextTags);
    }
  }
  if (takes) {
    for (std::string_view name : kFontAttributes) {
      std::optional<std::string_view> value = element_attribute_value(doc, id, name);
      if (!value) continue;
      std::string text(cut_at_nul(*value));
      // A bare number such as "12" or "12.5" is queued as "12px"; a value with a unit or a keyword
      // is passed on as written.
      if (name == "font-size" &&
          std::all_of(text.begin(), text.end(), [](char c) { return is_digit(c) || c == '.'; })) {
        text += "px";
      }
      element_queue_declaration(doc, id, ctx.names.intern(name), std::move(text), true);
    }
  }
  // The children as they are now: initialising a child changes only the
  // child's own list, so reading by position up to the first count is the
  // same as walking a copy.
  const std::size_t count = document_element(doc, id).children.size();
  for (std::size_t i = 0; i < count; ++i) {
    // Looked up again by id on each turn, so no reference has to outlive the element_init call.
    const ElementId child = document_element(doc, id).children[i];
    if (element_kind_initialises(document_element(doc, child).kind)) element_init(doc, ctx, child);
  }
}

void document_add_css_source(Document& doc, std::string_view text, std::string_view base_url,
                             std::string_view media) {
  text = cut_at_nul(text);
  if (text.empty()) return;
  // All three texts are copied into the document, so the caller's views need not outlive the call.
  doc.css_sources.push_back(
      CssSource{std::string(text), std::string(cut_at_nul(base_url)), std::string(cut_at_nul(media))});
}

std::string element_raw_property_text(const Document& doc, StringIdTable& names, ElementId id,
                                      std::string_view property) {
  // Interning happens before any check, so asking about an unknown property can still add its name
  // to the table.
  StringId pid = names.intern(property);
  const RawPropertyTable& raw = css_raw_property_table(names);
  auto it = raw.raw_of.find(pid);
  const Element& e = document_element(doc, id);
  if (it == raw.raw_of.end() || !e.is_tag()) return {};
  const PropertyValue* v = e.declarations.find(it->second);
  // The same empty string stands for a property without a raw copy, an element that is not a tag,
  // a missing declaration and a value not held as tokens, so callers cannot tell these apart.
  if (!v || v->kind != ValueKind::Tokens) return {};
  return css_tokens_to_text(v->get<CssTokens>(), -1, true);
}

CssTokens css_tokenize_text(std::string_view text) { return css_tokenize(css_preprocess(text)); }

}  // namespace folia
