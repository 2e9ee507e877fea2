/*
 * Turns sheet bytes, or the values of a block, into rules on a StyleSheet. Both parse entry points
 * record their media list, wrap the input in a token stream and pass it to walk_rules, which hands
 * each consumed rule to walk_rule. Imports and block at-rules call an entry point again, so
 * nesting is plain recursion, with the media list growing on the way down. One SheetContext is
 * shared by the whole recursion and carries the name table, the import depth and the collected
 * media lists.
 */
#include "folia/css/stylesheet.h"

#include "folia/css/declaration.h"
#include "folia/css/properties.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace folia {

using namespace names;

namespace {

void append_utf8(std::string& out, std::uint32_t cp) { css_append_code_point(out, cp); }

// The UTF-8 decoder of the Encoding Standard: each invalid or truncated
// sequence becomes one U+FFFD.
std::string decode_utf8(std::string_view b) {
  std::string out;
  out.reserve(b.size());
  std::size_t i = 0;
  while (i < b.size()) {
    auto c = static_cast<unsigned char>(b[i]);
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    int need;
    std::uint32_t cp;
    // lo and hi bound the first continuation byte only. E0 and F0 raise lo to refuse overlong
    // forms, ED lowers hi to keep surrogates out, and F4 lowers it to stay within 10FFFF.
    unsigned char lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF) {
      need = 1;
      cp = c & 0x1F;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need = 2;
      cp = c & 0x0F;
      if (c == 0xE0) lo = 0xA0;
      if (c == 0xED) hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
      need = 3;
      cp = c & 0x07;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;
    } else {
      append_utf8(out, 0xFFFD);
      ++i;
      continue;
    }
    // On a failure j stops at the first byte that does not fit. For ED A0 80 that is A0, above 9F,
    // so ED gives one U+FFFD and A0 and 80 then give one each.
    std::size_t j = i + 1;
    bool ok = true;
    for (int k = 0; k < need; ++k, ++j) {
      if (j >= b.size()) {
        ok = false;
        break;
      }
      auto d = static_cast<unsigned char>(b[j]);
      unsigned char l = k == 0 ? lo : 0x80, h = k == 0 ? hi : 0xBF;
      if (d < l || d > h) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (d & 0x3F);
    }
    if (!ok) {
      append_utf8(out, 0xFFFD);
      i = j;  // the byte that broke the sequence is decoded by itself
      continue;
    }
    append_utf8(out, cp);
    i = j;
  }
  return out;
}

std::string decode_utf16(std::string_view b, bool little) {
  std::string out;
  std::size_t i = 0;
  // Reads two bytes, so the caller has to check first that k + 1 is inside the input.
  auto unit = [&](std::size_t k) -> std::uint32_t {
    auto x = static_cast<unsigned char>(b[k]), y = static_cast<unsigned char>(b[k + 1]);
    return little ? (x | (y << 8)) : ((x << 8) | y);
  };
  while (i + 1 < b.size()) {
    std::uint32_t u = unit(i);
    i += 2;
    if (u >= 0xD800 && u <= 0xDBFF) {
      if (i + 1 < b.size()) {
        std::uint32_t v = unit(i);
        if (v >= 0xDC00 && v <= 0xDFFF) {
          // D83D DE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600.
          append_utf8(out, 0x10000 + ((u - 0xD800) << 10) + (v - 0xDC00));
          i += 2;
          continue;
        }
      }
      // Only the unpaired high surrogate has been consumed here; the unit after it is decoded on
      // its own next.
      append_utf8(out, 0xFFFD);
      continue;
    }
    if (u >= 0xDC00 && u <= 0xDFFF) {
      append_utf8(out, 0xFFFD);
      continue;
    }
    append_utf8(out, u);
  }
  if (i < b.size()) append_utf8(out, 0xFFFD);
  return out;
}


// Each nesting level adds one query list. The outer list is copied, not extended, because rules
// already added may share it. An empty query list sets no condition, so the outer pointer is
// returned as it is, null included.
std::shared_ptr<MediaList> nested_media(const std::shared_ptr<MediaList>& outer, MediaQueryList list) {
  if (list.empty()) return outer;
  auto m = std::make_shared<MediaList>();
  if (outer) m->lists = outer->lists;
  m->lists.push_back(std::move(list));
  return m;
}

MediaParseContext media_context(SheetContext& ctx) {
  return MediaParseContext(ctx.names, ctx.container, ctx.features, ctx.root_font_size);
}

