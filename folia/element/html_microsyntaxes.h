// Presentational attributes as pending declarations, and the readers of
// attribute values: numbers, HTML dimensions, date fields, counter lists and
// the SVG font attributes.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "folia/element/element.h"

namespace folia {

struct DocumentContainerHandle;

// Appends a declaration (not important, no base address) to the element's
// pending list.
void element_queue_declaration(Document& doc, ElementId id, StringId property, DeclarationSource value,
                               bool container_check);
// Queues one number token (tok::kDimension with `unit`, tok::kPercentage,
// tok::kNumber), without the container check.
void element_queue_token_declaration(Document& doc, ElementId id, StringId property, std::int32_t token_kind,
                                     std::uint8_t number_type, std::string_view unit, float number);

// The attribute read as a number, or `fallback` when it is missing, empty,
// unreadable or beyond the 32-bit float range.
float element_attribute_number(const Document& doc, ElementId id, std::string_view name, float fallback);

struct DimensionValue {
  enum Kind : std::uint8_t { kLength = 0, kPercentage = 1, kInvalid = 2 };
  Kind kind = kInvalid;
  float number = 0;
};
// An HTML dimension: leading white space, digits with an optional fraction,
// and a "%" for a percentage.
DimensionValue parse_dimension_value(std::string_view text);

// Reads a signed integer of at most `max_chars` bytes (sign included) from a
// 10-byte field at `cursor`, skipping white space first; moves the cursor
// past the digits.
std::optional<std::int32_t> read_bounded_integer(std::string_view field, std::size_t& cursor, int max_chars);

// counter-reset / counter-increment words as (name, value) pairs: a name,
// then a value when the next word is all digits (or empty). At most 16 pairs.
std::vector<std::pair<StringId, std::int32_t>> parse_counter_list(StringIdTable& names,
                                                                  const std::vector<std::string>& words,
                                                                  std::int32_t fallback);

// The generic attribute step: the SVG font attributes of an svg element or of
// a text-like element inside one, then element_init of every child.
void svg_font_attributes_then_children(Document& doc, DocumentContainerHandle& ctx, ElementId id);

// Collects a sheet text (each text up to its first NUL); an empty text adds
// nothing.
void document_add_css_source(Document& doc, std::string_view text, std::string_view base_url,
                             std::string_view media);

// The declared text of a property the engine keeps as text (its "-fo-raw-"
// copy); empty when there is none.
std::string element_raw_property_text(const Document& doc, StringIdTable& names, ElementId id,
                                      std::string_view property);

// Tokenizes a CSS text.
CssTokens css_tokenize_text(std::string_view text);

}  // namespace folia
