// anim_dump [SCENARIO]: runs the real per-frame animation step over a small
// fake widget document, for tests and development. The scenario is read
// from the file, or from standard input without one.
//
//   style TEXT              a style element holding TEXT, after the others
//   theme dark|light        the dark flag
//   node N DECLS            node N is live and declares DECLS
//   remove N                node N leaves the document
//   anim JSON               an "anim" message at the current time, then a step
//   stop                    the document's violation flag is set
//   stats                   the sizes of the store's tables
//   at MS LINE              LINE runs just before the first frame at or after MS
//   frames MS ...           for each time: its scheduled lines, a step, the output
//
// A frame prints "t=MS need-frame=0|1" (or "t=MS stopped"), the applied
// values, the events taken since the last frame and the costly animations.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "animations/activity.h"
#include "animations/css_animation.h"
#include "animations/frame_step.h"
#include "animations/keyframes.h"
#include "animations/node_sample.h"
#include "animations/script_animations.h"
#include "animations/store.h"
#include "css/declarations.h"
#include "css/format.h"
#include "css/values.h"
#include "widget-sandbox/json/json.h"

namespace {

using namespace animations;

std::string number(double x) { return css::css_format_number(x, 6); }

// Any kind other than the three named prints as transitionend.
const char* event_name(std::uint8_t kind) {
  switch (kind) {
    case kAnimationStartEvent: return "animationstart";
    case kAnimationIterationEvent: return "animationiteration";
    case kAnimationEndEvent: return "animationend";
    default: return "transitionend";
  }
}

// The fake widget document and the renderer's side of a frame over it.
class DumpHost final : public AnimationStepHost {
 public:
  // Builds the sheets at once, since style_sheets dereferences the pointer even when no style line
  // has been read. The store is kept by reference and must outlive the host.
  explicit DumpHost(AnimationStore& store) : store_(store) { rebuild_sheets(); }

  // The document.
  void add_style(std::string text) {
    styles_.push_back(std::move(text));
    // Replaces the whole source object, so a reference obtained from style_sheets is dead after a
    // style or theme change.
    rebuild_sheets();
  }
  void set_dark(bool dark) {
    dark_ = dark;
    rebuild_sheets();
  }
  void set_node(std::int64_t node, std::string_view text) {
    ValueMap& values = nodes_[node];
    // A node line replaces the earlier declarations instead of adding to them. Within one line,
    // the last declaration of a name wins.
    values.clear();
    for (css::InlineDeclaration& d : css::css_parse_declarations(text)) values[d.name] = std::move(d.value);
    // Makes the next collection hand out a new serial, whichever arguments it is called with.
    ++version_;
  }
  void remove_node(std::int64_t node) {
    nodes_.erase(node);
    ++version_;
  }
  void stop() { stopped_ = true; }
  void set_time(double ms) { now_ = ms; }
  double time() const { return now_; }

  // What the frame left for printing.
  const AnimatedValues& applied() const { return applied_; }
  // Leaves the list empty, so each event is printed once.
  std::vector<AnimationEvent> take_events() { return std::exchange(events_, {}); }

  bool stopped() const override { return stopped_; }
  bool fatal() const override { return false; }
  double now_ms() override { return now_; }
  const StyleSheetSource& style_sheets() const override { return *sheets_; }
  bool node_live(std::int64_t node) const override { return nodes_.contains(node); }

  // Chooses nodes in one of two ways: with triggers, every node that declares at least one of
  // them; without, the listed nodes that exist. In both cases only the requested names are copied.
  DeclaredValues collect_declared_values(std::span<const std::string> names, std::span<const std::string> triggers,
                                         std::span<const std::int64_t> nodes) override {
    std::string key;
    // Joins the three arguments into one key, with '|' between them so that a name cannot pass for
    // a trigger. Names {opacity}, no triggers and nodes {1, 2} give "opacity,||1,2,".
    for (const std::string& n : names) key += n + ",";
    key += "|";
    for (const std::string& t : triggers) key += t + ",";
    key += "|";
    for (std::int64_t n : nodes) key += std::to_string(n) + ",";
    DeclaredValues result;
    auto gather = [&](std::int64_t node, const ValueMap& declared) {
      // Creates the node's entry before looking at the names, so a chosen node that declares none
      // of them still appears, with an empty map.
      ValueMap& out = result.by_node[node];
      for (const std::string& name : names) {
        // An empty value counts as not declared, here and in the trigger test below.
        if (auto found = declared.find(name); found != declared.end() && !found->second.empty()) {
          out[name] = found->second;
        }
      }
    };
    if (!triggers.empty()) {
      for (const auto& [node, declared] : nodes_) {
        bool selected = std::any_of(triggers.begin(), triggers.end(), [&](const std::string& t) {
          auto found = declared.find(t);
          return found != declared.end() && !found->second.empty();
        });
        if (selected) gather(node, declared);
      }
    } else {
      for (std::int64_t node : nodes) {
        if (auto found = nodes_.find(node); found != nodes_.end()) gather(node, found->second);
      }
    }
    // A key seen for the first time starts as (0, 0). Real serials begin at 1, so serial 0 marks
    // it as new even while version_ is still 0. The same arguments then keep their serial until a
    // node is set or removed.
    auto& [version, serial] = collections_[key];
    if (serial == 0 || version != version_) {
      version = version_;
      serial = ++serials_;
    }
    result.serial = serial;
    // Remembers the nodes of the latest collection only; compute_animated_styles samples these.
    last_nodes_.clear();
    for (const auto& [node, values] : result.by_node) last_nodes_.push_back(node);
    return result;
  }

