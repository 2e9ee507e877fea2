// Every text of the regular-expression check lives in this file.
#include "kelvo-safe/azu/azu_regular_expression/diagnostics.h"

#include <string>

namespace kelvo::azu::regexp {

namespace {

// Added by make, so the builders pass their messages without it.
constexpr std::string_view kPrefix = "Invalid regular expression: ";

// The message is assembled at run time and therefore owned. The help goes in as a constant, so
// callers hand over string literals here; a builder with a computed help replaces d->help
// afterwards with an owned text.
DiagPtr make(std::string_view message, std::string_view help, Span span) {
  auto d = std::make_unique<ParseDiagnostic>();
  std::string text(kPrefix);
  text += message;
  d->message = DiagText::owned(std::move(text));
  d->help = DiagText::constant(help);
  diagnostic_with_label(*d, span);
  return d;
}

// The parts are only read during the call, so views of temporaries are fine as arguments.
std::string joined(std::initializer_list<std::string_view> parts) {
  std::string s;
  for (std::string_view part : parts) s += part;
  return s;
}

// Puts the inner text in backticks: "Duplicated flag: ", "g" and " found" give "Duplicated flag:
// `g` found".
std::string quoted(std::string_view before, std::string_view inner, std::string_view after) {
  return joined({before, "`", inner, "`", after});
}

// Shared by the two errors about a quantifier with nothing to repeat.
constexpr std::string_view kQuantifierHelp =
    "Quantifiers must follow an expression. To match literally, escape it with `\\`";

}  // namespace

// Keeps the text building out of the parser's hot code: cold marks the calls as unlikely, and
// noinline stops the string handling from being expanded at the call sites.
#define QM_COLD [[gnu::cold, gnu::noinline]]

QM_COLD DiagPtr diagnostic_regexp_duplicated_flag(std::string_view flag, Span span) {
  return make(quoted("Duplicated flag: ", flag, " found"), "Remove the duplicate flag", span);
}
// The list in the help repeats the letters the flag loop of regexp_literal_parse_pattern accepts;
// a new flag has to be added in both places.
QM_COLD DiagPtr diagnostic_regexp_unknown_flag(std::string_view flag, Span span) {
  return make(quoted("Unknown flag: ", flag, " found"), "Valid flags are: d, g, i, m, s, u, v, y", span);
}
QM_COLD DiagPtr diagnostic_regexp_u_and_v_flags(Span span) {
  return make("Invalid unicode flags combination `u` and `v`",
              "The `v` flag is a superset of `u`. Use only either of them", span);
}
// make attaches the label of the earlier group and the second label is added after it, so the
// labels stand in the order of the arguments.
QM_COLD DiagPtr diagnostic_regexp_duplicated_group_names(Span earlier, Span again) {
  auto d = make("Duplicated capturing group names", "Duplicate names must be in different alternatives", earlier);
  diagnostic_add_label(*d, label_at(again));
  return d;
}
QM_COLD DiagPtr diagnostic_regexp_too_many_groups(Span span) {
  return make("Too many capturing groups", "Use non-capturing groups `(?:...)` to reduce the count", span);
}
// The parser passes an empty span at the point where it stopped, not the range of the unread text.
QM_COLD DiagPtr diagnostic_regexp_unparsed_rest(Span span) {
  return make("Could not parse the entire pattern", "Check for unbalanced brackets or invalid escape sequences", span);
}
// The 256 is fixed text and does not follow kMaxPatternNesting, so a change of that limit has to
// be repeated here.
QM_COLD DiagPtr diagnostic_regexp_nested_too_deeply(Span span) {
  return make("regular expression is nested too deeply", "Reduce the nesting of groups and classes to at most 256 levels",
              span);
}

// `expected` names the grammar item that is missing; the unicode-mode parser passes "Atom", which
// ends the message with "expected with `Atom`".
QM_COLD DiagPtr diagnostic_regexp_lone_quantifier(std::string_view expected, Span span) {
  return make(quoted("Lone quantifier found, expected with ", expected, ""), kQuantifierHelp, span);
}
// The Annex B parser raises this for any quantifier without an atom, so a pattern that is just `*`
// gets it as well as `{1}`.
QM_COLD DiagPtr diagnostic_regexp_invalid_braced_quantifier(Span span) {
  return make("Invalid braced quantifier", kQuantifierHelp, span);
}
QM_COLD DiagPtr diagnostic_regexp_invalid_extended_atom_escape(Span span) {
  return make("Invalid extended atom escape", "Use a valid escape sequence or remove the backslash", span);
}
QM_COLD DiagPtr diagnostic_regexp_quantifier_too_large(Span span) {
  return make("Number is too large in braced quantifier", "Use a smaller number in the quantifier", span);
}
QM_COLD DiagPtr diagnostic_regexp_quantifier_out_of_order(Span span) {
  return make("Numbers out of order in braced quantifier",
              "In `{n,m}`, the minimum `n` must be less than or equal to the maximum `m`", span);
}
// `kind` goes into the message and also picks the help: exactly "hex" gives the code point range,
// and other values give the general sentence.
QM_COLD DiagPtr diagnostic_regexp_number_too_large(std::string_view kind, Span span) {
  return make(joined({"Number is too large in ", kind, " digits"}),
              kind == "hex" ? "Use a valid code point value (0x0 to 0x10FFFF)"
                            : "The number exceeds the maximum allowed value",
              span);
}
// `kind` completes the message, so the caller's words reach the user: "nested class" gives
// "Unterminated nested class".
QM_COLD DiagPtr diagnostic_regexp_unterminated(std::string_view kind, Span span) {
  return make(joined({"Unterminated ", kind}), "Add the missing closing delimiter", span);
}
QM_COLD DiagPtr diagnostic_regexp_unknown_modifiers(Span span) {
  return make("Unknown modifiers", "Valid modifiers are: i, m, s", span);
}
QM_COLD DiagPtr diagnostic_regexp_duplicated_modifier(Span span) {
  return make("Duplicated modifier", "Each modifier can only appear once", span);
}
QM_COLD DiagPtr diagnostic_regexp_empty_modifiers(Span span) {
  return make("Empty modifiers", "Use `(?:...)` for non-capturing groups or add modifiers", span);
}
QM_COLD DiagPtr diagnostic_regexp_invalid_modifiers(Span span) {
  return make("Invalid modifiers", "A modifier cannot be both enabled and disabled", span);
}
// The empty help is a placeholder, since each of the three branches sets its own. With two groups,
// `\3` in unicode mode gives "This pattern only has 2 capturing groups"; one group has its own
// branch for the singular.
QM_COLD DiagPtr diagnostic_regexp_invalid_indexed_reference(std::uint32_t capture_count, Span span) {
  auto d = make("Invalid indexed reference", "", span);
  if (capture_count == 0) {
    d->help = DiagText::constant("There are no capturing groups defined in this pattern");
  } else if (capture_count == 1) {
    d->help = DiagText::constant("This pattern only has 1 capturing group");
  } else {
    d->help = DiagText::owned("This pattern only has " + std::to_string(capture_count) + " capturing groups");
  }
  return d;
}
// Starts from the help for a pattern without names and replaces it when there are some. The names
// a and b give "Valid group names are: a, b".
QM_COLD DiagPtr diagnostic_regexp_invalid_named_reference(const std::vector<std::string_view>& names, Span span) {
  auto d = make("Invalid named reference", "There are no named capturing groups defined in this pattern", span);
  if (!names.empty()) {
    std::string help = "Valid group names are: ";
    // The separator goes before each name but the first, so the list has no trailing comma.
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (i) help += ", ";
      help += names[i];
    }
    d->help = DiagText::owned(std::move(help));
  }
  return d;
}
QM_COLD DiagPtr diagnostic_regexp_empty_group_specifier(Span span) {
  return make("Group specifier is empty", "Provide a name for the capturing group: `(?<name>...)`", span);
}