// Adds one rule to the sheet; `imports_allowed` ends at the first rule that
// is not an @import.
void walk_rule(StyleSheet& sheet, CssRawRule& rule, const std::string& base_url, SheetContext& ctx,
               const std::shared_ptr<MediaList>& media, bool& imports_allowed) {
  if (rule.is_at_rule) {
    std::string name = css_ascii_lower(rule.name);
    if (ctx.container && !ctx.container->at_rule_supported(name)) return;
    StringId id = ctx.names.intern(name);
    bool has_block = rule.block.kind == tok::kBraceBlock;
    if (id == kImport) {
      if (!imports_allowed) return;
      std::size_t i = 0;
      css_skip_whitespace(rule.prelude, i);
      if (i >= rule.prelude.size()) return;
      std::optional<std::string> url = css_url_from_token(rule.prelude[i]);
      if (!url && rule.prelude[i].kind == tok::kString) url = rule.prelude[i].name;
      if (!url) return;
      CssTokens rest(rule.prelude.begin() + static_cast<long>(i) + 1, rule.prelude.end());
      auto list = nested_media(media, media_query_list_parse(rest, media_context(ctx)));
      // Nothing is loaded at the depth bound or without a container, but the import's media list
      // is still recorded, as css_parse_stylesheet would have done.
      if (ctx.import_depth >= kMaxImportDepth || !ctx.container) {
        if (list) sheet_context_push_media_list(ctx, list);
        return;
      }
      // Starts as the importing sheet's base; import_css takes it by reference and can set the
      // base for URLs in the imported text.
      std::string import_base = base_url;
      std::string text = ctx.container->import_css(*url, import_base);
      // Raised only around the nested parse, so it counts nesting and not the number of imports:
      // two imports side by side are read at the same depth.
      ++ctx.import_depth;
      css_parse_stylesheet(sheet, text, import_base, ctx, list, true);
      --ctx.import_depth;
    } else if (id == kMedia) {
      if (!has_block) return;
      auto list = nested_media(media, media_query_list_parse(rule.prelude, media_context(ctx)));
      css_parse_stylesheet_values(sheet, std::move(rule.block.children), base_url, ctx, list, false);
      imports_allowed = false;
    } else if (id == kSupports) {
      if (!has_block) return;
      // Set before the condition is evaluated, so a block whose condition is false or malformed
      // ends the imports too.
      imports_allowed = false;
      CssTokens prelude = css_build_component_values(std::move(rule.prelude));
      std::size_t pos = 0;
      bool result = false;
      SupportsContext sc{ctx.names, ctx.container};
      if (!supports_condition_eval(prelude, pos, result, sc)) return;
      css_skip_whitespace(prelude, pos);
      // The condition has to use up the whole prelude: junk after a true condition drops the
      // block.
      if (pos != prelude.size() || !result) return;
      css_parse_stylesheet_values(sheet, std::move(rule.block.children), base_url, ctx, media, false);
    } else if (id == kLayer) {
      // The statement form without a block returns before imports_allowed is cleared, which lets
      // an @import follow it.
      if (!has_block) return;
      ++sheet.layer_depth;
      css_parse_stylesheet_values(sheet, std::move(rule.block.children), base_url, ctx, media, false);
      --sheet.layer_depth;
      imports_allowed = false;
    }
    return;
  }
  SelectorCounters counters;
  CssSelectorList selectors = selector_list_parse(ctx.names, rule.prelude, 0, ctx.quirks, counters);
  // A rule dropped for its selectors leaves imports_allowed as it was.
  if (selectors.empty()) return;
  auto style = std::make_shared<Style>();
  css_parse_style_block(*style, ctx.names, std::move(rule.block.children), base_url, ctx.container);
  style->values.shrink_to_fit();
  style_sheet_add_rule(sheet, std::move(selectors), std::move(style), media);
  imports_allowed = false;
}

// Adds each rule as soon as it is consumed and then drops it, so only one
// rule's values are held at once.
void walk_rules(StyleSheet& sheet, CssTokenStream& stream, const std::string& base_url, SheetContext& ctx,
                const std::shared_ptr<MediaList>& media, bool imports_allowed) {
  // imports_allowed is this call's own copy. The lambda updates it by reference from rule to rule,
  // and the caller's flag is not touched.
  const bool top_level = imports_allowed;
  css_consume_rules(stream, top_level,
                    [&](CssRawRule& rule) { walk_rule(sheet, rule, base_url, ctx, media, imports_allowed); });
}

}  // namespace

void sheet_context_push_media_list(SheetContext& context, const std::shared_ptr<MediaList>& list) {
  if (context.media_lists_borrowed) kelvo::fatal("the media list collection is not borrowed while a sheet is parsed");
  context.media_lists.push_back(list);
}

std::string css_decode_sheet_bytes(std::string_view bytes) {
  if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") return decode_utf8(bytes.substr(3));
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFF\xFE") return decode_utf16(bytes.substr(2), true);
  if (bytes.size() >= 2 && bytes.substr(0, 2) == "\xFE\xFF") return decode_utf16(bytes.substr(2), false);
  return decode_utf8(bytes);
}

void css_parse_stylesheet(StyleSheet& sheet, std::string_view bytes, std::string base_url, SheetContext& context,
                          std::shared_ptr<MediaList> media, bool imports_allowed) {
  if (media) sheet_context_push_media_list(context, media);
  // The tokens are read as the rules take them: the sheet's tokens are never
  // all held at once.
  const std::string text = css_preprocess(css_decode_sheet_bytes(bytes));
  // The stream reads through a view, so text has to outlive it.
  CssTokenStream stream{std::string_view(text)};
  walk_rules(sheet, stream, base_url, context, media, imports_allowed);
}

void css_parse_stylesheet_values(StyleSheet& sheet, CssTokens values, std::string base_url, SheetContext& context,
                                 std::shared_ptr<MediaList> media, bool imports_allowed) {
  if (media) sheet_context_push_media_list(context, media);
  CssTokenStream stream(std::move(values));
  walk_rules(sheet, stream, base_url, context, media, imports_allowed);
}

}  // namespace folia
