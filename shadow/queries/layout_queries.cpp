/*
 * Answers a widget's queries one at a time: answer_layout_query reads the kind under "q", resolves
 * an optional "id" to a shadow element and picks the routine that builds the JSON answer. Kinds
 * that need geometry first go through laid_out, which pairs the shadow element with its
 * counterpart in the laid-out document. When there is no counterpart, each routine falls back to
 * its own answer: zeros, an empty value or an error. The kinds that work outside the layout go to
 * routines declared in query_kinds.h.
 */
#include "shadow/queries/layout_queries.h"

#include <algorithm>
#include <limits>
#include <vector>

#include "computed_style/element_snapshot.h"
#include "cstd/cstd.h"
#include "folia/el_svg/path_measure.h"
#include "folia/render_item/render_item_access.h"
#include "folia/widget/geometry.h"
#include "folia/widget/item_queries.h"
#include "folia/widget/queries.h"
#include "shadow/queries/query_kinds.h"

namespace shadow::queries {

using sandbox::JsonValue;

namespace {

JsonValue error(std::string_view text) {
  JsonValue r = JsonValue::object();
  sandbox::json_set_text(r, "error", text);
  return r;
}

// A missing key or a value of another type counts as 0, so an elementFromPoint query without
// coordinates asks about the point (0, 0).
double number_or_zero(const JsonValue& query, std::string_view key) {
  const JsonValue& v = sandbox::json_object_get_or_null(query, key);
  return v.is_number() ? v.as_number() : 0;
}

// The number after the first occurrence of `key`, past ':' and ' ' bytes,
// read up to a zero byte; NaN when there is none.
double number_after(std::string_view text, std::string_view key) {
  const std::size_t at = text.find(key);
  if (at == std::string_view::npos) return std::numeric_limits<double>::quiet_NaN();
  // For "(min-width: 600px)" this starts at the colon, the loop steps over ": ", and the prefix
  // read of "600px)" yields 600.
  std::size_t p = at + key.size();
  while (p < text.size() && (text[p] == ':' || text[p] == ' ')) ++p;
  std::string_view rest = text.substr(p);
  // Without a zero byte, find gives npos and substr keeps the whole rest.
  rest = rest.substr(0, rest.find('\0'));
  const cstd::NumberRead read = cstd::cstd_parse_number_prefix(rest);
  return read.used == 0 ? std::numeric_limits<double>::quiet_NaN() : read.value;
}

// A substring test, not a media query parser: the first feature that gives a decision settles the
// whole text, in the order colour scheme, max-width, min-width, hover, pointer. At width 320,
// "(max-width: 400px)" gives 320 <= 400 and matches. A text with none of these features does not
// match.
bool match_media(const ShadowDocument& doc, double width, std::string_view query) {
  std::string text(query);
  // Lower-cases ASCII letters only, because the searches below and media_min_width compare exact
  // bytes against lower-case names.
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  // The size floors here and for max-width equal the length of the name searched for (20 and 9
  // bytes), so they skip hopeless searches without changing a result. A colour-scheme text without
  // "dark" counts as asking for the light scheme.
  if (text.size() >= 20 && text_contains(text, "prefers-color-scheme"))
    return text_contains(text, "dark") ? doc.dark_scheme() : !doc.dark_scheme();
  if (text.size() >= 9 && text_contains(text, "max-width")) {
    const double v = number_after(text, "max-width");
    // An unreadable number decides nothing; the text goes on to the min-width, hover and pointer
    // checks.
    if (!std::isnan(v)) return width <= v;
  }
  const double min = media_min_width(text);
  if (!std::isnan(min)) return width >= min;
  // Hover and pointer are answered as for a touch device: "(hover: none)" and "(pointer: coarse)"
  // match, while "(hover: hover)" and "(pointer: fine)" do not.
  if (text_contains(text, "hover")) return text_contains(text, "none");
  if (text_contains(text, "pointer")) return text_contains(text, "coarse");
  return false;
}

// The layout side of an element: the laid-out document and its element.
struct Laid {
  // Borrowed from the query services. laid_out fills it only after finding both it and its
  // document non-null, which doc() relies on when it dereferences them.
  document::WidgetDocument* wd = nullptr;
  // An index into the document's elements, unlike QueryElement::id, which is the shadow node's id.
  folia::ElementId element = 0;
  const folia::Document& doc() const { return *wd->document; }
};

// Empty when the query named no element, when nothing is laid out, or when the element has no
// entry in the layout's node map. A filled result therefore also proves that `element` is set, and
// the answer routines dereference it on that basis.
std::optional<Laid> laid_out(QueryServices& services, const std::optional<QueryElement>& element) {
  if (!element) return std::nullopt;
  document::WidgetDocument* wd = services.layout();
  if (!wd || !wd->document) return std::nullopt;
  const auto it = wd->node_map.find(element->id);
  // The mapped index is checked against the element list before use: with 10 elements, 9 is
  // accepted and 10 gives no result.
  if (it == wd->node_map.end() || it->second >= wd->document->elements.size()) return std::nullopt;
  return Laid{wd, it->second};
}

// Only the front item is considered. If it no longer resolves, the result is empty even when later
// items exist.
std::optional<folia::RenderItemRef> first_live_item(const Laid& l) {
  const auto& items = folia::document_element(l.doc(), l.element).render_items;
  if (items.empty() || !folia::render_item_get(l.doc(), items.front())) return std::nullopt;
  return items.front();
}

// The box after the element's transforms, as "rect" reports it; answer_box uses the untransformed
// box instead.
folia::RenderRect bounding_rect(const Laid& l) {
  const folia::RenderRect box = folia::element_bounding_rect(l.doc(), l.wd->handle, l.element);
  return folia::element_apply_transforms(l.doc(), l.wd->handle, l.element, box);
}

// Sizes come from the layout box without transforms. An element without a live render item gets
// zero borders, offsets equal to the box position and offsetParent 0.
JsonValue answer_box(const ShadowDocument& doc, const std::optional<QueryElement>& element,
                     const std::optional<Laid>& laid) {
  folia::RenderRect box;
  if (laid) box = folia::element_bounding_rect(laid->doc(), laid->wd->handle, laid->element);
  // An item exists only if `laid` does, and `laid` only if `element` does, so the blocks guarded
  // by `it` can dereference both.
  const std::optional<folia::RenderItemRef> item = laid ? first_live_item(*laid) : std::nullopt;
  const folia::RenderItem* it = item ? folia::render_item_get(laid->doc(), *item) : nullptr;
  const float border_left = it ? it->border_left : 0, border_right = it ? it->border_right : 0;
  const float border_top = it ? it->border_top : 0, border_bottom = it ? it->border_bottom : 0;
  double offset_left = box.x, offset_top = box.y;
  std::int64_t offset_parent = 0;
  // The render item's offset position replaces both offsets and names the node for offsetParent,
  // so the three values always come from the same call.
  if (it) {
    const folia::OffsetPosition o = folia::element_offset_position(laid->doc(), laid->wd->handle, *item);
    offset_left = o.x;
    offset_top = o.y;
    offset_parent = o.node;
  }
  // The client size is the box inside its borders: a width of 100 with borders of 2 and 3 gives
  // 95.
  float client_width = box.width - border_left - border_right;
  float client_height = box.height - border_top - border_bottom;
  // Written as a negated comparison so that NaN becomes 0 too, along with negative sizes such as a
  // box 3 wide with two borders of 2.
  if (!(client_width > 0)) client_width = 0;
  if (!(client_height > 0)) client_height = 0;
  // The client size is the floor for the scroll size; the steps below take a maximum with it and
  // so cannot report less.
  float scroll_width = client_width, scroll_height = client_height;
  if (it) {
    // An element that clips its overflow counts its end padding and its
    // children's end margins, as a scroll container does.
    const bool clips =
        folia::document_element(laid->doc(), laid->element).computed.read().overflow != folia::Overflow::kVisible;
    // Minus infinity lies below every real edge, so finding it unchanged after the call means
    // there was no extent to use.
    float right = -std::numeric_limits<float>::infinity(), bottom = right;
    folia::render_item_scroll_extent(laid->doc(), laid->wd->handle, *item, right, bottom, clips);
    // Minus infinity or NaN leaves the client size, for both edges alike.
    if (right != -std::numeric_limits<float>::infinity() && !std::isnan(right))
      scroll_width = std::max(client_width, right + (clips ? it->padding_right : 0) - (box.x + border_left));
    // The edge is a position, so the box origin and the start border are subtracted to get a size.
    // With y 10, top border 2, bottom edge 100, end padding 5 and client height 50, a clipping
    // element gets max(50, 105 - 12) = 93.
    if (bottom != -std::numeric_limits<float>::infinity() && !std::isnan(bottom))
      scroll_height = std::max(client_height, bottom + (clips ? it->padding_bottom : 0) - (box.y + border_top));
    const ShadowNode& node = shadow_node_at(doc, element->slot);
    // A textarea's scroll size comes from its node scroll extent and overwrites the values above;
    // if that extent is absent, they stand.
    if (node.tag == "textarea") {
      if (const std::optional<folia::ScrollExtent> e =
              folia::node_scroll_extent(&laid->doc(), laid->wd->node_map, element->id)) {
        // Padding entries 0 and 2 belong to the width, 1 and 3 to the height, unlike the top-first
        // order of CSS. Paddings of 4 and 4 around content 200 wide give 208, if the client width
        // is not larger.
        scroll_width = std::max(client_width, e->padding[0] + e->padding[2] + e->content[0]);
        scroll_height = std::max(client_height, e->padding[1] + e->padding[3] + e->content[1]);
      }
    }
  }
  JsonValue r = JsonValue::object();
  sandbox::json_set_number(r, "offsetWidth", box.width);
  sandbox::json_set_number(r, "offsetHeight", box.height);
  sandbox::json_set_number(r, "offsetTop", offset_top);
  sandbox::json_set_number(r, "offsetLeft", offset_left);
  sandbox::json_set_number(r, "offsetParent", static_cast<double>(offset_parent));
  sandbox::json_set_number(r, "clientWidth", client_width);
  sandbox::json_set_number(r, "clientHeight", client_height);
  sandbox::json_set_number(r, "clientTop", border_top);
  sandbox::json_set_number(r, "clientLeft", border_left);
  sandbox::json_set_number(r, "scrollWidth", scroll_width);
  sandbox::json_set_number(r, "scrollHeight", scroll_height);
  // Both scroll positions are reported as 0 whatever the element.
  sandbox::json_set_number(r, "scrollTop", 0);
  sandbox::json_set_number(r, "scrollLeft", 0);
  return r;
}

// An element without layout gives an empty list, while a laid-out one gives at least one
// rectangle.
JsonValue answer_rects(const std::optional<Laid>& laid) {
  JsonValue list = JsonValue::array();
  if (!laid) return list;
  // Each client rectangle is transformed on its own rather than being cut from the transformed
  // bounding box.
  for (const folia::RenderRect& r : folia::element_client_rects(laid->doc(), laid->wd->handle, laid->element)) {
    sandbox::json_array_push(list,
                             rect_to_json(folia::element_apply_transforms(laid->doc(), laid->wd->handle, laid->element, r)));
  }
  if (list.as_array().empty()) sandbox::json_array_push(list, rect_to_json(bounding_rect(*laid)));
  return list;
}

// Has two answer shapes: one property's text when "prop" is present, otherwise an object of
// styles. The fallback without layout keeps the shape that was asked for, so a caller need not
// handle a third.
JsonValue answer_computed_style(const ShadowDocument& doc, QueryServices& services, const JsonValue& query,
                                const std::optional<QueryElement>& element, const std::optional<Laid>& laid) {
  const JsonValue* prop = sandbox::json_object_get(query, "prop");
  if (!laid) return prop ? JsonValue("") : JsonValue::object();
  if (prop) {
    return JsonValue(folia::node_property_text(&laid->doc(), *laid->wd->names, laid->wd->node_map, element->id,
                                               prop->is_string() ? std::string_view(prop->as_string()) : ""));
  }
  std::vector<std::pair<std::string, std::string>> overrides;
  // Animated values are passed in only while the document is neither frozen, stopped nor
  // paint-limited. The clock is in milliseconds and current_values takes seconds, so 2500 becomes
  // 2.5.
  if (!doc.frozen && !doc.stopped && !doc.paint_limited)
    overrides = services.animations().current_values(element->id, services.now_ms() / 1000);
  return computed_style::node_computed_style(&*laid->wd->document, laid->wd->handle, laid->wd->node_map, element->id,
                                             query_text(query, "pseudo"), overrides);
}

// Tries the element as text first, then as a shape. A method that neither branch answers falls
// through to the "unsupported" error at the end.
JsonValue answer_svg(const JsonValue& query, const std::optional<Laid>& laid) {
  if (!laid) return error("unsupported");
  const std::string_view method = query_text(query, "method");
  const folia::Document& d = laid->doc();
  if (const std::optional<folia::RenderRect> text = folia::svg_text_box(d, laid->wd->handle, laid->element)) {
    if (method == "getBBox") {
      JsonValue r = JsonValue::object();
      sandbox::json_set_number(r, "x", text->x);
      sandbox::json_set_number(r, "y", text->y);
      sandbox::json_set_number(r, "width", text->width);
      sandbox::json_set_number(r, "height", text->height);
      return r;
    }
    if (method == "getComputedTextLength") return JsonValue(static_cast<double>(text->width));
  }
  if (const std::optional<folia::SvgPath> path = folia::svg_shape_geometry(d, *laid->wd->names, laid->element)) {
    if (method == "getTotalLength") return JsonValue(static_cast<double>(folia::svg_path_measure(*path, -1).length));
    if (method == "getPointAtLength") {
      // Stays 0 when the argument is missing, not a number or not finite; a negative distance such
      // as -5 is raised to 0.
      float distance = 0;
      const JsonValue& args = sandbox::json_object_get_or_null(query, "args");
      if (args.is_array() && !args.as_array().empty()) {
        const JsonValue& first = args.as_array().front();
        if (first.is_number() && std::isfinite(first.as_number()))
          distance = std::max(0.0f, static_cast<float>(first.as_number()));
      }
      const folia::PathMeasure m = folia::svg_path_measure(*path, distance);
      JsonValue r = JsonValue::object();
      // A measurement without a valid point answers (0, 0) rather than an error.
      sandbox::json_set_number(r, "x", m.valid ? m.x : 0);
      sandbox::json_set_number(r, "y", m.valid ? m.y : 0);
      return r;
    }
    if (method == "getBBox") {
      // The shape's box is found by sampling: 513 points spread evenly along the path, both ends
      // included, and the smallest box around them. On curves this makes it an approximation. A
      // path of length 1024 is sampled every 2 units.
      const float length = folia::svg_path_measure(*path, -1).length;
      std::vector<float> distances(513);
      // 1/512 is exact in binary floating point, so the last factor is exactly 1 and the last
      // sample falls on the full length.
      for (int i = 0; i <= 512; ++i) distances[i] = length * (static_cast<float>(i) * (1.0f / 512.0f));
      // The limits start inverted, so the first valid sample sets all four.
      float min_x = std::numeric_limits<float>::infinity(), min_y = min_x;
      float max_x = -min_x, max_y = -min_x;
      for (const folia::PathMeasure& m : folia::svg_path_measure_many(*path, distances)) {
        if (!m.valid) continue;
        min_x = std::min(min_x, m.x);
        min_y = std::min(min_y, m.y);
        max_x = std::max(max_x, m.x);
        max_y = std::max(max_y, m.y);
      }
      // Still infinite when no sample was valid; the query then ends in the "unsupported" error
      // instead of a box with infinite sides.
      if (std::isfinite(min_x)) {
        JsonValue r = JsonValue::object();
        sandbox::json_set_number(r, "x", min_x);
        sandbox::json_set_number(r, "y", min_y);
        sandbox::json_set_number(r, "width", max_x - min_x);
        sandbox::json_set_number(r, "height", max_y - min_y);
        return r;
      }
    }
  }
  return error("unsupported");
}

}  // namespace

std::int64_t query_id_number(const JsonValue* value) {
  if (!value || !value->is_number()) return 0;
  const double n = value->as_number();
  // The negated test also rejects NaN. The open bounds lie one past the 32-bit range, so
  // truncation always lands inside it: 2147483647.9 becomes 2147483647 and -2147483648.7 becomes
  // -2147483648.
  if (!(n > -2147483649.0 && n < 2147483648.0)) return 0;
  return static_cast<std::int64_t>(std::trunc(n));
}

// The view borrows the query's own string, so it must not be kept beyond the query.
std::string_view query_text(const JsonValue& query, std::string_view key) {
  const JsonValue& v = sandbox::json_object_get_or_null(query, key);
  return v.is_string() ? std::string_view(v.as_string()) : std::string_view();
}

// Edges are not reordered for negative sizes: x 20 with width -10 gives left 20 and right 10.
JsonValue rect_to_json(float x, float y, float width, float height) {
  JsonValue r = JsonValue::object();
  sandbox::json_set_number(r, "x", x);
  sandbox::json_set_number(r, "y", y);
  sandbox::json_set_number(r, "width", width);
  sandbox::json_set_number(r, "height", height);
  sandbox::json_set_number(r, "top", y);
  sandbox::json_set_number(r, "left", x);
  sandbox::json_set_number(r, "right", x + width);
  sandbox::json_set_number(r, "bottom", y + height);
  return r;
}

bool text_contains(std::string_view text, std::string_view needle) { return text.find(needle) != std::string_view::npos; }

double media_min_width(std::string_view text) { return number_after(text, "min-width"); }

JsonValue answer_layout_query(QueryState& state, const ShadowDocument& doc, QueryServices& services,
                              const JsonValue& query) {
  const std::string_view kind = query_text(query, "q");
  std::optional<QueryElement> element;
  // The id is resolved before the kind is looked at, so an unknown id fails every kind, even
  // "viewport". A query without an id goes on with an empty element.
  if (const JsonValue* id = sandbox::json_object_get(query, "id")) {
    const std::int64_t n = query_id_number(id);
    const std::optional<Slot> slot = shadow_lookup_slot(doc, n);
    // Nodes of other kinds, such as text, are refused here, so the routines below can take a set
    // `element` to be an element node.
    if (!slot || shadow_node_at(doc, *slot).kind != NodeKind::kElement) return error("no such element");
    element = QueryElement{n, *slot};
  }
  if (kind == "viewport") {
    JsonValue r = JsonValue::object();
    sandbox::json_set_number(r, "innerWidth", services.layout_width());
    sandbox::json_set_number(r, "innerHeight", services.widget_height());
    sandbox::json_set_number(r, "dpr", services.device_pixel_ratio());
    return r;
  }
  // A fixed answer: any element counts as valid, with no message.
  if (kind == "validity") {
    JsonValue r = JsonValue::object();
    sandbox::json_set_bool(r, "valid", true);
    sandbox::json_set_text(r, "message", "");
    return r;
  }
  if (kind == "matchMedia") {
    JsonValue r = JsonValue::object();
    sandbox::json_set_bool(r, "matches", match_media(doc, services.layout_width(), query_text(query, "query")));
    return r;
  }
  if (kind == "elementFromPoint") {
    return JsonValue(
        static_cast<double>(services.element_at_point(number_or_zero(query, "x"), number_or_zero(query, "y"))));
  }
  if (kind == "box") return answer_box(doc, element, laid_out(services, element));
  if (kind == "rect") {
    const std::optional<Laid> laid = laid_out(services, element);
    // Without layout the answer is a rectangle of zeros with all eight keys, not an error.
    return laid ? rect_to_json(bounding_rect(*laid)) : rect_to_json(0, 0, 0, 0);
  }
  if (kind == "rects") return answer_rects(laid_out(services, element));
  if (kind == "cs") return answer_computed_style(doc, services, query, element, laid_out(services, element));
  if (kind == "svg") return answer_svg(query, laid_out(services, element));
  // Text measurement and image data also receive the query state, because the font cache and the
  // pending image text must outlive a single query.
  if (kind == "measureText") return answer_measure_text(state, services, query);
  if (kind == "imageData") return answer_image_data(state, doc, services, query, element);
  if (kind == "canvasCall") return answer_canvas_call(doc, query, element);
  if (kind == "anims") return answer_animation_listing(doc, services, query, element);
  return error("unknown query");
}

}  // namespace shadow::queries
