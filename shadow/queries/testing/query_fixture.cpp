/*
 * Lets query tests run against a real layout with a faked renderer around it. LaidOutPage runs
 * shadow operations through the document script, syncs the widget document from the result and
 * passes JSON queries to answer_layout_query. FakeServices and FakeAnimations answer what those
 * queries ask of the renderer from fields a test fills in, and the services log font and pixel
 * requests for later checks.
 */
#include "shadow/queries/testing/query_fixture.h"

#include <cmath>

#include "kelvo-safe/kelvo_meter/fatal.h"

namespace shadow::queries::testing {

void FakeAnimations::transitions(std::int64_t id,
                                 const std::function<void(std::string_view, const TransitionTiming&)>& visit) const {
  const auto it = transition_list.find(id);
  if (it == transition_list.end()) return;
  for (const Transition& t : it->second) {
    TransitionTiming timing = t.timing;
    // The view is pointed at the record's own string, replacing whatever the stored timing held.
    // It stays valid only while transition_list is left unchanged.
    timing.easing = t.easing;
    visit(t.property, timing);
  }
}

void FakeAnimations::animations(std::int64_t id, const std::function<void(const AnimationTiming&)>& visit) const {
  const auto it = animation_list.find(id);
  if (it == animation_list.end()) return;
  for (const Animation& a : it->second) {
    // As with transitions, the copy's text views are redirected to strings owned by the record.
    AnimationTiming timing = a.timing;
    timing.name = a.name;
    timing.direction = a.direction;
    timing.fill = a.fill;
    timing.easing = a.easing;
    visit(timing);
  }
}

bool FakeAnimations::has_keyframes(std::string_view name) const {
  for (const std::string& k : keyframes)
    if (k == name) return true;
  return false;
}

std::optional<AnimationControl> FakeAnimations::control(std::int64_t id, std::string_view key) const {
  const auto it = controls.find({id, std::string(key)});
  if (it == controls.end()) return std::nullopt;
  return it->second;
}

// The time is ignored: a test sets the values it wants reported at any moment.
std::vector<std::pair<std::string, std::string>> FakeAnimations::current_values(std::int64_t id, double) const {
  const auto it = values.find(id);
  return it == values.end() ? std::vector<std::pair<std::string, std::string>>{} : it->second;
}

std::optional<std::string> FakeAnimations::value_text(std::int64_t id, std::string_view property) const {
  const auto it = values.find(id);
  if (it == values.end()) return std::nullopt;
  // If a property is listed twice, the first entry wins.
  for (const auto& [name, value] : it->second)
    if (name == property) return value;
  return std::nullopt;
}

std::uint32_t FakeServices::open_font(const css::CanvasFont& font, css::FontMetrics& out) {
  // Logged before the family is checked, so refused fonts appear too. An italic serif at 16 and
  // weight 400 reads "serif 16 400 italic".
  opened.push_back(font.family + " " + sandbox::json_write_number(font.size) + " " + std::to_string(font.weight) +
                   (font.italic ? " italic" : ""));
  if (font.family == "none") return 0;
  const float s = font.size;
  // Metrics not set below return to their defaults. Size 10 gives ascent floor(8.5) = 8 and
  // descent floor(2.5) = 2.
  out = css::FontMetrics{};
  out.ascent = std::floor(0.8f * s + 0.5f);
  out.descent = std::floor(0.2f * s + 0.5f);
  // text_width finds the size again by handle. Handles count up from 1, which leaves 0 to mean no
  // font.
  sizes[next_font] = s;
  return next_font++;
}

float FakeServices::text_width(std::uint32_t font, std::string_view text) {
  const auto it = sizes.find(font);
  if (it == sizes.end()) return 0;
  std::size_t points = 0;
  // Counts code points by skipping UTF-8 continuation bytes, so a two-byte letter counts once. At
  // size 10 each advances floor(6.5) = 6, and three make 18.
  for (unsigned char c : text) points += (c & 0xC0) != 0x80;
  return std::floor(0.6f * it->second + 0.5f) * static_cast<float>(points);
}

std::optional<std::string> FakeServices::canvas_pixels(std::uint32_t canvas, std::int32_t x, std::int32_t y,
                                                       std::int32_t w, std::int32_t h) {
  pixel_requests.push_back(std::to_string(canvas) + " " + std::to_string(x) + " " + std::to_string(y) + " " +
                           std::to_string(w) + " " + std::to_string(h));
  return pixel_answer;
}

// The client member is declared before wd, so its sink already exists when this initialiser uses
// it.
LaidOutPage::LaidOutPage(const std::string& batch)
    : wd(document::new_widget_document(std::make_shared<remote::RendererEnd>(client.sink(), remote::RendererCaps()))) {
  wd->container.viewport_width = 320;
  wd->container.viewport_height = 600;
  // Must be set before any query, since laid_out finds the document through the services.
  services.wd = wd.get();
  if (std::string e = ops(batch); !e.empty()) kelvo::fatal(e.c_str());
}

std::string LaidOutPage::ops(const std::string& batch) {
  std::string out;
  if (std::optional<shadow::testing::ScriptError> e =
          script.run_script(R"({"type":"ops","ops":)" + batch + "}", false, out)) {
    // Returns before the sync, so the previous layout stays in place after a failed batch.
    return e->message;
  }
  // Clears the mark of the earlier build so that the sync takes in the new operations.
  build.built = false;
  document::widget_document_sync(build, *wd, script.page(), 600, nullptr, 320);
  return {};
}

sandbox::JsonValue LaidOutPage::ask(const std::string& query) {
  const std::optional<sandbox::JsonValue> q = sandbox::json_parse(query);
  // Malformed test input comes back as a plain string, which shows up in the comparison of
  // answers.
  if (!q) return sandbox::JsonValue("not JSON: " + query);
  // The state belongs to the page, so cached fonts carry over from one query to the next.
  return answer_layout_query(state, script.document, services, *q);
}

std::string LaidOutPage::answer(const std::string& query) { return sandbox::json_to_string(ask(query)); }

}  // namespace shadow::queries::testing
