/*
 * Prepares a display list for comparison with the previous frame and works out which areas to
 * repaint. drop_redundant_clips edits the list in place, key_items turns it into records, and
 * frame_damage compares the records of two frames. The first two walk the list with a stack that
 * mirrors its begin and end items, so they depend on paint order. Rectangles are brought into list
 * coordinates on the way, which lets items from different layers be compared directly.
 */
#include "compositor/frame_damage.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <unordered_map>

#include "cstd/keyed_hash.h"

namespace compositor {
namespace {

using folia::PaintKind;

constexpr std::uint64_t kPrime = 0x100000001b3ull;
constexpr folia::Affine kIdentity{1, 0, 0, 1, 0, 0};

// a · b: b applies to a point first.
folia::Affine multiply(const folia::Affine& a, const folia::Affine& b) {
  // With a scaling by 2 and b moving by (3,0), the product moves by (6,0).
  return {a[0] * b[0] + a[2] * b[1], a[1] * b[0] + a[3] * b[1], a[0] * b[2] + a[2] * b[3],
          a[1] * b[2] + a[3] * b[3], a[0] * b[4] + a[2] * b[5] + a[4], a[1] * b[4] + a[3] * b[5] + a[5]};
}

// Tells whether b lies within inner. Shared edges count as contained.
bool contains(const Rect& inner, const Rect& b) {
  // Written so that a NaN comparison counts as not contained.
  return b[0] >= inner[0] && b[1] >= inner[1] && inner[0] + inner[2] >= b[0] + b[2] &&
         inner[1] + inner[3] >= b[1] + b[3];
}

// Rectangles that merely touch do not overlap.
bool overlaps(const Rect& a, const Rect& b) {
  return a[0] < b[0] + b[2] && b[0] < a[0] + a[2] && a[1] < b[1] + b[3] && b[1] < a[1] + a[3];
}

}  // namespace

// The id is stored as the bits of a float, so a numeric conversion would give a wrong number.
std::uint32_t item_canvas_id(const folia::PaintItem& item) { return std::bit_cast<std::uint32_t>(item.extra[3]); }

// Walks the list once with a stack of open groups and a second one of open clips. A clip starts as
// redundant and loses that status at the first item inside it that reaches beyond its inner
// rectangle. Its fate is settled at its end item, so a clip that is not closed stays.
void drop_redundant_clips(folia::DisplayList& list) {
  struct Level {
    folia::Affine t;
    bool clip;
  };
  struct Candidate {
    std::size_t item;
    Rect inner;
    bool redundant;
  };
  std::vector<Level> stack{{kIdentity, false}};
  std::vector<Candidate> candidates;
  std::vector<bool> marked(list.size(), false);
  bool any = false;
  for (std::size_t i = 0; i < list.size(); ++i) {
    const folia::PaintItem& item = list[i];
    // A copy, because pushing to the stack may move its elements.
    const Level top = stack.back();
    switch (item.kind) {
      case PaintKind::kClipBegin: {
        const folia::Affine& t = top.t;
        // Under positive scaling and translation the mapped rectangle is exact. For a rotated clip
        // the bounding box would be larger than the clip and could seem to hold items that it
        // cuts.
        if (!item.shape && t[1] == 0 && t[2] == 0 && t[0] > 0 && t[3] > 0) {
          // Shrinking by the largest radius avoids the rounded corners: a 100 by 50 clip at the
          // origin with radius 10 leaves {10,10,80,30}.
          const float r = *std::max_element(item.radii.begin(), item.radii.end());
          const Rect inner{item.rect[0] + r, item.rect[1] + r, item.rect[2] - 2 * r, item.rect[3] - 2 * r};
          candidates.push_back({i, rect_transform_bounds(inner, t), inner[2] > 0 && inner[3] > 0});
        } else {
          // Kept clips are pushed too, so that each clip end pops the candidate of its own begin.
          candidates.push_back({i, Rect{}, false});
        }
        stack.push_back({top.t, true});
        break;
      }
      case PaintKind::kClipEnd:
        // An end that does not fit the innermost group is ignored, and the base level stays on the
        // stack.
        if (stack.size() > 1 && top.clip) {
          stack.pop_back();
          if (!candidates.empty()) {
            const Candidate c = candidates.back();
            candidates.pop_back();
            if (c.redundant) {
              // Both ends go together, which keeps the list balanced. A clip with nothing drawn
              // inside also ends up here if its inner rectangle has a positive size.
              marked[c.item] = marked[i] = true;
              any = true;
            }
          }
        }
        break;
      case PaintKind::kLayerBegin: stack.push_back({multiply(top.t, item.transform), false}); break;
      case PaintKind::kLayerEnd:
        if (stack.size() > 1 && !top.clip) stack.pop_back();
        break;
      default:
        if (!candidates.empty()) {
          const Rect b = rect_transform_bounds(display_item_bounds(item), top.t);
          // Kinds without bounds of their own yield an empty rectangle and rule out no clip.
          if (b[2] > 0 || b[3] > 0) {
            for (Candidate& c : candidates)
              if (c.redundant && !contains(c.inner, b)) c.redundant = false;
          }
        }
        break;
    }
  }
  if (!any) return;
  std::size_t out = 0;
  for (std::size_t i = 0; i < list.size(); ++i)
    if (!marked[i]) {
      // Survivors move forward in their old order. The test avoids moving an item onto itself.
      if (out != i) list[out] = std::move(list[i]);
      ++out;
    }
  list.resize(out);
}

std::vector<ItemRecord> key_items(const folia::DisplayList& list) {
  struct State {
    std::uint64_t key;
    folia::Affine t;
    Rect region;
    bool hidden;
  };
  std::vector<State> stack{{kItemHashBasis, kIdentity, Rect{}, false}};
  std::vector<ItemRecord> out;
  out.reserve(list.size());
  for (const folia::PaintItem& item : list) {
    const State top = stack.back();
    std::uint64_t key = kItemHashBasis;
    // The enclosing group's key goes in before the item's content. A changed clip or layer thereby
    // changes the keys of everything inside it.
    for (int k = 0; k < 8; ++k) key = (key ^ static_cast<std::uint8_t>(top.key >> (8 * k))) * kPrime;
    display_item_hash(key, item);
    switch (item.kind) {
      case PaintKind::kClipBegin: stack.push_back({key, top.t, top.region, top.hidden}); break;
      case PaintKind::kClipEnd:
      case PaintKind::kLayerEnd:
      case PaintKind::kFilterEnd:
        if (stack.size() > 1) stack.pop_back();
        break;
      case PaintKind::kLayerBegin:
        // Hiding passes down to nested groups. The negated comparison also treats a NaN opacity as
        // hidden.
        stack.push_back({key, multiply(top.t, item.transform), top.region,
                         top.hidden || item.hidden != 0 || !(item.opacity > 0)});
        break;
      case PaintKind::kFilterBegin:
        // Items inside a filter report the area of the whole filter, since a filter such as a blur
        // spreads one item's change beyond its own bounds.
        stack.push_back({key, top.t, rect_transform_bounds(display_item_bounds(item), top.t), top.hidden});
        break;
      default: {
        Rect r{};
        // A hidden item still gets a record, with an empty rectangle that adds no damage.
        if (!top.hidden) {
          r = top.region[2] > 0 && top.region[3] > 0 ? top.region
                                                     : rect_transform_bounds(display_item_bounds(item), top.t);
        }
        out.push_back({key, r, item_canvas_id(item), item.kind == PaintKind::kBackdropFilter});
        break;
      }
    }
  }
  return out;
}

void add_damage(std::vector<Rect>& rects, const Rect& r) {
  // A NaN size fails the comparison and is dropped as well.
  if (r[2] > 0 && r[3] > 0) rects.push_back(r);
}

void cap_damage(std::vector<Rect>& rects) {
  if (rects.size() <= kMaxDamageRects) return;
  float l = rects[0][0], t = rects[0][1], r = rects[0][0] + rects[0][2], b = rects[0][1] + rects[0][3];
  for (const Rect& x : rects) {
    l = std::min(l, x[0]);
    t = std::min(t, x[1]);
    r = std::max(r, x[0] + x[2]);
    b = std::max(b, x[1] + x[3]);
  }
  rects.assign(1, Rect{l, t, r - l, b - t});
}

// Equal records at both ends are skipped, then the middle is matched by key. Unmatched records are
// damaged as added or removed, and matched ones are damaged if their order changed. Equal keys
// stand for equal content and groups, so one rectangle is enough for a moved item.
std::vector<Rect> frame_damage(const std::vector<ItemRecord>& old_items, const std::vector<ItemRecord>& new_items,
                               const std::function<bool(std::uint32_t)>& canvas_drawn) {
  std::vector<Rect> rects;
  const std::size_t on = old_items.size(), nn = new_items.size();
  std::size_t m = 0;
  while (m < on && m < nn && old_items[m].key == new_items[m].key) ++m;
  std::size_t u = 0;
  // Keeps the common tail from reusing items of the common head: with old A A and new A the head
  // takes one and the limit is 0.
  const std::size_t tail_limit = std::min(on, nn) - m;
  while (u < tail_limit && old_items[on - 1 - u].key == new_items[nn - 1 - u].key) ++u;
  // Keys come from the widget's content: keyed hashing.
  std::unordered_map<std::uint64_t, std::vector<std::size_t>, cstd::KeyedHash> by_key;
  // Filled from the back, so the last entry is the lowest old position. Duplicates at 2 and 5 are
  // stored as 5, 2 and handed out in paint order.
  for (std::size_t j = on - u; j-- > m;) by_key[old_items[j].key].push_back(j);
  std::vector<bool> matched(on, false);
  std::vector<std::pair<std::size_t, std::size_t>> pairs;
  for (std::size_t i = m; i < nn - u; ++i) {
    const auto it = by_key.find(new_items[i].key);
    if (it != by_key.end() && !it->second.empty()) {
      const std::size_t j = it->second.back();
      it->second.pop_back();
      matched[j] = true;
      pairs.emplace_back(i, j);
    } else {
      add_damage(rects, new_items[i].rect);
    }
  }
  for (std::size_t j = m; j < on - u; ++j)
    if (!matched[j]) add_damage(rects, old_items[j].rect);
  // A longest run of pairs with increasing old positions stays; the others moved.
  std::vector<std::size_t> ends;                                    // pair index per run length
  std::vector<std::size_t> previous(pairs.size(), SIZE_MAX);
  // ends[k] is the pair with the lowest old position that closes a run of k + 1 pairs, and
  // previous links it to the pair before it. If A B C becomes C A B, the old positions are 2, 0,
  // 1. The run 0, 1 stays and just C is damaged.
  for (std::size_t p = 0; p < pairs.size(); ++p) {
    const std::size_t j = pairs[p].second;
    const auto at = std::lower_bound(ends.begin(), ends.end(), j,
                                     [&](std::size_t e, std::size_t v) { return pairs[e].second < v; });
    const std::size_t pos = static_cast<std::size_t>(at - ends.begin());
    if (pos > 0) previous[p] = ends[pos - 1];
    if (at == ends.end())
      ends.push_back(p);
    else
      *at = p;
  }
  std::vector<bool> on_run(pairs.size(), false);
  for (std::size_t p = ends.empty() ? SIZE_MAX : ends.back(); p != SIZE_MAX; p = previous[p]) on_run[p] = true;
  for (std::size_t p = 0; p < pairs.size(); ++p)
    if (!on_run[p]) add_damage(rects, new_items[pairs[p].first].rect);
  // A key covers the canvas id but not its pixels, so new drawing has to be asked for. An empty
  // function skips this step.
  if (canvas_drawn) {
    for (const ItemRecord& r : new_items)
      if (r.canvas != 0 && canvas_drawn(r.canvas)) add_damage(rects, r.rect);
  }
  for (const ItemRecord& r : new_items) {
    if (!r.backdrop) continue;
    // Taken anew for each backdrop, so one that lies over a backdrop damaged just before is
    // damaged too.
    const std::size_t count = rects.size();
    for (std::size_t k = 0; k < count; ++k)
      if (overlaps(r.rect, rects[k])) {
        add_damage(rects, r.rect);
        break;
      }
  }
  // Capping comes last because one large bounding box would make backdrops overlap that no single
  // rectangle touches.
  cap_damage(rects);
  return rects;
}

}  // namespace compositor
