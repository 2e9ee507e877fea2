#include "paint/shadow_blur.h"

#include <gtest/gtest.h>

#include <string>

namespace paint {
namespace {

TEST(ShadowBlur, TheThirdLengthDecidesWhetherAShadowIsBlurred) {
  struct Case {
    std::string text;
    bool blurred;
  };
  const Case cases[] = {
      {"0 2px 4px red", true},
      {"0 2px 0 red", false},
      {"0 2px red", false},
      {"2px 2px", false},
      {"inset 0 0 3px #000", true},              // "inset" and "#000" are no lengths
      {"0 0 calc(1px - 1px) red", true},         // a length function is not evaluated
      {"rgba(0,0,0,.5) 0 1px 2px", true},        // the colour's numbers are skipped
      {"0 1px 0 red, 0 0 6px blue", true},       // the second shadow
      {"NONE", false},
      {"0 0 -3px red", false},
      {"0 0 1e1px red", true},
      {"0 0 .5em", true},
      {" \t none \n", false},
      {"", false},
      {"0 0 1e-1px", true},                       // an exponent with its sign
      {"0 0 1ex", true},                          // "e" without digits starts the unit
      {"0 0 0e5px red", false},
      {"0 0 1x2px", false},                       // a digit after the unit: no number
      {"0 0 MAX(0px, 1px)", true},
      {"0 0 var(--b) 0px", false},                // another function is not counted: 0px is the blur
      {"0 0 var(--b) 3px", true},
      {"0 0 rgb(1, 2, 3", false},                 // an unclosed function runs to the end
      {"rgba(0,0,0,.5, 0 1px 2px", false},        // the last item runs to the end whatever the depth
      {"0 0 0 red,, ,0 0 2px blue", true},       // empty items are skipped
  };
  for (const Case& c : cases) EXPECT_EQ(shadow_list_has_blur(c.text), c.blurred) << "\"" << c.text << "\"";
}

TEST(ShadowBlur, AVeryLongTextIsOnePass) {
  std::string text(1 << 20, '(');
  EXPECT_FALSE(shadow_list_has_blur(text));
  std::string many;
  for (int i = 0; i < 100000; ++i) many += "0 0 0 red,";
  EXPECT_FALSE(shadow_list_has_blur(many));
  EXPECT_TRUE(shadow_list_has_blur(many + "0 0 1px red"));
}

}  // namespace
}  // namespace paint
