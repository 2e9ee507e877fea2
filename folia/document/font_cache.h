// The document's fonts: one container font per distinct description.
#pragma once

#include <string>

#include "folia/css/document_container.h"
#include "folia/css/font.h"

namespace folia {

struct Document;

// The cache key of a description.
std::string font_key(const FontDescription& description);
// A number as the key writes it: six decimals, with NaN and infinities by name.
std::string font_key_number(float value);
// A colour as the key writes it: RRGGBB, then AA unless it is 0.
std::string font_key_color(const WebColor& color);

// Whether the two descriptions agree in every field the memo reads, floats
// bit for bit: exactly when their memo keys are equal.
bool font_memo_fields_equal(const FontDescription& a, const FontDescription& b);

// The record for the description, from the cache or newly created by the
// container (a failed creation is cached too). A size below 0.0001 answers
// handle 0 with status kFontNotRequested and touches nothing. With `memo`,
// the document's font_memo answers descriptions seen before, byte for byte,
// and font_memo_last the last one again without writing its key.
FontRecord document_get_font(Document& doc, DocumentContainer& container, const FontDescription& description,
                             bool memo = true);

}  // namespace folia
