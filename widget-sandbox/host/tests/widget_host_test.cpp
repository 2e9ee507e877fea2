// The widget host's life with real threads: its start and the start's
// failures, the host front with its held calls, the probe's barriers, the
// release order, and the hop's ordering on the host thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <future>
#include <thread>

#include "tools/fakes/fakes.h"
#include "widget-sandbox/host/host_front.h"
#include "widget-sandbox/host/host_release.h"
#include "widget-sandbox/host/tests/host_fixture.h"

namespace sandbox {
namespace {

using testing::Journal;
using testing::RecordingRenderer;

using testing::launch;
using testing::theme;
using testing::Widget;

// The thread table holds a plain function pointer, which cannot capture anything, so the name to
// refuse is passed through this global.
std::string refused_name;
int refuse_named(std::size_t stack, const char* name, void (*entry)(void*), void* arg, platform::ThreadHandle* h) {
  // Error 11 is what the expected text formats as "(os error 11)". Other threads are created by
  // the system as usual.
  if (refused_name == name) return 11;
  return platform::system_thread_api().create_thread(stack, name, entry, arg, h);
}

TEST(WidgetHostStart, FailuresReleaseWhatWasStarted) {
  const std::string eagain = platform::system_thread_api().error_text(11) + " (os error 11)";
  const struct {
    std::string refused_thread;
    std::string stamp;
    std::string failure;
    // Shows how far the start got. The factory runs after the validator has booted and before the
    // widget.sandbox thread is created, so that thread's failure comes with a factory call.
    bool factory_called;
  } cases[] = {
      {"qmwidget-host", "", "JSThread qmwidget-host: " + eagain, false},
      {"widget.validator", "", "JSThread widget.validator: " + eagain, false},
      {"", R"({"validator":{"boot":"fail:boom"}})", "boom", false},
      {"", R"({"renderer":{"factory":"fail:no renderer"}})", "no renderer", true},
      {"widget.sandbox", "", "JSThread widget.sandbox: " + eagain, true},
      {"", R"({"renderer":{"factory":"none"}})", "WidgetHost: the renderer factory returned nothing", true},
  };
  for (const auto& c : cases) {
    Widget w(c.stamp);
    // A copy of the system table with one entry replaced, so everything else works as usual. It is
    // local to this pass and must not stay installed after it.
    platform::ThreadApi api = platform::system_thread_api();
    api.create_thread = refuse_named;
    refused_name = c.refused_thread;
    const platform::ThreadApi* previous = platform::set_thread_api(&api);
    auto started = start_widget_host(w.inputs, "", launch(), theme());
    // Put back before the assertions, because a failing ASSERT returns from the test at once and
    // would leave a pointer to a dead table.
    platform::set_thread_api(previous);
    // Index 1 holds the failure text, index 0 the running host.
    ASSERT_EQ(started.index(), 1u) << c.failure;
    EXPECT_EQ(std::get<1>(started), c.failure);
    EXPECT_EQ(w.factory_calls, c.factory_called ? 1 : 0) << c.failure;
    // A script thread started before the failure has ended by now.
    EXPECT_EQ(w.journal->count("config dark"), w.journal->count("state dropped")) << c.failure;
  }
}

TEST(WidgetHostStart, PolicyAndValidatorTimeAndTheNormalisedLaunchRecord) {
  // Just the exact text "compat" turns strict mode off; a capital letter or a trailing space
  // leaves it on.
  for (const auto& [policy, strict] : {std::pair{"", true}, {"Compat", true}, {"compat ", true}, {"compat", false}}) {
    Widget w(R"({"validator":{"trace":true,"seconds":0.5}})");
    LaunchConfig l = launch(policy);
    l.theme_params = {{"bg_color", "#FFFFFF"}};
    ThemeInput t = theme("dark");
    t.theme.params = {{"text_color", "#ABCDEF"}, {"bg_color", "#12"}};
    t.stopped_label = "";
    {
      auto started = start_widget_host(w.inputs, "", l, t);
      ASSERT_EQ(started.index(), 0u);
      auto handle = std::move(std::get<0>(started));
      // Lets the host thread finish its queued jobs before the record is read. The handle then
      // leaves its scope, which takes the host down before the traced texts are examined.
      host_thread_barrier(*handle);
      EXPECT_EQ(handle->record->frozen_reason_text(), "");
      EXPECT_EQ(handle->record->ops_observer.get(), nullptr);
      ASSERT_NE(handle->record->time_source.get(), nullptr);
    }
    const std::vector<std::string> traced = w.texts(76, 4 + 14);
    EXPECT_EQ(std::count(traced.begin(), traced.end(), R"(__v_setPolicy ["strict"])"), strict ? 1 : 0) << policy;
    EXPECT_EQ(w.journal->count("factory dark 320"), 1u);
    EXPECT_EQ(w.journal->count("config dark"), 1u);
  }
}

TEST(HostFront, HeldCallsReplayOnceBeforeTheStartUpMessages) {
  Widget w;
  w.renderer->ready_on_start = true;
  std::shared_ptr<HostFront> front = make_host_front(w.inputs);
  // A probe is not held like the calls below: it needs an answer now, and before the start there
  // is no runtime to give one.
  EXPECT_EQ(front->probe("x"), "ERROR no runtime");
  // The empty text means the call was taken, here held until the start.
  EXPECT_EQ(front->set_visible(true), "");
  EXPECT_EQ(front->set_safe_area(SafeArea{5, 0, 0, 0, 0, 0}), "");
  front->start("", launch(), theme());
  front->start("", launch(), theme());  // a second start is ignored
  EXPECT_EQ(front->probe("x"), "probed x");
  // The boot happens on the script thread, so the journal is read after that line has arrived.
  ASSERT_TRUE(w.journal->wait_for("boot"));
  const std::vector<std::string> sent = [&] {
    std::vector<std::string> out;
    for (const std::string& e : w.journal->entries())
      if (e.rfind("sink message {\"type\":\"safeArea\"", 0) == 0) out.push_back(e);
    return out;
  }();
  // Replayed before priming, the held area reaches the renderer once, inside the start-up messages.
  EXPECT_EQ(sent, std::vector<std::string>{
                      R"(sink message {"type":"safeArea","inset":{"top":5,"right":0,"bottom":0,"left":0,"cornerLeft":0,"cornerRight":0}})"});
  EXPECT_EQ(w.journal->count("visibility 1"), 1u);
  EXPECT_EQ(w.journal->count("safe-area 5 0 0 0 0 0"), 1u);
  EXPECT_EQ(w.factory_calls, 1);
  front->close();
  // After a close the front answers a probe as it did before the start.
  EXPECT_EQ(front->probe("x"), "ERROR no runtime");
  front.reset();  // the last reference takes the host down before it returns
  EXPECT_EQ(w.journal->count("sink close"), 1u);
  EXPECT_EQ(w.journal->count("state dropped"), 1u);
}

TEST(HostFront, AFailedStartDropsHeldCallsAndReportsOnce) {
  Widget w(R"({"validator":{"boot":"fail:boom"}})");
  std::shared_ptr<HostFront> front = make_host_front(w.inputs);
  front->set_visible(true);
  front->start("", launch(), theme());
  // The second start neither tries again nor sends a second failure text.
  front->start("", launch(), theme());
  // A call after the failed start is accepted and dropped, so the caller sees no error from it.
  EXPECT_EQ(front->set_visible(false), "");
  EXPECT_EQ(w.texts(86), std::vector<std::string>{"the widget could not be built in the engine process: boom"});
  // Taking the front down first means that nothing can still add a journal line when the count is
  // checked.
  front.reset();
  EXPECT_EQ(w.journal->count("visibility 1"), 0u);
}

TEST(HostFront, ACloseDuringTheStartKeepsTheHostButRunsNothing) {
  Widget w;
  w.renderer->ready_on_start = true;
  std::shared_ptr<HostFront> front = make_host_front(w.inputs);
  // The close arrives in the middle of start(), from inside the renderer factory. The renderer is
  // then never started and the held call never replayed, but the renderer is still closed once
  // when the front goes.
  w.during_factory = [&] { front->close(); };
  front->set_visible(true);
  front->start("", launch(), theme());
  std::weak_ptr<HostFront> weak = front;
  front.reset();
  EXPECT_EQ(w.journal->count("sink start"), 0u);
  EXPECT_EQ(w.journal->count("visibility 1"), 0u);
  EXPECT_EQ(w.journal->count("sink close"), 1u);
}

TEST(HostFront, HeldCallsAreBounded) {
  Widget w;
  std::shared_ptr<HostFront> front = make_host_front(w.inputs);
  // The limit is shared by the different calls: after 4096 renderer inputs both another input and
  // a theme are refused, each with its own kind in the text.
  for (std::size_t i = 0; i < kHeldCallLimit; ++i) ASSERT_EQ(front->renderer_input("x"), "");
  EXPECT_EQ(front->renderer_input("x"),
            "kind 35 on runtime 1, past the limit of 4096 calls held before the widget host starts");
  EXPECT_EQ(front->set_theme({}), "kind 34 on runtime 1, past the limit of 4096 calls held before the widget host starts");
}

TEST(HostFront, TheProbeWaitsForTheHostThread) {
  Widget w;
  std::shared_ptr<HostFront> front = make_host_front(w.inputs);
  front->start("", launch(), theme());
  std::promise<void> release;
  // A shared future can be copied, which a std::function needs of the lambda it stores; a plain
  // future cannot.
  std::shared_future<void> released = release.get_future().share();
  w.renderer->on_scheme = [released] { released.wait(); };
  ThemeRecord t;
  t.color_scheme = "light";
  front->set_theme(t);  // the host thread now waits inside the renderer
  std::atomic<bool> answered{false};
  std::thread prober([&] {
    EXPECT_EQ(front->probe("y"), "probed y");
    answered = true;
  });
  // Gives the probe time to return early if it did not wait. A slow prober thread cannot make the
  // check fail, since the flag then just stays false.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(answered.load());
  // The host thread must be let go before the join, or the probe and this thread would wait for
  // each other without end.
  release.set_value();
  prober.join();
  EXPECT_TRUE(answered.load());
}

TEST(HostRelease, TakesTheWidgetDownInOrder) {
  Widget w;
  auto started = start_widget_host(w.inputs, "", launch(), theme());
  ASSERT_EQ(started.index(), 0u);
  std::shared_ptr<HostHandle> handle = std::move(std::get<0>(started));
  // This reference keeps the record alive past the handle, so its final state can be read.
  std::shared_ptr<SharedHostRecord> record = handle->record;
  const std::uint64_t host_thread = record->host_thread_id;
  {
    std::lock_guard<std::mutex> g(record->query_lock);
    // Leaves a query open, as if a script were waiting for its answer. The release must answer it
    // with the dead-query text so that nothing goes on waiting.
    record->outstanding_key = 1;
    record->pending_queries[1] = PendingQuery{};
  }
  // A job posted before the release runs; the record's queue refuses jobs afterwards.
  std::atomic<bool> ran{false};
  record->queue->post([&](HostThreadState&) { ran = true; });
  handle.reset();
  EXPECT_TRUE(ran.load());
  EXPECT_EQ(record->pending_queries[1].answer, kDeadQueryAnswer);
  // The renderer must be closed on the host thread, not on the thread that drops the handle.
  EXPECT_EQ(w.renderer->closed_on.load(), host_thread);
  const std::vector<std::string> j = w.journal->entries();
  // Gives the position of an entry, or the size of the journal when it is absent.
  auto at = [&](const std::string& e) { return std::find(j.begin(), j.end(), e) - j.begin(); };
  EXPECT_LT(at("stop terminated"), at("state dropped"));
  EXPECT_LT(at("sink close"), at("state dropped"));
  // Proves that the entry exists. If it were missing, its position would be the journal's size and
  // both comparisons above could still pass.
  EXPECT_LT(at("state dropped"), static_cast<long>(j.size()));
  EXPECT_FALSE(record->queue->post([](HostThreadState&) {}));
  w.renderer.reset();
}

TEST(HostRelease, ABarrierOnAStoppedQueueReturnsAtOnce) {
  Widget w;
  auto handle = std::get<0>(start_widget_host(w.inputs, "", launch(), theme()));
  handle->thread->stop_and_join();
  // No thread is left to run a job, so a barrier that waited for one would hang here.
  host_thread_barrier(*handle);
  EXPECT_TRUE(handle->record->queue->stopped());
}

TEST(HostHop, OnTheHostThreadWorkRunsBeforeQueuedJobs) {
  Widget w;
  auto handle = std::get<0>(start_widget_host(w.inputs, "", launch(), theme()));
  std::shared_ptr<SharedHostRecord> record = handle->record;
  auto order = std::make_shared<std::vector<std::string>>();
  // This job runs on the host thread. It posts "queued" first and hops second, yet "direct" comes
  // first, because a hop made on the host thread runs its work at once while the posted job waits
  // for this one to end.
  record->queue->post([record, order](HostThreadState&) {
    record->queue->post([order](HostThreadState&) { order->push_back("queued"); });
    hop(record, [order](SharedHostRecord&, HostThreadState&) { order->push_back("direct"); });
  });
  host_thread_barrier(*handle);
  // From another thread the hop queues behind what was posted before it.
  hop(record, [order](SharedHostRecord&, HostThreadState&) { order->push_back("from outside"); });
  // The outside hop returns before its work has run, so the vector is read after this wait.
  host_thread_barrier(*handle);
  EXPECT_EQ(*order, (std::vector<std::string>{"direct", "queued", "from outside"}));
}

}  // namespace
}  // namespace sandbox
