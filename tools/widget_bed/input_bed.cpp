/*
 * Drives the input handling of a widget document from lines of text and writes the results back as
 * text. A line is split into a command name and its arguments, the name is looked up in a table
 * shared by all beds, and the command works on the bed's document and input state. Changes to the
 * document through "ops" are laid out at once, while a new width or pixel ratio only marks a
 * render as pending. The event code receives the bed as an argument, and the bed's methods give it
 * layout, hit testing, fonts and images. State stays in the bed from line to line, so the order of
 * a script's lines matters.
 */
#include "tools/widget_bed/input_bed.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>

#include "document/fonts.h"
#include "document/paint_state.h"
#include "events/element_methods.h"
#include "events/event_queue.h"
#include "events/focus.h"
#include "events/gesture_view.h"
#include "events/hover.h"
#include "events/image_events.h"
#include "events/pointer_input.h"
#include "events/selection_paint.h"
#include "events/text_rows.h"
#include "folia/hit/hit_test.h"
#include "folia/render_item/render_item_access.h"
#include "folia/widget/geometry.h"
#include "folia/widget/item_queries.h"
#include "shadow/markup.h"
#include "shadow/node_ops.h"
#include "shadow/page.h"
#include "shadow/testing/renderer_standins.h"

namespace widget_bed {

// Splits at spaces only, and a run of them counts as one. The results are views into text and must
// not outlive it.
std::vector<std::string_view> words(std::string_view text) {
  std::vector<std::string_view> out;
  std::size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    const std::size_t start = i;
    while (i < text.size() && text[i] != ' ') ++i;
    if (i > start) out.push_back(text.substr(start, i - start));
  }
  return out;
}

// The whole text must be a number, so "12a" is refused, as are a leading space and a plus sign. v
// may already hold the 12 when the result is false.
bool read_int(std::string_view s, std::int64_t& v) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

