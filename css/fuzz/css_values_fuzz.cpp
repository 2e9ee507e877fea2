// libFuzzer targets over the widget CSS value readers, one input text each,
// chosen by QM_CSS_FUZZ_TARGET at build time. Each must return on any input
// without a crash or unbounded recursion; the checks below hold on every
// result.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "css/color.h"
#include "css/declarations.h"
#include "css/names.h"
#include "css/transform.h"
#include "css/values.h"

namespace {

[[maybe_unused]] void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
#if QM_CSS_FUZZ_TARGET == 1
  std::uint32_t packed = 0;
  css::parse_color(text, packed);
#elif QM_CSS_FUZZ_TARGET == 2
  css::CssMatrix2D m;
  css::css_parse_transform(text, 100, 50, m);
  float x = 0, y = 0;
  css::css_parse_transform_origin(text, 100, 50, x, y);
#elif QM_CSS_FUZZ_TARGET == 3
  for (const css::InlineDeclaration& d : css::css_parse_declarations(text)) {
    check(!d.name.empty() && css::css_is_valid_property_name(d.name));
  }
#elif QM_CSS_FUZZ_TARGET == 4
  std::string light = css::css_resolve_light_dark(text, false);
  std::string dark = css::css_resolve_light_dark(text, true);
  // Resolution only removes text.
  check(light.size() <= text.size() && dark.size() <= text.size());
#elif QM_CSS_FUZZ_TARGET == 5
  std::string calc = "calc(" + std::string(text);
  if (std::optional<double> t = css::css_parse_time(calc)) check(std::isfinite(*t));
  if (std::optional<double> l = css::css_parse_length_px(calc, 100)) check(std::isfinite(*l));
#endif
  return 0;
}
