// A widget's requests through its host: the validating host interface, layout
// queries with their time-out and accounted time, and the busy-time record's
// timed requests. The widget hosts here run on real threads; the clock is the
// test's, so deadlines move only when a test moves it.
#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <future>
#include <limits>
#include <thread>

#include "helper/rendering_state.h"
#include "widget-sandbox/host/host_release.h"
#include "widget-sandbox/host/layout_queries.h"
#include "widget-sandbox/host/renderer_messages.h"
#include "widget-sandbox/host/runtimes.h"
#include "widget-sandbox/host/tests/host_fixture.h"
#include "widget-sandbox/host/validating_host.h"

namespace sandbox {
namespace {

using testing::Journal;
using testing::launch;
using testing::theme;
using testing::Widget;

// The engine state an operation comes with; only its stop is looked at.
class StopRecorder final : public WidgetRuntimeState {
 public:
  void dispatch_engine_message(std::string_view, std::string_view) override {}
  void apply_safe_area(const SafeArea&) override {}
  // The reason arrives as a view, so it is copied into a string that the test can still read after
  // the call.
  void stop_and_clear_frame(std::string_view reason) override { stops.emplace_back(reason); }
  void apply_visibility(bool) override {}
  void accept_widget_data(const WidgetDataRecord&) override {}
  void time_mark(int, double) override {}
  void charge_cpu(double) override {}
  void charge_validator_time(double) override {}
  void gesture_start(double) override {}
  void gesture_release(double) override {}
  void boot() override {}
  std::string probe(std::string_view) override { return {}; }
  std::vector<std::string> stops;
};

// A started widget host with a ready renderer; the test's thread stands for
// the widget's script thread.
struct Hosted {
  Widget w;
  // Shared with the host through the inputs, so a test can look at `failed` under its lock after
  // the host has stopped.
  std::shared_ptr<FrontStartState> front = std::make_shared<FrontStartState>();
  std::shared_ptr<HostHandle> handle;
  // Index of the first journal entry that messages() has not looked at yet.
  std::size_t mark = 0;

