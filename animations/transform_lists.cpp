/*
 * Rewrites CSS function lists purely as text, without computing matrices. The list routines cut
 * their input with split_transform_functions, then test the pieces or rebuild a list from them,
 * joined by single spaces. They differ on text that forms no complete function:
 * canonical_transform_list and is_translate_list reject the list, while the neutral and scaling
 * routines leave that text out of what they build. No state is kept between calls, so they can be
 * used in any order.
 */
#include "animations/transform_lists.h"

#include "animations/interpolate.h"
#include "css/declarations.h"
#include "css/format.h"
#include "css/values.h"

namespace animations {
namespace {

// The text up to (not including) the function's first '('.
std::string_view head_of(std::string_view function_text) {
  // Keeps the case as written, unlike TransformFunction::name. Without a '(' the whole text is
  // returned.
  return function_text.substr(0, function_text.find('('));
}

// The text between the first '(' and the last ')', when both are there in
// that order.
std::optional<std::string_view> inner_of(std::string_view function_text) {
  std::size_t open = function_text.find('(');
  // Searching from the end keeps nested calls whole: "translate(calc(1px + 2px))" yields "calc(1px
  // + 2px)".
  std::size_t close = function_text.rfind(')');
  if (open == std::string_view::npos || close == std::string_view::npos || close < open) return std::nullopt;
  return function_text.substr(open + 1, close - open - 1);
}

// Names the functions whose neutral argument is 1 and not 0. The comparison is exact, so the name
// must already be lower-case.
bool is_unit_scale_name(std::string_view name) {
  for (std::string_view n : {"scale", "scalex", "scaley", "scale3d", "opacity", "contrast", "saturate", "brightness"}) {
    if (name == n) return true;
  }
  return false;
}

// Replaces one argument by its neutral value, keeping leading blanks and the unit: " -1.5em"
// becomes " 0em". A nested call has no single unit to copy, so it becomes a plain 0.
std::string neutral_argument(std::string_view name, std::string_view piece) {
  std::size_t lead = 0;
  while (lead < piece.size() && (piece[lead] == ' ' || piece[lead] == '\t')) ++lead;
  std::string out(piece.substr(0, lead));
  if (is_unit_scale_name(name)) {
    out += '1';
  } else if (piece.find('(') != std::string_view::npos) {
    out += '0';
  } else {
    std::string_view trimmed = css::css_trim(piece);
    std::size_t unit = 0;
    // Steps over sign, digits and point; whatever follows is kept as the unit.
    while (unit < trimmed.size() &&
           (css::css_is_digit(trimmed[unit]) || trimmed[unit] == '+' || trimmed[unit] == '-' || trimmed[unit] == '.')) {
      ++unit;
    }
    out += '0';
    out += trimmed.substr(unit);
  }
  return out;
}

// Multiplies the numbers in one argument and keeps their units, so 10px by 0.5 becomes 5px. An
// argument with a nested call is wrapped in a calc() product instead of being taken apart.
std::string scale_argument(double factor, const std::string& argument) {
  std::string out;
  if (argument.find('(') != std::string::npos) {
    out = "calc((" + argument + ") * ";
    css::css_format_number(factor, 4, out);
    out += ')';
    return out;
  }
  for (const ValueToken& token : tokenize_value(argument)) {
    if (token.is_number) css::css_format_number(token.value * factor, 4, out);
    // Appended for both kinds of token: the unit after a number, or the literal itself.
    out += token.text;
  }
  return out;
}

}  // namespace

// Scans from left to right and stops at the first function that never closes. Trailing blanks also
// land in the remainder, which is why callers trim it before testing for leftovers.
TransformSplit split_transform_functions(std::string_view text) {
  TransformSplit split;
  std::size_t p = 0;
  while (p < text.size()) {
    std::size_t open = text.find('(', p);
    std::size_t close = std::string_view::npos;
    if (open != std::string_view::npos) {
      // Counts nesting so that an inner ')' does not end the function: in "translate(calc(1px))"
      // the depth runs 1, 2, 1, 0.
      int depth = 0;
      for (std::size_t i = open; i < text.size(); ++i) {
        if (text[i] == '(') {
          ++depth;
        } else if (text[i] == ')' && --depth == 0) {
          close = i;
          break;
        }
      }
    }
    if (close == std::string_view::npos) {
      split.remainder = std::string(text.substr(p));
      return split;
    }
    split.functions.push_back({css::css_lower(css::css_trim(text.substr(p, open - p))),
                               std::string(css::css_trim(text.substr(p, close + 1 - p)))});
    p = close + 1;
  }
  return split;
}

std::vector<std::string> function_arguments(std::string_view function_text) {
  std::vector<std::string> arguments;
  std::optional<std::string_view> inner = inner_of(function_text);
  // Missing parentheses give an empty list, not an error.
  if (!inner) return arguments;
  for (const std::string& piece : css::css_split_list(*inner, ',')) arguments.push_back(css::css_trim_to_string(piece));
  return arguments;
}

// Turns "translate(20px) scale(2)" into "translate(0px) scale(1)". Text without a complete
// function, such as "none", comes back unchanged.
std::string neutral_transform_list(std::string_view text) {
  TransformSplit split = split_transform_functions(text);
  if (split.functions.empty()) return std::string(text);
  std::string out;
  for (const TransformFunction& f : split.functions) {
    if (!out.empty()) out += ' ';
    out += head_of(f.text);
    out += '(';
    std::optional<std::string_view> inner = inner_of(f.text);
    // A flag is needed because out already holds the function's head, so its emptiness cannot mark
    // the first argument.
    bool first = true;
    for (const std::string& piece : css::css_split_list(inner.value_or(std::string_view()), ',')) {
      if (!first) out += ',';
      first = false;
      out += neutral_argument(f.name, piece);
    }
    out += ')';
  }
  return out;
}

// Gives one-argument shorthands their two-argument form, filling the other axis with its neutral
// value: "scaleX(2)" becomes "scale(2, 1)".
std::optional<std::string> canonical_transform_list(std::string_view text) {
  TransformSplit split = split_transform_functions(text);
  if (split.functions.empty() || !css::css_trim(split.remainder).empty()) return std::nullopt;
  std::string out;
  for (const TransformFunction& f : split.functions) {
    if (!out.empty()) out += ' ';
    std::vector<std::string> args = function_arguments(f.text);
    // Functions with any other argument count skip the rewriting and are only rejoined below, with
    // a lower-case name and ", " between arguments.
    if (args.size() == 1) {
      const std::string& a = args[0];
      const std::string& n = f.name;
      if (n == "skew" || n == "skewx") {
        out += "skew(" + a + ", 0)";
        continue;
      }
      if (n == "skewy") {
        out += "skew(0, " + a + ")";
        continue;
      }
      if (n == "scale") {
        // A single scale factor applies to both axes, so it is repeated and not padded with 1.
        out += "scale(" + a + ", " + a + ")";
        continue;
      }
      if (n == "scalex") {
        out += "scale(" + a + ", 1)";
        continue;
      }
      if (n == "scaley") {
        out += "scale(1, " + a + ")";
        continue;
      }
      if (n == "translate" || n == "translatex") {
        out += "translate(" + a + ", 0)";
        continue;
      }
      if (n == "translatey") {
        out += "translate(0, " + a + ")";
        continue;
      }
    }
    out += f.name;
    out += '(';
    for (std::size_t i = 0; i < args.size(); ++i) {
      if (i) out += ", ";
      out += args[i];
    }
    out += ')';
  }
  return out;
}

bool is_translate_list(std::string_view text) {
  TransformSplit split = split_transform_functions(css::css_lower(css::css_trim(text)));
  if (split.functions.empty() || !css::css_trim(split.remainder).empty()) return false;
  for (const TransformFunction& f : split.functions) {
    // One other function rejects the list, including translate3d and translatez.
    if (f.name != "translate" && f.name != "translatex" && f.name != "translatey") return false;
  }
  return true;
}

// Scales the numbers of every function whatever its name, so a caller wanting translations only
// has to check with is_translate_list first. Without a complete function the result is empty.
std::string scale_translate_list(double factor, std::string_view text) {
  std::string out;
  for (const TransformFunction& f : split_transform_functions(text).functions) {
    if (!out.empty()) out += ' ';
    out += head_of(f.text);
    out += '(';
    std::string arguments;
    for (const std::string& argument : function_arguments(f.text)) {
      if (!arguments.empty()) arguments += ", ";
      arguments += scale_argument(factor, argument);
    }
    out += arguments;
    out += ')';
  }
  return out;
}

}  // namespace animations
