/*
 * Replaces var() and attr() references inside a list of component values, in place. Both
 * substitutions walk the list by index, descend into functions and blocks, build a replacement,
 * charge its size to a VarBudget and splice it in where the reference stood. The var() path then
 * expands the replacement itself, guarded by a set of names in progress and a depth limit, while
 * the attr() path first reads the attribute's text as the type the reference asks for. A false
 * result can leave the list partly substituted, so callers must not use it then.
 */
#include "folia/css/var.h"

#include "folia/css/style.h"

#include <algorithm>
#include <array>
#include <span>
#include <string>
#include <vector>

#include "folia/css/color.h"
#include "folia/css/length.h"

namespace folia {

// Nesting in blocks and chains of references count towards the same limit: depth 32 is still
// processed, depth 33 fails.
constexpr int kMaxVarDepth = 32;

// Counts values at every nesting level: a number beside a function with three plain children is 2
// + 3 = 5. Counting stops soon after the limit is passed, so a result above the limit says only
// that it is too big, not by how much.
std::uint64_t css_count_component_values(const CssTokens& values, std::uint64_t limit) {
  if (values.empty()) return 0;
  std::uint64_t total = values.size();
  if (total > limit) return total;
  for (const CssToken& t : values) {
    // Functions are -100 and blocks lie below that, so a kind above -100 is a plain token without
    // contents to count.
    if (t.kind > tok::kFunction) continue;
    // The total is at most the limit here, so the unsigned subtraction cannot wrap.
    total += css_count_component_values(t.children, limit - total);
    if (total > limit) break;
  }
  return total;
}

// The visiting set holds the names whose replacements are being expanded further up the call
// chain. The caller's budget is shared by all levels, so it bounds the whole expansion rather than
// one reference.
bool css_substitute_var(StringIdTable& names, CssTokens& values, const VarResolver& resolver,
                        std::set<StringId>& visiting, int depth, VarBudget& budget) {
  if (depth > kMaxVarDepth) return false;
  for (std::size_t i = 0; i < values.size();) {
    CssToken& t = values[i];
    bool is_var = t.kind == tok::kFunction && css_ascii_lower(t.name) == "var";
    if (!is_var) {
      if (t.kind <= tok::kFunction && !css_substitute_var(names, t.children, resolver, visiting, depth + 1, budget)) {
        return false;
      }
      ++i;
      continue;
    }
    CssTokens args = t.children;
    if (args.empty()) return false;
    std::string name = css_token_ident_text(args[0]);
    // The name needs at least one character after the two dashes, so a bare -- fails.
    if (!(name.size() > 2 && name.starts_with("--"))) return false;
    if (args.size() > 1) {
      if (!args[1].is_delim(',')) return false;
      CssTokens fallback(args.begin() + 2, args.end());
      // The fallback is checked even when the variable resolves, so a bad one fails the reference
      // either way.
      if (!css_custom_value_ok(fallback)) return false;
    }
    StringId id = names.intern(name);
    // A name met again inside its own expansion is a cycle, as with --a: var(--b) and --b:
    // var(--a).
    if (visiting.count(id)) return false;
    CssTokens replacement;
    bool stop = false;
    // An unresolved name takes its fallback; without one the substitution fails, and the
    // resolver's stop flag is passed on as budget.failed.
    if (!resolver(id, replacement, stop)) {
      if (args.size() == 1) {
        budget.failed = stop;
        return false;
      }
      replacement.assign(args.begin() + 2, args.end());
    }
    // The replacement is charged before it is expanded, and references inside it are charged again
    // as they are replaced. This keeps doubling chains such as --a: var(--b) var(--b) from growing
    // without bound.
    std::uint64_t count = css_count_component_values(replacement, budget.remaining);
    if (budget.remaining < count) {
      budget.failed = true;
      budget.exhausted = true;
      return false;
    }
    // The document's allowance is optional and shared beyond this budget. Both limits are tested
    // before either is reduced, so a refused replacement costs nothing.
    if (budget.document) {
      if (budget.document->remaining < count) {
        budget.failed = true;
        budget.exhausted = true;
        return false;
      }
      budget.document->remaining -= count;
    }
    budget.remaining -= count;
    visiting.insert(id);
    bool ok = css_substitute_var(names, replacement, resolver, visiting, depth + 1, budget);
    // Removed on failure as well as success, and before the next sibling is read, so var(--a)
    // var(--a) is two uses and not a cycle.
    visiting.erase(id);
    if (!ok) return false;
    // Taken after the expansion, which may have changed the length. In [a, var(--x), b] with three
    // replacement values, i goes from 1 to 4 and lands on b; an empty replacement leaves i on the
    // value that moved up.
    std::size_t n = replacement.size();
    values.erase(values.begin() + static_cast<long>(i));
    values.insert(values.begin() + static_cast<long>(i), std::make_move_iterator(replacement.begin()),
                  std::make_move_iterator(replacement.end()));
    i += n;
  }
  return true;
}

namespace {

constexpr std::string_view kAngleUnits[] = {"deg", "grad", "rad", "turn"};
constexpr std::string_view kTimeUnits[] = {"s", "ms"};
constexpr std::string_view kFrequencyUnits[] = {"hz", "khz"};

// The unit tables are in lower case and the unit is folded to match, so MS and Hz are found.
bool unit_in(std::string_view unit, std::span<const std::string_view> units) {
  const std::string lower = css_ascii_lower(std::string(unit));
  return std::find(units.begin(), units.end(), lower) != units.end();
}

// A plain 0 is a number token, not a dimension, so it does not count as a length here.
bool is_length(const CssToken& t) {
  return t.kind == tok::kDimension && css_dimension_unit(t.name).has_value();
}

// Whether one component value is of the named type (a syntax's data type
// name, or a legacy type keyword naming the same).
bool of_type(const CssToken& t, std::string_view type, const DocumentContainer* container) {
  if (type == "*") return true;
  if (type == "number") return t.kind == tok::kNumber;
  // number_type is 1 for a fraction or exponent, so 2.0 and 1e3 are numbers but not integers.
  if (type == "integer") return t.kind == tok::kNumber && t.number_type == 0;
  if (type == "percentage") return t.kind == tok::kPercentage;
  if (type == "length") return is_length(t);
  if (type == "length-percentage") return is_length(t) || t.kind == tok::kPercentage;
  if (type == "angle") return t.kind == tok::kDimension && unit_in(t.name, kAngleUnits);
  if (type == "time") return t.kind == tok::kDimension && unit_in(t.name, kTimeUnits);
  if (type == "frequency") return t.kind == tok::kDimension && unit_in(t.name, kFrequencyUnits);
  if (type == "color") return web_color_parse(t, container).has_value();
  if (type == "custom-ident") {
    const std::string ident = css_token_ident_text(t);
    return !ident.empty() && ident != "initial" && ident != "inherit" && ident != "unset" && ident != "revert" &&
           ident != "default";
  }
  return false;
}

// The types a type() syntax or a legacy type keyword allows, none when the
// syntax is not one this reader knows (a malformed reference).
std::optional<std::vector<std::string>> allowed_types(const CssTokens& type) {
  static constexpr std::array<std::string_view, 11> kTypes = {
      "number", "integer", "percentage", "length", "length-percentage", "angle",
      "time",   "frequency", "color",    "custom-ident", "*"};
  std::vector<std::string> out;
  // A bare keyword names exactly one type; alternatives need the type() form.
  if (type.size() == 1 && type[0].kind == tok::kIdent) {
    const std::string name = css_token_ident_text(type[0]);
    if (name == "string" || name == "url" || std::find(kTypes.begin(), kTypes.end(), name) == kTypes.end())
      return std::nullopt;
    return std::vector<std::string>{name};
  }
  if (type.size() != 1 || type[0].kind != tok::kFunction || css_ascii_lower(type[0].name) != "type")
    return std::nullopt;
  // <a> | <b> | *, whitespace between.
  const CssTokens& syntax = type[0].children;
  // Tracks whether a type or a bar is due next, so two types in a row and a doubled bar are both
  // rejected.
  bool want_bar = false;
  for (std::size_t i = 0; i < syntax.size(); ++i) {
    const CssToken& t = syntax[i];
    if (t.kind == tok::kWhitespace) continue;
    if (want_bar) {
      if (!t.is_delim('|')) return std::nullopt;
      want_bar = false;
      continue;
    }
    if (t.is_delim('*')) {
      out.emplace_back("*");
    } else if (t.is_delim('<') && i + 2 < syntax.size() && syntax[i + 1].kind == tok::kIdent &&
               syntax[i + 2].is_delim('>')) {
      // The angle brackets and the name are three adjacent tokens, so whitespace inside them is
      // refused. The syntax <length> | <color> gives the list length, color.
      const std::string name = css_token_ident_text(syntax[i + 1]);
      if (name == "*" || std::find(kTypes.begin(), kTypes.end(), name) == kTypes.end()) return std::nullopt;
      out.push_back(name);
      i += 2;
    } else {
      return std::nullopt;
    }
    want_bar = true;
  }
  // want_bar is false after a trailing bar, so <length> | fails just as an empty type() does.
  if (out.empty() || !want_bar) return std::nullopt;
  return out;
}

// Works on its own copy and strips only the ends; a list of nothing but whitespace becomes empty.
CssTokens trimmed(CssTokens list) {
  while (!list.empty() && list.back().kind == tok::kWhitespace) list.pop_back();
  std::size_t lead = 0;
  while (lead < list.size() && list[lead].kind == tok::kWhitespace) ++lead;
  list.erase(list.begin(), list.begin() + static_cast<long>(lead));
  return list;
}

// The attribute's text as the reference's type reads it; none when it is
// not of that type.
std::optional<CssTokens> typed_value(std::string_view text, const CssTokens& type,
                                     const DocumentContainer* container, bool& malformed) {
  // Without a type the text is taken as a string, whatever it holds, so its content is not parsed
  // as values.
  if (type.empty() || (type.size() == 1 && (css_token_ident_text(type[0]) == "raw-string" ||
                                            css_token_ident_text(type[0]) == "string"))) {
    // A string token of the text, read from its quoted form.
    std::string quoted = "\"";
    for (const char c : text) {
      // Quotes and backslashes are escaped so that the text cannot end the string early: a"b is
      // read from "a\"b".
      if (c == '"' || c == '\\') quoted += '\\';
      // Line breaks are escaped, as a string token holds none.
      if (c == '\n' || c == '\r' || c == '\f') {
        // The space after the hex digits ends the escape; without it a following b would be read
        // as one more digit.
        quoted += c == '\n' ? "\\a " : c == '\r' ? "\\d " : "\\c ";
        continue;
      }
      quoted += c;
    }
    return css_parse_component_values(quoted + "\"", parse_mode::kNested);
  }
  const CssTokens value = trimmed(css_parse_component_values(text, parse_mode::kNested));
  // A unit: the text is a number, given that unit.
  const bool percent = type.size() == 1 && type[0].is_delim('%');
  const std::string unit = type.size() == 1 ? css_token_ident_text(type[0]) : std::string();
  if (percent || css_dimension_unit(unit) || unit_in(unit, kAngleUnits) || unit_in(unit, kTimeUnits) ||
      unit_in(unit, kFrequencyUnits)) {
    // The text must be a single number without a unit of its own: with px, 10 becomes 10px, while
    // 10em is refused. A number token also means that the search for a first character below finds
    // one.
    if (value.size() != 1 || value[0].kind != tok::kNumber) return std::nullopt;
    const std::size_t first = text.find_first_not_of(" \t\n\r\f");
    const std::string number(text.substr(first, text.find_last_not_of(" \t\n\r\f") + 1 - first));
    CssTokens out = trimmed(css_parse_component_values(number + (percent ? "%" : unit), parse_mode::kNested));
    if (out.size() != 1) return std::nullopt;
    return out;
  }
  const std::optional<std::vector<std::string>> types = allowed_types(type);
  if (!types) {
    // Keeps a bad type apart from text that merely does not fit: the first fails the whole
    // substitution, the second lets the fallback stand in.
    malformed = true;
    return std::nullopt;
  }
  // A * anywhere in the list accepts the whole value, even empty or several values long; the other
  // types need exactly one.
  if (std::find(types->begin(), types->end(), "*") != types->end()) return value;
  if (value.size() != 1) return std::nullopt;
  for (const std::string& t : *types) {
    if (of_type(value[0], t, container)) return value;
  }
  return std::nullopt;
}

}  // namespace

// Looks through functions and blocks at any depth and stops at the first match.
bool css_tokens_have_attr(const CssTokens& list) {
  for (const CssToken& t : list) {
    if (t.kind == tok::kFunction && css_ascii_iequal(t.name, "attr")) return true;
    if (t.kind <= tok::kFunction && css_tokens_have_attr(t.children)) return true;
  }
  return false;
}

// Inserted values are not scanned again, so an attribute whose text spells attr() cannot start a
// loop, and no set of visited names is needed.
bool css_substitute_attr(CssTokens& values, const AttrLookup& lookup, const DocumentContainer* container,
                         VarBudget& budget) {
  for (std::size_t i = 0; i < values.size();) {
    CssToken& t = values[i];
    if (!(t.kind == tok::kFunction && css_ascii_iequal(t.name, "attr"))) {
      if (t.kind <= tok::kFunction && !css_substitute_attr(t.children, lookup, container, budget)) return false;
      ++i;
      continue;
    }
    // The name, the type up to the first comma, the fallback after it.
    const CssTokens& args = t.children;
    // Commas inside nested functions or blocks sit in their children, so only one at the top level
    // splits the arguments. Without one, comma equals the size and everything belongs to the head.
    std::size_t comma = 0;
    while (comma < args.size() && !args[comma].is_delim(',')) ++comma;
    CssTokens head = trimmed(CssTokens(args.begin(), args.begin() + static_cast<long>(comma)));
    if (head.empty() || head[0].kind != tok::kIdent) return false;
    const std::string name = css_ascii_lower(head[0].name);
    const CssTokens type = trimmed(CssTokens(head.begin() + 1, head.end()));
    std::optional<CssTokens> fallback;
    if (comma < args.size()) {
      fallback = trimmed(CssTokens(args.begin() + static_cast<long>(comma) + 1, args.end()));
      if (!css_custom_value_ok(*fallback)) return false;
    }
    std::optional<CssTokens> replacement;
    bool malformed = false;
    if (const std::optional<std::string_view> text = lookup(name)) {
      replacement = typed_value(*text, type, container, malformed);
    } else if (!type.empty()) {
      // Checked even for a missing attribute: a malformed type fails alike.
      typed_value("", type, container, malformed);
    }
    if (malformed) return false;
    // Reached both for a missing attribute and for text not of the type; either one needs a
    // fallback to succeed.
    if (!replacement) {
      if (!fallback) return false;
      replacement = std::move(fallback);
    }
    const std::uint64_t count = css_count_component_values(*replacement, budget.remaining);
    // Both allowances are compared before either is charged, so a refusal leaves them unchanged.
    if (budget.remaining < count || (budget.document && budget.document->remaining < count)) {
      budget.failed = true;
      budget.exhausted = true;
      return false;
    }
    budget.remaining -= count;
    if (budget.document) budget.document->remaining -= count;
    const std::size_t n = replacement->size();
    // The erase invalidates t and args, which refer into this list. The name, type and fallback
    // were copied out earlier, so nothing after this point reads the old reference.
    values.erase(values.begin() + static_cast<long>(i));
    values.insert(values.begin() + static_cast<long>(i), std::make_move_iterator(replacement->begin()),
                  std::make_move_iterator(replacement->end()));
    i += n;
  }
  return true;
}

}  // namespace folia
