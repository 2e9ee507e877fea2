/*
 * Nests a flat token stream into component values, gathers those into raw at-rules and qualified
 * rules, and reads single values as lengths, numbers or keywords. css_consume_component_value is
 * the centre: the block and function readers fill their children through it and it calls them in
 * turn, a mutual recursion counted in the stream's nesting field. The comma and var() helpers look
 * at nested values, so they expect css_build_component_values or a rule reader to have run first.
 */
#include "folia/css/component.h"

#include <cmath>

namespace folia {

namespace {

std::int32_t closer_of(std::int32_t opening) {
  return opening == '(' ? ')' : opening == '[' ? ']' : '}';
}

bool opens_block(std::int32_t kind) { return kind == '(' || kind == '[' || kind == '{'; }

CssToken empty_block(std::int32_t kind, std::string name = {}) {
  CssToken t;
  t.kind = kind;
  t.name = std::move(name);
  return t;
}

// Shared body of simple blocks and functions.
void consume_contents(CssTokenStream& stream, CssToken& out, std::int32_t closer) {
  // At the limit the contents are passed over by css_skip_block, which keeps a list of its own
  // instead of recursing, so very deep input cannot exhaust the call stack. The block itself
  // stays, with no children, and the stream stands after its closer.
  if (stream.nesting >= kCssMaxNesting) {
    css_skip_block(stream, closer);
    return;
  }
  ++stream.nesting;
  // An end-of-input token may also sit in the list itself, so both ends are tested. An unclosed
  // block ends there and keeps the children read so far. A closer of another kind is an ordinary
  // child: "( ] )" holds "]".
  while (!stream.at_end() && stream.peek().kind != tok::kEof) {
    if (stream.peek().kind == closer) {
      stream.take();
      break;
    }
    out.children.push_back(css_consume_component_value(stream));
  }
  --stream.nesting;
}

}  // namespace

CssToken css_consume_component_value(CssTokenStream& stream) {
  // A copy, because take() replaces what peek() referred to. The opening must be taken before the
  // block reader runs, since that starts at the first child.
  std::int32_t kind = stream.peek().kind;
  if (opens_block(kind)) {
    stream.take();
    return css_consume_simple_block(stream, static_cast<char>(kind));
  }
  if (kind == tok::kFunctionToken) {
    CssToken f = stream.take();
    return css_consume_function(stream, std::move(f.name));
  }
  return stream.take();
}

CssToken css_consume_simple_block(CssTokenStream& stream, char opening) {
  // The kind is worked out from the opening character: "(" is 40 and gives -140, "[" is 91 and
  // gives -191, "{" is 123 and gives -223.
  CssToken block = empty_block(-100 - opening);
  consume_contents(stream, block, closer_of(opening));
  return block;
}

CssToken css_consume_function(CssTokenStream& stream, std::string name) {
  CssToken f = empty_block(tok::kFunction, std::move(name));
  consume_contents(stream, f, ')');
  return f;
}

// The opening must already be taken. The stack holds the closers still awaited, and only the
// innermost counts: with ")" awaited, "a [ ) ] ) b" ignores the first ")" because "]" is on top,
// then "]" and ")" empty the stack and "b" is next.
void css_skip_block(CssTokenStream& stream, std::int32_t closer) {
  std::vector<std::int32_t> stack{closer};
  while (!stream.at_end() && stream.peek().kind != tok::kEof) {
    CssToken t = stream.take();
    if (t.kind == stack.back()) {
      stack.pop_back();
      if (stack.empty()) return;
    } else if (opens_block(t.kind)) {
      stack.push_back(closer_of(t.kind));
    } else if (t.kind == tok::kFunctionToken) {
      stack.push_back(')');
    }
  }
}

CssTokens css_build_component_values(CssTokens tokens) {
  CssTokenStream stream(std::move(tokens));
  CssTokens out;
  while (!stream.at_end() && stream.peek().kind != tok::kEof) out.push_back(css_consume_component_value(stream));
  return out;
}

void css_drop_whitespace(CssTokens& list, bool keep_rule) {
  auto keeps = [&](const CssToken* before, const CssToken* after) {
    return keep_rule && before && after && (before->kind == '<' || before->kind == '>') && after->kind == '=';
  };
  if (list.size() <= 50) {
    std::size_t kept = 0;
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (list[i].kind == tok::kWhitespace) {
        // Slots from kept up to i may have been moved from, so the token before is the last one
        // kept.
        const CssToken* before = kept > 0 ? &list[kept - 1] : nullptr;
        const CssToken* after = i + 1 < list.size() ? &list[i + 1] : nullptr;
        if (!keeps(before, after)) continue;
      }
      // Without the test a token would be moved onto itself while nothing has been dropped yet.
      if (kept != i) list[kept] = std::move(list[i]);
      ++kept;
    }
    list.resize(kept);
  } else {
    CssTokens out;
    out.reserve(list.size());
    for (std::size_t i = 0; i < list.size(); ++i) {
      if (list[i].kind == tok::kWhitespace) {
        const CssToken* before = i > 0 ? &list[i - 1] : nullptr;
        const CssToken* after = i + 1 < list.size() ? &list[i + 1] : nullptr;
        if (!keeps(before, after)) continue;
      }
      out.push_back(std::move(list[i]));
    }
    list = std::move(out);
  }
  for (CssToken& t : list) {
    if (t.kind <= tok::kFunction) css_drop_whitespace(t.children, keep_rule);
  }
}

