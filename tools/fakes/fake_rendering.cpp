/*
 * Acts as a rendering state whose results are dictated by the commands inside "ops" messages.
 * handle_message gives each op to run_command, which either appends events to that message's
 * result or stores a value that a later call returns. Stored event lists and the paint are used up
 * by the calls that take them, while the hit node, cursor, claim and cursor evaluation stay until
 * another command replaces them. Layout commands fill the size inputs and rectangles and let the
 * real size-event code work from them. Text measuring is the one command that goes out over the
 * renderer link.
 */
#include "tools/fakes/fake_rendering.h"

#include <deque>

#include "helper/fake/fake_link.h"
#include "helper/glue.h"

namespace sandbox::testing {

namespace {

using helper::CursorAnswer;
using remote::GestureClaim;

const JsonValue* member(const JsonValue& v, std::string_view key) { return json_object_get(v, key); }

// A missing member and one of another type both give the fallback, so callers can pass the current
// value to keep it.
double number_or(const JsonValue& v, std::string_view key, double fallback) {
  const JsonValue* m = member(v, key);
  return m && m->is_number() ? m->as_number() : fallback;
}

// Only a true boolean counts; a member such as "x":1 reads as false.
bool bool_of(const JsonValue& v, std::string_view key) {
  const JsonValue* m = member(v, key);
  return m && m->is_bool() && m->as_bool();
}

// An element that is not an array becomes an empty list instead of being dropped, so it still uses
// up one call: [[a],5,[b]] gives a, then nothing, then b.
std::deque<std::vector<JsonValue>> lists_of(const JsonValue& v) {
  std::deque<std::vector<JsonValue>> out;
  const JsonValue* lists = member(v, "events");
  if (!lists || !lists->is_array()) return out;
  for (const JsonValue& l : lists->as_array()) out.push_back(l.is_array() ? l.as_array() : std::vector<JsonValue>{});
  return out;
}

class FakeGlueRendering final : public helper::RenderingState {
 public:
  explicit FakeGlueRendering(helper::RenderingInit init) : end_(std::move(init.end)) {
    fields_.width = init.width;
    fields_.device_pixel_ratio = init.dpr;
    inputs_.width = init.width;
    inputs_.device_pixel_ratio = init.dpr;
    inputs_.height = 0;
    inputs_.inner_height = 50;
    inputs_.clock_ms = init.clock_ms;
    // The callable captures this, so the object must not move while inputs_ is in use; the factory
    // makes it on the heap and hands out the pointer. An index past the end gives a default
    // rectangle.
    inputs_.item_rect = [this](std::uint32_t item) {
      return item < rects_.size() ? rects_[item] : helper::ItemRect{};
    };
    flush_.width = init.width;
    flush_.now_ms = init.clock_ms;
  }

