// The "query" message's answers, the canvas font slot of node operations and
// the bookkeeping after a batch, over the layout queries.
#include "renderer/query_port.h"

#include <cmath>

#include "document/borrow.h"
#include "document/client_requests.h"
#include "folia/hit/hit_test.h"
#include "folia/widget/node_ids.h"
#include "helper/glue.h"
#include "renderer/input.h"
#include "renderer/renderer.h"
#include "shadow/queries/bookkeeping.h"
#include "shadow/queries/layout_queries.h"
#include "shadow/queries/text_queries.h"
#include "wire/message.h"

namespace renderer {

// The animation reader wants seconds while the renderer's clock gives milliseconds, hence the
// division: 2500 ms is read as 2.5 s. The port keeps a reference to the renderer, so it must not
// outlive it.
QueryPort::QueryPort(Renderer& r) : r_(r), reader_(r.store_, [&r] { return r.now_ms() / 1000; }) {
  // The shared cache keeps what its request answers: here the client's font handle.
  shared_ = [this](std::string_view font, css::FontMetrics& out) -> std::uint32_t {
    // Zero is the answer for "no font" throughout this port, so a missing service or client link
    // looks to the caller like a font that could not be opened.
    if (!r_.canvas_service_ || !r_.end_) return 0;
    remote::RendererEnd& end = *r_.end_;
    const css::FontMetricsRequest request = [&end](std::string_view family, std::int32_t weight, bool italic,
                                                   float size, css::FontMetrics& m) -> float {
      return static_cast<float>(shadow::queries::open_client_canvas_font(end, family, size, weight, italic, m));
    };
    const float answer = r_.canvas_service_->cached_font_metrics(request, font, out);
    // Converting a float that does not fit the integer type is undefined, so the answer must be
    // above 0 and below 2^32 first. NaN fails the comparison too. An answer of 7.0 gives handle 7,
    // while -1 gives 0.
    return answer > 0 && answer < 4294967296.0f ? static_cast<std::uint32_t>(answer) : 0;
  };
}

double QueryPort::now_ms() { return r_.now_ms(); }

// Null covers both a missing widget document and one that holds no laid-out document yet.
document::WidgetDocument* QueryPort::layout() { return r_.wd_ && r_.wd_->document ? r_.wd_.get() : nullptr; }

double QueryPort::layout_width() { return r_.core_.layout_width; }

std::int32_t QueryPort::widget_height() { return r_.core_.widget_height; }

double QueryPort::device_pixel_ratio() { return r_.fields_.device_pixel_ratio; }

std::int64_t QueryPort::element_at_point(double x, double y) { return r_.element_at_point(x, y); }

// Decided at each call, because set_canvas_service can change the service later. The pointer
// refers to a member and is good only as long as the port.
const shadow::queries::FontResolverFn* QueryPort::shared_font_resolver() {
  return r_.canvas_service_ ? &shared_ : nullptr;
}

// Makes the same client request as the shared resolver, but without going through the service's
// metrics cache.
std::uint32_t QueryPort::open_font(const css::CanvasFont& font, css::FontMetrics& out) {
  if (!r_.end_) return 0;
  return shadow::queries::open_client_canvas_font(*r_.end_, font.family, font.size, font.weight, font.italic, out);
}

float QueryPort::text_width(std::uint32_t font, std::string_view text) {
  return r_.end_ ? document::client_text_width(*r_.end_, font, text) : 0;
}

void QueryPort::release_font(std::uint32_t font) {
  if (r_.end_) remote::send_id_message(*r_.end_, wire::kIdMessage, font);
}

std::optional<std::string> QueryPort::canvas_pixels(std::uint32_t canvas, std::int32_t x, std::int32_t y,
                                                    std::int32_t w, std::int32_t h) {
  // Negative sizes are refused before the casts below, which would turn -1 into 4294967295. A zero
  // size and negative x or y pass through unchanged.
  if (!r_.end_ || w < 0 || h < 0) return std::nullopt;
  return document::client_canvas_pixels(*r_.end_, canvas, x, y, static_cast<std::uint32_t>(w),
                                        static_cast<std::uint32_t>(h));
}

JsonValue Renderer::answer_query(const JsonValue& query) {
  return shadow::queries::answer_layout_query(queries_, doc_, *query_port_, query);
}

shadow::queries::QueryServices& Renderer::query_services() { return *query_port_; }

std::int64_t Renderer::element_at_point(double x, double y) {
  // The node under the point, through the layers at their current samples.
  return hit_test_point(*this, x, y);
}

void Renderer::sync_canvases() {
  // The named borrow lasts until the function returns, so it covers the whole update of
  // live_canvases.
  document::WriteBorrow canvases(wd_->container.canvases_borrow);
  shadow::queries::sync_container_canvases(doc_, wd_->container.live_canvases);
}

void Renderer::after_ops_applied(const JsonValue& ops) {
  sync_canvases();
  shadow::queries::track_svg_churn(svg_churn_, core_.promoted_nodes, core_.layer_signature, doc_, ops);
  shadow::queries::track_insertions(core_.insertion_promoted_nodes, core_.layer_signature, doc_, ops);
}

void Renderer::trim_canvas_font_cache() { shadow::queries::trim_canvas_font_cache(queries_, *query_port_); }

std::uint32_t Renderer::canvas_font(std::string_view font, css::FontMetrics& out) {
  return shadow::queries::resolve_canvas_font(queries_, *query_port_, font, out);
}

float Renderer::canvas_text_width(std::uint32_t font, std::string_view text) {
  return query_port_->text_width(font, text);
}

void Renderer::set_canvas_service(std::shared_ptr<helper::CanvasTextService> service) {
  // The reset comes before the assignment, so whatever it does through the port still finds the
  // previous service. A null service skips the reset and only clears the pointer, after which
  // shared_font_resolver answers null.
  if (service) shadow::queries::reset_canvas_font_cache(queries_, *query_port_);
  canvas_service_ = std::move(service);
}

}  // namespace renderer