namespace {

// A decimal number; "nan" and "inf" are read too.
bool read_double(std::string_view s, double& v) {
  if (s == "nan") return v = std::nan(""), true;
  if (s == "inf") return v = std::numeric_limits<double>::infinity(), true;
  if (s == "-inf") return v = -std::numeric_limits<double>::infinity(), true;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size();
}

// Reads 64 bits and checks the range before narrowing: 2147483648 is refused, not wrapped to a
// negative number. v is written only on success.
bool read_int32(std::string_view s, std::int32_t& v) {
  std::int64_t w = 0;
  if (!read_int(s, w) || w < std::numeric_limits<std::int32_t>::min() || w > std::numeric_limits<std::int32_t>::max()) return false;
  v = static_cast<std::int32_t>(w);
  return true;
}

std::optional<JsonValue> read_json(std::string_view text) { return sandbox::json_parse(text); }

// Returns nothing, so a command can report and leave with a single "return error(...)".
void error(std::string& out, std::string_view text) { out += "error " + std::string(text) + "\n"; }

// Builds the message that apply_listen_message expects from a bare JSON value: with type "listen"
// and key "types", ["pointermove"] becomes {"type":"listen","types":["pointermove"]}. Bad JSON
// leaves the input state as it was.
void listen_like(InputBed& bed, std::string_view args, std::string& out, std::string_view type,
                 std::string_view key) {
  std::optional<JsonValue> v = read_json(args);
  if (!v) return error(out, "bad JSON");
  JsonValue message = JsonValue::object();
  sandbox::json_set_text(message, "type", type);
  // Without a key, the entries of the given object are set beside "type". A value that is not an
  // object adds nothing, and the message goes out with its type alone.
  if (key.empty()) {
    if (v->is_object())
      for (const auto& entry : v->as_object()) sandbox::json_set_value(message, entry.key, entry.value);
  } else {
    sandbox::json_set_value(message, key, std::move(*v));
  }
  events::apply_listen_message(bed.input, message);
}

void register_defaults(std::map<std::string, BedCommand, std::less<>>& c) {
  c["width"] = [](InputBed& bed, std::string_view a, std::string& out) {
    if (!read_double(a, bed.width)) return error(out, "bad width");
    bed.doc.render_pending = true;  // the next input lays out at the new width
  };
  c["dpr"] = [](InputBed& bed, std::string_view a, std::string& out) {
    if (!read_double(a, bed.dpr)) return error(out, "bad dpr");
    bed.doc.render_pending = true;
  };
  c["clock"] = [](InputBed& bed, std::string_view a, std::string& out) {
    if (!read_double(a, bed.clock_ms)) error(out, "bad clock");
  };
  // All steps add to one list, so the printed order is the order of the steps. The layout in
  // update_pass has to come before emit_size_events, which looks at whether the widget document
  // exists. flush_observations is last and also picks up the diagnostics that earlier steps left
  // in the document.
  c["ops"] = [](InputBed& bed, std::string_view a, std::string& out) {
    std::optional<JsonValue> ops = read_json(a);
    if (!ops) return error(out, "bad JSON");
    std::vector<JsonValue> records;
    shadow::apply_node_ops(bed.doc, *ops, bed, records);
    bed.after_ops_applied(*ops);
    events::process_pending_images(bed.input, bed.doc, bed, records);
    bed.update_pass();
    events::refresh_edit_state(bed.input, bed.doc, bed);
    bed.emit_size_events(records);
    bed.flush_observations(records);
    InputBed::print_records(records, out);
  };
  c["listen"] = [](InputBed& bed, std::string_view a, std::string& out) { listen_like(bed, a, out, "listen", "types"); };
  c["prevent"] = [](InputBed& bed, std::string_view a, std::string& out) {
    listen_like(bed, a, out, "preventDefault", "keys");
  };
  c["arbitrate"] = [](InputBed& bed, std::string_view a, std::string& out) {
    listen_like(bed, a, out, "arbitrate", "");
  };
  c["freeze"] = [](InputBed& bed, std::string_view a, std::string& out) {
    const std::vector<std::string_view> w = words(a);
    if (w.size() != 2) return error(out, "freeze REASON FATAL");
    // Only the word "1" means fatal; any other second word counts as not fatal. The reason is a
    // single word.
    shadow::testing::freeze_shadow_document(bed.doc, w[0], w[1] == "1", bed);
  };
  c["pointer"] = [](InputBed& bed, std::string_view a, std::string& out) {
    const std::vector<std::string_view> w = words(a);
    events::PointerInput p;
    std::int32_t primary = 0, mouse = 0;
    // The count is checked first because the reads after it index up to w[7]. The two flags are
    // read as numbers and must be 0 or 1. "pointer 0 5 1 3 1 0 0 0" is phase 0 at (5, 1) for
    // pointer 3, primary and not a mouse. With any bad field no input is handled at all.
    if (w.size() != 8 || !read_int32(w[0], p.phase) || !read_double(w[1], p.x) || !read_double(w[2], p.y) ||
        !read_int32(w[3], p.pointer_id) || !read_int32(w[4], primary) || !read_int32(w[5], mouse) ||
        !read_int32(w[6], p.modifiers) || !read_int32(w[7], p.button) || (primary != 0 && primary != 1) ||
        (mouse != 0 && mouse != 1)) {
      return error(out, "pointer PHASE X Y ID PRIMARY MOUSE MODIFIERS BUTTON");
    }
    p.is_primary = primary == 1;
    p.is_mouse = mouse == 1;
    InputBed::print_records(events::handle_pointer_input(bed.input, bed.doc, bed, p), out);
  };
  c["hover"] = [](InputBed& bed, std::string_view a, std::string& out) {
    const std::vector<std::string_view> w = words(a);
    events::HoverInput h;
    if (w.size() != 4 || !read_int32(w[0], h.left) || !read_double(w[1], h.x) || !read_double(w[2], h.y) ||
        !read_int32(w[3], h.modifiers)) {
      return error(out, "hover LEFT X Y MODIFIERS");
    }
    InputBed::print_records(events::handle_hover_input(bed.input, bed.doc, bed, h), out);
  };
  // Releases the events that earlier inputs left waiting to be merged; without a tick a script
  // does not see them here.
  c["tick"] = [](InputBed& bed, std::string_view, std::string& out) {
    std::vector<JsonValue> records;
    events::flush_coalesced_events(bed.input.events, records);
    InputBed::print_records(records, out);
  };
  c["call"] = [](InputBed& bed, std::string_view a, std::string& out) {
    const std::vector<std::string_view> w = words(a);
    std::int64_t id = 0;
    if (w.size() < 2 || !read_int(w[0], id)) return error(out, "call ID METHOD [ARGS]");
    // Stays at its default when the line ends after the method name; the method is called all the
    // same.
    JsonValue args;
    if (w.size() > 2) {
      const std::size_t at = a.find(w[2]);
      std::optional<JsonValue> v = read_json(a.substr(at));
      if (!v) return error(out, "bad JSON");
      args = std::move(*v);
    }
    std::vector<JsonValue> records;
    events::call_element_method(bed.input, bed.doc, bed, id, w[1], args, records);
    InputBed::print_records(records, out);
  };
  c["cursor"] = [](InputBed& bed, std::string_view, std::string& out) {
    out += "cursor " + events::hover_cursor(bed.doc, bed) + "\n";
  };
  // Prints the edit state as it stands, without refreshing it. The node id and the generation pass
  // through a double, which is exact for whole numbers up to 2 to the 53rd.
  c["edit"] = [](InputBed& bed, std::string_view, std::string& out) {
    const events::EditState& e = bed.input.events.edit;
    JsonValue r = JsonValue::object();
    sandbox::json_set_number(r, "focused", static_cast<double>(e.focused_id));
    sandbox::json_set_text(r, "value", e.value);
    sandbox::json_set_text(r, "placeholder", e.placeholder);
    sandbox::json_set_text(r, "inputType", e.input_type);
    sandbox::json_set_bool(r, "textarea", e.is_textarea);
    sandbox::json_set_bool(r, "readonly", e.readonly);
    sandbox::json_set_number(r, "maxLength", e.max_length);
    sandbox::json_set_number(r, "selectionStart", e.selection_start);
    sandbox::json_set_number(r, "selectionEnd", e.selection_end);
    sandbox::json_set_number(r, "generation", static_cast<double>(e.generation));
    out += "edit " + sandbox::json_to_string(r) + "\n";
  };
  c["selection"] = [](InputBed& bed, std::string_view, std::string& out) {
    const events::EventsState& e = bed.input.events;
    // The anchor's node and offset, then those of the focus, in the order they are stored and not
    // in document order.
    out += "selection " + std::to_string(e.anchor.node) + " " + std::to_string(e.anchor.offset) + " " +
           std::to_string(e.focus.node) + " " + std::to_string(e.focus.offset) + "\n";
  };
  c["paint-selection"] = [](InputBed& bed, std::string_view, std::string& out) {
    // The rows are rebuilt from the current layout first, as the list below and paint_selection
    // both depend on them.
    events::refresh_text_rows(bed.input.events, bed);
    folia::DisplayList list;
    for (const events::TextRow& row : bed.input.events.rows) {
      // A line break row has no text to paint, so it gets no item.
      if (row.line_break) continue;
      folia::PaintItem item;
      item.kind = folia::PaintKind::kText;
      item.text = row.text;
      item.rect = {row.x, row.y, row.width, row.height};
      list.push_back(std::move(item));
    }
    std::vector<std::pair<std::string, std::string>> vars;
    for (const css::RootVariable& v : bed.doc.root_variables.combined) vars.emplace_back(v.name, v.value);
    events::paint_selection(bed.input, bed, vars, list, 0, true);
    for (const folia::PaintItem& item : list) {
      // The text items put in above are still in the list; only the filled rectangles are printed
      // as highlights.
      if (item.kind != folia::PaintKind::kFillRect) continue;
      out += "highlight";
      for (float v : item.rect) out += " " + sandbox::json_write_number(v);
      // The color parts are bytes, and to_string prints them as numbers where appending them
      // directly would add raw characters.
      for (std::uint8_t c : item.color) out += " " + std::to_string(c);
      out += "\n";
    }
  };
  c["pointers"] = [](InputBed& bed, std::string_view, std::string& out) {
    out += "pointers";
    for (const auto& [id, record] : bed.input.events.pointer_states) out += " " + std::to_string(id);
    out += "\n";
  };
}

}  // namespace