// The next token must be the at-keyword, as its name is taken without a check. A ";" ends the rule
// and is consumed, but one inside parentheses is part of a component value and does not.
CssRawRule css_consume_at_rule(CssTokenStream& stream) {
  CssRawRule rule;
  rule.is_at_rule = 1;
  rule.name = stream.take().name;
  while (true) {
    std::int32_t kind = stream.peek().kind;
    if (stream.at_end() || kind == tok::kEof || kind == ';') {
      if (kind == ';') stream.take();
      return rule;
    }
    if (kind == '{') {
      stream.take();
      rule.block = css_consume_simple_block(stream, '{');
      return rule;
    }
    // In a list that was nested before, the block is one token and not an opening brace.
    if (kind == tok::kBraceBlock) {
      rule.block = stream.take();
      return rule;
    }
    rule.prelude.push_back(css_consume_component_value(stream));
  }
}

// Without a block there is no rule, and the prelude read up to the end of input is dropped. A ";"
// does not stop the reading; it becomes part of the prelude.
std::optional<CssRawRule> css_consume_qualified_rule(CssTokenStream& stream) {
  CssRawRule rule;
  while (true) {
    std::int32_t kind = stream.peek().kind;
    if (stream.at_end() || kind == tok::kEof) return std::nullopt;
    if (kind == '{') {
      stream.take();
      rule.block = css_consume_simple_block(stream, '{');
      return rule;
    }
    if (kind == tok::kBraceBlock) {
      rule.block = stream.take();
      return rule;
    }
    rule.prelude.push_back(css_consume_component_value(stream));
  }
}

void css_consume_rules(CssTokenStream& stream, bool top_level, const std::function<void(CssRawRule&)>& rule) {
  while (!stream.at_end()) {
    std::int32_t kind = stream.peek().kind;
    if (kind == tok::kEof) break;
    if (kind == tok::kWhitespace) {
      stream.take();
    } else if (kind == tok::kAtKeyword) {
      CssRawRule at_rule = css_consume_at_rule(stream);
      rule(at_rule);
    } else if (top_level && (kind == tok::kCdo || kind == tok::kCdc)) {
      stream.take();
    } else if (auto qualified = css_consume_qualified_rule(stream)) {
      // No result means the reader ran to the end of input, so the loop still finishes.
      rule(*qualified);
    }
  }
}

std::vector<CssRawRule> css_consume_rule_list(CssTokenStream& stream, bool top_level) {
  std::vector<CssRawRule> rules;
  css_consume_rules(stream, top_level, [&](CssRawRule& rule) { rules.push_back(std::move(rule)); });
  return rules;
}

CssTokens css_parse_component_values(std::string_view text, int mode) {
  CssTokens tokens = css_tokenize(css_preprocess(text));
  if (mode & parse_mode::kNested) tokens = css_build_component_values(std::move(tokens));
  if (mode >= 2) css_drop_whitespace(tokens, false);
  return tokens;
}

std::string css_token_ident_text(const CssToken& token) {
  if (token.kind != tok::kIdent) return {};
  if (token.name.starts_with("--")) return token.name;
  return css_ascii_lower(token.name);
}

std::vector<std::string_view> css_keyword_list(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(';', start);
    if (end == std::string_view::npos) end = text.size();
    if (end > start) out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return out;
}