  // A query returns exactly one result event, with its "qid" copied over so that the asker can
  // match it. For "ops" all commands append to the same list, so their events come back in command
  // order. Other messages return an empty list.
  std::vector<JsonValue> handle_message(const JsonValue& m) override {
    std::vector<JsonValue> events;
    const std::string* type = helper::record_type(m);
    if (type && *type == "query") {
      JsonValue r = JsonValue::object();
      json_set_text(r, "type", "result");
      json_set_value(r, "qid", json_object_get_or_null(m, "qid"));
      json_set_value(r, "result", answer_query(json_object_get_or_null(m, "query")));
      events.push_back(std::move(r));
      return events;
    }
    if (type && *type == "ops") {
      const JsonValue* ops = member(m, "ops");
      if (ops && ops->is_array())
        for (const JsonValue& op : ops->as_array()) run_command(op, events);
    }
    return events;
  }
  void measured_update(bool) override {}
  std::vector<JsonValue> frame_tick() override { return next(ticks_); }
  wire::PaintOutput compose_layers() override {
    // The paint is handed over once. Resetting the member after the move puts it back in a known
    // state, so a composition without a new "paint" command returns a default output.
    wire::PaintOutput paint = std::move(next_paint_);
    next_paint_ = {};
    return paint;
  }
  GestureClaim gesture_probe(double, double) override { return claim_; }
  std::vector<JsonValue> pointer_input(const helper::PointerMessage&) override { return next(pointers_); }
  // Hover and pointer input draw on the same queue, so a script must list their events in the
  // order in which the two kinds of call arrive.
  std::vector<JsonValue> hover_input(std::int32_t, std::int32_t, double, double) override { return next(pointers_); }
  std::string cursor_at_pointer(bool) override { return cursor_; }
  bool set_color_scheme(bool dark) override {
    // Returns whether the scheme changed. The state starts as light, so a first call with false
    // returns false.
    const bool changed = dark != dark_;
    dark_ = dark;
    return changed;
  }
  bool applied_dark() const override { return dark_; }
  void build_base_style_sheet() override {}
  void set_canvas_service(std::shared_ptr<helper::CanvasTextService>) override {}
  std::vector<std::uint32_t> take_pending_ids() override { return {}; }
  std::vector<std::uint32_t> collect_matching_elements(const folia::CssSelector&) override { return {}; }
  CursorAnswer evaluate_cursor(helper::CursorDocument&, std::int64_t, std::int64_t, std::int64_t) override {
    return evaluate_;
  }
  helper::RenderingFields& fields() override { return fields_; }
  remote::RendererFlushState& flush_state() override { return flush_; }
  helper::SizeInputs& size_inputs() override { return inputs_; }
  helper::SizeTracker& size_tracker() override { return tracker_; }
  void refresh_flush_inputs() override {}

 private:
  // Takes the front list, moving it out before the pop destroys its slot. Once the script has run
  // out, each call returns no events.
  static std::vector<JsonValue> next(std::deque<std::vector<JsonValue>>& lists) {
    if (lists.empty()) return {};
    std::vector<JsonValue> events = std::move(lists.front());
    lists.pop_front();
    return events;
  }

  // The viewport height comes from inputs_, which starts at 0 and is set by a "layout" command. A
  // query without a known name is returned as its own result.
  JsonValue answer_query(const JsonValue& query) {
    const JsonValue* q = member(query, "q");
    const std::string* name = q ? q->if_string() : nullptr;
    if (name && *name == "viewport") {
      JsonValue r = JsonValue::object();
      json_set_number(r, "width", fields_.width);
      json_set_number(r, "height", inputs_.height);
      return r;
    }
    if (name && *name == "elementFromPoint") return hit_;
    return query;
  }

  // Ops without a text member "fake" are ignored, as are unknown commands, so they can be mixed
  // with ordinary ops.
  void run_command(const JsonValue& op, std::vector<JsonValue>& events) {
    const JsonValue* fake = member(op, "fake");
    if (!fake || !fake->is_string()) return;
    const std::string& c = fake->as_string();
    if (c == "events") {
      const JsonValue* list = member(op, "events");
      if (list && list->is_array())
        for (const JsonValue& e : list->as_array()) events.push_back(e);
    } else if (c == "layout") {
      layout(op, events);
    } else if (c == "hit") {
      hit_ = json_object_get_or_null(op, "node");
    } else if (c == "cursor") {
      const JsonValue* t = member(op, "text");
      if (t && t->is_string()) cursor_ = t->as_string();
    } else if (c == "evaluate") {
      const JsonValue* a = member(op, "answer");
      const std::string answer = a && a->is_string() ? a->as_string() : "auto";
      // Any answer other than "pointer" or "none", a missing one included, sets the evaluation
      // back to Auto.
      evaluate_ = answer == "pointer" ? CursorAnswer::Pointer : answer == "none" ? CursorAnswer::None : CursorAnswer::Auto;
    } else if (c == "claim") {
      claim_ = GestureClaim{bool_of(op, "x"), bool_of(op, "y"), bool_of(op, "hold")};
    } else if (c == "pointer") {
      // Assigning replaces the whole queue, so lists left over from an earlier command are
      // dropped.
      pointers_ = lists_of(op);
    } else if (c == "tick") {
      ticks_ = lists_of(op);
    } else if (c == "paint") {
      // The op is passed for both arguments, as it holds the paint and the shared records
      // together. If it gives no paint, the one already waiting is kept.
      if (auto paint = helper::fake::paint_from_json(op, op)) next_paint_ = std::move(*paint);
    } else if (c == "measure") {
      measure(op, events);
    }
  }

