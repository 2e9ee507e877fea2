// A stand-in for the widget script runtime, for tests only: it reports every
// message and job it receives, both into a journal the test reads and as a
// log frame (kind 75, level "fake") through its host interface, and at boot
// runs the host calls its opening text lists, one per line (an "event"
// message whose payload has a string "run" runs that command too).
#pragma once

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "widget-sandbox/js/engine_handle.h"

namespace sandbox::testing {

// Entries are added and never removed, and every method takes lock_, so threads may add and read
// at once. Since old entries stay, a text that occurs twice can be told apart from one that occurs
// once only with count.
class Journal {
 public:
  void add(std::string entry) {
    std::lock_guard<std::mutex> g(lock_);
    entries_.push_back(std::move(entry));
    changed_.notify_all();
  }
  // The list is returned by value, copied under the lock, so a caller can walk it while other
  // threads go on adding.
  std::vector<std::string> entries() {
    std::lock_guard<std::mutex> g(lock_);
    return entries_;
  }
  // Waits until the journal holds the entry; false after a few seconds.
  bool wait_for(const std::string& entry) {
    std::unique_lock<std::mutex> g(lock_);
    // The predicate is tested before the first wait, so an entry added before the call counts at
    // once. Each add wakes the waiter, which scans the whole list again. After ten seconds the
    // result is that of one last scan.
    return changed_.wait_for(g, std::chrono::seconds(10), [&] {
      for (const std::string& e : entries_)
        if (e == entry) return true;
      return false;
    });
  }
  std::size_t count(const std::string& entry) {
    std::lock_guard<std::mutex> g(lock_);
    std::size_t n = 0;
    for (const std::string& e : entries_) n += e == entry;
    return n;
  }

 private:
  std::mutex lock_;
  std::condition_variable changed_;
  std::vector<std::string> entries_;
};

// An answer without a text reads "reply answer (none)", while an empty text leaves nothing after
// "reply answer ", so the two stay distinct in the journal.
inline std::string describe(const Reply& r) {
  switch (r.kind) {
    case Reply::Kind::Answer:
      return "reply answer " + r.answer.value_or("(none)");
    case Reply::Kind::Failure:
      return "reply failure " + std::to_string(r.failure_code);
    case Reply::Kind::Unsupported:
      break;
  }
  return "reply unsupported";
}

// Each hook turns its arguments into one line and passes it to report. Commands for run come from
// three places: the boot text, the "run" member of an event, and the command that "onframe"
// stored.
class FakeRuntime : public WidgetRuntimeState {
 public:
  FakeRuntime(RuntimeBoot boot, std::shared_ptr<Journal> journal)
      : boot_(std::move(boot)), journal_(std::move(journal)) {}
  ~FakeRuntime() override { journal_->add("state dropped"); }

  // The message is reported before its command runs, so the journal shows the cause ahead of its
  // effects. A stored frame command is used up by the first "frame" message; other frame messages
  // are just reported.
  void dispatch_engine_message(std::string_view kind, std::string_view payload) override {
    report("message " + std::string(kind) + " " + std::string(payload));
    // "onframe CMD" runs CMD once, at the next frame message.
    if (kind == "frame" && on_frame_) {
      const std::string command = std::exchange(*on_frame_, {});
      // The slot is cleared before the command runs, because the command may fill it again. With
      // "onframe onframe frame", the first frame message stores "frame" and the second one runs
      // it; clearing afterwards would lose that second step.
      on_frame_.reset();
      run(command);
      return;
    }
    // An event can carry a command, so that a test makes the widget act at a moment of its choosing.
    if (kind != "event") return;
    std::optional<JsonValue> event = json_parse(payload);
    // A payload that does not parse, or has no "run" text, has no further effect than its report
    // line.
    const JsonValue* command = event ? json_object_get(*event, "run") : nullptr;
    if (command != nullptr && command->is_string()) run(command->as_string());
  }
  void apply_safe_area(const SafeArea& a) override {
    std::ostringstream s;
    s << "safe-area " << a.top << ' ' << a.right << ' ' << a.bottom << ' ' << a.left << ' ' << a.corner_left << ' '
      << a.corner_right;
    report(s.str());
  }
  // The first stop tells the host, as the engine's stop routine does.
  void stop_and_clear_frame(std::string_view reason) override {
    report("stop " + std::string(reason));
    if (stopped_) return;
    // The flag is set before the host is told, so a stop that comes back from within that call is
    // reported but not passed on again.
    stopped_ = true;
    if (auto host = boot_.shared->host_interface()) host->stopped(this, reason);
  }
  void apply_visibility(bool visible) override { report(visible ? "visibility 1" : "visibility 0"); }
  // Every rejected name is followed by a comma, so names a and b with no data give "data
  // rejected=a,b, chat=none public=none". For the chat data the line holds the size, not the
  // content.
  void accept_widget_data(const WidgetDataRecord& d) override {
    std::string s = "data rejected=";
    for (const std::string& r : d.rejected) s += r + ",";
    s += " chat=" + (d.chat_data ? std::to_string(d.chat_data->size()) : std::string("none"));
    s += " public=" + (d.public_data ? *d.public_data : std::string("none"));
    report(s);
  }
  void time_mark(int which, double ms) override {
    report("time-mark " + std::to_string(which) + " " + json_write_number(ms));
  }
  void charge_cpu(double ms) override { report("cpu " + json_write_number(ms)); }
  void charge_validator_time(double seconds) override { report("validator-time " + json_write_number(seconds)); }
  void gesture_start(double ms) override { report("gesture-start " + json_write_number(ms)); }
  void gesture_release(double ms) override { report("gesture-release " + json_write_number(ms)); }
  std::string probe(std::string_view text) override { return "probed " + std::string(text); }

