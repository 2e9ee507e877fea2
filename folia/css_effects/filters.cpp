/*
 * Reads the two filter properties of an element from their declared tokens and turns them into
 * lists ready for use in pixels. Parsing is separate from computing: the parser keeps lengths as
 * declared, and the compute step then resolves them, limits their size and fills in the current
 * colour. That step reads the element's font metrics, its colour and the context's units, so these
 * must be set before it runs. A list that fails to parse counts as no filter at all.
 */
#include "folia/css_effects/filters.h"

#include <algorithm>
#include <cmath>

#include "folia/css/color.h"
#include "folia/css/component.h"
#include "folia/document/document.h"
#include "folia/element/revert_units.h"
#include "folia/element/style_resolve.h"

namespace folia {

using namespace names;

namespace {

// Counted after white space is dropped, so it limits the number of functions.
constexpr std::size_t kMaxFilterComponents = 32;

struct AmountName {
  std::string_view name;
  FilterKind kind;
};
constexpr AmountName kAmountNames[] = {
    {"brightness", FilterKind::kBrightness}, {"contrast", FilterKind::kContrast}, {"grayscale", FilterKind::kGrayscale},
    {"invert", FilterKind::kInvert},         {"opacity", FilterKind::kOpacity},   {"saturate", FilterKind::kSaturate},
    {"sepia", FilterKind::kSepia},
};

// Brightness, contrast and saturate are not in this group: 250% stays 2.5 for them but becomes 1
// for grayscale.
bool capped_at_one(FilterKind k) {
  return k == FilterKind::kGrayscale || k == FilterKind::kInvert || k == FilterKind::kOpacity ||
         k == FilterKind::kSepia;
}

// Commas are dropped like white space, so arguments may be separated by either.
bool skipped(const CssToken& t) { return t.kind == tok::kWhitespace || t.is_delim(','); }

bool read_length(const CssToken& t, CssLength& out, bool non_negative) {
  return css_value_from_tokens(out, t, value_flag::kLength | (non_negative ? value_flag::kNonNegative : 0));
}

bool read_function(const CssToken& fn, FilterFunction& f, const DocumentContainer* container) {
  CssTokens args;
  for (const CssToken& t : fn.children) {
    if (skipped(t)) continue;
    args.push_back(t);
    // Folding works on the copy in args, which leaves the declared tokens unchanged.
    if (!fold_calc_argument(args.back())) return false;
  }
  const std::string name = css_ascii_lower(fn.name);
  if (name == "blur") {
    f.kind = FilterKind::kBlur;
    if (args.size() > 1) return false;
    // With no argument the blur keeps the zero length set by parse_filter_list.
    return args.empty() || read_length(args[0], f.blur, true);
  }
  if (name == "hue-rotate") {
    f.kind = FilterKind::kHueRotate;
    if (args.size() > 1) return false;
    // A plain 0 is accepted without a unit; it and an empty list leave the amount at its default.
    if (args.empty() || (args[0].kind == tok::kNumber && args[0].value == 0)) return true;
    auto degrees = css_parse_angle(args[0], false);
    if (!degrees) return false;
    f.amount = *degrees;
    return std::isfinite(f.amount);
  }
  if (name == "drop-shadow") {
    f.kind = FilterKind::kDropShadow;
    if (args.empty() || args.size() > 4) return false;
    CssLength* lengths[] = {&f.offset_x, &f.offset_y, &f.blur};
    std::size_t read = 0;
    bool colour = false;
    for (const CssToken& a : args) {
      // Lengths fill offset x, offset y and blur in that order. A token that is not a length, or
      // that comes after three of them, has to be the one colour.
      if (read < 3 && read_length(a, *lengths[read], false)) {
        ++read;
        continue;
      }
      if (colour) return false;
      auto c = web_color_parse(a, container);
      if (!c) return false;
      f.color = *c;
      colour = true;
    }
    // Both offsets are required, while blur and colour are optional.
    if (read < 2) return false;
    // The loop reads all three lengths with negatives allowed, since offsets may be negative, so
    // blur is checked afterwards. A calc has no plain value to test yet.
    return !(f.blur.calc == nullptr && f.blur.value < 0);
  }
  for (const AmountName& entry : kAmountNames) {
    if (entry.name != name) continue;
    f.kind = entry.kind;
    // The amount used when the function has no argument.
    f.amount = 1;
    if (args.size() > 1) return false;
    if (args.size() == 1) {
      if (args[0].kind == tok::kPercentage) {
        f.amount = args[0].value / 100.0f;
      } else if (args[0].kind == tok::kNumber) {
        f.amount = args[0].value;
      } else {
        return false;
      }
      // Written as a negation so that NaN is refused along with negative amounts.
      if (!(f.amount >= 0)) return false;
    }
    if (capped_at_one(f.kind) && f.amount > 1) f.amount = 1;
    return std::isfinite(f.amount);
  }
  return false;
}

// A computed filter length read as pixels: keywords count as 0, a calc tree
// as its value without a context.
float filter_px(const CssLength& l) {
  if (l.is_keyword) return 0;
  if (l.calc) {
    float v = css_length_to_px(*l.calc, nullptr, 0);
    return std::isfinite(v) ? v : 0;
  }
  return l.value;
}

void compute_one(StyleContext& c, ComputedStyle& s, StringId id, std::vector<FilterFunction>& list) {
  list.clear();
  const PropertyValue* v = c.declared && maybe_declared(c, id) ? c.declared->find(id) : nullptr;
  if (!v || v->kind != ValueKind::Tokens) return;
  // The parser empties the list on failure, so returning here leaves the element without filters.
  if (!parse_filter_list(v->get<CssTokens>(), list, &c.handle.container)) return;
  for (FilterFunction& f : list) {
    // Must come before filter_px, which takes a plain value to be pixels already: 2em has to be
    // converted before its number is read.
    for (CssLength* l : {&f.offset_x, &f.offset_y, &f.blur}) css_length_resolve_px(c.units, *l, s.font.metrics);
    // Blur is limited to 256 pixels and offsets to 1024 either way, so an offset of -5000 becomes
    // -1024.
    f.blur = CssLength::px(std::min(filter_px(f.blur), 256.0f));
    f.offset_x = CssLength::px(std::clamp(filter_px(f.offset_x), -1024.0f, 1024.0f));
    f.offset_y = CssLength::px(std::clamp(filter_px(f.offset_y), -1024.0f, 1024.0f));
    if (f.color.is_current_color) f.color = s.color;
  }
}

}  // namespace

bool parse_filter_list(const CssTokens& values, std::vector<FilterFunction>& out, const DocumentContainer* container) {
  out.clear();
  CssTokens components;
  for (const CssToken& t : values) {
    if (t.kind != tok::kWhitespace) components.push_back(t);
  }
  if (components.empty()) return true;
  // Accepted only when alone; next to a function it is not a function token and fails the list
  // below.
  if (components.size() == 1 && css_is_ident(components[0], "none")) return true;
  if (components.size() > kMaxFilterComponents) return false;
  for (const CssToken& t : components) {
    FilterFunction f;
    // Sets all three lengths to zero, since most functions never write them and compute_one
    // resolves them for every entry.
    f.offset_x = f.offset_y = f.blur = CssLength::make(unit::kNone, 0);
    if (t.kind != tok::kFunction || !read_function(t, f, container)) {
      out.clear();
      return false;
    }
    out.push_back(std::move(f));
  }
  return true;
}

void compute_filter_lists(ComputedStyle& s, StyleContext& c) {
  compute_one(c, s, kFilter, s.filter);
  compute_one(c, s, kBackdropFilter, s.backdrop_filter);
  // Only ever set here, not cleared, so a single element is enough to mark the document.
  if (!s.backdrop_filter.empty()) c.doc.has_backdrop_filter = 1;
}

}  // namespace folia