// The table is built at the first call and lives as long as the program, so commands can be added
// before any bed exists. The query commands are registered after the defaults and would replace a
// default of the same name.
std::map<std::string, BedCommand, std::less<>>& InputBed::commands() {
  static std::map<std::string, BedCommand, std::less<>> table = [] {
    std::map<std::string, BedCommand, std::less<>> t;
    register_defaults(t);
    register_query_commands(t);
    return t;
  }();
  return table;
}

// Takes effect for every bed, including those already made, and replaces a command that has the
// same name.
void InputBed::add_command(std::string name, BedCommand command) { commands()[std::move(name)] = std::move(command); }

// wd is given a sink from client, so client must be declared before wd in the class: members are
// initialized in that order, whatever this list says.
InputBed::InputBed()
    : doc(shadow::new_shadow_document()),
      wd(document::new_widget_document(std::make_shared<remote::RendererEnd>(client.sink(), remote::RendererCaps()))) {
  // The function and the pointer below refer to this very bed, so its size inputs must not be used
  // from a copy or after the bed is gone. In return a new clock value or press is seen without
  // being passed on.
  size_inputs.clock_ms = [this] { return clock_ms; };
  size_inputs.pointer = &last_press;
}

InputBed::~InputBed() = default;

// Spaces at both ends and a carriage return at the end are removed, then empty lines and lines
// starting with "#" are skipped without output.
void InputBed::run_line(std::string_view line, std::string& out) {
  while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
  while (!line.empty() && line.front() == ' ') line.remove_prefix(1);
  if (line.empty() || line.front() == '#') return;
  const std::size_t space = line.find(' ');
  const std::string_view name = line.substr(0, space);
  // Only the first space is cut off. "width  300" with two spaces hands over " 300", which
  // read_double refuses, while commands that use words() do not mind.
  const std::string_view args = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
  const auto it = commands().find(name);
  if (it == commands().end()) return error(out, "unknown command " + std::string(name));
  it->second(*this, args, out);
}

