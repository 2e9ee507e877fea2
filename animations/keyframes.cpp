/*
 * Turns the text of style elements into a table of keyframe lists by rule name. refresh_keyframes
 * builds a key from the theme and the texts and stops when it is unchanged; otherwise it resolves
 * the texts for the theme and passes them to scan_keyframes. That finds the rules in each text in
 * order, cuts their bodies into blocks and stores these sorted by offset. One ScanBudget runs
 * through the whole scan, which a refresh performs under the store's cache lock.
 */
#include "animations/keyframes.h"

#include <algorithm>
#include <mutex>

#include "animations/store.h"
#include "css/declarations.h"
#include "css/values.h"

namespace animations {
namespace {

constexpr std::string_view kKeyword = "keyframes";
constexpr std::string_view kWebkitPrefix = "@-webkit-";

// Running totals over all texts of one scan. Nothing is given back when a later rule replaces one
// of the same name, so replaced keyframes still count.
struct ScanBudget {
  std::size_t keyframes = 0;
  std::size_t bytes = 0;
  bool exhausted = false;
};

// The caller must leave room for the whole keyword from `at` on. Only the text's bytes are
// lower-cased, so kKeyword itself must be lower case.
bool keyword_at(std::string_view text, std::size_t at) {
  for (std::size_t i = 0; i < kKeyword.size(); ++i) {
    if (css::css_lower_byte(text[at + i]) != kKeyword[i]) return false;
  }
  return true;
}

bool rule_prefix_before(std::string_view text, std::size_t at) {
  if (at == 0) return false;
  if (text[at - 1] == '@') return true;
  // The size test comes first because the subtraction would wrap for a match near the start of the
  // text.
  return at >= kWebkitPrefix.size() && text.substr(at - kWebkitPrefix.size(), kWebkitPrefix.size()) == kWebkitPrefix;
}

// Spaces are trimmed before the quotes, so those inside the quotes stay part of the name.
std::string rule_name(std::string_view raw) {
  std::string name = css::css_trim_to_string(raw);
  std::size_t lead = 0;
  while (lead < name.size() && (name[lead] == '\'' || name[lead] == '"')) ++lead;
  name.erase(0, lead);
  while (!name.empty() && (name.back() == '\'' || name.back() == '"')) name.pop_back();
  return name;
}

// "25%" gives 0.25; a selector that is neither a keyword nor a percentage gives none, and the
// caller skips it alone.
std::optional<double> selector_offset(const std::string& piece) {
  std::string s = css::css_lower(css::css_trim(piece));
  if (s == "from") return 0.0;
  if (s == "to") return 1.0;
  if (!s.empty() && s.back() == '%') {
    if (std::optional<double> n = css::css_parse_number(std::string_view(s).substr(0, s.size() - 1))) return *n / 100;
  }
  return std::nullopt;
}

// Appends the keyframes of one rule body; false when the budget ran out.
bool scan_rule_body(std::string_view body, TimingFunctionCache& cache, std::vector<StyleKeyframe>& keyframes,
                    ScanBudget& budget) {
  std::size_t pos = 0;
  while (pos < body.size()) {
    std::size_t open = body.find('{', pos);
    if (open == std::string_view::npos) break;
    std::size_t close = body.find('}', open + 1);
    if (close == std::string_view::npos) break;
    StyleKeyframe block;
    std::size_t block_bytes = 0;
    for (css::InlineDeclaration& d : css::css_parse_declarations(body.substr(open + 1, close - open - 1))) {
      if (d.name == "animation-timing-function") {
        block.easing = parse_timing_function(cache, d.value);
      } else {
        // The sizes are read before the strings are moved away on the next line.
        block_bytes += d.name.size() + d.value.size();
        block.declarations.emplace_back(std::move(d.name), std::move(d.value));
      }
    }
    // Each valid selector gets its own copy of the block and is charged for it: "0%, 50%" over 30
    // bytes of declarations adds two keyframes and 60 bytes.
    for (const std::string& piece : css::css_split_list(body.substr(pos, open - pos), ',')) {
      std::optional<double> offset = selector_offset(piece);
      if (!offset) continue;
      if (budget.keyframes + 1 > kKeyframeLimit || budget.bytes + block_bytes > kKeyframeBytesLimit) {
        budget.exhausted = true;
        return false;
      }
      ++budget.keyframes;
      budget.bytes += block_bytes;
      StyleKeyframe keyframe = block;
      keyframe.offset = *offset;
      keyframes.push_back(std::move(keyframe));
    }
    pos = close + 1;
  }
  return true;
}

void insert_rule(KeyframesTable& table, std::string name, std::vector<StyleKeyframe> keyframes) {
  // The stable sort keeps keyframes with equal offsets in source order.
  std::stable_sort(keyframes.begin(), keyframes.end(),
                   [](const StyleKeyframe& a, const StyleKeyframe& b) { return a.offset < b.offset; });
  // A later rule replaces an earlier one of the same name as a whole; their keyframes are not
  // merged.
  table.insert_or_assign(std::move(name), std::move(keyframes));
}

void scan_style_text(std::string_view text, TimingFunctionCache& cache, KeyframesTable& table, ScanBudget& budget) {
  // The next '{' is remembered between matches and searched for again only once the scan has
  // passed it, so repeated keywords don't rescan the same stretch.
  std::size_t next_brace = text.find('{');
  std::size_t pos = 0;
  while (text.size() >= kKeyword.size() && pos <= text.size() - kKeyword.size()) {
    if (!keyword_at(text, pos)) {
      ++pos;
      continue;
    }
    std::size_t after = pos + kKeyword.size();
    if (next_brace != std::string_view::npos && next_brace < after) next_brace = text.find('{', after);
    if (next_brace == std::string_view::npos) return;  // no rule can start from here on
    if (!rule_prefix_before(text, pos)) {
      ++pos;
      continue;
    }
    std::size_t open = next_brace;
    std::size_t close = std::string_view::npos;
    std::size_t depth = 0;
    // Counting starts on the rule's own '{', so depth is at least 1 before a '}' lowers it, and
    // the blocks' inner braces don't end the rule.
    for (std::size_t i = open; i < text.size(); ++i) {
      if (text[i] == '{') {
        ++depth;
      } else if (text[i] == '}' && --depth == 0) {
        close = i;
        break;
      }
    }
    if (close == std::string_view::npos) return;
    std::vector<StyleKeyframe> keyframes;
    bool complete = scan_rule_body(text.substr(open + 1, close - open - 1), cache, keyframes, budget);
    // Inserted even when the budget ran out, so the keyframes read up to then are kept.
    insert_rule(table, rule_name(text.substr(after, open - after)), std::move(keyframes));
    if (!complete) return;
    pos = close + 1;
    if (next_brace < pos) next_brace = text.find('{', pos);
  }
}

}  // namespace

void StyleTextSource::collect_style_elements(std::vector<std::uint32_t>& elements, std::string& key) const {
  for (std::size_t i = 0; i < texts_.size(); ++i) {
    elements.push_back(static_cast<std::uint32_t>(i));
    key += texts_[i];
    // The separator keeps the texts "ab", "c" from giving the same key as "a", "bc".
    key += '\x01';
  }
}

KeyframesTable scan_keyframes(const std::vector<std::string>& style_texts, TimingFunctionCache& cache) {
  KeyframesTable table;
  ScanBudget budget;
  for (const std::string& text : style_texts) {
    scan_style_text(text, cache, table, budget);
    if (budget.exhausted) break;
  }
  return table;
}

void refresh_keyframes(AnimationStore& store, std::string& style_sheet_key, const StyleSheetSource& source) {
  bool dark = source.dark();
  // The theme is part of the key because the same texts resolve differently for light and dark.
  std::string key(1, dark ? 'd' : 'l');
  std::vector<std::uint32_t> elements;
  source.collect_style_elements(elements, key);
  if (key == style_sheet_key) return;
  style_sheet_key = std::move(key);
  std::vector<std::string> texts;
  texts.reserve(elements.size());
  for (std::uint32_t element : elements) {
    texts.push_back(css::css_resolve_light_dark(source.rewrite_color_scheme(source.style_text(element), dark), dark, 0));
  }
  std::lock_guard<std::mutex> hold(store.caches->lock);
  store.keyframes = scan_keyframes(texts, store.caches->timing);
  store.paint_classes.clear();
}

}  // namespace animations
