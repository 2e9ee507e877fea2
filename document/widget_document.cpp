/*
 * Lays out, paints and tears down one widget document. Layout first walks the elements for texts
 * and measures them in batches, so that the layout passes find widths at hand instead of waiting
 * on the client for each; then come the root box, the deferred layout roots and the positioned
 * boxes. Painting walks the laid-out tree with an emptied paint state and moves the recorded items
 * out as the display list. Teardown releases the document's font handles before the faces they
 * count on are closed.
 */
#include "document/widget_document.h"

#include <limits>
#include <span>

#include "document/fonts.h"
#include "document/text_runs.h"
#include "folia/element/replaced_content.h"
#include "folia/layout/containing_block.h"
#include "folia/layout/layout.h"
#include "folia/layout/text_element.h"
#include "folia/paint/paint_walk.h"
#include "folia/render_item/paint_geometry.h"
#include "folia/render_item/positioned.h"
#include "folia/render_item/render_tree.h"
#include "kelvo-safe/kelvo_meter/fatal.h"
#include "wire/measure.h"

namespace document {
namespace {

bool is_text(const folia::Element& e) {
  return e.kind == folia::ElementKind::kText || e.kind == folia::ElementKind::kSpace;
}

// Depth-first from the root: every text element with a stale width, and every
// text outside a display-none subtree. Answers the elements reached.
std::uint64_t collect_texts(WidgetDocument& wd, const folia::Document& doc) {
  std::uint64_t n = 0;
  if (!doc.root) return 0;
  std::vector<std::pair<folia::ElementId, bool>> stack{{*doc.root, false}};
  while (!stack.empty()) {
    const auto [id, hidden_above] = stack.back();
    stack.pop_back();
    ++n;
    const folia::Element& e = folia::document_element(doc, id);
    // Being hidden passes down the stack, so a text under a display-none ancestor is hidden
    // whatever its own display. Such a text is still re-measured when stale, but measure_ahead
    // does not see it.
    const bool hidden = hidden_above || e.computed.read().display == folia::Display::kNone;
    if (is_text(e)) {
      if (e.text_width_stale) wd.remeasure_texts.push_back(id);
      if (!hidden) wd.visible_texts.push_back(id);
    }
    // Children go on in reverse because the stack gives back the last one first: A, B, C are
    // pushed as C, B, A and visited as A, B, C.
    for (auto c = e.children.rbegin(); c != e.children.rend(); ++c) stack.emplace_back(*c, hidden);
  }
  return n;
}

// The stale texts measured in runs: each run's widths asked for in batched
// requests (as many as the caps need), then its texts re-measured from the
// answers, so that no count of distinct texts falls back to one request a
// text. A run holds at most kRunTexts texts and kMaxCachedWidthBytes bytes;
// texts too long for a request are left to the on-demand path.
constexpr std::size_t kRunTexts = 16'384;

// Each round moves `end` past at least one text, since an empty run never meets the break, so the
// loop finishes. Texts passed over while gathering still lie between `first` and `end` and are
// refreshed with the rest.
void remeasure_in_runs(WidgetDocument& wd, folia::Document& doc) {
  WidgetContainer& c = wd.container;
  const std::vector<folia::ElementId>& texts = wd.remeasure_texts;
  for (std::size_t first = 0; first < texts.size();) {
    std::vector<wire::MeasureItem> items;
    std::vector<std::uint64_t> faces;
    std::uint64_t bytes = 0;
    std::size_t end = first;
    {
      // The block gives the fonts borrow back before the client is asked and before the texts are
      // refreshed through the container.
      WriteBorrow fonts(c.fonts_borrow);
      for (; end < texts.size(); ++end) {
        const folia::Element& e = folia::document_element(doc, texts[end]);
        const auto h = c.handles.find(e.text_font);
        if (h == c.handles.end()) continue;
        const auto face = c.faces.find(h->second.face);
        std::string_view text = folia::text_element_shown_text(e);
        text = text.substr(0, text.find('\0'));
        if (face == c.faces.end() || face->second.width_cache.find(text) != face->second.width_cache.end()) continue;
        const wire::MeasureItem item{std::string(text), face->second.client_font};
        // The item is counted as a batch of its own; any answer but 1 means the client's caps do
        // not let it go in a request.
        if (!c.remote || wire::count_measure_items(std::span(&item, 1), 0, c.remote->caps) != 1) continue;
        // A text too long to keep a width for is measured on demand; a run ends
        // before it passes its count or bytes (so every run holds a text).
        if (text.size() > kMaxCachedWidthBytes) continue;
        // Breaking leaves `end` on this text, so it opens the next run: with 1,048,570 bytes
        // gathered, a 10-byte text would pass 1,048,576 and waits. The test must come before the
        // emplace below, or the waiting text would leave a width of 0 behind for the refresh to
        // find.
        if (items.size() == kRunTexts || bytes + text.size() > kMaxCachedWidthBytes) break;
        // The 0 only holds the place until the answers arrive. A failed emplace means this face
        // already has the text in the run, so a text shown twice in one face is asked for once,
        // while two faces ask for it separately.
        if (!c.measured_ahead[h->second.face].emplace(item.text, 0.0f).second) continue;
        bytes += text.size();
        items.push_back(item);
        faces.push_back(h->second.face);
      }
    }
    if (!items.empty()) {
      WriteBorrow r(c.remote_borrow);
      const std::vector<float> widths = remote::measure_texts(*c.remote, items);
      WriteBorrow fonts(c.fonts_borrow);
      // After a failure the on-demand path answers, as it would have.
      if (!remote::first_failure(*c.remote).empty()) c.measured_ahead.clear();
      // `items`, `faces` and `widths` run in step. The emptiness test stops the loop after a
      // failure; without it the subscripts would build the cleared map again from a failed
      // request's widths.
      for (std::size_t k = 0; k < items.size() && !c.measured_ahead.empty(); ++k)
        c.measured_ahead[faces[k]][items[k].text] = widths[k];
    }
    for (std::size_t i = first; i < end; ++i) folia::refresh_text_width(doc, c, texts[i]);
    {
      // The widths serve this run's refresh only; dropping them here keeps the map to one run's
      // size.
      WriteBorrow fonts(c.fonts_borrow);
      c.measured_ahead.clear();
    }
    first = end;
  }
}

// Queues every further width the layout will need (the pieces of spaced
// texts) and the texts it may break inside a word, then measures them in
// one batch.
void measure_ahead(WidgetDocument& wd, folia::Document& doc) {
  WidgetContainer& c = wd.container;
  {
    WriteBorrow b(c.breakable_borrow);
    c.breakable_texts.clear();
  }
  WriteBorrow fonts(c.fonts_borrow);
  WidthBatch batch;
  for (folia::ElementId id : wd.visible_texts) {
    const folia::Element& e = folia::document_element(doc, id);
    const auto h = c.handles.find(e.text_font);
    if (h == c.handles.end()) continue;
    const FontHandle& handle = h->second;
    const std::string_view text = folia::text_element_shown_text(e);
    // Letter spacing is tested first because it needs the finer pieces: a text with both spacings
    // is queued by cluster and not again by word.
    if (handle.letter_spacing != 0) {
      for (std::string_view piece : split_clusters(text)) width_batch_add(batch, c, true, handle.face, piece);
    } else if (handle.word_spacing != 0 && has_space(text)) {
      for (std::string_view piece : split_at_spaces(text)) width_batch_add(batch, c, true, handle.face, piece);
    }
    if (folia::text_breaks_inside_words(e)) {
      WriteBorrow b(c.breakable_borrow);
      c.breakable_texts.push_back({e.text_font, std::string(text)});
    }
  }
  WriteBorrow r(c.remote_borrow);
  width_batch_send(batch, c);
}

// Lays the invalidated layout roots the root pass left out again in place.
void relayout_deferred(folia::Document& doc, folia::DocumentContainerHandle& handle) {
  // The list is taken out first, so a root queued while these are laid out goes into a fresh list
  // and cannot disturb the loop.
  std::vector<folia::RenderItemRef> roots = std::exchange(doc.relayout_roots, {});
  for (folia::RenderItemRef ref : roots) {
    folia::RenderItem* item = doc.render_items.get(ref);
    if (!item) continue;
    // Cleared before the checks below, so that an item skipped there can be queued again.
    item->relayout_queued = 0;
    // Passes over items the root pass has laid out by now, and those with no earlier layout whose
    // constraints could be used again.
    if (!item->needs_layout || item->layout_stamp == 0 || !item->layout_cache) continue;
    // Constraints and origin are copied out, as the layout below may rewrite the cache they come
    // from.
    const folia::ContainingBlock cb = item->layout_cache->cached_constraints;
    const bool skip = item->cached_pass_flag != 0;
    const std::array<float, 2> origin = item->layout_cache->cached_origin;
    const std::array<float, 16> saved{item->x,           item->y,            item->width,        item->height,
                                      item->margin_left, item->margin_right, item->margin_top,   item->margin_bottom,
                                      item->padding_left, item->padding_right, item->padding_top, item->padding_bottom,
                                      item->border_left, item->border_right, item->border_top,   item->border_bottom};
    folia::layout_render_item(doc, handle, ref, cb, nullptr, skip, origin[0], origin[1]);
    // Looked up again because layout may have moved the item in its store; the old pointer must
    // not be used past this point.
    item = doc.render_items.get(ref);
    if (!item) kelvo::fatal("a live render item");
    // The box keeps the place and edges its parent gave it.
    item->x = saved[0];
    // Width and height, slots 2 and 3, are not put back: a box at x 40 that grows from 100 to 130
    // stays at 40 and keeps the 130.
    item->y = saved[1];
    item->margin_left = saved[4];
    item->margin_right = saved[5];
    item->margin_top = saved[6];
    item->margin_bottom = saved[7];
    item->padding_left = saved[8];
    item->padding_right = saved[9];
    item->padding_top = saved[10];
    item->padding_bottom = saved[11];
    item->border_left = saved[12];
    item->border_right = saved[13];
    item->border_top = saved[14];
    item->border_bottom = saved[15];
  }
}

}  // namespace

// The handle is built from the name table and the container, so the class must declare both before
// it: members are initialized in declaration order, whatever the order here. The table is seeded
// before the settings are read through that handle.
WidgetDocument::WidgetDocument(std::shared_ptr<remote::RendererEnd> remote)
    : names(std::make_shared<folia::StringIdTable>()), container(std::move(remote)), handle{*names, container} {
  folia::seed_name_table(*names);
  settings = folia::document_settings_read(handle, true);
  handle.default_sheet_cache = &default_sheet;
}

std::unique_ptr<WidgetDocument> new_widget_document(std::shared_ptr<remote::RendererEnd> remote) {
  return std::make_unique<WidgetDocument>(std::move(remote));
}

// Never leaves the stamp at 0: a counter that wraps goes on to 1.
void advance_paint_stamp(folia::Document& doc) {
  ++doc.paint_stamp;
  if (doc.paint_stamp == 0) doc.paint_stamp = 1;
}

LayoutOutcome container_layout_document(WidgetDocument& wd, float width) {
  wd.remeasure_texts.clear();
  wd.visible_texts.clear();
  LayoutOutcome outcome;
  if (wd.document) {
    folia::Document& doc = *wd.document;
    doc.restyle_layout_due = false;
    const std::uint64_t n = collect_texts(wd, doc);
    remeasure_in_runs(wd, doc);
    measure_ahead(wd, doc);
    // A second refresh, now that measure_ahead may have brought in the widths of the pieces of
    // spaced texts.
    for (folia::ElementId id : wd.remeasure_texts) folia::refresh_text_width(doc, wd.container, id);
    folia::LayoutCounters& counters = doc.render_items.layout;
    counters.box_count = 0;
    counters.float_visits = 0;
    // The budget grows with the elements reached, hidden ones included: 200 elements allow 110,000
    // boxes.
    counters.box_limit = 100'000 + 50 * n;
    folia::advance_layout_serial(doc);
    if (doc.root_item && doc.root && !counters.box_limit_exceeded && doc.render_items.get(*doc.root_item)) {
      folia::refresh_viewport_generation(doc, wd.container.get_viewport());
      doc.dirty_items.clear();
      const folia::RenderItemRef root = *doc.root_item;
      // The positioned lists and the scroll overflow are walked again unless
      // the last layout's walks still hold (nothing they read has changed).
      const bool positioned = folia::tree_walks_start(doc, root);
      folia::layout_render_item(doc, wd.handle, root,
                                folia::root_containing_block(width, static_cast<float>(wd.container.viewport_height)),
                                nullptr, false, 0, 0);
      relayout_deferred(doc, wd.handle);
      folia::place_root_box(doc, root, width, static_cast<float>(wd.container.viewport_height));
      // Read after the layout passes, since they may themselves have run into the box limit. When
      // false, the fixed bounds of the last layout are kept.
      const bool place = positioned && !counters.box_limit_exceeded;
      if (place) {
        doc.fixed_item_bounds.clear();
        folia::layout_positioned(doc, wd.handle, root);
      }
      doc.content_extent = folia::tree_walks_finish(doc, root, place);
      folia::document_layout_finished(doc);
      advance_paint_stamp(doc);
    }
    outcome.over_budget = counters.box_limit_exceeded != 0;
    outcome.boxes = counters.box_count;
  }
  {
    WriteBorrow b(wd.container.breakable_borrow);
    wd.container.breakable_texts.clear();
  }
  // Counts calls, including those with no document to lay out, and stops the program rather than
  // wrap to a number already used.
  if (wd.layout_count == std::numeric_limits<std::uint64_t>::max()) kelvo::fatal("layout count overflow");
  ++wd.layout_count;
  return outcome;
}

// Appends after what `out` already holds and leaves the container's list empty.
void container_take_diagnostics(WidgetDocument& wd, std::vector<std::string>& out) {
  WriteBorrow d(wd.container.diagnostics_borrow);
  std::vector<std::string> taken = std::exchange(wd.container.diagnostics, {});
  out.insert(out.end(), std::make_move_iterator(taken.begin()), std::make_move_iterator(taken.end()));
}

// Clears what one paint gathers. Cached groups are not touched here; container_clear_lookup_cache
// drops those. The borrow ends on return, so the paint that follows can take it.
void paint_state_reset(WidgetContainer& c) {
  PaintState& p = c.paint;
  WriteBorrow hold(p.borrow);
  p.items.clear();
  p.open_clips.clear();
  p.suspended_clips.clear();
  p.layer_transforms.clear();
  p.gradient_items = 0;
  p.gradient_stops = 0;
}

// Must run before each paint, since both tables are keyed by an element's index and would
// otherwise describe the last document or style. With no name table, or no "button" in it, no
// element is kept translucent.
void container_prepare_paint(WidgetContainer& c, const folia::Document& doc, const folia::StringIdTable* names) {
  PaintState& p = c.paint;
  WriteBorrow colors(p.colors_borrow);
  WriteBorrow keep(p.keep_borrow);
  p.effect_colors.clear();
  p.translucency_keep = {};
  std::optional<folia::StringId> button;
  if (names) button = names->find("button");
  for (std::size_t i = 0; i < doc.elements.size(); ++i) {
    const folia::Element& e = doc.elements[i];
    const folia::ComputedStyle& s = e.computed.read();
    const auto index = static_cast<std::uint32_t>(i);
    if (!s.filter.empty() || !s.backdrop_filter.empty()) p.effect_colors[index] = s.color;
    // Only while effects are degraded, and only for button elements with a `disabled` attribute,
    // whatever its value.
    if (p.effects_degraded && e.is_tag() && button && e.tag_name == *button &&
        e.attributes.find("disabled") != e.attributes.end()) {
      p.translucency_keep.insert(index);
    }
  }
}

folia::DisplayList container_paint_document(WidgetDocument& wd) {
  WidgetContainer& c = wd.container;
  // Comes before the document check, so that painting without a document gives an empty list and
  // not the last paint's items.
  paint_state_reset(c);
  if (wd.document) {
    folia::Document& doc = *wd.document;
    container_prepare_paint(c, doc, wd.names.get());
    const folia::RenderRect clip{0, 0, static_cast<float>(c.viewport_width), static_cast<float>(c.viewport_height)};
    if (doc.root && doc.root_item && doc.render_items.get(*doc.root_item)) {
      const folia::RenderItemRef root = *doc.root_item;
      // Culling is switched off for this walk alone, and the document's own setting is put back
      // after it.
      const bool saved = doc.cull_to_clip;
      doc.cull_to_clip = false;
      const folia::RenderItem& item = folia::layout_item(doc, root);
      if (folia::creates_stacking_context(folia::document_element(doc, item.element).computed.read())) {
        folia::paint_stacking_context(doc, wd.handle, nullptr, clip, root, 0, 0);
      } else {
        folia::draw_replaced_content(doc, wd.handle, item.element, nullptr, clip, root, 0, 0);
        folia::paint_pseudo_stacking_context(doc, wd.handle, root, nullptr, clip, true, 0, 0);
      }
      doc.cull_to_clip = saved;
    }
  }
  WriteBorrow hold(c.paint.borrow);
  return std::exchange(c.paint.items, {});
}

void container_clear_lookup_cache(WidgetContainer& c) { clear_group_cache(c.paint); }

// Drops the document and its font handles but leaves the faces open with their cached widths, so a
// later document can use them again.
void container_release_document(WidgetDocument& wd) {
  wd.side_map.clear();
  std::optional<folia::Document> doc = std::exchange(wd.document, std::nullopt);
  if (doc) {
    std::vector<std::uint64_t> handles;
    // The handle numbers are copied out because the cache that lists them goes away with the
    // document on the next step.
    for (const auto& [key, record] : doc->font_cache) handles.push_back(record.handle);
    doc.reset();
    WidgetContainer& c = wd.container;
    for (std::uint64_t h : handles) {
      WriteBorrow fonts(c.fonts_borrow);
      const auto it = c.handles.find(h);
      // A handle listed twice is found only the first time, so its face's use count drops once.
      if (it == c.handles.end()) continue;
      const auto face = c.faces.find(it->second.face);
      if (face != c.faces.end()) --face->second.use_count;
      c.handles.erase(it);
    }
  }
  wd.current_document = 0;
}

void widget_document_destroy(std::unique_ptr<WidgetDocument> wd) {
  if (!wd) return;
  container_release_document(*wd);
  WidgetContainer& c = wd->container;
  {
    WriteBorrow fonts(c.fonts_borrow);
    for (const auto& [key, id] : c.face_index) {
      const auto it = c.faces.find(id);
      if (it == c.faces.end()) continue;
      WriteBorrow r(c.remote_borrow);
      // Sent while the maps are still whole, because the client's font number is stored in the
      // face.
      if (c.remote) remote::send_id_message(*c.remote, wire::kIdMessage, it->second.client_font);
    }
    c.face_index.clear();
    c.faces.clear();
    c.cached_width_bytes = 0;
  }
  // The block above has ended, so its borrow is given back before the container that holds it is
  // destroyed; `c` dangles from here on.
  wd.reset();
}

}  // namespace document