void InputBed::print_records(const std::vector<JsonValue>& records, std::string& out) {
  for (const JsonValue& r : records) out += "out " + sandbox::json_to_string(r) + "\n";
}

// Builds the complete page afresh rather than patching the last one, so the recorded attribute and
// text changes are already in it and are dropped; kept, they would be applied a second time by a
// later patch.
void InputBed::lay_out() {
  shadow::StyleOverlay overlay;
  overlay.edited_node_id = edited_node;
  const std::string page = shadow::build_frozen_page(doc, overlay);
  doc.attribute_changes.clear();
  doc.text_changes.clear();
  doc.patchable = true;
  // Set before the sync, so that the layout uses the current pixel ratio.
  wd->container.device_pixel_ratio = dpr;
  document::widget_document_sync(build, *wd, page, 50, nullptr, width);
  laid_out = true;
}

void InputBed::update_pass() {
  // Cleared before the layout, so a render asked for while it runs would still be pending
  // afterwards.
  doc.render_pending = false;
  lay_out();
}

// Gives the node id of the element under the point, or 0 when there is no layout, no root or no
// hit. On those early returns origin is left untouched, so the caller has to set it beforehand.
std::int64_t InputBed::element_at_point(double x, double y, events::EventOrigin* origin) {
  document::WidgetDocument* w = layout();
  if (w == nullptr || !w->document->root_item) return 0;
  const folia::Document& d = *w->document;
  const folia::HitContext ctx{d, w->container,
                              [w](const folia::Document& doc, folia::RenderItemRef item) {
                                return folia::render_item_pointer_events_enabled(doc, *w->names, item);
                              },
                              folia::svg_inner_hit(*w->document, w->handle)};
  const auto px = static_cast<float>(x), py = static_cast<float>(y);
  const std::optional<folia::ElementId> hit = folia::hit_test_item(ctx, *d.root_item, {px, py, px, py});
  if (!hit) return 0;
  folia::RenderRect rect;
  const std::int64_t id = folia::element_data_node_id(d, w->handle, hit, &rect);
  // An element that was hit but has no node id resets the origin to its default, so a caller does
  // not keep a corner that belongs to no node.
  if (origin != nullptr) *origin = id != 0 ? events::EventOrigin{rect.x, rect.y} : events::EventOrigin{};
  return id;
}