  void boot() override {
    report("boot");
    std::istringstream lines(boot_.host_text);
    std::string line;
    while (std::getline(lines, line)) run(line);
  }

 private:
  // The journal is written first and does not depend on the host; once the host interface is gone,
  // the log frame is skipped and the journal line remains.
  void report(const std::string& text) {
    journal_->add(text);
    if (auto host = boot_.shared->host_interface()) host->log(this, "fake", text);
  }

  // Splits at the first space and leaves the rest whole: "diag a b c" calls diagnostic with "a"
  // and "b c". An unknown verb or an empty line does nothing, and without a host interface no verb
  // runs, not even "onframe".
  void run(const std::string& line) {
    const std::size_t space = line.find(' ');
    const std::string verb = line.substr(0, space);
    const std::string arg = space == std::string::npos ? std::string() : line.substr(space + 1);
    auto host = boot_.shared->host_interface();
    if (!host) return;
    std::weak_ptr<EngineShared> shared = boot_.shared;
    auto journal = journal_;
    // The callable may outlive this runtime, so it captures the journal strongly, the engine
    // weakly and not this. A late reply is still journalled, and is logged with a null runtime if
    // the engine still exists.
    auto reply = std::make_shared<std::function<void(const Reply&)>>([journal, shared](const Reply& r) {
      journal->add(describe(r));
      if (auto engine = shared.lock())
        if (auto h = engine->host_interface()) h->log(nullptr, "fake", describe(r));
    });
    if (verb == "query") {
      QueryResult r = host->query(this, arg);
      std::string line = "query answer " + r.text + (r.bytes ? " bytes " + *r.bytes : std::string());
      // The time is added just when it is above zero, with one decimal: 0.26 reads " accounted
      // 0.3".
      if (r.seconds > 0) {
        char accounted[64];
        std::snprintf(accounted, sizeof accounted, " accounted %.1f", r.seconds);
        line += accounted;
      }
      report(line);
    } else if (verb == "request11") {
      host->request_11(this, arg, true, reply);
    } else if (verb == "request12") {
      host->request_12(this, arg, reply);
    } else if (verb == "sync") {
      report("sync answer " + boot_.request(JsonValue(arg)));
    } else if (verb == "listen-big") {
      host->listen(this, std::string(2'000'000, 'l'));
    } else if (verb == "ops-big") {
      host->ops(this, std::string(2'000'000, 'o'));
    } else if (verb == "ops") {
      host->ops(this, arg);
    } else if (verb == "listen") {
      host->listen(this, arg);
    } else if (verb == "prevent") {
      host->prevent_default(this, arg);
    } else if (verb == "anim") {
      host->anim(this, arg);
    } else if (verb == "frame") {
      host->request_frame();
    } else if (verb == "onframe") {
      on_frame_ = arg;
    } else if (verb == "frames") {
      // atol gives 0 for text that is not a number, so such an argument, like a negative one,
      // requests no frame.
      for (long n = std::atol(arg.c_str()); n > 0; --n) host->request_frame();
    } else if (verb == "loaded") {
      host->mark_loaded();
    } else if (verb == "stopped") {
      host->stopped(this, arg);
    } else if (verb == "diag") {
      const std::size_t at = arg.find(' ');
      host->diagnostic(this, arg.substr(0, at), at == std::string::npos ? std::string() : arg.substr(at + 1));
    } else if (verb == "slots") {
      // Makes a fixed run of host calls in this order, with the argument used for the storage
      // commit alone. The closing stopped call goes straight to the host and leaves stopped_
      // unset, so a later stop still tells the host.
      host->prevent_default(this, "keys");
      host->request_frame();
      host->diagnostic(this, "haptic-limit", "too many");
      host->record_7(this, OpaqueRecord{});
      host->text_8(this, "eight");
      host->flag_9(this, true);
      host->storage_commit(this, arg, StringMap{{"k", "v"}});
      host->text_13(this, "thirteen");
      host->texts_14(this, "four", "teen");
      host->mark_loaded();
      host->numbers_16(this, ElevenNumbers{1.5, 2, 3.5, 4.5, 5.5, 6, 7, 8, 9, 10, -11});
      host->anim(this, "[]");
      host->slot_19();
      host->slot_20();
      host->stopped(this, "done");
    }
  }

  RuntimeBoot boot_;
  std::shared_ptr<Journal> journal_;
  bool stopped_ = false;
  // Holds one command at a time, so a second "onframe" before the next frame message replaces the
  // first.
  std::optional<std::string> on_frame_;
};

inline std::shared_ptr<const RuntimeStateFactory> fake_runtime_factory(std::shared_ptr<Journal> journal) {
  return std::make_shared<const RuntimeStateFactory>(
      [journal](RuntimeBoot boot) -> std::unique_ptr<WidgetRuntimeState> {
        // The theme is read here because boot is moved into the runtime on the next line. This
        // also puts the "config" entry ahead of any entry of that runtime. All runtimes of one
        // factory share the journal.
        journal->add("config " + boot.shared->config.theme);
        return std::make_unique<FakeRuntime>(std::move(boot), journal);
      });
}

}  // namespace sandbox::testing