  // Missing heights and content keep their earlier values, but boxes do not: a command without
  // "boxes" leaves the layout with none.
  void layout(const JsonValue& op, std::vector<JsonValue>& events) {
    inputs_.height = number_or(op, "height", inputs_.height);
    inputs_.inner_height = static_cast<std::int32_t>(number_or(op, "innerHeight", inputs_.inner_height));
    if (const JsonValue* content = member(op, "content"); content && content->is_number())
      inputs_.content_height = static_cast<float>(content->as_number());
    // Both lists are cleared together because node_boxes holds indices into rects_.
    inputs_.node_boxes.clear();
    rects_.clear();
    if (const JsonValue* boxes = member(op, "boxes"); boxes && boxes->is_array()) {
      for (const JsonValue& b : boxes->as_array()) {
        if (!b.is_array() || b.as_array().size() != 5) continue;
        const auto& a = b.as_array();
        if (!a[0].is_number()) continue;
        auto f = [&](int i) { return a[i].is_number() ? static_cast<float>(a[i].as_number()) : 0.0f; };
        // The index is the size of rects_ before the push below, so it names the rectangle about
        // to be added. With entries for node 7, one of the wrong length, and node 9, the pairs are
        // (7,0) and (9,1); a skipped entry takes no index.
        inputs_.node_boxes.emplace_back(static_cast<std::uint64_t>(a[0].as_number()),
                                        static_cast<std::uint32_t>(rects_.size()));
        rects_.push_back(helper::ItemRect{f(1), f(2), f(3), f(4)});
      }
    }
    ++fields_.layout_count;
    ++inputs_.layout_serial;
    fields_.dirty = {true, true};
    // This comes last because it works from inputs_, which must already hold the new heights,
    // boxes and serial.
    helper::emit_size_events(inputs_, tracker_, &events);
  }

  // Sends the whole batch through the renderer end and appends the widths to this message's
  // events, joined by commas as in "widths 12,7.5". Malformed items are left out, so the widths
  // line up with the accepted items, not with the list as written.
  void measure(const JsonValue& op, std::vector<JsonValue>& events) {
    std::vector<wire::MeasureItem> items;
    if (const JsonValue* list = member(op, "items"); list && list->is_array()) {
      for (const JsonValue& i : list->as_array()) {
        // The length is tested before the elements are read; the order of these conditions keeps
        // the indexing within bounds.
        if (!i.is_array() || i.as_array().size() != 2 || !i.as_array()[0].is_number() || !i.as_array()[1].is_string())
          continue;
        items.push_back(wire::MeasureItem{i.as_array()[1].as_string(),
                                          static_cast<std::uint32_t>(i.as_array()[0].as_number())});
      }
    }
    std::string detail = "widths ";
    bool first = true;
    for (float w : remote::measure_texts(*end_, items)) {
      if (!first) detail += ',';
      first = false;
      detail += json_write_number(w);
    }
    JsonValue v = JsonValue::object();
    json_set_text(v, "type", "violation");
    json_set_text(v, "detail", detail);
    events.push_back(std::move(v));
  }

  std::shared_ptr<remote::RendererEnd> end_;
  helper::RenderingFields fields_;
  remote::RendererFlushState flush_;
  helper::SizeInputs inputs_;
  helper::SizeTracker tracker_;
  std::vector<helper::ItemRect> rects_;
  JsonValue hit_;
  std::string cursor_ = "auto";
  CursorAnswer evaluate_ = CursorAnswer::Auto;
  GestureClaim claim_;
  std::deque<std::vector<JsonValue>> pointers_;
  std::deque<std::vector<JsonValue>> ticks_;
  bool dark_ = false;
  wire::PaintOutput next_paint_;
};

}  // namespace

helper::RenderingStateFactory fake_rendering_factory() {
  // Captures nothing, so each state starts with its own empty script.
  return [](helper::RenderingInit init) -> std::unique_ptr<helper::RenderingState> {
    return std::make_unique<FakeGlueRendering>(std::move(init));
  };
}

}  // namespace sandbox::testing
