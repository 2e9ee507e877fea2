/*
 * Builds the initial three-node document and switches its colour scheme, keeping the root
 * variables in step with the flag.
 */
#include "shadow/theme.h"

namespace shadow {

JsonValue default_theme_object(bool dark) {
  JsonValue theme = JsonValue::object();
  sandbox::json_set_text(theme, "colorScheme", dark ? "dark" : "light");
  return theme;
}

ShadowDocument new_shadow_document() {
  ShadowDocument document;
  ShadowNode html, head, body;
  html.tag = "html";
  // These slots are named before the nodes exist, so the pushes below must keep the order html,
  // head, body.
  html.children = {kHeadSlot, kBodySlot};
  html.height = 2;
  html.child_heights = {{1, 2}};
  head.tag = "head";
  head.parent = kRootSlot;
  body.tag = "body";
  body.parent = kRootSlot;
  document.nodes.emplace_back(std::move(html));
  document.nodes.emplace_back(std::move(head));
  document.nodes.emplace_back(std::move(body));
  document.root_variables = css::new_root_variable_state();
  return document;
}

bool set_dark_color_scheme(ShadowDocument& document, bool dark) {
  css::RootVariableState& state = document.root_variables;
  if (state.dark == dark) return false;
  state.dark = dark;
  // An explicit theme keeps its variables; the flag has still changed, so the result is true.
  if (!state.explicit_theme) css::theme_css_custom_properties(state, default_theme_object(dark));
  return true;
}

}  // namespace shadow
