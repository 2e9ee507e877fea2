// libFuzzer targets over the animation readers, one input text each, chosen
// by QM_ANIMATIONS_FUZZ_TARGET at build time: 1 scans the input as a style
// text for keyframes rules, 2 reads it as a declaration list for animations
// and transitions. Each must return on any input without a crash; the
// checks below hold on every result.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "animations/declarations.h"
#include "animations/keyframes.h"
#include "animations/timing.h"
#include "css/declarations.h"

namespace {

[[maybe_unused]] void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  animations::TimingFunctionCache cache;
#if QM_ANIMATIONS_FUZZ_TARGET == 1
  std::size_t count = 0;
  for (const auto& [name, frames] : animations::scan_keyframes({std::string(text)}, cache)) {
    count += frames.size();
    for (std::size_t i = 1; i < frames.size(); ++i) check(!(frames[i].offset < frames[i - 1].offset));
  }
  check(count <= animations::kKeyframeLimit);
#else
  animations::ValueMap declarations;
  for (css::InlineDeclaration& d : css::css_parse_declarations(text)) declarations.insert_or_assign(d.name, d.value);
  for (const animations::CssAnimationDecl& d : animations::read_animation_declarations(declarations, cache)) {
    check(!d.name.empty() && d.name != "none");
  }
  for (const animations::CssTransitionDecl& d : animations::read_transition_declarations(declarations, cache)) {
    check(d.duration > 0 && d.property != "none");
    double y = animations::evaluate_timing_function(d.timing_function, 0.5);
    check(!std::isnan(y) || d.timing_function.kind == 3);
  }
#endif
  return 0;
}