QM_COLD DiagPtr diagnostic_regexp_invalid_unicode_property(std::string_view what, Span span) {
  return make(joined({"Invalid unicode property ", what}), "Check the property name spelling or use a valid Unicode property", span);
}
// For a property of strings used without the `v` flag. The property is known, which is what sets
// this apart from an invalid one.
QM_COLD DiagPtr diagnostic_regexp_property_needs_unicode_sets(std::string_view word, Span span) {
  return make(quoted("Invalid unicode property ", word, ""), "Enable `UnicodeSetsMode` to use this property", span);
}
QM_COLD DiagPtr diagnostic_regexp_property_not_allowed(std::string_view name, Span span) {
  return make(quoted("Property name ", name, " is not allowed here"),
              "Negated character classes cannot contain properties that match string related unicode properties",
              span);
}
QM_COLD DiagPtr diagnostic_regexp_invalid_surrogate_pair(Span span) {
  return make("Invalid surrogate pair",
              "A high surrogate (0xD800-0xDBFF) must be followed by a low surrogate (0xDC00-0xDFFF)", span);
}
QM_COLD DiagPtr diagnostic_regexp_invalid_unicode_escape(Span span) {
  return make("Invalid unicode escape sequence", "Use `\\uXXXX` or `\\u{XXXXX}` format for unicode escapes", span);
}

