/*
 * Checks names byte by byte against ASCII sets and a length limit; an empty text fails each check.
 */
#include "css/names.h"

#include "css/values.h"

namespace css {

bool css_is_valid_tag_name(std::string_view text) {
  if (text.empty() || text.size() > 64 || !css_is_letter(text[0])) return false;
  for (char c : text.substr(1)) {
    if (!css_is_letter(c) && !css_is_digit(c) && c != '-') return false;
  }
  return true;
}

bool css_is_valid_name(std::string_view text) {
  if (text.empty() || text.size() > 64) return false;
  if (!css_is_letter(text[0]) && text[0] != '_' && text[0] != ':') return false;
  for (char c : text.substr(1)) {
    if (!css_is_letter(c) && !css_is_digit(c) && c != '.' && c != '-' && c != '_' && c != ':') return false;
  }
  return true;
}

bool css_is_valid_property_name(std::string_view text) {
  std::string_view tested = text;
  // Two dashes are tested first: a lone "--" then leaves nothing and is refused, while cutting one
  // dash would leave "-", which passes. The prefix does not count towards the 128 bytes.
  if (text.size() >= 2 && text.substr(0, 2) == "--") {
    tested = text.substr(2);
  } else if (!text.empty() && text[0] == '-') {
    tested = text.substr(1);
  }
  if (tested.empty() || tested.size() > 128) return false;
  for (char c : tested) {
    if (!css_is_letter(c) && !css_is_digit(c) && c != '_' && c != '-') return false;
  }
  return true;
}

}  // namespace css
