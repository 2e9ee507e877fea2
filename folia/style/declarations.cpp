/*
 * Turns declaration text into property values on a Style, reusing earlier parses where the text
 * allows it. A scan first decides whether plain splitting at semicolons is sound; text that fails
 * it is parsed whole, straight into the target. Otherwise each piece is looked up by its text, and
 * a miss is parsed into a scratch Style whose log becomes the reusable result. Results are then
 * replayed onto the target in source order, so a hit and a miss end the same way. The cache's
 * mutex guards its maps and counters but is not held while parsing.
 */
#include "folia/style/declarations.h"

#include <algorithm>
#include <set>

#include "folia/css/declaration.h"
#include "folia/css/document_container.h"

namespace folia {

namespace {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

// Whether the text needs the whole-text parse.
bool needs_general_path(std::string_view text) {
  // The scan below knows nothing of comments, so a quote, bracket or ";" inside one would mislead
  // it.
  if (text.find("/*") != std::string_view::npos) return true;
  std::string stack;
  char quote = 0;
  for (char c : text) {
    if (c == '\\' || c == '}' || c == 0x7F) return true;
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(' || c == '[') {
      stack += c;
    } else if (c == ')' || c == ']') {
      // The kind of bracket matters: "(]" goes to the whole-text parse, though a bare depth count
      // would take it as balanced.
      if (stack.empty() || stack.back() != (c == ')' ? '(' : '[')) return true;
      stack.pop_back();
    }
  }
  return quote != 0 || !stack.empty();
}

// Relies on needs_general_path having refused the text: quotes close and brackets match, so
// `depth` never drops below zero. "color:red; background:url(a;b)" gives two pieces, as the second
// ";" sits at depth 1. The pieces are views into `text`, which the caller uses to compute offsets.
std::vector<std::string_view> split_declarations(std::string_view text) {
  std::vector<std::string_view> out;
  char quote = 0;
  int depth = 0;
  std::size_t start = 0;
  auto push = [&](std::size_t end) {
    std::string_view d = text.substr(start, end - start);
    while (!d.empty() && is_space(d.front())) d.remove_prefix(1);
    while (!d.empty() && is_space(d.back())) d.remove_suffix(1);
    if (!d.empty()) out.push_back(d);
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '(' || c == '[') {
      ++depth;
    } else if (c == ')' || c == ']') {
      --depth;
    } else if (c == ';' && depth == 0) {
      push(i);
      start = i + 1;
    }
  }
  push(text.size());
  return out;
}

ParsedDeclarations parse_one(StringIdTable& names, std::string_view declaration, const DocumentContainer* container,
                             CssTokens* tokens_out) {
  Style scratch;
  // The log must exist before the parse, since the return dereferences it.
  scratch.log.emplace();
  CssTokens tokens = css_parse_component_values(declaration, parse_mode::kNested);
  if (tokens_out) *tokens_out = tokens;
  css_parse_style_block(scratch, names, std::move(tokens), "", container);
  return std::move(*scratch.log);
}

// The tokens at every depth.
std::uint64_t token_count(const CssTokens& tokens) {
  // A token with three childless children counts as 4.
  std::uint64_t n = tokens.size();
  for (const CssToken& t : tokens) n += token_count(t.children);
  return n;
}

}  // namespace

bool tokens_use_viewport_units(const CssTokens& tokens) {
  for (const CssToken& t : tokens) {
    if (t.kind == tok::kDimension) {
      std::string u = css_ascii_lower(t.name);
      if (!u.empty() && (u[0] == 's' || u[0] == 'l' || u[0] == 'd') && u != "deg") {
        std::string rest = u.substr(1);
        if (rest == "vw" || rest == "vh" || rest == "vmin" || rest == "vmax") return true;
      }
      if (u == "vw" || u == "vh" || u == "vmin" || u == "vmax") return true;
    }
    if (!t.children.empty() && tokens_use_viewport_units(t.children)) return true;
  }
  return false;
}

void style_add_declarations(Style& style, StringIdTable& names, DeclarationCache& cache, std::string_view text,
                            const DocumentContainer* container) {
  if (needs_general_path(text)) {
    css_parse_style_block(style, names, css_parse_component_values(text, parse_mode::kNested), "", container);
    return;
  }
  const std::vector<std::string_view> declarations = split_declarations(text);
  bool marker = false;
  for (std::string_view d : declarations) {
    // The prefix is eight bytes long, so "-fo-anim:1" sets the marker and "-fo-animated:1" does
    // not. Once set it holds to the end of the text, this declaration included; earlier ones keep
    // their raw copies.
    if (d.starts_with("-fo-anim")) {
      // The byte after the eight, read in the whole text.
      std::size_t next = static_cast<std::size_t>(d.data() - text.data()) + 8;
      if (next >= text.size() || text[next] == ':' || is_space(text[next])) marker = true;
    }
    std::string key(d);
    // Keeps parses made with and without a container apart. The byte counts towards the length, so
    // a 511-byte declaration still fits the small map and a 512-byte one goes to the large.
    key += container ? '\1' : '\0';
    const bool large = key.size() > kDeclarationCacheMaxKey;
    auto& map = large ? cache.large_entries : cache.entries;
    ParsedDeclarations parsed;
    bool hit = false;
    {
      std::lock_guard lock(cache.mutex);
      if (auto it = map.find(key); it != map.end()) {
        // Copied under the lock, because another thread may clear the map as soon as it is
        // released.
        parsed = it->second;
        hit = true;
        ++cache.hits;
      } else {
        ++cache.misses;
      }
    }
    if (!hit) {
      CssTokens tokens;
      parsed = parse_one(names, d, container, &tokens);
      // Declarations with viewport units are never stored, so they miss and are parsed again each
      // time.
      if (!tokens_use_viewport_units(tokens)) {
        const std::uint64_t estimate = large ? 2 * (key.size() + token_count(tokens) * sizeof(CssToken)) : 0;
        std::lock_guard lock(cache.mutex);
        if (!large) {
          // Checked before inserting, so the map can reach 50001 entries before the next insertion
          // empties it.
          if (cache.entries.size() > kDeclarationCacheMaxEntries ||
              (cache.key_bytes > kDeclarationCacheMaxKeyBytes && !cache.entries.empty())) {
            cache.entries.clear();
            cache.key_bytes = 0;
            ++cache.clears;
          }
          // Two threads can miss on the same key and both parse it; only the insertion that
          // succeeds adds to the byte count, keeping it in step with the map.
          if (cache.entries.emplace(key, parsed).second) cache.key_bytes += key.size();
        } else if (estimate <= kDeclarationCacheLargeBytes / 4) {
          // The new estimate is included here, so `large_bytes` never passes the bound. With
          // 3500000 held, an entry of 800000 empties the map first.
          if (cache.large_bytes + estimate > kDeclarationCacheLargeBytes) {
            cache.large_entries.clear();
            cache.large_bytes = 0;
            ++cache.clears;
          }
          if (cache.large_entries.emplace(key, parsed).second) cache.large_bytes += estimate;
        }
      }
    }
    // `parsed` is this call's own copy, so moving values out of it leaves the cached entry intact.
    for (auto& [value, id] : parsed) {
      // After the marker the animated values apply but make no raw copies,
      // as in the whole-text parse: the declared texts stay the author's.
      if (marker && css_raw_property_table(names).raw_ids.contains(id)) continue;
      style_add_property(style, id, std::move(value));
    }
  }
}

}  // namespace folia
