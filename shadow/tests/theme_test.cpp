/*
 * Checks that a new document starts light with zero insets, and that the scheme and safe-area
 * setters return true just when they change something. Results are read back through value_of,
 * from the combined list of root variables. Each test builds its own document, so no state passes
 * between them.
 */
#include "shadow/theme.h"

#include <gtest/gtest.h>

#include "shadow/testing/renderer_standins.h"

namespace shadow {
namespace {

// The first entry with the name wins; a missing one gives "(none)", which shows up as a plain
// mismatch.
std::string value_of(const ShadowDocument& d, std::string_view name) {
  for (const css::RootVariable& v : d.root_variables.combined) {
    if (v.name == name) return v.value;
  }
  return "(none)";
}

TEST(Theme, ANewDocumentIsLightWithoutSafeArea) {
  ShadowDocument d = new_shadow_document();
  EXPECT_FALSE(d.dark_scheme());
  EXPECT_FALSE(d.client_theme_set());
  EXPECT_EQ(value_of(d, "--qm-color-scheme"), "light");
  EXPECT_EQ(value_of(d, "--qm-content-safe-area-inset-bottom"), "0px");
  EXPECT_EQ(d.root_variables.combined.size(), 25u);
}

TEST(Theme, TheColourSchemeReplacesOnlyTheDefaultTheme) {
  ShadowDocument d = new_shadow_document();
  EXPECT_FALSE(set_dark_color_scheme(d, false));
  EXPECT_TRUE(set_dark_color_scheme(d, true));
  EXPECT_EQ(value_of(d, "--qm-color-scheme"), "dark");
  EXPECT_FALSE(set_dark_color_scheme(d, true));

  ShadowDocument themed = new_shadow_document();
  // With this flag a scheme change still flips dark_scheme() and returns true, but
  // --qm-color-scheme stays as the explicit theme set it.
  themed.root_variables.explicit_theme = true;
  auto theme = sandbox::json_parse(R"({"colorScheme":"light","params":{"bg_color":"#123456"}})");
  EXPECT_TRUE(css::theme_css_custom_properties(themed.root_variables, *theme));
  EXPECT_TRUE(set_dark_color_scheme(themed, true));
  EXPECT_TRUE(themed.dark_scheme());
  EXPECT_EQ(value_of(themed, "--qm-theme-bg-color"), "#123456");
  EXPECT_EQ(value_of(themed, "--qm-color-scheme"), "light");
}

TEST(Theme, TheSafeAreaChangesOnlyWhenAValueDiffers) {
  ShadowDocument d = new_shadow_document();
  // A null inset means the 0px values already present, so nothing differs here; after the 20px
  // inset it is a change.
  EXPECT_FALSE(testing::set_content_safe_area(d, JsonValue()));
  auto inset = sandbox::json_parse(R"({"bottom":20})");
  EXPECT_TRUE(testing::set_content_safe_area(d, *inset));
  EXPECT_FALSE(testing::set_content_safe_area(d, *inset));
  EXPECT_EQ(value_of(d, "--qm-content-safe-area-inset-bottom"), "20px");
  EXPECT_EQ(d.root_variables.combined.back().name, "--qm-content-safe-area-corner-right");
  EXPECT_TRUE(testing::set_content_safe_area(d, JsonValue()));
  EXPECT_EQ(value_of(d, "--qm-content-safe-area-inset-bottom"), "0px");
}

}  // namespace
}  // namespace shadow
