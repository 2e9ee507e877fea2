/*
 * Counts the heavy and backdrop boxes of the laid-out document and switches the host to reduced
 * painting when a limit is passed. A check first syncs the running animations, then, if a recount
 * is due, walks the document, marks the boxes found and sweeps the entries not found. The totals
 * kept in the tracker are then reported when they changed and compared with the limits.
 */
#include "paint/paint_check.h"

#include <utility>

#include "folia/widget/node_ids.h"
#include "folia/widget/snapshot.h"

namespace paint {

// Walks the tree with an explicit stack, so deep nesting does not use up the call stack. Each item
// carries the id of its direct parent, or 0 if that has none; ::before and ::after boxes are keyed
// by it and left out when it is 0.
void collect_paint_boxes(const folia::Document& doc, std::vector<PaintBox>& out) {
  if (!doc.root) return;
  std::vector<std::pair<folia::ElementId, std::uint64_t>> stack{{*doc.root, 0}};
  while (!stack.empty()) {
    const auto [id, parent] = stack.back();
    stack.pop_back();
    const folia::Element& e = folia::document_element(doc, id);
    const bool none = e.computed.read().display == folia::display::kNone;
    if (e.kind == folia::ElementKind::kBefore || e.kind == folia::ElementKind::kAfter) {
      if (parent != 0 && !none)
        out.push_back({paint_key(parent, e.kind == folia::ElementKind::kBefore ? 1 : 2),
                       folia::element_layer_flags(doc, id) & ~kTraitTransparencyExempt});
      continue;
    }
    // Skips the whole subtree, as the children are not pushed.
    if (none) continue;
    std::uint64_t node = 0;
    if (e.is_tag()) {
      const auto q = e.attributes.find("data-qwid");
      if (q != e.attributes.end()) node = static_cast<std::uint64_t>(folia::document_atoi(folia::cut_at_nul(q->second)));
    }
    if (node != 0) out.push_back({paint_key(node, 0), folia::element_layer_flags(doc, id)});
    // Texts, white-space runs and comments paint no box of their own: they
    // are not stacked, so that a block of many texts keeps the stack short.
    for (auto child = e.children.rbegin(); child != e.children.rend(); ++child) {
      const folia::ElementKind kind = folia::document_element(doc, *child).kind;
      if (kind == folia::ElementKind::kText || kind == folia::ElementKind::kSpace ||
          kind == folia::ElementKind::kComment)
        continue;
      stack.emplace_back(*child, node);
    }
  }
}

void run_paint_check(PaintState& state, PaintCheckHost& host) {
  PaintTracker& tracker = state.tracker;
  PaintPolicy& policy = state.policy;
  if (!policy.enforcement || host.check_blocked()) return;
  const double now_s = host.now_ms() / 1000;
  // An animation that ended may change which boxes count, so its removal asks for a new walk in
  // this same check.
  if (sync_paint_animations(state, host, now_s)) policy.recount = true;
  if (policy.recount) {
    // The new number makes existing entries stale until the walk marks them. Without a document
    // nothing is marked, and the sweep below empties the map.
    ++tracker.generation;
    policy.recount = false;
    if (const folia::Document* doc = host.layout_document(); doc && doc->root) {
      std::vector<PaintBox> boxes;
      collect_paint_boxes(*doc, boxes);
      for (const PaintBox& box : boxes) {
        std::optional<float> layer_opacity;
        // Keys divisible by 4 belong to the elements themselves; ::before and ::after boxes have
        // no layer opacity looked up.
        if (box.key % 4 == 0) layer_opacity = host.promoted_layer_opacity(box.key / 4);
        const PaintFlags f = paint_flags(box.traits, layer_opacity);
        mark_paint_entry(tracker, box.key, f.heavy, f.backdrop);
      }
    }
    // Boxes the walk no longer found leave; their animation items come back
    // with the resync below.
    for (auto it = tracker.entries.begin(); it != tracker.entries.end();) {
      if (it->second.generation == tracker.generation) {
        ++it;
        continue;
      }
      const PaintFlags gone = effective_flags(it->second);
      // The totals have to give up the entry's share before it is erased.
      tracker.heavy_total -= gone.heavy;
      tracker.backdrop_total -= gone.backdrop;
      // The set of animations has not changed, so without this flag the sync below would return
      // early and the dropped items would stay missing.
      if (!it->second.items.empty()) policy.resync = true;
      it = tracker.entries.erase(it);
    }
    sync_paint_animations(state, host, now_s);
  }

  if (policy.reports && (tracker.heavy_total != policy.last_reported[0] ||
                         tracker.backdrop_total != policy.last_reported[1])) {
    policy.last_reported = {tracker.heavy_total, tracker.backdrop_total};
    sandbox::JsonValue r = sandbox::JsonValue::object();
    sandbox::json_put_text(r, "type", "paint");
    sandbox::json_put_int(r, "heavy", tracker.heavy_total);
    sandbox::json_put_int(r, "backdrop", tracker.backdrop_total);
    host.queue_record(std::move(r));
  }

  // Once a limit has fired, its kind and count are kept and later checks go straight to the steps
  // below. Both tests are strict, so a total equal to the limit passes, and the heavy limit wins
  // when both are exceeded.
  if (tracker.limit_kind == kLimitNotFired) {
    if (tracker.heavy_total > kHeavyLimit) {
      tracker.limit_kind = kPaintLimitKind;
      tracker.limit_count = static_cast<std::uint32_t>(tracker.heavy_total);
    } else if (tracker.backdrop_total > kBackdropLimit) {
      tracker.limit_kind = kBackdropLimitKind;
      tracker.limit_count = static_cast<std::uint32_t>(tracker.backdrop_total);
    } else {
      return;
    }
  }
  host.set_paint_limited();
  sandbox::JsonValue r = sandbox::JsonValue::object();
  sandbox::json_put_text(r, "type", "limit");
  sandbox::json_put_text(r, "code", tracker.limit_kind == kPaintLimitKind ? "paint-limit" : "backdrop-limit");
  sandbox::json_put_number(r, "count", tracker.limit_count);
  host.queue_record(std::move(r));
  if (!host.reduced_painting()) host.start_reduced_painting();
  // The layers are built after reduced painting has started, with the time read anew from the
  // host.
  host.build_layers(host.now_ms() / 1000);
  host.after_paint_limit();
}

}  // namespace paint