  void build_layers(double) override {}

  // What the animated style application does besides layers.
  AnimatedValues compute_animated_styles(double seconds) override {
    for (auto& [node, list] : store_.animations) {
      for (CssAnimation& animation : list) {
        // An animation whose keyframes rule does not exist is passed over, so this loop makes no
        // events for it.
        if (!store_.keyframes.contains(animation.decl.name)) continue;
        // The returned progress is not used; the call is made for the run state and the event list
        // it is handed.
        css_animation_progress(store_.overrides, node, animation, animation.run, &store_.events, seconds);
      }
    }
    // Both loops erase while iterating, so each step continues from the iterator that erase
    // returns.
    for (auto by_node = store_.transitions.begin(); by_node != store_.transitions.end();) {
      const OverrideMap* overrides = nullptr;
      if (auto found = store_.overrides.find(by_node->first); found != store_.overrides.end()) {
        overrides = &found->second;
      }
      auto& transitions = by_node->second;
      for (auto t = transitions.begin(); t != transitions.end();) {
        std::optional<double> elapsed = transition_elapsed(overrides, t->first, t->second, seconds);
        // A transition without an elapsed time is removed silently, with no transitionend.
        if (!elapsed) {
          t = transitions.erase(t);
        } else if (*elapsed - t->second.delay >= t->second.duration) {
          // With a delay of 0.5 and a duration of 1, an elapsed 1.4 leaves 0.9 and runs on, while
          // 1.5 ends it. The event reports the duration without the delay, and it is recorded
          // before the erase because that destroys the key and values it copies.
          store_.events.push_back({t->first, by_node->first, t->second.duration, kTransitionEndEvent});
          t = transitions.erase(t);
        } else {
          ++t;
        }
      }
      // Drops a node's entry together with its last transition, so the table holds no empty nodes.
      by_node = transitions.empty() ? store_.transitions.erase(by_node) : std::next(by_node);
    }
    // Script animations may target nodes that the last collection did not contain. Sorting brings
    // duplicates together for unique, so a node found both ways is sampled once.
    std::vector<std::int64_t> nodes = last_nodes_;
    for (const auto& [id, a] : store_.script_animations) nodes.push_back(a.target);
    std::sort(nodes.begin(), nodes.end());
    nodes.erase(std::unique(nodes.begin(), nodes.end()), nodes.end());
    AnimatedValues result;
    for (std::int64_t node : nodes) {
      std::vector<AnimatedValue> values = sample_node_animations(store_, static_cast<std::uint64_t>(node), seconds);
      keep_last_of_each_name(values);
      // Nodes without values get no entry and so print nothing.
      if (!values.empty()) result[static_cast<std::uint64_t>(node)] = std::move(values);
    }
    return result;
  }

  void emit_animation_events(bool) override {
    // Events gather here across steps, because an anim line runs a step without printing; the next
    // frame that is not stopped prints them all.
    for (AnimationEvent& e : store_.events) events_.push_back(std::move(e));
    store_.events.clear();
  }
  // Replaces the previous values whole, so a frame prints the result of its own step only.
  void apply_animated_values(AnimatedValues values) override { applied_ = std::move(values); }
  void run_paint_check() override {}

 private:
  void rebuild_sheets() { sheets_ = std::make_unique<StyleTextSource>(styles_, dark_); }

  AnimationStore& store_;
  std::vector<std::string> styles_;
  std::unique_ptr<StyleTextSource> sheets_;
  std::map<std::int64_t, ValueMap> nodes_;
  std::map<std::string, std::pair<std::uint64_t, std::uint64_t>> collections_;  // arguments -> (version, serial)
  std::vector<std::int64_t> last_nodes_;
  AnimatedValues applied_;
  std::vector<AnimationEvent> events_;
  std::uint64_t version_ = 0;
  std::uint64_t serials_ = 0;
  double now_ = 0;
  bool dark_ = false;
  bool stopped_ = false;
};

// Reads scenario lines one at a time. The store, the step state and the host live as long as the
// driver, so each line acts on what the earlier ones left.
class Driver {
 public:
  Driver() : host_(store_) {}