  // The renderer flag and the front state are set before the start, which is given the inputs.
  // Priming is done by a hop to the host thread, and settle() lets the messages it causes reach
  // the journal. Taking `mark` after that keeps the start-up messages out of the first messages()
  // call.
  explicit Hosted(const std::string& stamp = "", ThemeInput t = theme(), const std::string& opening = "") : w(stamp) {
    w.renderer->ready_on_start = true;
    w.inputs.front_state = front;
    auto started = start_widget_host(w.inputs, opening, launch(), std::move(t));
    handle = std::get<0>(std::move(started));
    hop(handle->record, [](SharedHostRecord& r, HostThreadState& s) { prime_renderer(r, s); });
    settle();
    mark = w.journal->entries().size();
  }
  SharedHostRecord& record() { return *handle->record; }
  // Goes through the engine handle on each call, so it works only while the engine is there. After
  // a stop a test has to build a ValidatingHost of its own, as the stop test does.
  std::shared_ptr<EngineHostInterface> host() { return record().engine_handle()->shared().host_interface(); }
  // Waits for the host thread, so it blocks for as long as a job there is held up by an unanswered
  // request.
  void settle() { host_thread_barrier(*handle); }
  // What reached the renderer since the start-up messages (or the last call).
  std::vector<std::string> messages() {
    // Jobs still queued on the host thread may yet add messages, so they are let through before
    // the journal is copied.
    settle();
    const std::vector<std::string> all = w.journal->entries();
    std::vector<std::string> out;
    // Entries of other kinds are skipped. 13 is the length of "sink message ", so what is left is
    // the bare message text.
    for (std::size_t i = mark; i < all.size(); ++i)
      if (all[i].rfind("sink message ", 0) == 0) out.push_back(all[i].substr(13));
    // Set from the copy's size and not from the journal's present size: an entry added since the
    // copy was made is left for the next call.
    mark = all.size();
    return out;
  }
  // The first integer of each frame of kind 101. Unlike messages(), this reads the stream from its
  // beginning on each call and does not settle first.
  std::vector<std::int64_t> node_counts() {
    std::vector<std::int64_t> out;
    for (const testing::RawFrame& f : testing::split_frames(w.stream->output()))
      if (f.kind == 101) out.push_back(f.int_at(0));
    return out;
  }
  // Runs the query on a thread of its own.
  std::future<QueryResult> query(std::string text) {
    // The interface is fetched on the caller's thread and the lambda owns it. A future from
    // std::async waits for its thread when destroyed, so the query must be answered, timed out or
    // closed before the future goes.
    return std::async(std::launch::async, [h = host(), text = std::move(text)] { return h->query(nullptr, text); });
  }
  void report(const std::string& json) { w.renderer->report(json); }
  // The host thread makes a timed request and waits for its answer.
  void timed_request() {
    std::shared_ptr<BusyTimeRecord> busy = w.inputs.busy;
    // The request holds the host thread until answer_request() settles it. Until then settle() and
    // messages() would wait as well, so tests answer first and settle afterwards.
    record().queue->post([busy](HostThreadState&) { busy->request("ping"); });
    // Once the request's frame is on the stream the wait has begun, and the clock can be moved on
    // the request's account.
    testing::wait_for_frames(*w.stream, 97, 1);
  }
  void answer_request() {
    settle_session_outcome(w.inputs.link->second_slot(), RequestTag::Renderer, HostAnswer{"pong", std::nullopt, 0});
  }
  // Moves the test's clock and lets a waiting query look at it.
  void advance(double seconds) {
    // The clock is moved before the wake, so a query that wakes reads the new time. Without the
    // wake it would have no cause to look, since real time does not move its deadline.
    w.platform->now = w.platform->now.load() + seconds;
    std::lock_guard<std::mutex> g(record().query_lock);
    bump_and_wake(record().query_wake);
  }
};

using Texts = std::vector<std::string>;

TEST(ValidatingHost, OperationsReachTheRendererOnlyAsTheValidatorReturnsThem) {
  {
    // The scripted listen answer takes the place of the widget's ["x"], so the listen message
    // expected below carries no types: the validator's text is sent, not the caller's.
    Hosted h(R"j({"validator":{"answers":{"__v_validateListen":""}}})j");
    auto host = h.host();
    host->ops(nullptr, R"j([{"a":1}])j");
    host->ops(nullptr, "[]");
    host->listen(nullptr, "[\"x\"]");
    host->prevent_default(nullptr, R"j(["k"])j");
    host->request_frame();
    host->anim(nullptr, "[]");
    // anim stamps its message with the clock in milliseconds, so 12.5 s becomes 12500. The empty
    // list just before sends no message, which leaves one anim in the expected list.
    h.w.platform->now = 12.5;
    host->anim(nullptr, "[1]");
    EXPECT_EQ(h.messages(), (Texts{R"j({"type":"ops","ops":[{"a":1}]})j", R"j({"type":"listen","types":[]})j",
                                   R"j({"type":"preventDefault","keys":["k"]})j", R"j({"type":"requestFrame"})j",
                                   R"j({"type":"anim","now":)j" + format_number_precise(12500) + R"j(,"anims":[1]})j"}));
    // "[]" sends nothing but still updates the node count.
    EXPECT_EQ(h.node_counts(), (std::vector<std::int64_t>{1, 2}));
    EXPECT_EQ(h.record().node_count, 2u);
  }
  {
    Hosted h(R"j({"validator":{"answers":{"__v_processOps":"fail:bad ops"}}})j");
    StopRecorder engine;
    // The state passed in is the one that gets stopped, with the words after "fail:" as the
    // reason. The next line reads the stops without settling, so the stop has to come before ops
    // returns.
    h.host()->ops(&engine, "[1]");
    EXPECT_EQ(engine.stops, Texts{"bad ops"});
    EXPECT_EQ(h.messages(), Texts{});
    EXPECT_EQ(h.node_counts(), std::vector<std::int64_t>{});
  }
}

// A batch past the operations limit is refused from a skim of its text:
// the validator never sees it, the renderer gets nothing, and the client gets
// the renderer's violation with its words. At the limit it goes on.
TEST(ValidatingHost, ABatchPastTheOperationsLimitIsRefusedBeforeTheValidator) {
  // One "0" and then kOpsLimit - 1 more make exactly kOpsLimit operations. The closing bracket is
  // left off so that each case can add its own ending.
  std::string zeros = "[0";
  for (std::size_t i = 1; i < helper::kOpsLimit; ++i) zeros += ",0";
  // A single operation holding kOpsLimit + 1 commands. It is refused with the count 200001, so the
  // commands are what is counted and the canvas operation around them adds nothing: with it the
  // count would be 200002.
  std::string commands = R"([{"op":"canvas","id":10,"cmds":[0)";
  for (std::size_t i = 0; i < helper::kOpsLimit; ++i) commands += ",0";
  const struct {
    std::string batch;
    const char* refused;  // the violation's detail, none: passed on
  } cases[] = {
      {zeros + "]", nullptr},
      {zeros + ",0]", "ops limit: 200001 operations in one batch"},
      {commands + "]}]", "ops limit: 200001 operations in one batch"},
      {zeros + ",0", nullptr},  // not JSON: the validator's to judge
  };
  for (const auto& c : cases) {
    // The validator answers "[1]" whatever it reads, so a batch that was passed on shows up as
    // that short message, even the text that is not JSON.
    Hosted h(R"j({"validator":{"answers":{"__v_processOps":"[1]"}}})j");
    h.host()->ops(nullptr, c.batch);
    EXPECT_EQ(h.messages(), c.refused ? Texts{} : Texts{R"j({"type":"ops","ops":[1]})j"}) << c.batch.size();
    // The message follows the kind's text (a 4-byte length and 18 bytes).
    const Texts diagnostics = testing::texts_of(*h.w.stream, 76, 4 + std::string_view("renderer-violation").size());
    EXPECT_EQ(std::count(diagnostics.begin(), diagnostics.end(), c.refused ? c.refused : ""), c.refused ? 1 : 0);
    // The validator counts a node per batch it reads.
    EXPECT_EQ(h.node_counts(), c.refused ? std::vector<std::int64_t>{} : std::vector<std::int64_t>{1}) << c.batch.size();
  }
}

TEST(ValidatingHost, MarkLoadedOnALiveAReleasedAndAGoneHost) {
  {
    Hosted h;
    // A quarter of a second after the start gives the load time of 250 ms expected below.
    h.w.platform->now = h.w.platform->now.load() + 0.25;
    h.host()->mark_loaded();
    EXPECT_EQ(h.messages(), Texts{R"j({"type":"query","qid":-1,"query":{"q":"viewport"}})j"});
    EXPECT_EQ(testing::texts_of(*h.w.stream, 84).size(), 1u);
    // Locked only after messages() has settled the host thread, so the test does not hold the
    // state lock while waiting for a thread that may need it.
    std::lock_guard<std::mutex> g(h.record().state_lock);
    EXPECT_TRUE(h.record().loaded);
    EXPECT_EQ(h.record().load_time, 250.0);
  }
  {
    Hosted h;
    // A released host still records that it loaded, but the viewport query is no longer sent.
    h.record().released = true;
    h.host()->mark_loaded();
    EXPECT_EQ(h.messages(), Texts{});
    std::lock_guard<std::mutex> g(h.record().state_lock);
    EXPECT_TRUE(h.record().loaded);
  }
  {
    // With the host record gone every own operation does nothing; the forwarded ones still work.
    auto stream = std::make_shared<testing::PipeStream>();
    auto link = std::make_shared<HostLink>(std::make_shared<FrameSink>(stream), 1);
    auto forwarding = std::make_shared<ends::ForwardingHost>(link, std::make_shared<ends::SharedEngineState>());
    ValidatingHost gone(std::weak_ptr<SharedHostRecord>(), {}, forwarding, link);
    gone.mark_loaded();
    gone.ops(nullptr, "[1]");
    gone.stopped(nullptr, "x");
    // A query has to return something to its caller, so here doing nothing means giving the dead
    // answer at once.
    EXPECT_EQ(gone.query(nullptr, "{}").text, kDeadQueryAnswer);
    EXPECT_EQ(stream->output(), "");
    gone.log(nullptr, "error", "e");
    // The offset skips the level's text: a 4-byte length and the 5 bytes of "error".
    EXPECT_EQ(testing::texts_of(*stream, 75, 4 + 5), Texts{"e"});
  }
}

TEST(ValidatingHost, StoppedTellsTheClientStopsMarksFailedAndCloses) {
  Hosted h;
  h.host()->stopped(nullptr, "terminated");
  h.settle();
  EXPECT_EQ(testing::texts_of(*h.w.stream, 86), Texts{"terminated"});
  EXPECT_EQ(h.messages(), Texts{});  // no frozen message for a termination
  EXPECT_TRUE(h.record().closing.load());
  EXPECT_TRUE(h.record().validator_handle() == nullptr);
  {
    // The scope lets this lock go before the second stop, which is given the same front state.
    std::lock_guard<std::mutex> g(h.front->lock);
    EXPECT_TRUE(h.front->failed);
  }
  // The engine is gone now: call the interface the engine had.
  ValidatingHost again(h.handle->record, h.front,
                       std::make_shared<ends::ForwardingHost>(h.w.inputs.link, std::make_shared<ends::SharedEngineState>()),
                       h.w.inputs.link);
  // A repeated stop is reported to the client again, yet the record keeps the first reason.
  again.stopped(nullptr, "second");
  h.settle();
  EXPECT_EQ(testing::texts_of(*h.w.stream, 86), (Texts{"terminated", "second"}));
  std::lock_guard<std::mutex> g(h.record().state_lock);
  EXPECT_EQ(h.record().stop_reason, "terminated");
}

TEST(ValidatingHost, AStoppedHostWaitsForTheScriptsRequestUntilItsAnswerComes) {
  Hosted h("", theme(), "sync x");
  // The frame shows that the script has sent its request and is waiting; stopping earlier could
  // miss the case under test.
  testing::wait_for_frames(*h.w.stream, 70, 1);
  h.host()->stopped(nullptr, "done");
  // The host thread now joins the script thread, which waits for the client's answer.
  std::future<void> barrier = std::async(std::launch::async, [&] { h.settle(); });
  EXPECT_EQ(barrier.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  // The script's own request is settled in the first slot with the Request tag; the host thread's
  // timed requests use the second slot with the Renderer tag.
  settle_session_outcome(h.w.inputs.link->first_slot(), RequestTag::Request, HostAnswer{"yes", std::nullopt, 0});
  barrier.get();
  EXPECT_TRUE(h.w.journal->wait_for("sync answer yes"));
  EXPECT_TRUE(h.w.journal->wait_for("state dropped"));
}

TEST(LayoutQuery, TheRenderersAnswerWithTheTimeAccountedMeanwhile) {
  Hosted h(R"j({"validator":{"answers":{"__v_rewriteMediaQuery":"(min-width: 1px)"}}})j");
  std::future<QueryResult> q = h.query(R"j({"q":"matchMedia","query":"(x)"})j");
  ASSERT_TRUE(h.w.journal->wait_for(R"j(sink message {"type":"query","qid":1,"query":{"q":"matchMedia","query":"(min-width: 1px)"}})j"));
  // A timed request of the host thread accounts half a second to the widget.
  h.timed_request();
  h.w.platform->now = h.w.platform->now.load() + 0.5;
  h.answer_request();
  // The request must have ended and its half second been accounted before the query's answer is
  // reported, as the query is charged the time accounted up to its answer.
  h.settle();
  h.report(R"j({"type":"result","qid":1,"result":{"w":1},"binaryBase64":"QUJD"})j");
  const QueryResult r = q.get();
  EXPECT_EQ(r.text, R"j({"w":1})j");
  EXPECT_EQ(r.bytes, "ABC");
  EXPECT_DOUBLE_EQ(r.seconds, 0.5);
}

TEST(LayoutQuery, TimesOutAfterThreeSecondsPlusTheTimeAccountedWhileWaiting) {
  Hosted h;
  {
    std::future<QueryResult> q = h.query(R"j({"q":"size"})j");
    ASSERT_TRUE(h.w.journal->wait_for(R"j(sink message {"type":"query","qid":1,"query":{"q":"size"}})j"));
    // 2.999 s is just short of the three seconds, so the query stays; the next 0.001 s brings it
    // to the deadline. The 30 ms waits are real time and only give a wrong early answer the chance
    // to show.
    h.advance(2.999);
    EXPECT_EQ(q.wait_for(std::chrono::milliseconds(30)), std::future_status::timeout);
    h.advance(0.001);
    const QueryResult r = q.get();
    EXPECT_EQ(r.text, kTimeoutQueryAnswer);
    // Three seconds went by on the clock, but none were accounted by a timed request, so nothing
    // is charged.
    EXPECT_EQ(r.seconds, 0);
  }
  // While a timed request runs the query never times out; once it ends, the
  // deadline has moved by the time it took.
  std::future<QueryResult> q = h.query(R"j({"q":"size"})j");
  ASSERT_TRUE(h.w.journal->wait_for(R"j(sink message {"type":"query","qid":2,"query":{"q":"size"}})j"));
  h.timed_request();
  // Ten seconds is well past the plain deadline, but the timed request is still running.
  h.advance(10);
  EXPECT_EQ(q.wait_for(std::chrono::milliseconds(30)), std::future_status::timeout);
  h.answer_request();
  h.settle();
  // The ten accounted seconds move the deadline from 3 to 13 s after the query's start. 10 + 2.9 =
  // 12.9 still waits, and 0.1 more reaches it.
  h.advance(2.9);
  EXPECT_EQ(q.wait_for(std::chrono::milliseconds(30)), std::future_status::timeout);
  h.advance(0.1);
  const QueryResult r = q.get();
  EXPECT_EQ(r.text, kTimeoutQueryAnswer);
  EXPECT_DOUBLE_EQ(r.seconds, 10);
}

TEST(LayoutQuery, RefusedVanishedAndDeadQueries) {
  {
    Hosted h(R"j({"validator":{"answers":{"__v_validateQuery":""}}})j");
    EXPECT_EQ(h.query("{}").get().text, kInvalidQueryAnswer);
    EXPECT_EQ(h.messages(), Texts{});
  }
  // A validator answer that is not JSON (or too deep to read) is refused at
  // once, with no renderer message and no wait charged.
  for (const std::string& answer : std::vector<std::string>{R"({"q":"viewport")", "NaN", std::string(200, '[') + std::string(200, ']')}) {
    // Built as JSON values because the answers hold quotes that would need escaping inside a
    // literal. The three are an object without its closing brace, a bare NaN and 200 nested
    // arrays.
    sandbox::JsonValue options = sandbox::JsonValue::object();
    sandbox::JsonValue answers = sandbox::JsonValue::object();
    sandbox::json_set_text(answers, "__v_validateQuery", answer);
    sandbox::JsonValue validator = sandbox::JsonValue::object();
    sandbox::json_set_value(validator, "answers", std::move(answers));
    sandbox::json_set_value(options, "validator", std::move(validator));
    Hosted h(sandbox::json_to_string(options));
    const QueryResult r = h.query("{}").get();
    EXPECT_EQ(r.text, kInvalidQueryAnswer) << answer;
    EXPECT_EQ(r.seconds, 0) << answer;
    EXPECT_EQ(h.messages(), Texts{}) << answer;
  }
  {
    Hosted h;
    std::future<QueryResult> q = h.query(R"j({"q":"size"})j");
    ASSERT_TRUE(h.w.journal->wait_for(R"j(sink message {"type":"query","qid":1,"query":{"q":"size"}})j"));
    {
      // The entry is taken away under the query lock and the query woken. Finding its own entry
      // gone, it returns "null", which differs from the dead answer.
      std::lock_guard<std::mutex> g(h.record().query_lock);
      h.record().pending_queries.clear();
      bump_and_wake(h.record().query_wake);
    }
    EXPECT_EQ(q.get().text, "null");
  }
  {
    Hosted h;
    // Either flag alone is enough for the dead answer, and neither refusal leaves a pending entry
    // behind.
    h.record().closing = true;
    EXPECT_EQ(h.query("{}").get().text, kDeadQueryAnswer);
    h.record().closing = false;
    h.record().released = true;
    EXPECT_EQ(h.query("{}").get().text, kDeadQueryAnswer);
    EXPECT_TRUE(h.record().pending_queries.empty());
  }
  {
    // Closing the host answers the waiting query.
    Hosted h;
    std::future<QueryResult> q = h.query(R"j({"q":"size"})j");
    ASSERT_TRUE(h.w.journal->wait_for(R"j(sink message {"type":"query","qid":1,"query":{"q":"size"}})j"));
    // The clock stands still and no renderer answer comes, so the close is the only thing that can
    // end this wait.
    hop(h.handle->record, [](SharedHostRecord& r, HostThreadState&) { close_host(r); });
    EXPECT_EQ(q.get().text, kDeadQueryAnswer);
  }
}

TEST(LayoutQuery, IdsWrapPastTheLargestAndSkipTheLoadQuerysId) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  constexpr std::int32_t kMin = std::numeric_limits<std::int32_t>::min();
  // After the largest id the count goes on from the smallest and climbs through the negatives.
  // From -2 it jumps to 1, passing over -1, which the load query uses, and 0.
  for (const auto& [id, next] : {std::pair{0, 1}, {1, 2}, {kMax - 1, kMax}, {kMax, kMin}, {-3, -2}, {-2, 1}})
    EXPECT_EQ(next_query_id(id), next) << id;

  Hosted h;
  // The counter belongs to the host thread's state, so it is set by a job there. The query made
  // after it gets the id following kMax, which is -2147483648.
  h.record().queue->post([](HostThreadState& s) { s.counters.borrow()->query_counter = kMax; });
  std::future<QueryResult> q = h.query(R"j({"q":"size"})j");
  ASSERT_TRUE(h.w.journal->wait_for(R"j(sink message {"type":"query","qid":-2147483648,"query":{"q":"size"}})j"));
  h.report(R"j({"type":"result","qid":-2147483648,"result":7})j");
  EXPECT_EQ(q.get().text, "7");
}

TEST(LayoutQuery, OnlyAWellFormedMatchMediaObjectIsRewritten) {
  auto rewrite = [](std::string media) { return "<" + media + ">"; };
  // Member order does not matter, other members are kept and white space after the object is
  // dropped. Text that is cut short, has something after the object, is no object, or whose query
  // is missing or no string comes back unchanged.
  const std::pair<std::string, std::string> cases[] = {
      {R"j({"q":"matchMedia","query":"(x)","n":1})j", R"j({"q":"matchMedia","query":"<(x)>","n":1})j"},
      {"{\"query\":\"a\",\"q\":\"matchMedia\"} \t\r\n", R"j({"query":"<a>","q":"matchMedia"})j"},
      {R"j({"q":"size","query":"(x)"})j", R"j({"q":"size","query":"(x)"})j"},
      {R"j({"q":"matchMedia","query":"(x)")j", R"j({"q":"matchMedia","query":"(x)")j"},
      {R"j({"q":"matchMedia","query":"(x)"} x)j", R"j({"q":"matchMedia","query":"(x)"} x)j"},
      {R"j(["matchMedia","query"])j", R"j(["matchMedia","query"])j"},
      {R"j({"q":"matchMedia","query":1})j", R"j({"q":"matchMedia","query":1})j"},
      {R"j({"q":"matchMedia"})j", R"j({"q":"matchMedia"})j"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(rewrite_media_query(in, rewrite), out) << in;
}

// The busy-time record alone over a link on a pipe stream.
struct Channel {
  std::shared_ptr<testing::PipeStream> stream = std::make_shared<testing::PipeStream>();
  std::shared_ptr<HostLink> link = std::make_shared<HostLink>(std::make_shared<FrameSink>(stream), 1);
  std::shared_ptr<testing::ClockPlatform> platform = std::make_shared<testing::ClockPlatform>();
  std::shared_ptr<BusyTimeRecord> busy = std::make_shared<BusyTimeRecord>(link, platform);
  // Atomic because the wake callback may run on a request's thread while the test's thread reads
  // the count.
  std::atomic<int> wakes{0};

  std::size_t requests_written() { return testing::texts_of(*stream, 97).size(); }
  // `n` counts the requests since the stream began, so a test waits for 2 at its second one.
  void wait_requests(std::size_t n) { testing::wait_for_frames(*stream, 97, n); }
  void answer(const std::string& text) {
    settle_session_outcome(link->second_slot(), RequestTag::Renderer, HostAnswer{text, std::nullopt, 0});
  }
  // A request on a thread of its own, whose requests are the timed ones when `timed`.
  std::future<std::optional<std::string>> request(std::string text, bool timed) {
    // The promise holds the caller until the new thread has been named as the timed one. It does
    // not show that the request was written; wait_requests() is for that.
    std::promise<void> ready;
    std::future<void> is_ready = ready.get_future();
    auto f = std::async(std::launch::async, [this, text = std::move(text), timed, ready = std::move(ready)]() mutable {
      if (timed) busy->set_thread(platform::current_thread_id(), std::make_shared<std::function<void()>>([this] { ++wakes; }));
      ready.set_value();
      return busy->request(text);
    });
    is_ready.wait();
    return f;
  }
};

TEST(TimedRequest, OnlyTheHostThreadsRequestsAreTimed) {
  Channel c;
  // An id that no thread here has, so request "a" comes from some other thread. A callback is
  // installed all the same, to show that it is not called.
  c.busy->set_thread(0xFFFF'FFFF'FFFF, std::make_shared<std::function<void()>>([&] { ++c.wakes; }));
  auto untimed = c.request("a", false);
  c.wait_requests(1);
  c.platform->now = c.platform->now.load() + 1;
  c.answer("b");
  EXPECT_EQ(untimed.get(), "b");
  EXPECT_EQ(c.busy->reading().accumulated, 0);
  EXPECT_EQ(c.wakes.load(), 0);
  EXPECT_EQ(c.busy->wake_count(), 0u);

  auto timed = c.request("c", true);
  c.wait_requests(2);
  EXPECT_TRUE(c.busy->reading().running);
  c.platform->now = c.platform->now.load() + 0.03;
  // A reading taken while the request runs already includes the time so far; the answer then adds
  // nothing more, as the clock has not moved since.
  EXPECT_NEAR(c.busy->reading().accumulated, 0.03, 1e-9);
  c.answer("d");
  EXPECT_EQ(timed.get(), "d");
  const TimeReading after = c.busy->reading();
  EXPECT_FALSE(after.running);
  EXPECT_NEAR(after.accumulated, 0.03, 1e-9);
  EXPECT_EQ(c.wakes.load(), 1);
  EXPECT_EQ(c.busy->wake_count(), 1u);
  EXPECT_EQ(testing::texts_of(*c.stream, 97), (Texts{"a", "c"}));
}

TEST(TimedRequest, AClosedRecordAnswersNoneWithoutAFrame) {
  {
    Channel c;
    c.busy->close();
    EXPECT_EQ(c.busy->request("x"), std::nullopt);
    EXPECT_EQ(c.stream->output(), "");
  }
  {
    // The second request waits for the input lock behind the first and finds the record closed.
    Channel c;
    auto first = c.request("first", false);
    c.wait_requests(1);
    auto second = c.request("second", false);
    // Gives the second request time to reach the lock. Should it be slower, it finds the record
    // closed anyway and the results are the same.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    c.busy->close();
    c.answer("answer");
    // Closing does not cut off a request already under way: the first still gets its answer.
    EXPECT_EQ(first.get(), "answer");
    EXPECT_EQ(second.get(), std::nullopt);
    EXPECT_EQ(testing::texts_of(*c.stream, 97), Texts{"first"});
  }
}

TEST(TimedRequest, ALinkDeathEndsTheWaitAndTheTimeWaitedStillCounts) {
  Channel c;
  auto timed = c.request("x", true);
  c.wait_requests(1);
  c.platform->now = c.platform->now.load() + 0.25;
  c.link->mark_dead();
  EXPECT_EQ(timed.get(), std::nullopt);
  EXPECT_DOUBLE_EQ(c.busy->reading().accumulated, 0.25);
  EXPECT_EQ(c.wakes.load(), 1);
}

// A client stream whose writes wait until the test opens a latch.
class LatchedStream final : public HostStream {
 public:
  std::uint64_t read(std::uint8_t*, std::uint64_t) override { return 0; }
  bool write(const std::uint8_t* buffer, std::uint64_t length) override {
    // Counts the write as started and tells wait_started() before blocking. Waiting on the
    // condition gives up the lock, so started() and open() can get in meanwhile, and the bytes are
    // added only after the opening.
    std::unique_lock<std::mutex> g(lock_);
    ++writes_started;
    changed_.notify_all();
    changed_.wait(g, [&] { return open_; });
    output.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(length));
    return true;
  }
  void shutdown() override {}
  void wait_started(int n) {
    std::unique_lock<std::mutex> g(lock_);
    changed_.wait(g, [&] { return writes_started >= n; });
  }
  void open() {
    std::lock_guard<std::mutex> g(lock_);
    open_ = true;
    changed_.notify_all();
  }
  int started() {
    std::lock_guard<std::mutex> g(lock_);
    return writes_started;
  }

  // Read without the lock, so only once the writing threads have been joined.
  std::string output;

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  int writes_started = 0;
  bool open_ = false;
};

TEST(RuntimeClose, NoFrameOfAClosedRuntimeIsStartedAfterItsClose) {
  auto stream = std::make_shared<LatchedStream>();
  RuntimeEntry entry(std::make_shared<HostLink>(std::make_shared<FrameSink>(stream), 1));
  std::thread prober([&] { entry.link->probe_answer(1, "inside"); });
  // The close must find a write already in progress; otherwise it could finish first and the probe
  // would write nothing.
  stream->wait_started(1);
  std::atomic<bool> closed{false};
  std::thread closer([&] {
    close_runtime(entry);
    closed = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(30));
  EXPECT_FALSE(closed.load());  // the write in progress holds the close
  stream->open();
  closer.join();
  prober.join();
  entry.link->probe_answer(2, "after");
  entry.link->renderer_message("after");
  // On a closed runtime a request returns none at once instead of waiting for an answer that
  // cannot come.
  EXPECT_EQ(entry.link->renderer_request("after"), std::nullopt);
  // Counts writes begun, not finished, so it shows that none of the three later calls even reached
  // the stream.
  EXPECT_EQ(stream->started(), 1);
  std::vector<std::string> answers;
  for (const testing::RawFrame& f : testing::split_frames(stream->output)) answers.push_back(f.text_at(8));
  EXPECT_EQ(answers, Texts{"inside"});
}

}  // namespace
}  // namespace sandbox