void InputBed::dispatch_pointer_event(std::string_view type, std::int64_t target, const events::PointerRecord& r,
                                      int phase, std::vector<JsonValue>& out, events::EventOrigin origin) {
  events::dispatch_pointer_record(input, doc, type, target, r, phase, out, origin);
}

void InputBed::flush_observations(std::vector<JsonValue>& out) {
  events::flush_resize_observations(input, doc, *this, out);
  // The exchange empties the list while reading it, so each diagnostic is reported once, as a
  // "violation" record after the resize records.
  for (const std::string& d : std::exchange(doc.diagnostics, {})) {
    JsonValue r = JsonValue::object();
    sandbox::json_set_text(r, "type", "violation");
    sandbox::json_set_text(r, "detail", d);
    out.push_back(std::move(r));
  }
}

// Copies the bed's current values into size_inputs before each call. The height is the same 50
// each time, so a script can vary the width and the pixel ratio but not the height.
void InputBed::emit_size_events(std::vector<JsonValue>& out) {
  size_inputs.width = width;
  size_inputs.device_pixel_ratio = dpr;
  size_inputs.has_document = wd->document.has_value();
  size_inputs.inner_height = 50;
  size_inputs.height = 50;
  // Each call counts as a new layout, even if nothing has moved.
  ++size_inputs.layout_serial;
  helper::emit_size_events(size_inputs, size_tracker, &out);
}

// size_inputs holds a pointer to last_press, so the next emit_size_events sees this press without
// further steps.
void InputBed::note_press(std::int64_t node, double y, double seconds) {
  last_press = {static_cast<std::uint64_t>(node), y, seconds};
}

std::string InputBed::cursor_text() { return wd->container.paint.cursor_text; }

std::vector<std::string> InputBed::take_container_diagnostics() { return document::services_take_diagnostics(wd->container); }

float InputBed::font_size(std::uint64_t handle) {
  const auto it = wd->container.handles.find(handle);
  // An unknown handle gives 0, and the lookup does not add an entry for it as operator[] would.
  return it == wd->container.handles.end() ? 0 : it->second.size;
}

float InputBed::text_width(std::string_view text, std::uint64_t font) {
  return document::font_text_width(wd->container, text, font);
}

shadow::ImageSourceState InputBed::image_state(std::string_view source) {
  const document::ImageState s = document::services_image_state(wd->container, source);
  return {s.known, s.key, s.width, s.height};
}

std::uint32_t InputBed::gesture_touch_policy(std::int64_t node) {
  // The view is made anew for each question, so it uses the current prevented keys and layout.
  const events::GestureView view(doc, input.events.prevented_keys, layout());
  return sandbox::gesture_touch_policy(view, node);
}

void InputBed::forget_resize_observation(std::int64_t id) { events::forget_resize_observation(input, id); }

void InputBed::set_focused_value(std::int64_t id, std::string_view text) { events::set_focused_value(input, id, text); }

void InputBed::call_element_method(shadow::ShadowDocument& d, std::int64_t id, std::string_view method,
                                   const JsonValue& args, std::vector<JsonValue>& violations) {
  events::call_element_method(input, d, *this, id, method, args, violations);
}

void InputBed::clear_pointer_states() { events::reset_pointer_states(input); }

// Runs all lines on one new bed and returns everything they printed; an error line does not stop
// the script.
std::string run_bed(std::string_view text) {
  InputBed bed;
  std::string out;
  std::size_t start = 0;
  // The "<=" allows one last empty line: "tick\n" gives "tick" and then "", which run_line skips.
  // Empty text takes the same path and returns nothing.
  while (start <= text.size()) {
    const std::size_t end = text.find('\n', start);
    const std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    bed.run_line(line, out);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return out;
}

}  // namespace widget_bed
