// A renderer over a fake client with a settable clock, for the renderer's tests.
#pragma once

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

#include "document/testing/fake_client.h"
#include "renderer/renderer.h"

namespace renderer::test_support {

using sandbox::JsonValue;

// A body (node 3) holding a red 100 x 40 div (node 5) with the text "Hi" (node 6).
inline const char* const kPage =
    R"([{"op":"el","id":3,"tag":"body","adopt":"body"},)"
    R"({"op":"el","id":5,"tag":"div","attrs":[["style","background-color:#ff0000;width:100px;height:40px"]]},)"
    R"({"op":"ins","id":5,"parent":3},{"op":"text","id":6,"data":"Hi"},{"op":"ins","id":6,"parent":5}])";

inline JsonValue parse(const std::string& text) {
  std::optional<JsonValue> v = sandbox::json_parse(text);
  EXPECT_TRUE(v) << text;
  return v ? *v : JsonValue();
}

inline std::string text_of(const std::vector<JsonValue>& records) {
  std::string out;
  for (const JsonValue& r : records) out += sandbox::json_to_string(r) + "\n";
  return out;
}

// The text with its double quotes escaped, for a JSON string.
inline std::string quoted(const std::string& s) {
  std::string out;
  for (char c : s) out += c == '"' ? std::string("\\\"") : std::string(1, c);
  return out;
}

// Ops of a body (node 3) with a style sheet (node 4) and elements (id,
// parent, tag, inline style) in order.
inline std::string page_with_sheet(const std::string& sheet,
                                   const std::vector<std::tuple<int, int, std::string, std::string>>& elements) {
  std::string ops = R"([{"op":"el","id":3,"tag":"body","adopt":"body"},{"op":"el","id":4,"tag":"style"},)"
                    R"({"op":"css","id":4,"text":")" + quoted(sheet) + R"("},{"op":"ins","id":4,"parent":3})";
  for (const auto& [id, parent, tag, style] : elements) {
    ops += R"(,{"op":"el","id":)" + std::to_string(id) + R"(,"tag":")" + tag + R"(","attrs":[["style",")" +
           quoted(style) + R"("]]},{"op":"ins","id":)" + std::to_string(id) + R"(,"parent":)" +
           std::to_string(parent) + "}";
  }
  return ops + "]";
}

struct Fixture {
  document::testing::FakeClient client;
  std::shared_ptr<remote::RendererEnd> end =
      std::make_shared<remote::RendererEnd>(client.sink(), remote::RendererCaps());
  double clock = 0;
  double cost = 0;
  std::unique_ptr<Renderer> r;

  explicit Fixture(double dpr = 2) {
    helper::RenderingInit init;
    init.width = 320;
    init.dpr = dpr;
    init.end = end;
    r = std::make_unique<Renderer>(std::move(init));
    r->core().clock_override = [this] { return clock; };
    r->on_layout = [this] { clock += cost; };
    r->build_base_style_sheet();
    r->measured_update(true);
  }
  std::vector<JsonValue> host(const std::string& json) { return r->handle_message(parse(json)); }
  std::vector<JsonValue> ops(const std::string& array) { return host(R"({"type":"ops","ops":)" + array + "}"); }
};

}  // namespace renderer::test_support
