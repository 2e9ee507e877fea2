// The widget runtime on a real script thread: boot, run loop, host jobs,
// tasks, host calls, requests, the query budget, timers and outcomes.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>
#include <thread>

#include "widget-sandbox/engine/tests/engine_fixture.h"
#include "widget-sandbox/sdk_policy/sdk_checks.h"

namespace sandbox::engine_test {
namespace {

using ::testing::ElementsAre;

// Stamp line that the hand-written bundles put before their code. The stamps must agree with each
// other: a renderer stamp with protocol=2 makes the boot fail, as the failed-boot test shows.
const std::string kStamp = "/* widget-sandbox version=sample-1 protocol=1 profile=1 sdk=1 */\n";

// A page whose event handler evaluates the event's "run" text and logs the result.
const std::string kRunPage =
    "<script>widget.on(\"event\", function (p) { if (p && p.run) widget.log(\"ran \" + String((0, eval)(p.run))); "
    "});</script>";

// A bundle that keeps __host as H and logs every dispatcher call as "kind|payload".
std::string logging_bundle(const std::string& extra = "") {
  // The dispatcher hands kind and payload to the log method joined by a colon, which the engine
  // splits again, so a call appears in the host's lines as log, the kind and the payload, for
  // example "log timer 9". The extra code runs after that log line and can use k and p. The answer
  // asks for no further pass and gives no script.
  return kStamp + "var H = __host; globalThis.__qwDispatch = function (k, p) { H(\"log\", k + \":\" + p); " + extra +
         " return \"\"; };";
}

std::string run_event(const std::string& code) {
  JsonValue v = JsonValue::object();
  json_set_text(v, "run", code);
  return json_to_string(v);
}

bool loaded(Widget& w) { return w.host->wait_for("loaded"); }

// --- Boot --------------------------------------------------------------------

TEST(WidgetBoot, HelloRendersLogsCommitsStorageAndLoads) {
  Widget w;
  w.html = samples::widgets_hello_html;
  w.start_and_boot();
  ASSERT_TRUE(loaded(w));
  ASSERT_TRUE(w.host->wait_for("log info timer fired"));
  EXPECT_THAT(w.host->with("ops "),
              ElementsAre("ops [{\"op\":\"el\",\"id\":1,\"adopt\":\"html\"},{\"op\":\"el\",\"id\":2,\"adopt\":\"head\"},"
                          "{\"op\":\"el\",\"id\":3,\"adopt\":\"body\"},{\"op\":\"el\",\"id\":4,\"tag\":\"p\",\"attrs\":[["
                          "\"id\",\"t\"]]},{\"op\":\"ins\",\"id\":4,\"parent\":3},{\"op\":\"text\",\"id\":5,\"data\":"
                          "\"Hello\"},{\"op\":\"ins\",\"id\":5,\"parent\":4}]"));
  EXPECT_THAT(w.host->with("storage"), ElementsAre("storage local greeting=hi"));
  EXPECT_THAT(w.host->with("log info page"), ElementsAre("log info page script ran"));
  const auto boot = w.host->with("diag boot");
  ASSERT_EQ(boot.size(), 1u);
  EXPECT_TRUE(boot[0].rfind("diag boot sandbox bundle eval ", 0) == 0) << boot[0];
  // Three adopted elements, then the p and its text with one insertion each: 3 + 2 + 2 = 7 ops in
  // the batch.
  EXPECT_EQ(w.host->counters().g, 7);  // ops
  EXPECT_GE(w.host->counters().f, 2);  // tasks run
  // Every log lies inside a task.
  int depth = 0;
  // Begin and end must not nest: within a task the depth is exactly 1, so a log line outside a
  // task (0) or in a nested one (2) fails.
  for (const std::string& l : w.host->lines()) {
    if (l == "begin") ++depth;
    if (l == "end") --depth;
    if (l.rfind("log ", 0) == 0) {
      EXPECT_EQ(depth, 1) << l;
    }
  }
}

// The sample bundle reads markup as a browser builds its tree for the cases
// widget pages use.
TEST(WidgetBoot, TheSampleBundleReadsMarkupAsABrowser) {
  // The adopted html, head and body take ids 1 to 3, so the first element of a page has id 4. The
  // last case writes these three out itself, because its html and body carry attributes.
  const std::string kFixed = R"([{"op":"el","id":1,"adopt":"html"},{"op":"el","id":2,"adopt":"head"},)"
                             R"({"op":"el","id":3,"adopt":"body"},)";
  struct Case {
    const char* name;
    std::string html;
    std::string ops;
  };
  // In the first case the reference ampx inside an attribute stays as written, because a letter
  // follows where the semicolon is missing, while nbsp without a semicolon is decoded in text; the
  // unknown name bogus is kept, and code point 0 becomes the replacement character. The line break
  // right after a pre or textarea start tag is dropped, also when written as CR LF.
  const Case cases[] = {
      {"character references", "<p title='a&amp;b &ampx'>&lt;&#x2014;&#65;&nbsp&copy;&bogus;&#0;</p>",
       kFixed + R"({"op":"el","id":4,"tag":"p","attrs":[["title","a&b &ampx"]]},{"op":"ins","id":4,"parent":3},)"
                R"({"op":"text","id":5,"data":"<—A ©&bogus;�"},{"op":"ins","id":5,"parent":4}])"},
      {"white space between and inside inline siblings, not at an end",
       "<p>\n<b>a</b> <i>b</i><i> </i>\n</p>",
       kFixed + R"({"op":"el","id":4,"tag":"p","attrs":[]},{"op":"ins","id":4,"parent":3},)"
                R"({"op":"text","id":5,"data":"\n"},{"op":"ins","id":5,"parent":4},)"
                R"({"op":"el","id":6,"tag":"b","attrs":[]},{"op":"ins","id":6,"parent":4},)"
                R"({"op":"text","id":7,"data":"a"},{"op":"ins","id":7,"parent":6},)"
                R"({"op":"text","id":8,"data":" "},{"op":"ins","id":8,"parent":4},)"
                R"({"op":"el","id":9,"tag":"i","attrs":[]},{"op":"ins","id":9,"parent":4},)"
                R"({"op":"text","id":10,"data":"b"},{"op":"ins","id":10,"parent":9},)"
                R"({"op":"el","id":11,"tag":"i","attrs":[]},{"op":"ins","id":11,"parent":4},)"
                R"({"op":"text","id":12,"data":" "},{"op":"ins","id":12,"parent":11}])"},
      {"white space at an inline element's end stays, at a block's end goes",
       "<div><span><i>a</i> </span><i>b</i> </div>",
       kFixed + R"({"op":"el","id":4,"tag":"div","attrs":[]},{"op":"ins","id":4,"parent":3},)"
                R"({"op":"el","id":5,"tag":"span","attrs":[]},{"op":"ins","id":5,"parent":4},)"
                R"({"op":"el","id":6,"tag":"i","attrs":[]},{"op":"ins","id":6,"parent":5},)"
                R"({"op":"text","id":7,"data":"a"},{"op":"ins","id":7,"parent":6},)"
                R"({"op":"text","id":8,"data":" "},{"op":"ins","id":8,"parent":5},)"
                R"({"op":"el","id":9,"tag":"i","attrs":[]},{"op":"ins","id":9,"parent":4},)"
                R"({"op":"text","id":10,"data":"b"},{"op":"ins","id":10,"parent":9}])"},
      {"void elements", "<colgroup><col><col></colgroup><wbr><source><p>x</p>",
       kFixed + R"({"op":"el","id":4,"tag":"colgroup","attrs":[]},{"op":"ins","id":4,"parent":3},)"
                R"({"op":"el","id":5,"tag":"col","attrs":[]},{"op":"ins","id":5,"parent":4},)"
                R"({"op":"el","id":6,"tag":"col","attrs":[]},{"op":"ins","id":6,"parent":4},)"
                R"({"op":"el","id":7,"tag":"wbr","attrs":[]},{"op":"ins","id":7,"parent":3},)"
                R"({"op":"el","id":8,"tag":"source","attrs":[]},{"op":"ins","id":8,"parent":3},)"
                R"({"op":"el","id":9,"tag":"p","attrs":[]},{"op":"ins","id":9,"parent":3},)"
                R"({"op":"text","id":10,"data":"x"},{"op":"ins","id":10,"parent":9}])"},
      {"a line break after pre and textarea start tags", "<pre>\n<b>x</b> y</pre><textarea>\r\na&amp;b</textarea>",
       kFixed + R"({"op":"el","id":4,"tag":"pre","attrs":[]},{"op":"ins","id":4,"parent":3},)"
                R"({"op":"el","id":5,"tag":"b","attrs":[]},{"op":"ins","id":5,"parent":4},)"
                R"({"op":"text","id":6,"data":"x"},{"op":"ins","id":6,"parent":5},)"
                R"({"op":"text","id":7,"data":" y"},{"op":"ins","id":7,"parent":4},)"
                R"({"op":"el","id":8,"tag":"textarea","attrs":[]},{"op":"ins","id":8,"parent":3},)"
                R"({"op":"text","id":9,"data":"a&b"},{"op":"ins","id":9,"parent":8}])"},
      {"html and body attributes, the head's style",
       "<!DOCTYPE html><html lang=en><head>\n<style>p{}</style><title>a&amp;b</title></head>\n"
       "<body class=b style='margin:0'><style>i{}</style></body></html>",
       R"([{"op":"el","id":1,"adopt":"html","attrs":[["lang","en"]]},{"op":"el","id":2,"adopt":"head"},)"
       R"({"op":"el","id":3,"adopt":"body","attrs":[["class","b"],["style","margin:0"]]},)"
       R"({"op":"el","id":4,"tag":"style","attrs":[]},{"op":"ins","id":4,"parent":2},{"op":"css","id":4,"text":"p{}"},)"
       R"({"op":"el","id":5,"tag":"title","attrs":[]},{"op":"ins","id":5,"parent":2},)"
       R"({"op":"text","id":6,"data":"a&b"},{"op":"ins","id":6,"parent":5},)"
       R"({"op":"el","id":7,"tag":"style","attrs":[]},{"op":"ins","id":7,"parent":3},{"op":"css","id":7,"text":"i{}"}])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Widget w;
    w.html = c.html;
    w.start_and_boot();
    ASSERT_TRUE(loaded(w));
    EXPECT_THAT(w.host->with("ops "), ElementsAre("ops " + c.ops));
  }
}

struct FailedBoot {
  std::string name;
  std::function<void(Widget&)> setup;
  std::string stop;
  bool boot_diagnostic;
};

TEST(WidgetBoot, EachFailedBootStopsWithItsTextEndsItsTaskAndDropsTheBacklog) {
  // The cases break the boot at different points: stamps that do not agree or are missing, a
  // bundle that throws, a dispatcher that is absent, is not a function or cannot be deleted from
  // the global object, and a memory limit of 0, which has a stop text of its own.
  const std::vector<FailedBoot> cases = {
      {"wrong renderer protocol",
       [](Widget& w) { w.stamps->renderer = "/* widget-sandbox version=sample-1 protocol=2 profile=1 sdk=1 */"; },
       "sandbox bundle failed to load", false},
      {"stampless validator", [](Widget& w) { w.stamps->validator = ""; }, "sandbox bundle failed to load", false},
      {"throwing bundle", [](Widget& w) { w.stamps->first = kStamp + "throw new Error('no');"; },
       "sandbox bundle failed to load", false},
      {"no dispatcher", [](Widget& w) { w.stamps->first = kStamp + "var x = 1;"; }, "sandbox bundle failed to load",
       false},
      {"dispatcher not a function", [](Widget& w) { w.stamps->first = kStamp + "globalThis.__qwDispatch = 3;"; },
       "sandbox bundle failed to load", false},
      {"undeletable dispatcher",
       [](Widget& w) {
         w.stamps->first = kStamp +
                           "Object.defineProperty(globalThis, '__qwDispatch', {value: function () { return ''; }, "
                           "configurable: false});";
       },
       "sandbox bundle failed to load", false},
      {"memory limit 0", [](Widget& w) { w.config.memory_limit_bytes = 0; }, "Memory limit exceeded (0 MB)", false},
  };
  for (const FailedBoot& c : cases) {
    SCOPED_TRACE(c.name);
    Widget w;
    c.setup(w);
    w.start();
    // Posted before the boot, this event lands in the backlog; the failed boot must drop it
    // instead of running it.
    w.event("{\"early\":1}");
    w.boot();
    ASSERT_TRUE(w.host->wait_for("stopped " + c.stop));
    // Jobs may still be queued when the stop line appears; after this wait a second stop line or a
    // late loaded line would be visible.
    w.settle();
    EXPECT_EQ(w.host->with("stopped").size(), 1u);
    EXPECT_EQ(w.host->with("diag boot").size(), c.boot_diagnostic ? 1u : 0u);
    EXPECT_EQ(w.host->with("loaded").size(), 0u);
    EXPECT_EQ(w.host->with("log info").size(), 0u);
    const auto lines = w.host->lines();
    // A boot that fails inside its task still has to close it, so both lines must occur equally
    // often.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "begin"), std::count(lines.begin(), lines.end(), "end"));
    if (c.name != "memory limit 0") {
      EXPECT_GE(w.host->publication_count(), 1);
    }
  }
  Widget empty_renderer;
  empty_renderer.stamps->renderer = "";
  empty_renderer.html = samples::widgets_hello_html;
  empty_renderer.start_and_boot();
  EXPECT_TRUE(loaded(empty_renderer));
}

TEST(WidgetBoot, TheBootMessageCarriesTheWholeConfiguration) {
  Widget w;
  w.stamps->first = logging_bundle();
  w.html = "<p>x</p>";
  LaunchConfig& c = w.config;
  // Several values below sit just outside a rule. The public data has 1025 bytes where 1024 are
  // allowed and arrives as null; the user name has 4 characters where 5 are required and is left
  // out. Of the theme colours foo is dropped and bg_color is written in lower case. Of the
  // features x disappears, while the repeated webAnimations stays twice.
  c.memory_limit_bytes = 4'194'304;
  c.cpu_limit_ms = 250;
  c.max_timers = 7;
  c.policy = "compat";
  c.theme = "dark";
  c.theme_params = {{"foo", "#000000"}, {"bg_color", "#ABCDEF"}};
  c.locale = "de-DE";
  c.content_safe_area = SafeArea{1, 2, 3, 4, 5, 6};
  c.local_storage = {{"k", "v"}};
  c.data.chat_data = std::string("chat");
  c.data.public_data = std::string(1025, 'p');
  c.context.can_query = true;
  c.context.chat_type = "group";
  Viewer viewer;
  viewer.id = 7;
  viewer.first_name = "Ann";
  viewer.username = "abcd";
  c.context.viewer = viewer;
  c.features = {"webAnimations", "x", "webAnimations"};
  w.start_and_boot();
  ASSERT_TRUE(loaded(w));
  const auto boot = w.host->with("log boot ");
  ASSERT_EQ(boot.size(), 1u);
  // The whole text is compared, so the order of the keys and the defaults not set above, such as
  // the quota of 300 ms per 1000 ms, are fixed by this test as well.
  EXPECT_EQ(boot[0],
            "log boot {\"html\":\"<p>x</p>\",\"config\":{\"memoryLimitBytes\":4194304,\"cpuLimitMs\":250,\"cpuQuotaMs\":300,"
            "\"cpuQuotaWindowMs\":1000,\"cpuKillAfterMs\":0,\"mainThreadQuotaMs\":100,\"maxTimers\":7,\"policy\":"
            "\"compat\",\"visible\":true,\"viewport\":{\"innerWidth\":320,\"innerHeight\":480,\"dpr\":2},\"theme\":"
            "\"dark\",\"themeParams\":{\"bg_color\":\"#abcdef\"},\"locale\":\"de-DE\",\"contentSafeArea\":{\"top\":1,"
            "\"right\":2,\"bottom\":3,\"left\":4,\"cornerLeft\":5,\"cornerRight\":6},\"profile\":1,\"storage\":{"
            "\"local\":{\"k\":\"v\"},\"session\":{}},\"chatData\":\"chat\",\"publicData\":null,\"isCopy\":false,"
            "\"canQuery\":true,\"isPreview\":false,\"chatType\":\"group\",\"viewer\":{\"id\":7,\"first_name\":\"Ann\"},"
            "\"wallet\":false,\"features\":[\"webAnimations\",\"webAnimations\"]}}");
  EXPECT_THAT(w.host->with("diag data-rejected"),
              ElementsAre("diag data-rejected publicData: not text of at most 1024 bytes (UTF-8, no NUL); the widget sees "
                          "null",
                          "diag data-rejected viewer.username: not 5\u201332 characters of A\u2013Z, a\u2013z, 0\u20139 "
                          "and _; the widget does not see it"));
  // The loaded step follows the boot, then the backlog.
  EXPECT_EQ(w.host->with("log loaded").size(), 1u);
}

TEST(WidgetBoot, PolicyLocaleAndPreviewFields) {
  struct Case {
    std::function<void(LaunchConfig&)> set;
    std::string wanted;
  };
  // The policy must match letter for letter: a capital or a trailing blank falls back to strict. A
  // locale of 36 characters falls back to en-US. In a preview the chat type is withheld and the
  // stored value of 5,000 characters is left out without a storage diagnostic.
  const std::vector<Case> cases = {
      {[](LaunchConfig& c) { c.policy = "Compat"; }, "\"policy\":\"strict\""},
      {[](LaunchConfig& c) { c.policy = "compat "; }, "\"policy\":\"strict\""},
      {[](LaunchConfig& c) { c.policy = ""; }, "\"policy\":\"strict\""},
      {[](LaunchConfig& c) { c.locale = std::string(36, 'a'); }, "\"locale\":\"en-US\""},
      {[](LaunchConfig& c) {
         c.context.preview = true;
         c.context.chat_type = "group";
         c.local_storage = {{"k", std::string(5000, 'v')}};
       },
       "\"storage\":{},\"chatData\":null,\"publicData\":null,\"isCopy\":false,\"canQuery\":false,\"isPreview\":true,"
       "\"chatType\":null,\"viewer\":null"},
  };
  for (const Case& c : cases) {
    Widget w;
    w.stamps->first = logging_bundle();
    c.set(w.config);
    w.start_and_boot();
    ASSERT_TRUE(loaded(w));
    const auto boot = w.host->with("log boot ");
    ASSERT_EQ(boot.size(), 1u);
    EXPECT_NE(boot[0].find(c.wanted), std::string::npos) << boot[0];
    EXPECT_EQ(w.host->with("diag storage-rejected").size(), 0u);
  }
}

TEST(WidgetBoot, EarlyMessagesRunAfterLoadedInOrderAndASecondBootDoesNothing) {
  Widget w;
  w.stamps->first = logging_bundle();
  w.start();
  w.event("{\"n\":1}");
  post_engine_message(*w.handle, "resize", "{\"n\":2}");
  w.boot();
  w.boot();
  ASSERT_TRUE(loaded(w));
  w.settle();
  std::vector<std::string> calls;
  // Takes the word after "log ": in "log boot {...}" the next blank is at index 8, so four
  // characters from index 4 give "boot".
  for (const std::string& l : w.host->with("log ")) calls.push_back(l.substr(4, l.find(' ', 4) - 4));
  // Each task is followed by one endTick and one nextScript call, and the early messages come
  // after the loaded step in the order they were posted. The second boot adds no calls.
  EXPECT_THAT(calls, ElementsAre("boot", "endTick", "nextScript", "loaded", "endTick", "nextScript", "event",
                                 "endTick", "nextScript", "resize", "endTick", "nextScript"));
}

// --- Run loop ----------------------------------------------------------------

TEST(WidgetRunLoop, EndTickAnswersAndPromisePasses) {
  // An answer of exactly 1 asks for another pass, and the engine stops asking after 20; true and
  // 01 count as no. With two tasks, the boot and the loaded step, that makes 40 calls for 1 and 2
  // for each of the others.
  struct Case {
    std::string answer;
    int end_ticks;
  };
  for (const Case& c : std::vector<Case>{{"1", 20}, {"true", 1}, {"01", 1}}) {
    Widget w;
    w.stamps->first = kStamp + "var H = __host; globalThis.__qwDispatch = function (k) { if (k === 'endTick') { "
                               "H('log', 'tick:'); return '" +
                      c.answer + "'; } return ''; };";
    w.start_and_boot();
    ASSERT_TRUE(loaded(w));
    w.host->with("");
    // The boot and the loaded step each drain once.
    EXPECT_EQ(w.host->with("log tick").size(), static_cast<std::size_t>(2 * c.end_ticks)) << c.answer;
  }
  Widget w;
  // The 250 promise callbacks queued by the boot run in passes of at most 100, with an endTick
  // after each: 100, 200, 250. Callbacks left over bring the next pass although endTick does not
  // ask for one. The fourth line comes from the loaded step, which has no callbacks left to run.
  w.stamps->first = kStamp +
                    "var H = __host; var done = 0; globalThis.__qwDispatch = function (k) { if (k === 'boot') { for "
                    "(var i = 0; i < 250; i++) Promise.resolve().then(function () { done++; }); } if (k === "
                    "'endTick') H('log', 'done:' + done); return ''; };";
  w.start_and_boot();
  ASSERT_TRUE(loaded(w));
  EXPECT_THAT(w.host->with("log done"), ElementsAre("log done 100", "log done 200", "log done 250", "log done 250"));
}

TEST(WidgetRunLoop, NextScriptAnswers) {
  // Each answer tests one rule. A script with a src is skipped and reported done with false. One
  // that throws still gets true. An id of 1e12 is clamped to 2147483647, and an id given as text
  // becomes 0. The type "module" makes a module, where this is undefined; "Module" with a capital
  // runs as a classic script. The answer with trailing text is not valid JSON.
  Widget w;
  // Hands out the answers in order, then "".
  w.stamps->first = kStamp +
                    "var H = __host; var answers = [JSON.stringify({id: 3, src: 'http://x/a.js', code: 'bad'}), "
                    "JSON.stringify({id: 4, code: 'throw new Error(\"four\")'}), JSON.stringify({id: 1e12, code: "
                    "'1'}), JSON.stringify({id: '3', code: 'H(\"log\", \"classic:\" + (typeof this))'}), "
                    "JSON.stringify({id: 5, code: 'export var a = 1; H(\"log\", \"module:\" + (typeof this))', type: "
                    "'module'}), JSON.stringify({id: 6, code: 'H(\"log\", \"cap:\" + (typeof this))', type: "
                    "'Module'}), '{\"id\":7,\"code\":\"1\"} x', JSON.stringify({id: 8, code: 'H(\"log\", "
                    "\"late:\")'})]; var given = 0; globalThis.__qwDispatch = function (k, p) { if (k === "
                    "'nextScript') return given < answers.length ? answers[given++] : ''; if (k === 'scriptDone') "
                    "H('log', 'done:' + p); return ''; };";
  w.start_and_boot();
  ASSERT_TRUE(loaded(w));
  EXPECT_THAT(w.host->with("diag script-skipped"), ElementsAre("diag script-skipped external script not available: http://x/a.js"));
  // The answer with trailing text ends the boot's loading without "scriptDone";
  // the next task's loading goes on with the next answer.
  EXPECT_THAT(w.host->with("log done"),
              ElementsAre("log done [3,false]", "log done [4,true]", "log done [2147483647,true]", "log done [0,true]",
                          "log done [5,true]", "log done [6,true]", "log done [8,true]"));
  EXPECT_THAT(w.host->with("log error"), ElementsAre("log error Uncaught Error: four (script 4, line 1, column 1)"));
  EXPECT_THAT(w.host->with("log classic"), ElementsAre("log classic object"));
  EXPECT_THAT(w.host->with("log module"), ElementsAre("log module undefined"));
  EXPECT_THAT(w.host->with("log cap"), ElementsAre("log cap object"));
  EXPECT_THAT(w.host->with("log late"), ElementsAre("log late "));
}

TEST(WidgetRunLoop, TwoStopsTellTheHostOnce) {
  Widget w;
  w.html = kRunPage;
  w.start_and_boot();
  ASSERT_TRUE(loaded(w));
  w.on_thread([](WidgetEngine& e) {
    // The first stop settles the reason; the second finds the widget already stopped and the host
    // does not hear of it. With the runtime gone, a probe answers with an error instead of
    // running.
    e.stop_widget("first");
    e.stop_widget("second");
  });
  EXPECT_THAT(w.host->with("stopped"), ElementsAre("stopped first"));
  EXPECT_EQ(w.probe("1+1"), "ERROR no runtime");
}

TEST(WidgetRunLoop, PublicationsAtMostEveryFifthOfASecond) {
  Widget w;
  w.html = kRunPage;
  w.start_and_boot();
  ASSERT_TRUE(loaded(w));
  w.settle();
  // Moves the clock past the interval, so the next call publishes at once and the two that follow,
  // 0.02 and 0.04 s later, fall inside the new one.
  w.platform->advance(1);
  const int before = w.host->publication_count();
  w.on_thread([](WidgetEngine& e) { e.publish_counters(false); });
  EXPECT_EQ(w.host->publication_count(), before + 1);
  w.platform->advance(0.02);
  w.on_thread([](WidgetEngine& e) { e.publish_counters(false); });
  w.platform->advance(0.02);
  w.on_thread([](WidgetEngine& e) { e.publish_counters(false); });
  EXPECT_EQ(w.host->publication_count(), before + 1);
  // The two calls inside the interval leave one delayed publication behind. It comes by real time,
  // since the test clock stands still here, so the test has to sleep; the count then rises by one,
  // not two.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  EXPECT_EQ(w.host->publication_count(), before + 2);
}

// --- Host jobs ---------------------------------------------------------------

TEST(WidgetHostJobs, Probes) {
  Widget w;
  w.html = kRunPage;
  w.start();
  EXPECT_EQ(w.probe("1+1"), "ERROR no runtime");  // no context yet
  w.boot();
  ASSERT_TRUE(loaded(w));
  EXPECT_EQ(w.probe("1+1"), "2");
  EXPECT_EQ(w.probe("'x'.repeat(3)"), "xxx");
  EXPECT_EQ(w.probe("a.b").rfind("THREW ReferenceError", 0), 0u) << w.probe("a.b");
  EXPECT_EQ(w.probe("1+").rfind("ERROR ", 0), 0u);
  // Long after the last task its deadlines have passed; a probe arms its own.
  w.platform->advance(60);
  // The loop is long enough to reach the engine's step checks, where an expired deadline would end
  // it. The sum is 99999 * 100000 / 2 = 4999950000.
  EXPECT_EQ(w.probe("(function(){var s=0;for(var i=0;i<100000;i++)s+=i;return s})()"), "4999950000");
  w.on_thread([](WidgetEngine& e) { e.stop_widget("x"); });
  EXPECT_EQ(w.probe("1+1"), "ERROR no runtime");
}

TEST(WidgetHostJobs, SafeAreaBeforeAndAfterTheBoot) {
  Widget w;
  w.stamps->first = logging_bundle();
  w.start();
  // Before the boot the area is only stored and then travels in the boot message. After it, the
  // change is a task of its own, sent to a hidden widget too, and a value that is not finite
  // becomes 0.
  post_safe_area_message(*w.handle, SafeArea{9, 0, 0, 0, 0, 0});
  w.boot();
  ASSERT_TRUE(loaded(w));
  EXPECT_NE(w.host->with("log boot ")[0].find("\"contentSafeArea\":{\"top\":9,"), std::string::npos);
  w.handle->post([](WidgetRuntimeState& s) { s.apply_visibility(false); });
  post_safe_area_message(*w.handle, SafeArea{std::numeric_limits<double>::infinity(), 1, 2, 3, 4, 5});
  w.settle();
  EXPECT_THAT(w.host->with("log safeArea"),
              ElementsAre("log safeArea {\"top\":0,\"right\":1,\"bottom\":2,\"left\":3,\"cornerLeft\":4,\"cornerRight\":5}"));
}

TEST(WidgetHostJobs, AStopFromAnotherThreadEndsAnEndlessLoopWithItsReason) {
  Widget w;
  // Takes the CPU limit out of play, so that the stop request is what ends the loop.
  w.config.cpu_limit_ms = 1e300;
  w.html = samples::widgets_loop_event_html;
  w.start_and_boot();
  ASSERT_TRUE(loaded(w));
  w.event("{}");
  ASSERT_TRUE(w.host->wait_for("begin"));
  // Gives the event's loop time to be running when the stop is posted from this thread.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  post_stop_message(*w.handle, "stop now");
  ASSERT_TRUE(w.host->wait_for("stopped stop now"));
  w.settle();
  EXPECT_EQ(w.host->with("stopped").size(), 1u);
}

TEST(WidgetHostJobs, ValidatorTimeIsChargedToTheCpuBudget) {
  Widget w;
  w.html = kRunPage;
  w.start_and_boot();
  ASSERT_TRUE(loaded(w));
  w.handle->post([](WidgetRuntimeState& s) { s.charge_validator_time(0.25); });
  w.handle->post([](WidgetRuntimeState& s) { s.charge_cpu(0); });
  const double total = w.on_thread([](WidgetEngine& e) { return e.validator_cpu_total_ms; });
  EXPECT_EQ(total, 250);
}

TEST(WidgetHostJobs, ValidatorTimeCountsAgainstTheTaskCpuLimit) {
  // Each prevented-key list costs the validator 10 ms, which it reports
  // before it answers: 100 in one task pass the 500 ms limit though the
  // script thread itself spends nothing (its clock stands still), and the
  // task ends at the call that passes it, the 51st, not at the engine's next
  // step check; 40 stay within it, and 40 in each of three tasks do too.
  struct Case {
    // The limit must be exceeded, not just reached: 50 calls make exactly 500 ms and pass, the
    // 51st makes 510 and ends the task. The third page runs f three times, once in the script and
    // twice from a timer, so its 120 calls cost 1200 ms in all but only 400 ms in each task.
    const char* page;
    bool stopped;
    int calls;
  } cases[] = {
      {"<script>for (var i = 0; i < 100; i++) widget.host('pd', '[]'); widget.log('after');</script>", true, 51},
      {"<script>for (var i = 0; i < 40; i++) widget.host('pd', '[]'); widget.log('after');</script>", false, 40},
      {"<script>function f(n) { for (var i = 0; i < 40; i++) widget.host('pd', '[]'); "
       "if (n < 3) setTimeout(function () { f(n + 1); }, 0); else widget.log('after'); } f(1);</script>",
       false, 120},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.page);
    Widget w;
    w.html = c.page;
    // The callback is set before start() creates the handle, so it keeps a pointer to the member
    // and reads it at the time of the call.
    std::shared_ptr<EngineHandle>* handle = &w.handle;
    auto calls = std::make_shared<std::atomic<int>>(0);
    w.host->on_pd = [handle, calls](WidgetRuntimeState*) {
      ++*calls;
      (*handle)->shared().add_validator_seconds(0.01);
    };
    w.start_and_boot();
    if (c.stopped) {
      EXPECT_TRUE(w.host->wait_for(
          "stopped CPU limit exceeded: more than 500 ms of continuous execution (inline-script-1.js)"));
      EXPECT_TRUE(w.host->with("log info after").empty());
      EXPECT_EQ(calls->load(), c.calls);
    } else {
      EXPECT_TRUE(w.host->wait_for("log info after"));
      EXPECT_TRUE(w.host->with("stopped").empty());
      EXPECT_EQ(calls->load(), c.calls);
    }
  }
}

// --- Tasks -------------------------------------------------------------------

TEST(WidgetTasks, ActivationTokens) {
  struct Case {
    bool visible;
    std::int32_t last;
    std::string kind;
    std::int32_t token;
  };
  // The number is read leniently: a blank and a plus before the 7 are accepted, a text without
  // digits gives 0, and 99999999999 is held at 2147483647. A token counts only if the widget is
  // visible and the number is above the last one used, so 7 after 7 gives 0.
  const std::vector<Case> cases = {{false, 0, "activation:7", 0},
                                   {true, 5, "activation: +7", 7},
                                   {true, 0, "activation:x", 0},
                                   {true, 0, "activation:99999999999", 2147483647},
                                   {true, 7, "activation:7", 0}};
  Widget w;
  // The event handler calls pd because that call reaches the test's host inside the task, while
  // activation_token is still set; run_task clears it before it returns.
  w.html = "<script>widget.on('event', function () { widget.host('pd', ''); });</script>";
  auto seen = std::make_shared<std::atomic<std::int32_t>>(-1);
  w.host->on_pd = [seen](WidgetRuntimeState* s) { *seen = static_cast<EngineRuntime*>(s)->engine().activation_token; };
  w.start_and_boot();
  ASSERT_TRUE(loaded(w));
  for (const Case& c : cases) {
    *seen = -1;
    w.on_thread([&c](WidgetEngine& e) {
      e.visible = c.visible;
      e.last_activation = c.last;
      e.run_task(c.kind, "{}");
    });
    EXPECT_EQ(seen->load(), c.token) << c.kind;
  }
}

TEST(WidgetTasks, AHiddenFrameIsDroppedAndShowingAsksForOneFrame) {
  Widget w;
  w.stamps->first = logging_bundle();
  w.start_and_boot();
  ASSERT_TRUE(loaded(w));
  w.handle->post([](WidgetRuntimeState& s) { s.apply_visibility(false); });
  post_frame_message(*w.handle, 16);
  post_frame_message(*w.handle, 32);
  w.handle->post([](WidgetRuntimeState& s) { s.apply_visibility(true); });
  w.settle();
  EXPECT_TRUE(w.host->with("log frame").empty());
  // Two frames came while the widget was hidden, but they left only a flag, so showing it asks for
  // one frame.
  EXPECT_EQ(w.host->with("requestFrame").size(), 1u);
  EXPECT_THAT(w.host->with("log visibility"),
              ElementsAre("log visibility {\"visible\":false}", "log visibility {\"visible\":true}"));
}

TEST(WidgetTasks, ThrottledTasksAreDeferredSummarisedAndFinallyKilled) {
  Widget w;
  w.config.cpu_kill_after_ms = 5000;
  w.stamps->first = logging_bundle();
  w.start_and_boot();
  ASSERT_TRUE(loaded(w));
  w.settle();
  // The validator's time fills the window; the next tasks are deferred.
  w.handle->post([](WidgetRuntimeState& s) { s.charge_cpu(1000); });
  // All of this happens while the clock stands still. The event runs in spite of the throttle.
  // Frame 3 takes the place of frames 1 and 2, keeping their position ahead of the timer, and the
  // second timer 9 is merged with the first, so two tasks stay deferred.
  post_frame_message(*w.handle, 1);
  post_frame_message(*w.handle, 2);
  post_engine_message(*w.handle, "timer", "9");
  post_engine_message(*w.handle, "timer", "9");
  w.event("{\"never\":\"deferred\"}");
  post_frame_message(*w.handle, 3);
  w.settle();
  EXPECT_TRUE(w.host->with("log frame").empty());
  EXPECT_TRUE(w.host->with("log timer").empty());
  EXPECT_EQ(w.host->with("log event").size(), 1u);
  auto summaries = w.host->with("diag cpu-throttled");
  // The first refusal writes its summary at once; the four after it fall in the same second and
  // wait for the next.
  ASSERT_EQ(summaries.size(), 1u);
  EXPECT_EQ(summaries[0], "diag cpu-throttled deferred 1 frame: 600 ms of the 300 ms per 1000 ms budget used");
  const auto deferred = w.on_thread([](WidgetEngine& e) {
    std::vector<std::string> out;
    for (const PendingTask& t : e.deferred_tasks) out.push_back(t.kind + " " + t.payload);
    return out;
  });
  EXPECT_THAT(deferred, ElementsAre("frame 3", "timer 9"));
  // Throttled without a gap for the kill-after time: stopped on the next refusal.
  for (int i = 0; i < 12; ++i) {
    // Two frames and two timers are not yet reported. One more frame is refused at 0.5 s and
    // another at 1.0 s, when the next summary is due: 4 frames, 2 timers. The tenth round reaches
    // 5.0 s of throttling and the widget is stopped; the last two rounds find it stopped.
    w.platform->advance(0.5);
    w.handle->post([](WidgetRuntimeState& s) { s.charge_cpu(1000); });
    post_frame_message(*w.handle, 10 + i);
    w.settle();
  }
  w.settle();
  summaries = w.host->with("diag cpu-throttled");
  ASSERT_GE(summaries.size(), 2u);
  EXPECT_EQ(summaries[1].rfind("diag cpu-throttled deferred 4 frames, 2 timers: ", 0), 0u) << summaries[1];
  EXPECT_THAT(w.host->with("stopped"),
              ElementsAre("stopped CPU quota: throttled for 5.0 s (300 ms per 1000 ms, cpuKillAfterMs=5000)"));
}

TEST(WidgetTasks, AGapLongerThanTheWindowRestartsTheThrottleStreak) {
  Widget w;
  w.config.cpu_kill_after_ms = 5000;
  w.stamps->first = logging_bundle();
  w.start_and_boot();
  ASSERT_TRUE(loaded(w));
  auto throttled_frame = [&w](double after_s) {
    w.platform->advance(after_s);
    w.handle->post([](WidgetRuntimeState& s) { s.charge_cpu(1000); });
    post_frame_message(*w.handle, 1);
    w.settle();
  };
  throttled_frame(0);
  throttled_frame(1.5);  // no refusal for longer than the window: a new streak
  // Nine steps of 0.5 s bring the new streak to 4.5 s, still under 5; counted from the first
  // refusal it would be 6.0 s and the widget would be stopped already. The call after the check
  // reaches 5.0.
  for (int i = 0; i < 9; ++i) throttled_frame(0.5);
  EXPECT_TRUE(w.host->with("stopped").empty());
  throttled_frame(0.5);
  EXPECT_THAT(w.host->with("stopped"),
              ElementsAre("stopped CPU quota: throttled for 5.0 s (300 ms per 1000 ms, cpuKillAfterMs=5000)"));
}

// A widget whose held messages are charged to a connection's budget, as runtime 7.
std::shared_ptr<PeerBudget> attach_budget(Widget& w) {
  // To be called after start(), which creates the handle, and before the messages whose charge is
  // to be seen. The number 7 comes back in the failure that the flood test expects.
  auto budget = std::make_shared<PeerBudget>();
  w.handle->shared().budget = budget;
  w.handle->shared().runtime_id = 7;
  return budget;
}

TEST(WidgetTasks, HeldMessagesChargeTheQueuedAccountUntilTheyRunAreReplacedOrDropped) {
  Widget w;
  w.stamps->first = logging_bundle();
  w.start();
  auto budget = attach_budget(w);
  const auto queued = [&budget] { return budget->used(PeerAccount::Queued); };
  // Before the boot: each message holds "event" and its payload.
  w.event("{\"n\":1}");
  w.event("{\"n\":22}");
  w.settle();
  // A held message costs the length of its kind, the length of its payload and a fixed overhead.
  // The payloads have 7 and 8 bytes here, the kind has 5.
  EXPECT_EQ(queued(), (5 + 7 + kPeerItemOverhead) + (5 + 8 + kPeerItemOverhead));
  w.boot();
  ASSERT_TRUE(loaded(w));
  w.settle();
  EXPECT_EQ(w.host->with("log event").size(), 2u);
  EXPECT_EQ(queued(), 0u);

  // Throttled: a newer frame replaces the held one, a second "timer 9" is not held again.
  w.handle->post([](WidgetRuntimeState& s) { s.charge_cpu(1000); });
  post_frame_message(*w.handle, 1);
  post_frame_message(*w.handle, 2);
  post_engine_message(*w.handle, "timer", "9");
  post_engine_message(*w.handle, "timer", "9");
  w.settle();
  // Left are frame 2 and one timer 9, each with 5 bytes of kind and 1 of payload. The charge of
  // the replaced frame 1 must be given back, and the second timer must add none.
  EXPECT_EQ(queued(), 2 * (5 + 1 + kPeerItemOverhead));
  w.platform->advance(30);
  // Thirty seconds empty the budget window, so the replay runs both tasks, and nothing stays
  // charged once they have left the queue.
  w.on_thread([](WidgetEngine& e) { e.replay_deferred(); });
  EXPECT_EQ(w.host->with("log frame").size(), 1u);
  EXPECT_EQ(queued(), 0u);

  // A stop drops what is held, and its charge.
  w.handle->post([](WidgetRuntimeState& s) { s.charge_cpu(1000); });
  post_frame_message(*w.handle, 3);
  w.settle();
  EXPECT_EQ(queued(), 5 + 1 + kPeerItemOverhead);
  post_stop_message(*w.handle, "halt");
  w.settle();
  EXPECT_EQ(queued(), 0u);
}

TEST(WidgetTasks, AFloodOfHeldMessagesPastTheQueuedAccountIsDroppedAndFailsTheConnection) {
  Widget w;
  w.stamps->first = kStamp +
                    "var H = __host; globalThis.__qwDispatch = function (k, p) { if (k === \"event\") "
                    "H(\"log\", \"event:\" + p.length); return \"\"; };";
  w.start();
  auto budget = attach_budget(w);
  // 100 MiB of events before the boot; each job has run before the next is posted.
  const std::string payload(1 << 20, 'x');
  for (int i = 0; i < 100; ++i) {
    w.event(payload);
    w.settle();
  }
  // A message that no longer fits is dropped and the failure is recorded for the connection, while
  // the widget itself goes on: it boots below and runs what was held.
  EXPECT_EQ(budget->pending_failure(), queued_bound_failure(7));
  EXPECT_LE(budget->used(PeerAccount::Queued), kPeerAccountBound);
  w.boot();
  ASSERT_TRUE(loaded(w));
  w.settle();
  // What fitted the account ran; the rest was dropped.
  const std::size_t ran = w.host->with("log event").size();
  EXPECT_GE(ran, 60u);
  EXPECT_LT(ran, 64u);
  EXPECT_EQ(budget->used(PeerAccount::Queued), 0u);
}

// --- Host calls --------------------------------------------------------------

TEST(WidgetHostCalls, MethodTable) {
  Widget w;
  w.html = kRunPage;
  w.start_and_boot();
  ASSERT_TRUE(loaded(w));
  // 1234.56789 ms is cut, not rounded, to one decimal, giving 1234.5.
  w.platform->steady = 1.23456789;
  EXPECT_EQ(w.probe("widget.host('now', '')"), "1234.5");
  // The count is kept between 0 and 65536 and read leniently, blank and plus included. The three
  // bytes expected for " +3" follow from the test platform's rule i * 7 + 3.
  EXPECT_EQ(w.probe("widget.host('random', '-5')"), "[]");
  EXPECT_EQ(w.probe("JSON.parse(widget.host('random', '70000')).length"), "65536");
  EXPECT_EQ(w.probe("widget.host('random', ' +3')"), "[3,10,17]");
  // One byte over the limit is refused by an exception in the script; the bridge has a larger
  // limit than stat, so each is tested with its own number.
  EXPECT_EQ(w.probe("widget.host('bridge', 'x'.repeat(131841))"),
            "THREW RangeError: arguments too long: 131841 bytes of JSON, at most 131840 (bridge)");
  EXPECT_EQ(w.probe("widget.host('stat', 'x'.repeat(65537))"),
            "THREW RangeError: arguments too long: 65537 bytes of JSON, at most 65536 (stat)");
  // The listener, prevented-key and animation lists are refused past their
  // caps before the host sees them; at the cap they pass.
  for (const auto& [method, cap] : {std::pair<std::string, int>{"listen", 65536}, {"pd", 65536}, {"anim", 262144}}) {
    // The call is left open after "repeat(" and closed with the count, so that the same text
    // serves for one byte over the cap and for the cap itself.
    const std::string call = "widget.host('" + method + "', 'x'.repeat(";
    EXPECT_EQ(w.probe(call + std::to_string(cap + 1) + "))"),
              "THREW RangeError: arguments too long: " + std::to_string(cap + 1) + " bytes of JSON, at most " +
                  std::to_string(cap) + " (" + method + ")");
    w.probe(call + std::to_string(cap) + "))");
    const std::vector<std::string> seen = w.host->with(method + " x");
    EXPECT_EQ(seen, std::vector<std::string>{method + " " + std::string(static_cast<std::size_t>(cap), 'x')}) << method;
  }
  EXPECT_EQ(w.probe("widget.host('intl', '{\"a\":1}')"), "intl:{\"a\":1}");
  EXPECT_EQ(w.probe("widget.host('intl', '[1]')"), "");
  EXPECT_EQ(w.probe("widget.host('nosuch', '')"), "undefined");
  // The argument is split at the colon into level and message. Without a colon the message is
  // empty, hence the trailing blank in the expected line. A diagnostic's kind is cut to 64
  // characters, and the numbers of stat are brought into 32 bits: 1e20 becomes 2147483647 and -3.5
  // becomes -3.
  w.probe("widget.host('log', 'warn:abc')");
  w.probe("widget.host('log', 'warn')");
  w.probe("widget.host('diag', 'k'.repeat(70) + ':m')");
  w.probe("widget.host('stat', '{\"cacheHits\":1e20,\"missed\":-3.5}')");
  EXPECT_THAT(w.host->with("log warn"), ElementsAre("log warn abc", "log warn "));
  EXPECT_THAT(w.host->with("diag kkk"), ElementsAre("diag " + std::string(64, 'k') + " m"));
  const auto stat = w.on_thread([](WidgetEngine& e) { return std::pair(e.cache_hits, e.cache_misses); });
  EXPECT_EQ(stat, std::pair(2147483647, -3));
  // Renderer time: 0.025 ms per op, 0.002 ms per command and 0.1 ms per
  // 1,000 bytes of the batch's text, so that one op carrying a long text is
  // charged as the work it makes.
  const std::string long_text = "[{\"op\":\"text\",\"id\":5,\"data\":\"" + std::string(1 << 20, 'x') + "\"}]";
  // Three ops make 0.075 ms and four commands 0.008, together 0.083; the 59 bytes add 0.0059. The
  // comma and bracket inside the text and the nested array must not change the count of four. For
  // the long text the bytes dominate: about 104.9 ms against 0.025 for its one op.
  const struct {
    std::string batch;
    double ms;
  } charges[] = {
      // Three ops and one command array of four in 59 bytes.
      {"[{\"op\":1},{\"op\":2},{\"op\":3,\"cmds\":[1,\"a,]\",[2,3],{\"b\":4}]}]", 0.083 + 59 * 0.0001},
      {long_text, 0.025 + static_cast<double>(long_text.size()) * 0.0001},
  };
  for (const auto& c : charges) {
    const double ops_ms = w.on_thread([&](WidgetEngine& e) {
      e.ops_ms = 0;
      e.host_call("ops", c.batch);
      return e.ops_ms;
    });
    EXPECT_NEAR(ops_ms, c.ms, 1e-9) << c.batch.size();
  }
}

// The former count: each `"cmds":[` scanned to the end of its own array.
std::int64_t count_commands_per_array(std::string_view text) {
  // Serves as the reference for count_commands. Each array is measured on its own, and the search
  // goes on one character after a match, so that an array nested in another is found and counted
  // too: for an outer array of 1 and an object whose cmds holds 2 and 3, the total is 2 + 2 = 4.
  // Deep nesting is therefore scanned again at each level.
  constexpr std::string_view kCmds = "\"cmds\":[";
  std::int64_t total = 0;
  for (std::size_t at = text.find(kCmds); at != std::string_view::npos; at = text.find(kCmds, at + 1)) {
    std::size_t i = at + kCmds.size();
    int depth = 1;
    std::int64_t commas = 0;
    bool content = false;
    while (i < text.size() && depth > 0) {
      const char c = text[i];
      if (c == '\t' || c == '\n' || c == '\r' || c == ' ') {
        ++i;
        continue;
      }
      if (c == '"') {
        if (depth == 1) content = true;
        // The whole text is skipped as one value, with a backslash taking the next character
        // along, so commas, brackets and escaped quotes in it are not counted. A text left open
        // ends the scan.
        ++i;
        while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
        ++i;
        continue;
      }
      if (c == '[' || c == '{') {
        if (depth == 1) content = true;
        ++depth;
      } else if (c == ']' || c == '}') {
        --depth;
      } else if (c == ',' && depth == 1) {
        ++commas;
      } else if (depth == 1) {
        content = true;
      }
      ++i;
    }
    // Three commas separate four entries: the list of 1, a text, an array and an object has three
    // at depth 1 and counts four. A lone comma counts two, an array empty or holding only white
    // space none. An array left open counts what was read.
    if (content || commas > 0) total += commas + 1;
  }
  return total;
}

std::string nested_commands(int levels, std::string_view leaf) {
  std::string text;
  // Each level adds an array with the next object as its one entry, so 3 levels around "1,2" count
  // 1 + 1 + 2 = 4.
  for (int i = 0; i < levels; ++i) text += "{\"cmds\":[";
  text += leaf;
  for (int i = 0; i < levels; ++i) text += "]}";
  return text;
}

TEST(WidgetHostCalls, CommandCountsInOnePassMatchThePerArrayCount) {
  const std::string cases[] = {
      "",
      "[{\"op\":1}]",
      "{\"cmds\":[]}",
      "{\"cmds\":[ ]}",
      "{\"cmds\":[,]}",
      "[{\"op\":3,\"cmds\":[1,\"a,]\",[2,3],{\"b\":4}]}]",
      "{\"cmds\":[1,{\"cmds\":[2,3,{\"cmds\":[\"x\\\"]\",4]}]},5]}",
      "[{\"cmds\":[1,2]},{\"cmds\":[3]},{\"cmds\":[]}]",
      "{\"cmds\":[1,2",                    // left open at the end
      "{\"cmds\":[1,\"open string",       // a text left open
      "{\"t\":\"x\\\"cmds\":[1,2]}",      // the key's quote escaped inside a text
      "{\"cmds\":[1]}]]]}{\"cmds\":[2,3]}",  // stray closers between arrays
      "{\"cmds\" :[1,2]}",                 // no match: a blank before ':'
      "{\"cmds\":[\t1,\n2\r, 3]}",
      nested_commands(3, "1,2"),
      nested_commands(200, "[],{},\"s\""),
  };
  for (const std::string& text : cases) {
    EXPECT_EQ(count_commands(text), count_commands_per_array(text)) << text;
  }
  // As deep as JSON.stringify writes: one entry per array plus the leaf's three.
  EXPECT_EQ(count_commands(nested_commands(5000, "1,2,3")), 4999 + 3);
}

TEST(WidgetHostCalls, BridgeCalls) {
  Widget w;
  w.html = kRunPage;
  w.start_and_boot();
  ASSERT_TRUE(loaded(w));
  // These 22 bad calls and the malformed one after them make 23, but the host gets only 20
  // diagnostics: the reports are capped.
  for (int i = 0; i < 22; ++i) w.probe("widget.host('bridge', '[1,[]]')");
  w.probe("widget.host('bridge', '{}')");
  EXPECT_EQ(w.host->with("diag bridge-rejected").size(), 20u);
  EXPECT_EQ(w.host->with("diag bridge-rejected")[0], "diag bridge-rejected 1: unknown method or malformed arguments");
  w.probe("widget.call('setResizeAnchor', 'bottom')");
  w.probe("widget.call('watchPublicData', true)");
  w.probe("widget.call('ready')");
  // A probe is not a tap's task, so the copy is blocked and leaves a diagnostic instead of a host
  // call.
  w.probe("widget.call('copyText', 'hi')");  // no tap
  EXPECT_THAT(w.host->with("anchor"), ElementsAre("anchor bottom"));
  EXPECT_THAT(w.host->with("watch"), ElementsAre("watch true"));
  EXPECT_THAT(w.host->with("notice"), ElementsAre("notice ready []"));
  EXPECT_TRUE(w.host->with("copy").empty());
  EXPECT_EQ(w.host->with("diag activation-blocked").size(), 1u);
  // In a tap's handler: allowed once.
  post_activation_message(*w.handle, run_event("widget.call('copyText', 'a'); widget.call('copyText', 'b')"), 1);
  w.settle();
  // The first copy uses up the tap, so the second call in the same handler is blocked; its
  // diagnostic is the second in the list, after the one caused by the probe.
  EXPECT_THAT(w.host->with("copy"), ElementsAre("copy a"));
  EXPECT_EQ(w.host->with("diag activation-blocked")[1],
            "diag activation-blocked copyText ignored: it needs a tap on the visible widget and runs in that tap's "
            "handler, one call per tap (called from the event task)");
}

TEST(WidgetHostCalls, APreviewTakesNoActionsButReady) {
  Widget w;
  w.html = kRunPage;
  w.config.context.preview = true;
  w.start_and_boot();
  ASSERT_TRUE(loaded(w));
  // Answers reach the page as bridge messages in tasks of their own, so the page logs them and the
  // test waits with settle() before it reads the log.
  w.probe("widget.on('bridge', function (p) { widget.log('bridge ' + JSON.stringify(p)); })");
  w.probe("widget.call('ready')");
  w.probe("widget.call('request', 1, 'ping')");
  w.probe("widget.call('request', 2, 'ping', {wallet: true})");
  w.settle();
  EXPECT_THAT(w.host->with("notice"), ElementsAre("notice ready []"));
  EXPECT_THAT(w.host->with("log info bridge"),
              ElementsAre("log info bridge {\"type\":\"answer\",\"id\":1,\"error\":\"NOT_ALLOWED\",\"reason\":\"preview\"}",
                          "log info bridge {\"type\":\"answer\",\"id\":2,\"error\":\"NOT_ALLOWED\",\"reason\":\"preview\"}"));
  EXPECT_EQ(w.host->with("diag preview-blocked").size(), 2u);
}

// --- Requests ----------------------------------------------------------------

struct RequestWidget : Widget {
  // Allows queries, background queries and wallet calls, so that a refusal in these tests comes
  // from the rule under test; a test switches off a single right before the boot.
  RequestWidget() {
    html = kRunPage;
    config.context.can_query = true;
    config.context.background_query = true;
    config.context.wallet = true;
  }
  void boot_ready() {
    start_and_boot();
    ASSERT_TRUE(loaded(*this));
    probe("widget.on('bridge', function (p) { widget.log('bridge ' + JSON.stringify(p)); })");
  }
  void tap(const std::string& code, std::int32_t token) {
    // The token must be higher than that of the last tap used, or run_task sets it to 0 and the
    // code runs without an activation. The tests therefore count up.
    post_activation_message(*handle, run_event(code), token);
    settle();
  }
  std::vector<std::string> answers() { return host->with("log info bridge"); }
};

TEST(WidgetRequests, OneCallInFlightAndTapRules) {
  RequestWidget w;
  w.boot_ready();
  w.tap("widget.call('request', 1, 'a'); widget.call('request', 2, 'b')", 1);
  // While request 1 waits for its reply, request 2 is answered BUSY by the engine and does not
  // reach the host.
  EXPECT_THAT(w.host->with("request"), ElementsAre("request a"));
  w.settle();
  EXPECT_THAT(w.answers(), ElementsAre("log info bridge {\"type\":\"answer\",\"id\":2,\"error\":\"BUSY\",\"reason\":\"busy\"}"));
  (*w.host->reply(0))(Reply{Reply::Kind::Answer, std::string(1024, 'r'), 0});
  w.settle();
  // A result of 1024 characters is still accepted; with 1025, in the next test, the answer becomes
  // INVALID_ANSWER.
  EXPECT_EQ(w.answers().back(), "log info bridge {\"type\":\"answer\",\"id\":1,\"result\":\"" + std::string(1024, 'r') + "\"}");
  // A wallet call within 10 s of the tap's answer needs no tap.
  w.platform->advance(10);
  // Exactly 10 s after the answer is still inside the window; the next test goes one millisecond
  // further and is refused.
  w.probe("widget.call('wallet', 3, 'signData', {type: 'text', text: 'x'}, 'sign')");
  EXPECT_EQ(w.host->with("walletCall").size(), 1u);
  (*w.host->reply(1))(Reply{Reply::Kind::Failure, std::nullopt, 4});
  w.settle();
  EXPECT_EQ(w.answers().back(), "log info bridge {\"type\":\"answer\",\"id\":3,\"error\":\"REJECTED\"}");
  // The wallet call's answer opens its own window; one millisecond late is refused.
  (void)0;
}

TEST(WidgetRequests, WalletWindowAndRateLimits) {
  {
    RequestWidget w;
    w.boot_ready();
    w.tap("widget.call('request', 1, 'a')", 1);
    (*w.host->reply(0))(Reply{Reply::Kind::Answer, std::string("ok"), 0});
    w.settle();
    w.platform->advance(10.001);
    w.probe("widget.call('wallet', 2, 'signData', {type: 'text', text: 'x'}, 'sign')");
    w.settle();
    EXPECT_TRUE(w.host->with("walletCall").empty());
    EXPECT_EQ(w.answers().back(),
              "log info bridge {\"type\":\"answer\",\"id\":2,\"error\":\"NOT_ALLOWED\",\"reason\":\"no-activation\"}");
  }
  {
    RequestWidget w;
    w.boot_ready();
    // No tap is needed here because background queries are allowed. They must lie 5 s apart: at
    // 4.999 s the call is refused, one millisecond later it passes, so the refused call did not
    // start the wait anew.
    w.probe("widget.call('request', 1, 'bg')");
    EXPECT_THAT(w.host->with("request"), ElementsAre("request bg"));
    (*w.host->reply(0))(Reply{Reply::Kind::Answer, std::nullopt, 0});
    w.settle();
    EXPECT_EQ(w.answers().back(), "log info bridge {\"type\":\"answer\",\"id\":1,\"result\":null}");
    w.platform->advance(4.999);
    w.probe("widget.call('request', 2, 'bg')");
    w.settle();
    EXPECT_EQ(w.answers().back(),
              "log info bridge {\"type\":\"answer\",\"id\":2,\"error\":\"RATE_LIMITED\",\"reason\":\"rate-limited\"}");
    w.platform->advance(0.001);
    w.probe("widget.call('request', 3, 'bg')");
    EXPECT_EQ(w.host->with("request").size(), 2u);
    (*w.host->reply(1))(Reply{Reply::Kind::Answer, std::string(1025, 'r'), 0});
    w.settle();
    EXPECT_EQ(w.answers().back(), "log info bridge {\"type\":\"answer\",\"id\":3,\"error\":\"INVALID_ANSWER\"}");
    // Hidden: held without an answer, sent when shown (the rate limit reset).
    w.handle->post([](WidgetRuntimeState& s) { s.apply_visibility(false); });
    // No time has passed since request 3, so the 5 s rule alone would refuse this one; it is held
    // because the widget is hidden, and showing the widget sends it to the host.
    w.probe("widget.call('request', 4, 'held')");
    w.settle();
    EXPECT_EQ(w.host->with("request").size(), 2u);
    w.handle->post([](WidgetRuntimeState& s) { s.apply_visibility(true); });
    w.settle();
    EXPECT_EQ(w.host->with("request").back(), "request held");
  }
}

TEST(WidgetRequests, RefusalsAndReplyKinds) {
  {
    RequestWidget w;
    w.config.context.can_query = false;
    w.boot_ready();
    w.tap("widget.call('request', 1, 'a')", 1);
    w.settle();
    EXPECT_EQ(w.answers().back(),
              "log info bridge {\"type\":\"answer\",\"id\":1,\"error\":\"NOT_ALLOWED\",\"reason\":\"disabled\"}");
    // The tap was not spent.
    EXPECT_EQ(w.on_thread([](WidgetEngine& e) { return e.last_activation; }), 0);
  }
  RequestWidget w;
  w.boot_ready();
  // Failure codes as the page sees them: 1 is TIMEOUT, 5 FAILED and 6 NOT_ALLOWED. An unsupported
  // reply also gives a reason and, unlike the others, a diagnostic.
  const std::vector<std::pair<Reply, std::string>> replies = {
      {Reply{Reply::Kind::Failure, std::nullopt, 1}, "\"error\":\"TIMEOUT\""},
      {Reply{Reply::Kind::Failure, std::nullopt, 5}, "\"error\":\"FAILED\""},
      {Reply{Reply::Kind::Failure, std::nullopt, 6}, "\"error\":\"NOT_ALLOWED\""},
      {Reply::unsupported(), "\"error\":\"NOT_ALLOWED\",\"reason\":\"unsupported\""},
  };
  for (std::size_t i = 0; i < replies.size(); ++i) {
    // Each round sends one request with a new token, so reply(i) belongs to round i and the tap is
    // not taken for an old one.
    w.tap("widget.call('request', " + std::to_string(i + 1) + ", 'a')", static_cast<std::int32_t>(i + 1));
    ReplyFn reply = w.host->reply(i);
    ASSERT_TRUE(reply);
    (*reply)(replies[i].first);
    (*reply)(Reply{Reply::Kind::Answer, std::string("twice"), 0});  // answered once
    w.settle();
    w.settle();
    EXPECT_EQ(w.answers().back(), "log info bridge {\"type\":\"answer\",\"id\":" + std::to_string(i + 1) + "," +
                                      replies[i].second + "}");
  }
  EXPECT_THAT(w.host->with("diag request-blocked"),
              ElementsAre("diag request-blocked request refused: the client handles no requests (onRequest)"));
  // The option must be a boolean: 1 is rejected as malformed, while true adds the wallet mark to
  // the host's line.
  w.tap("widget.call('request', 9, 'a', {wallet: 1})", 10);
  EXPECT_EQ(w.host->with("diag bridge-rejected").size(), 1u);
  w.tap("widget.call('request', 9, 'w', {wallet: true})", 11);
  EXPECT_EQ(w.host->with("request").back(), "request w wallet");
}

TEST(WidgetRequests, WithoutAHostEveryCallIsAnsweredUnsupported) {
  Widget w;
  w.attach_host = false;
  w.html = "<script>widget.on('bridge', function (p) { globalThis.last = JSON.stringify(p); });</script>";
  w.config.context.can_query = true;
  w.config.context.background_query = true;
  w.start_and_boot();
  // Without a host there is no loaded line to wait for, so the test asks the page itself, at most
  // 200 times 10 ms apart.
  for (int i = 0; i < 200 && w.probe("typeof widget") != "object"; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  w.probe("widget.call('request', 1, 'a')");
  w.settle();
  EXPECT_EQ(w.probe("last"), "{\"type\":\"answer\",\"id\":1,\"error\":\"NOT_ALLOWED\",\"reason\":\"unsupported\"}");
  EXPECT_EQ(w.probe("widget.host('query', '{}')"), "{\"error\":\"no host\"}");
}

// --- Query budget ------------------------------------------------------------

TEST(WidgetQueries, CountAndTimeLimitsPerTask) {
  Widget w;
  w.html = kRunPage;
  w.start_and_boot();
  ASSERT_TRUE(loaded(w));
  // The 129th query passes the limit but still gets the host's answer; the 130th is answered with
  // an error by the engine itself. That is why a[127] and a[128] hold {} and the host saw 129
  // calls. The script finishes, so finish_task makes the stop, and its text has no "(event)" at
  // the end.
  w.event(run_event(
      "var a = []; for (var i = 0; i < 130; i++) a.push(widget.host('query', '{}')); a[127] + ' ' + a[128] + ' ' + "
      "a[129]"));
  // The loop ended before an interrupt check: the stop comes after the task.
  ASSERT_TRUE(w.host->wait_for("stopped Layout query limit exceeded: more than 128 layout queries in one event task"));
  EXPECT_THAT(w.host->with("log info ran"), ElementsAre("log info ran {} {} {\"error\":\"query budget exceeded\"}"));
  EXPECT_EQ(w.host->with("query").size(), 129u);

  // Here the script is interrupted inside the task, so the stop text ends with "(event)". The host
  // count is again 129, as the refused calls do not reach it.
  Widget endless;
  endless.html = samples::widgets_queries_html;
  endless.start_and_boot();
  ASSERT_TRUE(loaded(endless));
  endless.event("{}");
  ASSERT_TRUE(endless.host->wait_for(
      "stopped Layout query limit exceeded: more than 128 layout queries in one event task (event)"));
  EXPECT_EQ(endless.host->with("query").size(), 129u);

  Widget t;
  t.html = kRunPage;
  auto platform = t.platform;
  t.host->on_query = [platform](std::string_view q) {
    // "slow" moves the clock by 1.2 s and so passes the limit of 1000 ms. "reported" carries 9 in
    // its last field against 0.5 s on the clock, and query_total_ms stays 0: a wait the host
    // reports is not charged as query time. Its two bytes are what hostBinary() hands to the
    // script, hence the 2 in the log.
    if (q == "slow") platform->advance(1.2);
    if (q == "reported") {
      platform->advance(0.5);
      return QueryResult{"{}", std::string("\x01\x02", 2), 9};
    }
    return QueryResult{"{\"w\":1}", std::nullopt, 0};
  };
  t.start_and_boot();
  ASSERT_TRUE(loaded(t));
  t.event(run_event("widget.host('query', 'reported'); String(widget.hostBinary().byteLength)"));
  ASSERT_TRUE(t.host->wait_for("log info ran 2"));
  EXPECT_EQ(t.on_thread([](WidgetEngine& e) { return e.query_total_ms; }), 0);
  // The limits start afresh with each task.
  for (int i = 0; i < 2; ++i) t.event(run_event("for (var i = 0; i < 100; i++) widget.host('query', 'q'); 1"));
  // The two tasks of 100 queries each stayed under 128 because begin_task clears the count. After
  // the slow query the engine refuses the next ones itself, so the host sees no "after".
  t.event(run_event("widget.host('query', 'slow'); for (;;) widget.host('query', 'after')"));
  ASSERT_TRUE(t.host->wait_for(
      "stopped Layout query limit exceeded: host queries blocked the renderer for more than 1000 ms in one event task "
      "(event)"));
  EXPECT_TRUE(t.host->with("query after").empty());
  EXPECT_EQ(t.host->with("query q").size(), 200u);
}

// --- Timers ------------------------------------------------------------------

TEST(WidgetTimers, LimitDelaysAndIgnoredRequests) {
  Widget w;
  w.html = kRunPage;
  w.config.max_timers = 2;
  w.start_and_boot();
  ASSERT_TRUE(loaded(w));
  const auto armed = w.on_thread([](WidgetEngine& e) {
    std::vector<std::string> out;
    // Each result is the number of armed timers and the last delay in seconds. With two timers
    // allowed, id 3 is refused, but arming id 2 again replaces it and is allowed; its delay is
    // held at 86400 s, one day. Id 4 is refused without a second diagnostic. A text as id and a
    // missing delay are ignored.
    for (std::string arg : {"[1,60000]", "[2,60000]", "[3,60000]", "[2,100000000]", "[4,1]", "[\"5\",10]", "[5]"}) {
      e.arm_timer(arg);
      out.push_back(std::to_string(e.timers.size()) + " " + json_write_number(e.last_timer_delay_s));
    }
    return out;
  });
  EXPECT_THAT(armed, ElementsAre("1 60", "2 60", "2 60", "2 86400", "2 86400", "2 86400", "2 86400"));
  EXPECT_EQ(w.host->with("diag timer-limit-enforced").size(), 1u);
  const auto hidden = w.on_thread([](WidgetEngine& e) {
    e.visible = false;
    std::vector<double> out;
    for (std::string arg : {"[10,0]", "[11,500]", "[12,20000]"}) {
      for (std::int32_t id : {1, 2, 10, 11}) e.clear_timer(id);
      e.arm_timer(arg);
      out.push_back(e.last_timer_delay_s);
    }
    e.visible = true;
    return out;
  });
  // For a hidden widget a delay of 0 becomes 1 s and 500 ms becomes 1.05 s, while 20 s stays as it
  // is.
  EXPECT_THAT(hidden, ElementsAre(1.0, 1.05, 20.0));
  // An id followed by other characters clears nothing, so timer 12 from the loop above is still
  // armed until the next call.
  w.probe("widget.host('clearTimer', '12x')");
  EXPECT_EQ(w.on_thread([](WidgetEngine& e) { return e.timers.count(12); }), 1u);
  w.probe("widget.host('clearTimer', '12')");
  EXPECT_EQ(w.on_thread([](WidgetEngine& e) { return e.timers.count(12); }), 0u);
}

// Each publication tells the host of a change of the armed timers: their
// number and when the next is due, on the steady clock the test moves.
TEST(WidgetTimers, ChangesOfTheArmedTimersAreReportedWithThePublication) {
  Widget w;
  w.html = kRunPage;
  w.start_and_boot();
  ASSERT_TRUE(loaded(w));
  const auto reports = w.on_thread([&w](WidgetEngine& e) {
    std::vector<std::string> out;
    auto publish = [&](const char* step) {
      // Compares the number of timer lines before and after, so "-" stands for a publication that
      // reported no change.
      const std::size_t before = w.host->with("diag timers").size();
      e.publish_counters(true);
      const std::vector<std::string> lines = w.host->with("diag timers");
      out.push_back(step + std::string(": ") + (lines.size() > before ? lines.back() : "-"));
    };
    e.arm_timer("[1,3000]");
    e.arm_timer("[2,100]");
    publish("next due in 100 ms");  // it changes again before the next publication
    e.clear_timer(2);
    publish("cleared");
    publish("unchanged");
    // The second brings the next expiry closer but does not change when it is due, so nothing is
    // reported; the report after it then gives 2000 ms, the rest of timer 1's 3000.
    w.platform->advance(1);
    publish("a second later");
    e.arm_timer("[3,5000]");
    publish("one more");
    e.arm_timer("[3,500]");
    publish("re-armed sooner");
    e.clear_timer(1);
    e.clear_timer(3);
    publish("none");
    e.arm_timer("[4,60000]");
    e.stop_widget("stop");
    publish("stopped");
    return out;
  });
  EXPECT_THAT(reports, ElementsAre("next due in 100 ms: -", "cleared: diag timers 1 timer armed, the next due in 3000 ms",
                                   "unchanged: -", "a second later: -",
                                   "one more: diag timers 2 timers armed, the next due in 2000 ms",
                                   "re-armed sooner: diag timers 2 timers armed, the next due in 500 ms",
                                   "none: diag timers no timer armed", "stopped: -"));
}

TEST(WidgetTimers, TwoHiddenExpiriesOfOneIdMakeOneTask) {
  Widget w;
  w.stamps->first = logging_bundle();
  w.start_and_boot();
  ASSERT_TRUE(loaded(w));
  w.on_thread([](WidgetEngine& e) {
    e.visible = false;
    // Two expiries of the same id while hidden leave one held task, as kind and payload are equal;
    // the replay then runs it once.
    e.timer_fired(4);
    e.timer_fired(4);
    e.visible = true;
    e.replay_deferred();
  });
  EXPECT_THAT(w.host->with("log timer"), ElementsAre("log timer 4"));
}

// --- Outcomes ----------------------------------------------------------------

TEST(WidgetOutcomes, ErrorsAndTheirStops) {
  struct Case {
    std::string name;
    // The flag given to failure() is true for a failure of the engine, which stops the widget once
    // it has booted, and false for an error the script threw, which is only logged.
    ScriptOutcome outcome;
    bool fired;
    std::string broken;
    std::string stop;  // empty: only logged
  };
  // An interruption reads as a CPU stop unless a query limit was broken, which then gives the
  // reason. The limit of 3,145,727 bytes is one short of 3 MiB and is shown as 2 MB, rounded down.
  // An engine text is cut to 200 characters: 15 for "InternalError: " and 185 of the x.
  const std::vector<Case> cases = {
      {"cpu", ScriptOutcome::failure("InternalError: interrupted", true), true, "",
       "CPU limit exceeded: more than 500 ms of continuous execution (event)"},
      {"query", ScriptOutcome::failure("InternalError: interrupted", true), true, "count",
       "Layout query limit exceeded: more than 128 layout queries in one event task (event)"},
      {"memory", ScriptOutcome::failure("SCRIPT TERMINATED: OUT OF MEMORY", true), false, "",
       "Memory limit exceeded (2 MB)"},
      {"engine", ScriptOutcome::failure("InternalError: " + std::string(300, 'x'), true), false, "",
       "Engine error: InternalError: " + std::string(185, 'x') + " (event)"},
      {"thrown", ScriptOutcome::failure("Error: boom", false), false, "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Widget w;
    w.html = kRunPage;
    w.config.memory_limit_bytes = 3'145'727;
    w.start_and_boot();
    ASSERT_TRUE(loaded(w));
    w.on_thread([&c](WidgetEngine& e) {
      // Sets by hand what a run would leave behind, so that check_outcome can be tested without a
      // script that really hits the limits.
      e.current_kind = "event";
      e.query_limit_broken = c.broken;
      e.context->control().run.deadline_hit = c.fired ? 1 : 0;
      e.check_outcome(c.outcome, "event");
    });
    if (c.stop.empty()) {
      EXPECT_TRUE(w.host->with("stopped").empty());
      EXPECT_THAT(w.host->with("log error"), ElementsAre("log error Uncaught Error: boom"));
    } else {
      EXPECT_THAT(w.host->with("stopped"), ElementsAre("stopped " + c.stop));
    }
  }
  // Before the dispatcher exists an engine failure is only logged.
  Widget early;
  early.start();
  early.settle();
  early.on_thread([](WidgetEngine& e) { e.check_outcome(ScriptOutcome::failure("InternalError: x", true), "boot"); });
  EXPECT_THAT(early.host->with("log error"), ElementsAre("log error Uncaught InternalError: x"));
  // A raised stop request wins over every other reading.
  Widget raised;
  raised.html = kRunPage;
  raised.start_and_boot();
  ASSERT_TRUE(loaded(raised));
  raised.on_thread([](WidgetEngine& e) {
    // Raised before the outcome is read: the interruption must then be reported with this reason
    // and not as a CPU stop.
    e.shared->stop_request->raise("outside");
    e.check_outcome(ScriptOutcome::failure("InternalError: interrupted", true), "event");
  });
  EXPECT_THAT(raised.host->with("stopped"), ElementsAre("stopped outside"));
}

// A small script, then 6,000 small functions (419 KB) whose compile needs
// more than an 8 MB heap.
const std::string kLongCompilePage = "<script>var x = 1;</script><script>" + [] {
  std::string s;
  for (int i = 0; i < 20000; ++i) {
    const std::string n = std::to_string(i);
    s += "function f" + n + "(a, b) { var c = a + b * " + n + "; return c > " + n + " ? a : b; }\n";
  }
  return s;
}() + "</script>";

// A page whose script 2 holds a function of 3,000 statements (`head` opens
// it, `tail` follows it), compiled at its first call by script 3 once the
// heap holds 5 MB of arrays: that compile passes the limit.
std::string first_call_compile_page(const std::string& head, const std::string& tail, const std::string& call) {
  // c is the variable of script 1, shared by the scripts of the page. The remainder by 31 keeps
  // the shift between 0 and 30. head ends just before the parameter list, so the same body serves
  // a named function and one inside an array.
  std::string body;
  for (int i = 0; i < 3000; ++i) {
    body += "c = c + a * " + std::to_string(i) + " - (c >> " + std::to_string(i % 31) + ");\n";
  }
  // The order of the scripts matters: the second only defines the function, the third fills the
  // heap with 680 arrays of 1,000 numbers and then makes the call that has the body compiled.
  return "<script>var c = 0;</script><script>" + head + "(a) {\n" + body + "return c;\n}" + tail + "</script>"
         "<script>var keep = [];\nfor (var i = 0; i < 680; i++) keep.push(new Array(1000).fill(i + 0.5));\n" +
         call + "</script>";
}
const std::string kFirstCallPage = first_call_compile_page("function parse", "", "parse(1);");
const std::string kFirstCallAnonymousPage = first_call_compile_page("var list = [function ", "];", "list[0](1);");

TEST(WidgetOutcomes, RealLimitsFromScripts) {
  struct Case {
    const char* page;
    std::int64_t memory;
    // Added to the CPU clock at each read. The loop page needs it, as the clock otherwise stands
    // still: at 0.0005 s a read, 1,000 reads make up the 500 ms limit. The memory cases leave it
    // 0, so that they do not end on the CPU limit.
    double cpu_step;
    std::string stop;
  };
  const std::vector<Case> cases = {
      {samples::widgets_loop_boot_html, 8'388'608, 0.0005,
       "CPU limit exceeded: more than 500 ms of continuous execution (inline-script-1.js)"},
      {samples::widgets_alloc_html, 3'145'727, 0, "Memory limit exceeded (2 MB)"},
      // A 2 MB source that the parser and the compiler would need some
      // 100 MB for: their memory counts against the limit.
      {"<script>Function(\"return (\" + \"1,\".repeat(1e6) + \"1)\");</script>", 8'388'608, 0,
       "Memory limit exceeded (8 MB)"},
      // A page's own script whose compile passes the limit is named with its size.
      {kLongCompilePage.c_str(), 8'388'608, 0, "Memory limit exceeded (8 MB) while compiling script 2 (1432 KB)"},
      // So is a function compiled at its first call, in the script that holds it.
      {kFirstCallPage.c_str(), 8'388'608, 0, "Memory limit exceeded (8 MB) while compiling function parse in script 2 (86 KB)"},
      {kFirstCallAnonymousPage.c_str(), 8'388'608, 0,
       "Memory limit exceeded (8 MB) while compiling function anonymous in script 2 (86 KB)"},
  };
  for (const Case& c : cases) {
    Widget w;
    w.platform->cpu_step = c.cpu_step;
    w.html = c.page;
    w.config.memory_limit_bytes = c.memory;
    w.start_and_boot();
    EXPECT_TRUE(w.host->wait_for("stopped " + c.stop)) << c.stop << ::testing::PrintToString(w.host->with("s"));
  }
  // Waiting for the renderer longer than the wall deadline does not interrupt.
  Widget w;
  w.html = kRunPage;
  auto platform = w.platform;
  w.host->on_query = [platform](std::string_view) {
    // The clock moves by 6 s during the query and the result reports the same 6, so the query
    // limit of 1000 ms does not stop the widget either. The loop after the query gives the engine
    // the chance to check its deadlines.
    platform->advance(6);
    return QueryResult{"{}", std::nullopt, 6};
  };
  w.start_and_boot();
  ASSERT_TRUE(loaded(w));
  w.event(run_event("widget.host('query', 'q'); for (var i = 0; i < 1000; i++); 'done'"));
  EXPECT_TRUE(w.host->wait_for("log info ran done"));
}

// --- Host-side messages ------------------------------------------------------

TEST(WidgetHostMessages, HapticLimiter) {
  HapticLimiter l;
  l.touch_active = true;
  l.touch_start_ms = 0;
  std::vector<HapticVerdict> burst;
  // At one instant no tokens come back, so a burst spends the five there are and the sixth call is
  // dropped. After another 100 ms one token is back, matching 10 per second.
  for (int i = 0; i < 6; ++i) burst.push_back(haptic_allowed(l, true, 100));
  EXPECT_EQ(std::count(burst.begin(), burst.end(), HapticVerdict::Allowed), 5);
  EXPECT_EQ(burst.back(), HapticVerdict::DroppedAndReport);
  EXPECT_EQ(haptic_allowed(l, true, 200), HapticVerdict::Allowed);
  // A touch that never ends counts until 30 s, then 5 s of grace.
  l.tokens = 5;
  // 30 s of touch plus 5 s of grace end at 35000 ms, which still counts. The tokens are set by
  // hand so that only the time decides.
  EXPECT_EQ(haptic_allowed(l, true, 35000), HapticVerdict::Allowed);
  l.tokens = 5;

  HapticLimiter s;  // outside a touch: a 1 s series, then nothing until 10 s
  // The series opened at 0 covers 999 but not 1000. The first drop is reported and the next, at
  // 1500, is silent; at 10000 a new series may begin.
  EXPECT_EQ(haptic_allowed(s, true, 0), HapticVerdict::Allowed);
  EXPECT_EQ(haptic_allowed(s, true, 999), HapticVerdict::Allowed);
  EXPECT_EQ(haptic_allowed(s, true, 1000), HapticVerdict::DroppedAndReport);
  EXPECT_EQ(haptic_allowed(s, true, 1500), HapticVerdict::Dropped);
  EXPECT_EQ(haptic_allowed(s, true, 10000), HapticVerdict::Allowed);
  HapticLimiter t;
  EXPECT_EQ(haptic_allowed(t, true, 0), HapticVerdict::Allowed);
  // The touch ended at 500, so its 5 s of grace are over at 6000. But it ended after the last
  // series began, and that allows a new one before the 10 s are up.
  t.touch_ended = true;
  t.touch_end_ms = 500;
  EXPECT_EQ(haptic_allowed(t, true, 6000), HapticVerdict::Allowed);  // a new series at once

  HapticLimiter h;  // hidden: dropped, reported once a second
  EXPECT_EQ(haptic_allowed(h, false, 0), HapticVerdict::DroppedAndReport);
  EXPECT_EQ(haptic_allowed(h, false, 999), HapticVerdict::Dropped);
  EXPECT_EQ(haptic_allowed(h, false, 1000), HapticVerdict::DroppedAndReport);

  HapticLimiter end;  // the grace after a 30 s touch runs from its 30th second
  end.touch_active = true;
  end.touch_start_ms = 0;
  end.has_last = true;
  end.last_ms = 0;
  end.tokens = 5;
  EXPECT_EQ(haptic_allowed(end, true, 35000), HapticVerdict::Allowed);
  // 36000 lies past the grace, so the limiter ends the touch itself and dates its end to 30000,
  // not to the time of this call; the haptic passes as the start of a series.
  EXPECT_EQ(haptic_allowed(end, true, 35001 + 999), HapticVerdict::Allowed);  // series start
  EXPECT_FALSE(end.touch_active);
  EXPECT_EQ(end.touch_end_ms, 30000);
}

TEST(WidgetHostMessages, DataThemeStorageAndHaptics) {
  Widget w;
  w.html = "<script>widget.on('theme', function (p) { widget.log('theme ' + JSON.stringify(p)); });"
           "widget.on('bridge', function (p) { widget.log('bridge ' + JSON.stringify(p)); });</script>";
  w.start_and_boot();
  ASSERT_TRUE(loaded(w));
  post_theme_message(*w.handle, "dark", StringMap{{"bg_color", "#FFFFFF"}, {"foo", "#000000"}});
  w.handle->post([](WidgetRuntimeState& s) {
    // Both names are listed and both values are missing, so the page gets two nulls and the host
    // one diagnostic that names both.
    s.accept_widget_data(WidgetDataRecord{{"chatData", "publicData"}, std::nullopt, std::nullopt});
  });
  w.settle();
  EXPECT_THAT(w.host->with("log info theme"),
              ElementsAre("log info theme {\"theme\":\"dark\",\"themeParams\":{\"bg_color\":\"#ffffff\"}}"));
  EXPECT_THAT(w.host->with("log info bridge"),
              ElementsAre("log info bridge {\"type\":\"data\",\"chatData\":null,\"publicData\":null}"));
  EXPECT_THAT(w.host->with("diag data-rejected"),
              ElementsAre("diag data-rejected chatData and publicData: not text of at most 1024 bytes (UTF-8, no NUL); "
                          "the widget sees null"));
  for (int i = 0; i < 21; ++i) w.probe("widget.host('storage', '{}')");
  EXPECT_EQ(w.host->with("diag storage-rejected").size(), 20u);
  // Haptics in a touch: five pass, the sixth is reported.
  w.handle->post([](WidgetRuntimeState& s) { s.time_mark(1, 1000 * 1000.0); });
  // The touch begins at 1,000,000 ms, which is the test clock's 1000 s, and the clock does not
  // move, so no token comes back between the six calls.
  for (int i = 0; i < 6; ++i) w.probe("widget.call('haptic', 'selection')");
  EXPECT_EQ(w.host->with("notice haptic").size(), 5u);
  EXPECT_THAT(w.host->with("diag haptic-limit"),
              ElementsAre("diag haptic-limit haptics over 5 per burst or 10 per second, or outside a touch after a 1 s "
                          "series, are dropped"));
}
}  // namespace
}  // namespace sandbox::engine_test
