// The bed's layout queries, layer transforms and the renderer's bookkeeping
// after node operations, played as the renderer plays them.
#include <charconv>
#include <cmath>
#include <utility>

#include "document/borrow.h"
#include "document/client_requests.h"
#include "events/event_queue.h"
#include "remote/renderer_end.h"
#include "shadow/queries/bookkeeping.h"
#include "shadow/queries/layer_transform.h"
#include "shadow/queries/layout_queries.h"
#include "shadow/queries/text_queries.h"
#include "tools/widget_bed/input_bed.h"
#include "wire/message.h"

namespace widget_bed {

namespace {

// The whole string has to be used up, so "12px" and an empty word both fail. from_chars also reads
// "inf" and "nan" as numbers, which is why finiteness is tested last; in that case v has already
// been written, so use v only after true.
bool read_float(std::string_view s, float& v) {
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  return r.ec == std::errc() && r.ptr == s.data() + s.size() && std::isfinite(v);
}

// The result record of a "query" message, as the renderer's decoder wraps it.
JsonValue result_record(InputBed& bed, const JsonValue& message) {
  JsonValue record = JsonValue::object();
  sandbox::json_set_text(record, "type", "result");
  // Emptied before the query is answered, so that an image left in the shared query state cannot
  // be attached to this answer.
  bed.queries.pending_image_base64.clear();
  sandbox::json_set_value(record, "qid", sandbox::json_object_get_or_null(message, "qid"));
  if (const JsonValue* query = sandbox::json_object_get(message, "query")) {
    sandbox::json_set_value(record, "result",
                            shadow::queries::answer_layout_query(bed.queries, bed.doc, bed.query_services, *query));
  } else {
    // A message without a query still gets a record with its qid; the failure travels inside
    // "result" as {"error":"no query"}.
    JsonValue error = JsonValue::object();
    sandbox::json_set_text(error, "error", "no query");
    sandbox::json_set_value(record, "result", std::move(error));
  }
  // Has to follow the answer, which is what can fill the pending image. The exchange moves the
  // text into the record and leaves an empty string behind for the next query.
  if (!bed.queries.pending_image_base64.empty())
    sandbox::json_set_text_owned(record, "binaryBase64", std::exchange(bed.queries.pending_image_base64, {}));
  return record;
}

}  // namespace

double BedQueryServices::now_ms() { return bed_.clock_ms; }

// Null until the bed is laid out, since the bed's own layout() checks both the flag and the
// document.
document::WidgetDocument* BedQueryServices::layout() { return bed_.layout(); }

double BedQueryServices::layout_width() { return bed_.width; }

std::int32_t BedQueryServices::widget_height() { return bed_.size_inputs.inner_height; }

double BedQueryServices::device_pixel_ratio() { return bed_.dpr; }

std::int64_t BedQueryServices::element_at_point(double x, double y) { return bed_.element_at_point(x, y, nullptr); }

const shadow::queries::AnimationReader& BedQueryServices::animations() { return shadow::queries::no_animations(); }

// Canvas fonts live at the client: opening, measuring and releasing all go through the container's
// remote, so the bed's widget document must exist for each of them.
std::uint32_t BedQueryServices::open_font(const css::CanvasFont& font, css::FontMetrics& out) {
  return shadow::queries::open_client_canvas_font(*bed_.wd->container.remote, font.family, font.size, font.weight,
                                                  font.italic, out);
}

float BedQueryServices::text_width(std::uint32_t font, std::string_view text) {
  return document::client_text_width(*bed_.wd->container.remote, font, text);
}

void BedQueryServices::release_font(std::uint32_t font) {
  remote::send_id_message(*bed_.wd->container.remote, wire::kIdMessage, font);
}

void InputBed::after_ops_applied(const JsonValue& ops) {
  {
    // The braces end the write borrow as soon as the canvas list is synced, before the SVG
    // tracking runs.
    document::WriteBorrow canvases(wd->container.canvases_borrow);
    shadow::queries::sync_container_canvases(doc, wd->container.live_canvases);
  }
  shadow::queries::track_svg_churn(svg_churn, promoted, layer_signature, doc, ops);
}

void register_query_commands(std::map<std::string, BedCommand, std::less<>>& c) {
  // query MESSAGE: the pending update, then the answer's result record.
  c["query"] = [](InputBed& bed, std::string_view a, std::string& out) {
    // Parsed before anything else happens, so a bad line runs no update and prints only the error.
    const std::optional<JsonValue> message = sandbox::json_parse(a);
    if (!message) return void(out += "error bad JSON\n");
    std::vector<JsonValue> records;
    // Runs first so that the answer sees the updated document; its records share the vector and
    // are printed ahead of the result.
    events::run_update_and_size_events(bed.input, bed.doc, bed, records);
    records.push_back(result_record(bed, *message));
    InputBed::print_records(records, out);
  };
  // layer ID X Y W H: the element's layer transform for that box.
  c["layer"] = [](InputBed& bed, std::string_view a, std::string& out) {
    const std::vector<std::string_view> w = words(a);
    std::int64_t id = 0;
    shadow::queries::LayerInput box;
    // Exactly five words are needed, and the chain stops at the first one that fails to parse.
    // Unlike "query", this command runs no update beforehand.
    if (w.size() != 5 || !read_int(w[0], id) || !read_float(w[1], box.x) || !read_float(w[2], box.y) ||
        !read_float(w[3], box.width) || !read_float(w[4], box.height)) {
      return void(out += "error layer ID X Y W H\n");
    }
    const shadow::queries::LayerTransform t = shadow::queries::layer_transform(bed.doc, bed.query_services, id, box);
    out += "layer " + std::to_string(t.valid);
    // Without a valid transform the line is just "layer 0"; otherwise six matrix numbers, the
    // reserved value and the opacity follow.
    if (t.valid != 0) {
      for (float v : {t.a, t.b, t.c, t.d, t.e, t.f}) out += " " + sandbox::json_write_number(v);
      out += " " + std::to_string(t.reserved) + " " + sandbox::json_write_number(t.opacity);
    }
    out += "\n";
  };
  // The set keeps ids in ascending order, so the line is stable. With nothing promoted and a
  // signature of 1 it reads "layers promoted - signature 1".
  c["layers"] = [](InputBed& bed, std::string_view, std::string& out) {
    out += "layers promoted";
    if (bed.promoted.empty()) out += " -";
    for (std::int64_t id : bed.promoted) out += " " + std::to_string(id);
    out += " signature " + std::to_string(bed.layer_signature) + "\n";
  };
  // Each live canvas prints as id:WxH, for example " 5:300x150"; with none, the bare word remains.
  c["canvases"] = [](InputBed& bed, std::string_view, std::string& out) {
    out += "canvases";
    for (const document::CanvasEntry& e : bed.wd->container.live_canvases)
      out += " " + std::to_string(e.canvas) + ":" + std::to_string(e.width) + "x" + std::to_string(e.height);
    out += "\n";
  };
}

}  // namespace widget_bed
