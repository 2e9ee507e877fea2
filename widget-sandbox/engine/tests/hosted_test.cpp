// The runtime on a hosting stream, in process: the real runtime under the
// widget host with the fake validator and the recording renderer.
#include <gtest/gtest.h>

#include "widget-sandbox/engine/tests/engine_fixture.h"
#include "widget-sandbox/engine/validator_context.h"
#include "widget-sandbox/host/renderer_messages.h"
#include "widget-sandbox/host/tests/host_fixture.h"

namespace sandbox::testing {
namespace {

// The boot batch of "<p>hi</p>" as it reaches the renderer.
const std::string kHiOps =
    "sink message {\"type\":\"ops\",\"ops\":[{\"op\":\"el\",\"id\":1,\"adopt\":\"html\"},{\"op\":\"el\",\"id\":2,"
    "\"adopt\":\"head\"},{\"op\":\"el\",\"id\":3,\"adopt\":\"body\"},{\"op\":\"el\",\"id\":4,\"tag\":\"p\",\"attrs\":[]},"
    "{\"op\":\"ins\",\"id\":4,\"parent\":3},{\"op\":\"text\",\"id\":5,\"data\":\"hi\"},{\"op\":\"ins\",\"id\":5,"
    "\"parent\":4}]}";

// A widget whose validator answers from the configuration text and whose
// script runtime is the real one over the sample bundles.
struct HostedWidget {
  Widget w;
  explicit HostedWidget(const std::string& validator_config) {
    w.inputs.stamps = engine_test::sample_stamps();
    w.inputs.script_runtime = make_widget_runtime();
    // The host's own stamps arrive in the unnamed parameter and are ignored. The fake validator
    // gets a fresh Stamps instead, whose first field carries the configuration text, while the
    // script runtime still works from the sample stamps set above.
    w.inputs.validator_boot = [boot = fake_validator_boot(), validator_config](
                                  std::string scheme, std::shared_ptr<HostPlatform> platform,
                                  std::shared_ptr<FailureSlot> failure, std::shared_ptr<const Stamps>,
                                  DiagnosticFn diagnostic) {
      return boot(std::move(scheme), std::move(platform), std::move(failure),
                  std::make_shared<const Stamps>(Stamps{validator_config, "", ""}), std::move(diagnostic));
    };
    // Tests that hold the boot back set this to false again before start_widget_host and later
    // report ready by hand.
    w.renderer->ready_on_start = true;
  }
  // The renderer's start, as the serve routine makes it once the host runs.
  void prime(HostHandle& handle) {
    // prime_renderer needs the host's thread state as well as its record, and hop is what hands
    // both to the lambda.
    hop(handle.record, [](SharedHostRecord& r, HostThreadState& s) { prime_renderer(r, s); });
  }
  // Polls up to 500 times with 10 ms between looks, so about 5 seconds at most. More than n texts
  // also count as success, which is why callers compare the exact list afterwards.
  bool wait_for_texts(std::uint8_t kind, std::size_t n) {
    for (int i = 0; i < 500; ++i) {
      if (w.texts(kind).size() >= n) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }
};

TEST(HostedRuntime, TheBootWaitsForReadyAndItsOpsReachTheRenderer) {
  HostedWidget h("{}");
  h.w.renderer->ready_on_start = false;
  auto started = start_widget_host(h.w.inputs, "<p>hi</p>", launch(), theme());
  ASSERT_EQ(started.index(), 0u);
  auto handle = std::move(std::get<0>(started));
  h.prime(*handle);
  // The check below can only catch a batch sent too early if there was time for it to arrive.
  // Searching with rfind at position 0 matches a prefix only, so npos means the entry does not
  // begin as an ops message.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  for (const std::string& e : h.w.journal->entries()) EXPECT_EQ(e.rfind("sink message {\"type\":\"ops\"", 0), std::string::npos);
  h.w.renderer->report(R"({"type":"ready"})");
  ASSERT_TRUE(h.w.journal->wait_for(kHiOps));
  // Searching from "sink start" onwards proves the order as well: an ops message recorded before
  // the renderer's start would not satisfy the check.
  const auto entries = h.w.journal->entries();
  const auto start = std::find(entries.begin(), entries.end(), "sink start");
  ASSERT_NE(start, entries.end());
  EXPECT_TRUE(std::any_of(start, entries.end(), [](const std::string& e) { return e.rfind("sink message {\"type\":\"ops\"", 0) == 0; }));
  EXPECT_TRUE(h.w.texts(86).empty());
}

TEST(HostedRuntime, AValidatorFailureStopsTheWidgetFromInsideItsOwnOpsCall) {
  // The part after "fail:" is the text that must come back as the widget's failure, here "bad
  // ops".
  HostedWidget h(R"j({"validator":{"answers":{"__v_processOps":"fail:bad ops"}}})j");
  auto started = start_widget_host(h.w.inputs, "<p>hi</p><script>widget.log('after')</script>", launch(), theme());
  ASSERT_EQ(started.index(), 0u);
  auto handle = std::move(std::get<0>(started));
  h.prime(*handle);
  // The failure arrives from another thread, so it is awaited first. Only then does an empty list
  // for the script's log call mean that the script was stopped and not merely late.
  ASSERT_TRUE(h.wait_for_texts(86, 1));
  EXPECT_EQ(h.w.texts(86), std::vector<std::string>{"bad ops"});
  // The task ended cleanly: no script ran after the stop.
  EXPECT_TRUE(h.w.texts(75).empty());
}

// The same with the product's validator context over the sample validator.
struct ValidatedWidget : HostedWidget {
  // The base's "{}" is never read, because its boot wrapper is replaced here. That wrapper
  // discards the host's stamps, whereas the validator context takes its bundle from them, so both
  // inputs have to change together and before the host starts.
  ValidatedWidget() : HostedWidget("{}") {
    auto stamps = engine_test::sample_stamps();
    stamps->validator = samples::bundles_validator_bundle_js;
    w.inputs.stamps = stamps;
    w.inputs.validator_boot = validator_context_boot();
  }
};

TEST(HostedRuntime, TheValidatorContextLetsTheKnownOpsThrough) {
  ValidatedWidget h;
  h.w.renderer->ready_on_start = false;
  // Of the two script operations only the text one may survive: 'bogus' is dropped, and the batch
  // goes on with id 9 alone.
  auto started = start_widget_host(h.w.inputs, "<p>hi</p><script>widget.ops([{op: 'bogus'}, {op: 'text', id: 9, data: 'x'}]);"
                                               "widget.log('done')</script>", launch(), theme());
  ASSERT_EQ(started.index(), 0u);
  auto handle = std::move(std::get<0>(started));
  h.prime(*handle);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  for (const std::string& e : h.w.journal->entries()) EXPECT_EQ(e.rfind("sink message {\"type\":\"ops\"", 0), std::string::npos);
  h.w.renderer->report(R"({"type":"ready"})");
  ASSERT_TRUE(h.w.journal->wait_for(kHiOps));
  ASSERT_TRUE(h.w.journal->wait_for("sink message {\"type\":\"ops\",\"ops\":[{\"op\":\"text\",\"id\":9,\"data\":\"x\"}]}"));
  ASSERT_TRUE(h.wait_for_texts(75, 1));
  EXPECT_TRUE(h.w.texts(86).empty());
}

TEST(HostedRuntime, AValidatorLimitStopsTheWidgetWithItsText) {
  ValidatedWidget h;
  auto started = start_widget_host(h.w.inputs, samples::widgets_nodes_html, launch(), theme());
  ASSERT_EQ(started.index(), 0u);
  auto handle = std::move(std::get<0>(started));
  h.prime(*handle);
  ASSERT_TRUE(h.wait_for_texts(86, 1));
  // The limit trips on the first node past 1000, hence 1001 in the text.
  EXPECT_EQ(h.w.texts(86), std::vector<std::string>{"Node limit exceeded: 1001 nodes (max 1000)"});
  // Searches the whole entry, not its start, since one message can hold many operations.
  for (const std::string& e : h.w.journal->entries()) EXPECT_EQ(e.find("\"id\":1100"), std::string::npos);
}

}  // namespace
}  // namespace sandbox::testing