// The first match wins, and its position is added to base: with base 10 the third keyword gives
// 12.
KeywordIndex token_keyword_index(const CssToken& token, KeywordList keywords, std::int32_t base) {
  if (token.kind != tok::kIdent) return {};
  std::string text = css_token_ident_text(token);
  for (std::size_t i = 0; i < keywords.size(); ++i) {
    if (keywords[i] == text) return {true, base + static_cast<std::int32_t>(i)};
  }
  return {};
}

// Every refusal comes before the first write, so target is unchanged when the answer is false.
bool css_value_from_tokens(CssLength& target, const CssToken& token, int flags, KeywordList keywords) {
  using namespace value_flag;
  bool numeric = token.kind == tok::kNumber || token.kind == tok::kPercentage || token.kind == tok::kDimension;
  if ((flags & kNonNegative) && numeric && token.value < 0) {
    // A math function's result out of the property's range is clamped into
    // it; a plain negative number is refused.
    if (!token.from_math) return false;
    CssToken zero = token;
    zero.value = 0;
    return css_value_from_tokens(target, zero, flags, keywords);
  }
  switch (token.kind) {
    case tok::kNumber: {
      float mag = std::fabs(token.value);
      // Where no plain number is allowed, only zero passes, as a length without a unit: with
      // kLength alone 0 is taken and 5 refused, and with kPercentage alone both are refused.
      if (!(flags & (kNumber | kInteger)) && mag >= 0.0001f) return false;
      if (!(flags & (kLength | kNumber | kInteger)) && mag < 0.0001f) return false;
      if ((flags & kInteger) && token.number_type == 1) {
        // A math function's result is rounded to the nearest integer (halves upwards); a plain
        // fraction is refused.
        if (!token.from_math) return false;
        // 2.5 becomes 3 and -2.5 becomes -2.
        css_length_set(target, unit::kNone, std::floor(token.value + 0.5f));
        return true;
      }
      css_length_set(target, unit::kNone, token.value);
      return true;
    }
    case tok::kPercentage:
      if (!(flags & kPercentage)) return false;
      css_length_set(target, unit::kPercent, token.value);
      return true;
    case tok::kDimension: {
      if (!(flags & kLength)) return false;
      float value = token.value;
      auto u = css_dimension_read(token.name, value);
      if (!u) return false;
      css_length_set(target, *u, value);
      return true;
    }
    case tok::kIdent: {
      KeywordIndex k = token_keyword_index(token, keywords);
      if (!k.found) return false;
      // The keyword is kept as its position in the list, so the order of that list is part of the
      // value.
      css_length_set(target, unit::kNone, 0);
      target.is_keyword = 1;
      target.keyword = k.value;
      return true;
    }
    case tok::kFunction: {
      // An expression may mix lengths and percentages, so a property that allows just one of them
      // refuses it.
      if ((flags & (kLength | kPercentage)) != (kLength | kPercentage)) return false;
      std::string name = css_ascii_lower(token.name);
      if (name != "calc" && name != "min" && name != "max" && name != "clamp") return false;
      CssTokens one{token};
      std::size_t pos = 0;
      CssCalcNode tree;
      if (!css_length_parse_unary(one, pos, tree, 0)) return false;
      if (tree.is_plain_number()) return false;
      if (css_calc_node_count(tree) > 128) return false;
      css_length_set_calc(target, std::make_shared<const CssCalcNode>(std::move(tree)));
      return true;
    }
    default:
      return false;
  }
}

bool css_tokens_have_var(const CssTokens& list) {
  for (const CssToken& t : list) {
    if (t.kind == tok::kFunction && css_ascii_iequal(t.name, "var")) return true;
    // Finds var() further down too, as in calc(1px + var(--x)). A function opening that has not
    // been nested yet is not matched.
    if (t.kind <= tok::kFunction && css_tokens_have_var(t.children)) return true;
  }
  return false;
}

std::vector<CssTokens> css_split_at_commas(const CssTokens& tokens) {
  // Each group is copied at once from its range, one block apiece.
  std::size_t commas = 0;
  // Commas inside functions and blocks are children of those tokens and do not count. "a,,b" has
  // two commas and gives three groups, the middle one empty.
  for (const CssToken& t : tokens) commas += t.is_delim(',') ? 1 : 0;
  std::vector<CssTokens> groups;
  groups.reserve(commas + 1);
  auto start = tokens.begin();
  for (auto it = tokens.begin(); it != tokens.end(); ++it) {
    if (it->is_delim(',')) {
      groups.emplace_back(start, it);
      start = it + 1;
    }
  }
  groups.emplace_back(start, tokens.end());
  return groups;
}

}  // namespace folia
