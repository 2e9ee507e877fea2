// Typed CSS lengths and calc-like expression trees, and their evaluation.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "folia/css/font_metrics.h"
#include "folia/css/tokenizer.h"

namespace folia {

class DocumentContainer;

// Unit indexes: positions in kCssUnitList.
namespace unit {
inline constexpr std::int32_t kNone = 0, kPercent = 1, kIn = 2, kCm = 3, kMm = 4, kEm = 5, kEx = 6,
                              kPt = 7, kPc = 8, kPx = 9, kVw = 10, kVh = 11, kVmin = 12, kVmax = 13,
                              kRem = 14, kCh = 15, kCalc = 16;
// Marks an absent length in containers of optional lengths.
inline constexpr std::int32_t kAbsent = 17;
}  // namespace unit

inline constexpr std::string_view kCssUnitList = "none;%;in;cm;mm;em;ex;pt;pc;px;vw;vh;vmin;vmax;rem;ch;-fo-calc";

// The unit index of a dimension's unit text (ASCII case-insensitive); only
// units 2 to 15 qualify.
std::optional<std::int32_t> css_dimension_unit(std::string_view unit_text);
// As css_dimension_unit, and also the quarter-millimetre "q" (any case), read
// as millimetres with `value` scaled to match.
// The value of a calc(), min(), max() or clamp() token made of plain numbers
// alone, such as "calc(3 + 5)"; nothing for any other token.
std::optional<float> css_calc_number(const CssToken& token);
std::optional<std::int32_t> css_dimension_read(std::string_view unit_text, float& value);

struct CssCalcNode {
  enum Kind : std::uint8_t { kLeaf = 0, kSum = 1, kProduct = 2, kMin = 3, kMax = 4, kClamp = 5 };
  std::vector<CssCalcNode> operands;
  std::vector<std::int8_t> signs;  // one per operand of a sum
  std::int32_t unit = unit::kNone;
  float value = 0;  // a leaf's number, or a product's factor
  std::uint8_t kind = kLeaf;

  bool is_plain_number() const { return kind == kLeaf && unit == unit::kNone; }
};

struct CssLength {
  std::shared_ptr<const CssCalcNode> calc;  // present only when unit is 16
  std::int32_t unit = unit::kNone;
  float value = 0;           // the number, in the unit
  std::int32_t keyword = 0;  // the keyword's index when is_keyword
  std::uint8_t is_keyword = 0;

  static CssLength px(float v) { return make(unit::kPx, v); }
  static CssLength make(std::int32_t u, float v) {
    CssLength l;
    l.unit = u;
    l.value = v;
    return l;
  }
  static CssLength keyword_at(std::int32_t index) {
    CssLength l;
    l.is_keyword = 1;
    l.keyword = index;
    return l;
  }
  static CssLength absent() { return make(unit::kAbsent, 0); }
  bool is_absent() const { return unit == unit::kAbsent; }
};

bool operator==(const CssCalcNode& a, const CssCalcNode& b);
bool operator==(const CssLength& a, const CssLength& b);

void css_length_set(CssLength& length, std::int32_t unit, float value);
void css_length_set_calc(CssLength& length, std::shared_ptr<const CssCalcNode> tree);

// The document's units context and an element's font metrics, for the unit
// conversion of lengths.
struct UnitsContext {
  const DocumentContainer* container = nullptr;  // points to pixels; 96/72 without one
  float viewport_width = 0;
  float viewport_height = 0;
  float root_font_size = 16;
};
struct LengthContext {
  UnitsContext units;
  FontMetrics font;
};

inline constexpr float kLengthClamp = 33554432.0f;  // 2^25
float css_clamp_px(float v);  // NaN -> 0, then clamped to +-2^25

// Unit conversion of one length to pixels (keywords give 0; calc trees are
// evaluated with the same context and base); NaN gives 0, then clamped.
float layout_resolve_length_clamped(const UnitsContext& units, const CssLength& length, const FontMetrics& font,
                                    float base);

// Expression parser over component values; `pos` advances over what was read.
bool css_length_parse_unary(const CssTokens& list, std::size_t& pos, CssCalcNode& out, int depth);
bool css_length_parse_sum(const CssTokens& list, std::size_t& pos, CssCalcNode& out, int depth);
bool css_length_parse_product(const CssTokens& list, std::size_t& pos, CssCalcNode& out, int depth);

std::size_t css_calc_node_count(const CssCalcNode& tree);
float css_length_to_px(const CssCalcNode& node, const LengthContext* context, float base);
float css_length_against_base(const CssLength& length, float base);
float css_length_plain_px(const CssLength& length);

// Resolution in place of every unit but percentages (which need layout).
void css_length_resolve_px(const UnitsContext& units, CssLength& length, const FontMetrics& font);
std::shared_ptr<const CssCalcNode> css_calc_resolve(const CssLength& length, const LengthContext& context,
                                                    float& out_px);
bool css_calc_only_plain_units(const CssCalcNode& node);
bool css_calc_has_percentage(const CssCalcNode& node);
// A percentage, or a calc tree holding one: the length depends on its base.
bool css_length_has_percentage(const CssLength& length);
std::vector<CssCalcNode> css_calc_nodes_clone(const std::vector<CssCalcNode>& nodes);
void css_calc_leaves_to_px(CssCalcNode& node, const LengthContext& context);

}  // namespace folia
