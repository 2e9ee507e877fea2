// The product's components open the widget renderer behind the glue.
#include "widget-sandbox/host/components.h"

#include <gtest/gtest.h>

#include "widget-sandbox/host/layout_context.h"
#include "widget-sandbox/host/serve.h"
#include "wire/le.h"

namespace sandbox {
namespace {

// Records what the glue sends and asks; no request is answered.
struct AskingChannel : ClientChannel {
  std::vector<std::string> sent, asked;
  std::shared_ptr<std::function<void(std::string_view)>> input;
  void send(std::string_view bytes) override { sent.emplace_back(bytes); }
  std::optional<std::string> request(std::string_view bytes) override {
    asked.emplace_back(bytes);
    return std::nullopt;
  }
  void install(std::shared_ptr<std::function<void(std::string_view)>> in) override { input = std::move(in); }
};

TEST(ProductComponents, TheRendererFactoryBuildsTheWidgetRenderer) {
  const ServeComponents& c = serve_components();
  if (!c.renderer) GTEST_SKIP() << "built without the renderer folder";
  auto record = std::make_shared<RendererFactory>();
  record->layout = std::make_shared<LayoutContext>(std::make_shared<folia::StringIdTable>(), KeyedStringHash{});
  auto channel = std::make_shared<AskingChannel>();
  RendererFactoryResult r = c.renderer(record)(nullptr, "light", channel, 320);
  ASSERT_TRUE(std::holds_alternative<std::shared_ptr<RendererInner>>(r));
  ASSERT_TRUE(channel->input);
  std::string open{'\xff', '\x01'};
  wire::put_f64(open, 2);
  (*channel->input)(open);
  // Laying the first page out, the renderer asks the client for its font.
  ASSERT_FALSE(channel->asked.empty());
  EXPECT_EQ(channel->asked[0][0], '\x60');
}

}  // namespace
}  // namespace sandbox