  void run_line(std::string_view line) {
    auto [word, rest] = split(line);
    if (word == "style") {
      host_.add_style(std::string(rest));
    } else if (word == "theme") {
      host_.set_dark(rest == "dark");
    } else if (word == "node") {
      auto [id, decls] = split(rest);
      host_.set_node(to_id(id), decls);
    } else if (word == "remove") {
      host_.remove_node(to_id(rest));
    } else if (word == "anim") {
      std::optional<sandbox::JsonValue> message = sandbox::json_parse(rest);
      if (!message) {
        std::cout << "anim: not JSON\n";
        return;
      }
      double offset = 0;
      if (const sandbox::JsonValue* now = sandbox::json_object_get(*message, "now"); now && now->is_number()) {
        // The message carries the sender's clock, and the offset is the distance to the host's, in
        // milliseconds: a "now" of 1000 at host time 1500 gives 500. Without a numeric "now" it
        // stays 0.
        offset = host_.time() - now->as_number();
      }
      apply_anim_message(store_, *message, offset);
      // Steps at the time of the latest frame, or at 0 before the first, since only a frame moves
      // the clock.
      run_animation_step(state_, store_, host_);
    } else if (word == "stop") {
      host_.stop();
    } else if (word == "stats") {
      std::size_t overrides = 0;
      for (const auto& [node, entries] : store_.overrides) overrides += entries.size();
      std::size_t transitions = 0;
      for (const auto& [node, entries] : store_.transitions) transitions += entries.size();
      std::size_t css = 0;
      for (const auto& [node, list] : store_.animations) css += list.size();
      std::cout << "css " << css << " transitions " << transitions << " script " << store_.script_animations.size()
                << " overrides " << overrides << " rules " << store_.keyframes.size() << "\n";
    } else if (word == "at") {
      auto [ms, scheduled] = split(rest);
      scheduled_.push_back({parse(ms), std::string(scheduled)});
    } else if (word == "frames") {
      std::string_view times = rest;
      while (!times.empty()) {
        auto [ms, more] = split(times);
        frame(parse(ms));
        times = more;
      }
    } else if (!word.empty() && word[0] != '#') {
      std::cout << "unknown line: " << line << "\n";
    }
  }

 private:
  // Splits off the first word and strips the spaces before the rest: "at 100 stop" gives "at" and
  // "100 stop". Both parts are views into the given text, which must outlive them.
  static std::pair<std::string_view, std::string_view> split(std::string_view text) {
    std::size_t space = text.find(' ');
    if (space == std::string_view::npos) return {text, {}};
    std::string_view rest = text.substr(space + 1);
    while (!rest.empty() && rest.front() == ' ') rest.remove_prefix(1);
    return {text.substr(0, space), rest};
  }
  // Text that is not a number becomes 0, so a mistyped node id addresses node 0 without any
  // message.
  static double parse(std::string_view text) { return css::css_parse_number(text).value_or(0); }
  static std::int64_t to_id(std::string_view text) { return static_cast<std::int64_t>(parse(text)); }

  void frame(double ms) {
    // The clock moves first, so that a scheduled anim line computes its offset and its step at
    // this frame's time.
    host_.set_time(ms);
    for (auto it = scheduled_.begin(); it != scheduled_.end();) {
      if (it->first <= ms) {
        std::string line = std::move(it->second);
        it = scheduled_.erase(it);
        run_line(line);
      } else {
        ++it;
      }
    }
    std::cout << "t=" << number(ms);
    // Tested after the scheduled lines, so "at 200 stop" already affects the frame at 200. A
    // stopped frame neither steps nor prints values or events.
    if (host_.stopped()) {
      std::cout << " stopped\n";
      return;
    }
    run_animation_step(state_, store_, host_);
    // Scenario times are milliseconds, but the store's functions work in seconds, hence the
    // division here and below.
    std::cout << " need-frame=" << (animations_need_frame(store_, {}, ms / 1000) ? 1 : 0) << "\n";
    for (const auto& [node, values] : host_.applied()) {
      for (const AnimatedValue& v : values) std::cout << "  " << node << " " << v.property << ": " << v.value << "\n";
    }
    for (const AnimationEvent& e : host_.take_events()) {
      std::cout << "  event " << event_name(e.kind) << " " << e.node << " " << e.name << " " << number(e.elapsed)
                << "\n";
    }
    std::vector<CostlyAnimation> costly;
    list_costly_animations(store_, &costly, ms / 1000);
    for (const CostlyAnimation& c : costly) {
      // Kind 'w' is identified by its numeric id, the others by name.
      std::cout << "  costly " << static_cast<char>(c.kind) << " " << c.node << " "
                << (c.kind == 'w' ? std::to_string(c.animation_id) : c.name) << "\n";
    }
  }

  // Must stay declared before host_: members are built in this order and destroyed in reverse, and
  // the host keeps a reference to the store.
  AnimationStore store_;
  StepState state_;
  DumpHost host_;
  std::vector<std::pair<double, std::string>> scheduled_;
};

}  // namespace

int main(int argc, char** argv) {
  std::ifstream file;
  if (argc > 1) {
    // Binary mode leaves line endings as they are, so the loop below strips a trailing '\r'
    // itself; otherwise it would end up in the last word of a line.
    file.open(argv[1], std::ios::binary);
    if (!file) {
      std::fprintf(stderr, "anim_dump: cannot read %s\n", argv[1]);
      return 1;
    }
  }
  std::istream& in = argc > 1 ? static_cast<std::istream&>(file) : std::cin;
  Driver driver;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    driver.run_line(line);
  }
  return 0;
}