QM_COLD DiagPtr diagnostic_regexp_negated_class_with_strings(Span span) {
  return make("Invalid character class with strings unicode property",
              "Properties that match string related unicode properties require the `v` flag", span);
}
QM_COLD DiagPtr diagnostic_regexp_negated_nested_class_with_strings(Span span) {
  return make("Invalid class operands inside of character class contents",
              "Negated character classes cannot contain string related unicode properties", span);
}
// Chosen when the upper end of the bad range is itself a `-`, as in `[a--]`, which may have been
// meant as set subtraction.
QM_COLD DiagPtr diagnostic_regexp_range_out_of_order_dash(Span span) {
  return make("Character class range out of order",
              "If you meant to use set subtraction `--`, enable the `v` flag", span);
}
// `kind` tells the two class grammars apart: "class atom" without the `v` flag and "class set"
// with it.
QM_COLD DiagPtr diagnostic_regexp_range_out_of_order(std::string_view kind, Span span) {
  return make(joined({"Character ", kind, " range out of order"}), "In a character range `[a-z]`, the first character must have a smaller code point than the second",
              span);
}
QM_COLD DiagPtr diagnostic_regexp_range_invalid_atom(Span span) {
  return make("Character class range with invalid atom",
              "Character class ranges must use single characters, not character classes or escape sequences like "
              "`\\d`",
              span);
}
// Raised when a class under the `v` flag is not empty but its first item cannot be read.
QM_COLD DiagPtr diagnostic_regexp_empty_class_set(Span span) {
  return make("Expected nonempty class set expression", "Add characters or properties to the class set expression",
              span);
}
QM_COLD DiagPtr diagnostic_regexp_unexpected_class_set_character(std::string_view kind, Span span) {
  return make(joined({"Unexpected character inside of ", kind}), "Escape this character with `\\` or remove it", span);
}
// Covers a third `&` directly after the operator, which would otherwise be reported as just
// another unexpected character.
QM_COLD DiagPtr diagnostic_regexp_third_ampersand(Span span) {
  return make("Unexpected `&` inside of class intersection",
              "A third `&` is not allowed after `&&`. Did you mean `[a&&[b]]`?", span);
}
QM_COLD DiagPtr diagnostic_regexp_invalid_class_atom(Span span) {
  return make("Invalid class atom", "This character or escape sequence is not valid inside a character class", span);
}

#undef QM_COLD

}  // namespace kelvo::azu::regexp
