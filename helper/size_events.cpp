/*
 * Reports a "size" event when the width, height, inner height or pixel ratio differs from the last
 * report, and attaches a description of the latest content resize if that has not gone out yet.
 * Each new layout serial is examined once: its node boxes are compared with those SizeTracker kept
 * from the layout before, to find what stayed put at either end and whether the bottom should be
 * kept. The tracker carries all state between calls, so the comparison must finish before its
 * boxes and height are replaced.
 */
#include "helper/size_events.h"

#include <algorithm>
#include <chrono>
#include <cmath>

namespace helper {
namespace {

using BoxMap = std::map<std::uint64_t, std::pair<float, float>>;

double now_seconds(const SizeInputs& in) {
  if (in.clock_ms) return in.clock_ms() / 1000;
  using namespace std::chrono;
  return duration<double>(steady_clock::now().time_since_epoch()).count();
}

BoxMap collect_boxes(const SizeInputs& in) {
  BoxMap boxes;
  if (!in.has_document || !in.item_rect) return boxes;
  std::vector<std::pair<std::uint64_t, std::uint32_t>> order = in.node_boxes;
  // A node may have several items. The stable sort keeps their list order and try_emplace keeps
  // the first, so the first item with a non-empty box stands for the node. A box is skipped only
  // when neither its width nor its height is positive.
  std::stable_sort(order.begin(), order.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  for (const auto& [node, item] : order) {
    const ItemRect r = in.item_rect(item);
    if (r.width <= 0 && r.height <= 0) continue;
    boxes.try_emplace(node, r.y, r.y + r.height);
  }
  return boxes;
}

ResizeRecord compute_resize(const SizeInputs& in, const SizeTracker& t, const BoxMap& fresh, double old_h,
                            double new_h, double now) {
  ResizeRecord r;
  r.old_height = old_h;
  r.new_height = new_h;
  double top = old_h;
  double bottom = old_h;
  // Bounds only shrink, and never below 0.
  auto lower = [](double& v, double candidate) { v = std::min(v, std::max(candidate, 0.0)); };
  for (const auto& [node, old_box] : t.boxes) {
    const double ot = old_box.first;
    const double ob = old_box.second;
    auto it = fresh.find(node);
    if (it == fresh.end()) {
      // A vanished node limits both ends by its old edges: at 40 to 60 in a height of 100, it
      // leaves 40 unchanged at the top and 40 at the bottom.
      lower(top, ot);
      lower(bottom, old_h - ob);
      continue;
    }
    const double nt = it->second.first;
    const double nb = it->second.second;
    if (std::abs(ot - nt) > 0.5) lower(top, std::min(nt, ot));
    if (std::abs(ob - nb) > 0.5) lower(top, std::min(nb, ob));
    // Bottom edges are compared by distance from the end, so content that merely shifted with the
    // growth does not count as changed. If 20 is inserted at 80 in a height of 100, the old box 80
    // to 100 moves to 100 to 120: the top bound becomes 80, and the new box 80 to 100 sets the
    // bottom bound to 20.
    if (std::abs((old_h - ot) - (new_h - nt)) > 0.5) lower(bottom, std::min(new_h - nt, old_h - ot));
    if (std::abs((old_h - ob) - (new_h - nb)) > 0.5) lower(bottom, std::min(new_h - nb, old_h - ob));
  }
  for (const auto& [node, box] : fresh) {
    if (t.boxes.count(node)) continue;
    lower(top, box.first);
    lower(bottom, new_h - box.second);
  }
  r.unchanged_top = std::min(old_h, top);
  r.unchanged_bottom = std::min(old_h, bottom);

  const PointerRecord pointer = in.pointer ? *in.pointer : PointerRecord{};
  const bool recent_pointer = now - pointer.time < 1.5;
  if (recent_pointer) {
    auto o = t.boxes.find(pointer.node);
    auto n = fresh.find(pointer.node);
    if (o != t.boxes.end() && n != fresh.end()) {
      double offset = pointer.y - o->second.first;
      if (offset < 0) offset = 0;
      else offset = std::min({offset, double{o->second.second - o->second.first}, double{n->second.second - n->second.first}});
      r.pointer_from = o->second.first + offset;
      r.pointer_to = n->second.first + offset;
      r.pointer_mapped = true;
    }
  }

  const double delta = new_h - old_h;
  const double moved = std::abs(r.pointer_to - r.pointer_from);
  // moved is the pointer content's shift measured from the top, lag its shift measured from the
  // bottom. Growing by 20 with the point going from 80 to 100 gives 20 and 0, so the bottom is
  // kept.
  const double lag = std::abs((r.pointer_to - r.pointer_from) - delta);
  auto without_mapping = [&] {
    if (!recent_pointer) return r.unchanged_top < r.unchanged_bottom || in.bottom_preferred;
    const double p = std::clamp(pointer.y, 0.0, old_h);
    return r.unchanged_top < p && (p >= old_h - r.unchanged_bottom || p >= old_h * 0.5);
  };
  // t.resize is still the previous resize here. Within 0.15 seconds of it, a tiny or ambiguous
  // change repeats its decision, so a run of resizes does not flip between ends.
  if (t.resize_present && now - t.resize_time < 0.15) {
    if (std::abs(delta) <= 1.5 || (r.unchanged_top >= old_h && r.unchanged_bottom >= old_h)) {
      r.keeps_bottom = t.resize.keeps_bottom;
    } else if (r.pointer_mapped) {
      r.keeps_bottom = moved < 1 && lag < 1 ? t.resize.keeps_bottom : moved > lag;
    } else {
      r.keeps_bottom = without_mapping();
    }
  } else if (r.pointer_mapped) {
    r.keeps_bottom = moved > lag;
  } else {
    r.keeps_bottom = without_mapping();
  }
  return r;
}

sandbox::JsonValue size_record(const SizeInputs& in) {
  sandbox::JsonValue v = sandbox::JsonValue::object();
  sandbox::json_set_type(v, "size");
  sandbox::json_set_number(v, "width", in.width);
  sandbox::json_set_number(v, "height", in.height);
  sandbox::json_set_number(v, "innerWidth", in.width);
  sandbox::json_set_number(v, "innerHeight", in.inner_height);
  sandbox::json_set_number(v, "dpr", in.device_pixel_ratio);
  return v;
}

sandbox::JsonValue resize_member(const ResizeRecord& r) {
  sandbox::JsonValue v = sandbox::JsonValue::object();
  sandbox::json_set_number(v, "oldHeight", r.old_height);
  sandbox::json_set_number(v, "newHeight", r.new_height);
  sandbox::json_set_number(v, "unchangedTop", r.unchanged_top);
  sandbox::json_set_number(v, "unchangedBottom", r.unchanged_bottom);
  if (r.pointer_mapped) {
    sandbox::json_set_number(v, "pointerFrom", r.pointer_from);
    sandbox::json_set_number(v, "pointerTo", r.pointer_to);
  }
  sandbox::json_set_bool(v, "keepsBottom", r.keeps_bottom);
  return v;
}

}  // namespace

void emit_size_events(const SizeInputs& in, SizeTracker& t, std::vector<sandbox::JsonValue>* events) {
  const double now = now_seconds(in);
  if (in.resize_tracking && in.layout_serial != t.examined_serial) {
    BoxMap fresh = collect_boxes(in);
    const double new_h = in.content_height ? double{*in.content_height} : 0.0;
    const double old_h = t.examined_height;
    // A non-finite height compares false: no resize is computed against or from it.
    const bool finite = std::isfinite(old_h) && std::isfinite(new_h);
    // Heights are compared rounded up: 100.2 to 100.9 is no resize, 100.9 to 101.1 is one. The
    // first layout examined only stores its boxes.
    if (t.examined_serial != 0 && finite && std::abs(std::ceil(old_h) - std::ceil(new_h)) > 0.5) {
      t.resize = compute_resize(in, t, fresh, old_h, new_h, now);
      // Moves the pointer record along with the kept bottom, after compute_resize has read it in
      // the old coordinates.
      if (t.resize.keeps_bottom && in.pointer) in.pointer->y += new_h - old_h;
      t.resize_time = now;
      t.resize_present = true;
      ++t.resize_counter;
    }
    t.boxes = std::move(fresh);
    t.examined_height = new_h;
    t.examined_serial = in.layout_serial;
  }

  const double inner = in.inner_height;
  if (in.width == t.reported_width && in.height == t.reported_height && inner == t.reported_inner_height &&
      in.device_pixel_ratio == t.reported_dpr)
    return;
  t.reported_width = in.width;
  t.reported_height = in.height;
  t.reported_inner_height = inner;
  t.reported_dpr = in.device_pixel_ratio;
  sandbox::JsonValue record = size_record(in);
  // The counter lets each resize go out at most once. One found while the reported sizes are
  // unchanged waits for the next record, and a later resize replaces it.
  if (t.resize_present && t.resize_counter != t.reported_resize_counter) {
    t.reported_resize_counter = t.resize_counter;
    sandbox::json_set_value(record, "resize", resize_member(t.resize));
  }
  // With no list given, the tracker has still been updated, so these sizes count as reported.
  if (events) events->push_back(std::move(record));
}

}  // namespace helper
