// Parse-time evaluation of what needs no layout: constant math, viewport
// units, env() and color-mix().
#pragma once

#include <optional>
#include <string>

#include "folia/css/color.h"
#include "folia/names/string_id.h"

namespace folia {

struct MathValue {
  std::string unit;  // "" number, "%" percentage, else the lowercased unit
  double value = 0;
};

bool css_math_eval(const CssTokens& tokens, std::size_t& cursor, MathValue& out, int depth);
bool css_math_sum(const CssTokens& tokens, std::size_t& cursor, MathValue& out, int depth);
bool css_math_product(const CssTokens& tokens, std::size_t& cursor, MathValue& out, int depth);
// 0 none, 1 vw, 2 vh, 3 vmin, 4 vmax (with or without a d/l/s prefix).
int css_unit_viewport_class(const CssToken& token);
bool color_mix_operand(const CssTokens& tokens, WebColor& color, float& percentage,
                       const DocumentContainer* container);
float color_mix_channel(float mixed_alpha, float w1, float a1, float w2, float a2, float c1, float c2);
CssToken css_token_make(std::int32_t kind, std::string_view text);

bool css_tokens_need_pre_evaluation(const CssTokens& tokens);
bool css_pre_evaluate(StringIdTable& names, CssTokens& tokens, const DocumentContainer* container, int depth);

}  // namespace folia
