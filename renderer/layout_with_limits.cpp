// Brings the laid-out document in line with the shadow document: a batch of
// text, class and style changes fills the holes of the laid-out document in
// place; anything else renders the page text again and refills or rebuilds
// the document (at most four rounds while the auto height moves a
// height-dependent page), within the box limit.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "css/names.h"
#include "css/values.h"
#include "renderer/container/page_scan.h"
#include "renderer/default_sheet.h"
#include "renderer/layout_with_limits.h"
#include "renderer/limits.h"
#include "renderer/renderer.h"
#include "shadow/markup.h"
#include "shadow/page.h"

namespace renderer {

std::int32_t widget_height_for(bool auto_height, std::optional<float> content, double max_height) {
  double h = 50;
  if (auto_height && content && *content >= 50) h = std::min(max_height, static_cast<double>(*content));
  const double c = std::ceil(h);
  if (!(c >= std::numeric_limits<std::int32_t>::min() && c <= std::numeric_limits<std::int32_t>::max()))
    return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(c);
}

std::int32_t Renderer::auto_height() const {
  std::optional<float> content;
  if (wd_->document) content = wd_->document->content_extent[1];
  return widget_height_for(core_.auto_height, content, fields_.max_inner_height);
}

bool Renderer::height_needs_relayout() const {
  if (!core_.auto_height || !wd_->document) return false;
  // Fixed boxes are placed against the widget's height: at a new height they move.
  if (!wd_->document->fixed_item_bounds.empty()) return true;
  return container::page_has_height_media_rule(core_.page_text);
}

std::string_view Renderer::composed_base_sheet() const {
  return core_.base_sheet.empty() ? std::string_view(default_style_sheet_text()) : std::string_view(core_.base_sheet);
}

cstd::SharedText Renderer::current_html() {
  if (core_.page_stale) {
    shadow::StyleOverlay overlay;
    overlay.animated_overrides = core_.previous_values;
    overlay.edited_node_id = edited_node_;
    core_.page_text = shadow::build_frozen_page(doc_, overlay);
    core_.page_stale = false;
  }
  return core_.page_text;
}

helper::CursorAnswer Renderer::evaluate_cursor(helper::CursorDocument& cursor, std::int64_t hovered,
                                               std::int64_t pressed, std::int64_t active) {
  // An owed update moves the content generation first, so that the cursor
  // document follows the widget's latest operations.
  flush_pending_update(core_.queued);
  // The pressed node carries the hover state, the active node the active one.
  return folia::cursor_document_query(cursor, *this, hovered, pressed, active) == 1 ? helper::CursorAnswer::Pointer
                                                                                 : helper::CursorAnswer::Auto;
}

void Renderer::build_layout_document(const cstd::SharedText& page) {
  wd_->container.device_pixel_ratio = fields_.device_pixel_ratio;
  const std::string_view sheet = composed_base_sheet();
  if (build_state_.base_sheet != sheet) {
    build_state_.base_sheet = std::string(sheet);
    build_state_.built = false;
  }
  const std::uint64_t layouts = build_state_.layouts;
  document::widget_document_sync(build_state_, *wd_, page, core_.widget_height,
                                 [this](std::uint64_t boxes) { report_layout_limit(doc_, boxes); },
                                 core_.layout_width);
  core_.page_stale = false;
  // A tree limit that left content out reaches the client once per limit.
  for (const std::string& name : std::exchange(wd_->container.limit_reports, {})) {
    doc_.diagnostics.push_back("layout tree limit: " + name + ", content left out");
  }
  if (build_state_.layouts == layouts) return;
  if (on_layout) on_layout();
  ++fields_.layout_count;
  ++core_.layout_serial;
  core_.last_layout_width = static_cast<float>(core_.layout_width);
}

// The hole values of the taken changes, in the form the page text writes
// them; false when a change has no such form and the page must be rebuilt.
bool Renderer::patch_layout_document() {
  std::vector<std::pair<std::int64_t, std::string>> texts;
  struct AttributeValue {
    std::int64_t node;
    std::string name, value;
    std::uint8_t kind;
  };
  std::vector<AttributeValue> attributes;
  for (const auto& [id, slot] : taken_text_changes_) {
    if (!shadow::shadow_slot_is_live(doc_, slot)) return false;
    const shadow::ShadowNode& node = shadow::shadow_node_at(doc_, slot);
    // A style sheet or a script is no hole of the page.
    if (node.tag == "script" || node.tag == "style") return false;
    std::string value;
    if (node.tag == "textarea" && node.children.empty() && !node.text.empty()) {
      if (node.text.starts_with('\n')) value += '\n';
      shadow::escape_markup_text(node.text, value);
    } else {
      if (node.children.size() != 1 || !shadow::shadow_slot_is_live(doc_, node.children.front())) return false;
      const shadow::ShadowNode& child = shadow::shadow_node_at(doc_, node.children.front());
      if (child.kind != shadow::NodeKind::kText || child.text.empty()) return false;
      shadow::escape_markup_text(child.text, value);
    }
    texts.emplace_back(id, std::move(value));
  }
  shadow::StyleOverlay overlay;
  overlay.animated_overrides = core_.previous_values;
  overlay.edited_node_id = edited_node_;
  for (const auto& [id, change] : taken_attribute_changes_) {
    if (!shadow::shadow_slot_is_live(doc_, change.slot)) return false;
    const shadow::ShadowNode& node = shadow::shadow_node_at(doc_, change.slot);
    for (const std::string& name : change.names) {
      std::string value;
      if (name == "src" && !node.svg && node.tag == "canvas") {
        const auto canvas = doc_.canvases.find(node.id);
        if (canvas == doc_.canvases.end()) return false;
        value = shadow::canvas_source_value(canvas->second);
      } else if (name == "style") {
        shadow::write_style_attribute_value(doc_, change.slot, overlay, value);
      } else {
        // Names the page text leaves out or renames have no hole.
        if (!css::css_is_valid_name(name) || css::css_equals_lower(name, "style") ||
            css::css_equals_lower(name, "data-fo-id") || css::css_equals_lower(name, "data-qwid")) {
          return false;
        }
        const auto it = std::find_if(node.attributes.begin(), node.attributes.end(),
                                     [&](const auto& a) { return a.first == name; });
        if (it == node.attributes.end()) return false;  // a removed attribute changes the element's markup
        if (!node.svg && name.starts_with("data-")) {
          // No hole: the layout document takes the value as it is, when no selector reads it.
          attributes.push_back({id, name, it->second, 2});
          continue;
        }
        shadow::escape_attribute_value(it->second, value);
      }
      attributes.push_back({id, name, std::move(value), 0});
    }
  }
  std::vector<folia::PatchRequest> requests;
  requests.reserve(texts.size() + attributes.size());
  for (const auto& [id, value] : texts) requests.push_back({{}, value, id, 1});
  for (const AttributeValue& a : attributes) requests.push_back({a.name, a.value, a.node, a.kind});
  const std::uint64_t layouts = build_state_.layouts;
  if (!document::widget_document_patch(build_state_, *wd_, requests,
                                       [this](std::uint64_t boxes) { report_layout_limit(doc_, boxes); })) {
    return false;
  }
  core_.page_stale = true;
  if (build_state_.layouts != layouts) {
    if (on_layout) on_layout();
    ++fields_.layout_count;
  }
  ++core_.layout_serial;
  return true;
}

void Renderer::lay_out_restyled_document() {
  const double t0 = now_ms();
  if (!document::widget_document_restyle_layout(build_state_, *wd_,
                                                [this](std::uint64_t boxes) { report_layout_limit(doc_, boxes); })) {
    return;
  }
  after_layout_settle();
  if (on_layout) on_layout();
  ++fields_.layout_count;
  ++core_.layout_serial;
  const std::int32_t h = auto_height();
  // A page laid out against the widget's height is built again at the new one.
  if (h != core_.widget_height && height_needs_relayout()) doc_.render_pending = true;
  core_.widget_height = h;
  if (core_.auto_height && wd_->document) core_.content_height = std::ceil(wd_->document->content_extent[1]);
  core_.stats.layout_ms = now_ms() - t0;
  mark_output_changed();
}

void Renderer::after_layout_settle() {
  std::vector<std::string> dropped;
  document::container_take_diagnostics(*wd_, dropped);
}

void Renderer::layout_with_limits(bool incremental) {
  sync_canvases();
  core_.compositor_update = false;
  core_.layout_width = fields_.width;
  taken_attribute_changes_ = std::exchange(doc_.attribute_changes, {});
  taken_text_changes_ = std::exchange(doc_.text_changes, {});
  const bool allowed = std::exchange(doc_.patchable, true);

  if (incremental && allowed && !doc_.stopped && wd_->document && build_state_.built &&
      (!taken_attribute_changes_.empty() || !taken_text_changes_.empty()) && core_.auto_height &&
      static_cast<float>(core_.layout_width) == core_.last_layout_width &&
      wd_->container.handles.size() <= build_state_.cache_baseline + kPatchCacheGrowth) {
    const double t0 = now_ms();
    if (patch_layout_document()) {
      after_layout_settle();
      const std::int32_t h = auto_height();
      if (doc_.stopped || (h != core_.widget_height && height_needs_relayout())) {
        // The stop page, or a height-dependent page at a new height: the full build below.
      } else {
        core_.widget_height = h;
        if (core_.auto_height && wd_->document) core_.content_height = std::ceil(wd_->document->content_extent[1]);
        core_.stats.build_ms = 0;
        core_.stats.rounds = 1;
        core_.stats.layout_ms = now_ms() - t0;
        ++core_.stats.builds;
        ++core_.stats.patches;
        mark_output_changed();
        for (const auto& [id, change] : taken_attribute_changes_) core_.changed_nodes.insert(id);
        for (const auto& [id, slot] : taken_text_changes_) core_.changed_nodes.insert(id);
        return;
      }
    }
  }

  const double t0 = now_ms();
  shadow::StyleOverlay overlay;
  overlay.animated_overrides = core_.previous_values;
  overlay.edited_node_id = edited_node_;
  // The page before goes first: a page of long attribute values is not
  // held twice while the new one is written (unless a document still
  // holds it).
  core_.page_text.clear();
  core_.page_text = shadow::build_frozen_page(doc_, overlay);
  core_.page_stale = false;
  core_.stats.build_ms = now_ms() - t0;
  core_.stats.text_length = core_.page_text.size();
  core_.stats.layout_ms = 0;
  core_.stats.rounds = 0;
  for (int round = 0; round < 4; ++round) {
    const double r0 = now_ms();
    build_layout_document(core_.page_text);
    ++core_.stats.rounds;
    after_layout_settle();
    if (doc_.stopped) break;
    core_.stats.layout_ms += now_ms() - r0;
    const std::int32_t h = auto_height();
    if (h == core_.widget_height) break;
    core_.widget_height = h;
    if (!height_needs_relayout()) break;
  }
  core_.content_height = 0.0f;
  if (core_.auto_height && wd_->document) core_.content_height = std::ceil(wd_->document->content_extent[1]);
  ++core_.stats.builds;
  mark_output_changed();
}

}  // namespace renderer
