// anim_tool [SCRIPT]: a line-command driver over the animation core, for
// tests and development. Commands are read from SCRIPT, or from standard
// input without one; '#' starts a comment line. Fields are separated by
// " | "; numbers are written with 6 decimals, +infinity as "infinite".
//
//   ease TEXT | X X ...        the timing function at each X, or "refused"
//   timing TEXT                the parsed record's fields
//   sample START | END | P     the interpolated value text
//   tokens TEXT                "literal" and number:unit tokens
//   split T, neutral T, canonical T, translate-list T, scale-translate F | T
//                              the transform list routines
//   animations DECLS, transitions DECLS
//                              the declaration records of a declaration list
//   keyframes [dark] TEXT      refreshes over one style element, prints the table
//   node N DECLS, drop N       sets or removes a node's declarations
//   pass T                     a style pass over every node, then the
//                              transitions and the queued events
//   progress N NAME | T ...    an animation's progress at each T, then the events
//   base N NAME                the base value, or "(empty)"
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "animations/base_values.h"
#include "animations/css_animation.h"
#include "animations/declarations.h"
#include "animations/interpolate.h"
#include "animations/keyframes.h"
#include "animations/store.h"
#include "animations/timing.h"
#include "animations/transform_lists.h"
#include "animations/transitions.h"
#include "css/declarations.h"
#include "css/format.h"
#include "css/values.h"

namespace {

using namespace animations;

// The spaces belong to the delimiter, so a bare bar as in "a|b" stays inside one field.
constexpr std::string_view kSeparator = " | ";

// Positive infinity is the one special case; a negative infinity or a NaN goes on to
// css_format_number.
std::string number(double x) {
  if (std::isinf(x) && x > 0) return "infinite";
  return css::css_format_number(x, 6);
}

// The views point into the caller's text, which has to outlive them. The result has at least one
// element, so callers read f[0] without a size check. "a | b | " gives "a", "b" and an empty third
// field.
std::vector<std::string_view> fields(std::string_view text) {
  std::vector<std::string_view> out;
  for (;;) {
    std::size_t at = text.find(kSeparator);
    if (at == std::string_view::npos) break;
    out.push_back(text.substr(0, at));
    text.remove_prefix(at + kSeparator.size());
  }
  out.push_back(text);
  return out;
}

std::vector<double> numbers(std::string_view text) {
  std::vector<double> out;
  for (const std::string& piece : css::css_split_list(text, ' ')) {
    // A piece that does not parse is skipped silently, so the result can be shorter than the list
    // that was typed.
    if (std::optional<double> n = css::css_parse_number(piece)) out.push_back(*n);
  }
  return out;
}

// Accepts whole numbers of either sign. "1.5" gives nullopt, and callers turn that into a usage
// line or ignore the command.
std::optional<std::int64_t> node_id(std::string_view text) {
  std::optional<double> n = css::css_parse_number(text);
  // A NaN fails the floor comparison, because it differs from itself, and an infinity fails the
  // magnitude limit. The limit lies below 2^53, where a double still holds every whole number
  // exactly, so the cast neither rounds nor overflows.
  if (!n || std::floor(*n) != *n || std::fabs(*n) > 9e15) return std::nullopt;
  return static_cast<std::int64_t>(*n);
}

ValueMap declarations_of(std::string_view text) {
  ValueMap map;
  // When a name occurs twice, the declaration the parser yields later replaces the earlier value.
  for (css::InlineDeclaration& d : css::css_parse_declarations(text)) map.insert_or_assign(d.name, d.value);
  return map;
}

const char* event_type(std::uint8_t kind) {
  switch (kind) {
    case kAnimationStartEvent:
      return "animationstart";
    case kAnimationIterationEvent:
      return "animationiteration";
    case kAnimationEndEvent:
      return "animationend";
    // Any kind other than the three animation events is printed as the end of a transition.
    default:
      return "transitionend";
  }
}

// Runs one command line at a time against a single animation store that lives as long as the
// driver, so results depend on earlier lines: node only records declarations, pass turns them into
// animations and transitions, and progress finds only the animations that the last pass left. Text
// is collected in out_ until flush writes it.
class Driver {
 public:
  void run(std::string_view line) {
    std::size_t space = line.find(' ');
    std::string_view command = line.substr(0, space);
    // Without this test, npos + 1 would wrap to 0 and a command with no arguments would receive
    // its own name as the rest. Only one space is removed; further ones stay in the rest.
    std::string_view rest = space == std::string_view::npos ? std::string_view() : line.substr(space + 1);
    if (command == "ease") {
      ease(rest);
    } else if (command == "timing") {
      timing(rest);
    } else if (command == "sample") {
      sample(rest);
    } else if (command == "tokens") {
      tokens(rest);
    } else if (command == "split") {
      split(rest);
    } else if (command == "neutral") {
      out_ += neutral_transform_list(rest) + "\n";
    } else if (command == "canonical") {
      out_ += canonical_transform_list(rest).value_or("none") + "\n";
    } else if (command == "translate-list") {
      out_ += is_translate_list(rest) ? "true\n" : "false\n";
    } else if (command == "scale-translate") {
      std::vector<std::string_view> f = fields(rest);
      std::optional<double> factor = css::css_parse_number(f[0]);
      // The conditional evaluates f[1] only after the field count is known to be 2.
      out_ += factor && f.size() == 2 ? scale_translate_list(*factor, f[1]) + "\n" : "usage: scale-translate F | T\n";
    } else if (command == "animations") {
      animation_decls(rest);
    } else if (command == "transitions") {
      transition_decls(rest);
    } else if (command == "keyframes") {
      keyframes(rest);
    } else if (command == "node") {
      std::size_t at = rest.find(' ');
      std::optional<std::int64_t> id = node_id(rest.substr(0, at));
      if (!id) {
        out_ += "usage: node N DECLS\n";
        return;
      }
      // The new declarations replace the node's whole map and are not merged into it. "node 7"
      // alone stores an empty map, which keeps node 7 in later passes with nothing declared.
      nodes_[*id] = declarations_of(at == std::string_view::npos ? std::string_view() : rest.substr(at + 1));
    } else if (command == "drop") {
      // Only the declarations go here. The store keeps the node's animations and transitions until
      // the next pass clears them.
      if (std::optional<std::int64_t> id = node_id(rest)) nodes_.erase(*id);
    } else if (command == "pass") {
      pass(rest);
    } else if (command == "progress") {
      progress(rest);
    } else if (command == "base") {
      base(rest);
    } else {
      out_ += "unknown command: " + std::string(command) + "\n";
    }
  }

  void flush() {
    std::fwrite(out_.data(), 1, out_.size(), stdout);
    out_.clear();
  }

 private:
  void ease(std::string_view rest) {
    std::vector<std::string_view> f = fields(rest);
    std::optional<TimingFunction> timing = parse_timing_function(store_.caches->timing, f[0]);
    if (!timing) {
      out_ += "refused\n";
      return;
    }
    std::string line;
    // With no second field the list is empty and the output is a blank line.
    for (double x : numbers(f.size() > 1 ? f[1] : std::string_view())) {
      if (!line.empty()) line += ' ';
      line += number(evaluate_timing_function(*timing, x));
    }
    out_ += line + "\n";
  }

  void timing(std::string_view rest) {
    std::optional<TimingFunction> f = parse_timing_function(store_.caches->timing, rest);
    if (!f) {
      out_ += "refused\n";
      return;
    }
    out_ += "kind=" + std::to_string(f->kind) + " x1=" + number(f->x1) + " y1=" + number(f->y1) +
            " x2=" + number(f->x2) + " y2=" + number(f->y2) + " steps=" + std::to_string(f->steps) +
            " position=" + std::to_string(f->position) + " text=" + f->text;
    // The stop list is printed for kind 3 alone, as pairs in stored order.
    if (f->kind == 3) {
      out_ += " stops=";
      for (std::size_t i = 0; i < f->stops.size(); ++i) {
        if (i) out_ += ' ';
        out_ += "(" + number(f->stops[i].first) + "," + number(f->stops[i].second) + ")";
      }
    }
    out_ += '\n';
  }

  void sample(std::string_view rest) {
    std::vector<std::string_view> f = fields(rest);
    // A wrong field count and an unreadable P both end up as an empty optional, so one test covers
    // both.
    std::optional<double> p = f.size() == 3 ? css::css_parse_number(f[2]) : std::nullopt;
    if (!p) {
      out_ += "usage: sample START | END | P\n";
      return;
    }
    out_ += sample_effect(store_.caches->plans, f[0], f[1], *p) + "\n";
  }

  void tokens(std::string_view rest) {
    std::string line;
    for (const ValueToken& t : tokenize_value(rest)) {
      if (!line.empty()) line += ' ';
      // For a number token, text holds what follows the value, so it is printed after the colon; a
      // literal's text is quoted to make its spaces visible.
      line += t.is_number ? number(t.value) + ":" + t.text : "\"" + t.text + "\"";
    }
    out_ += line + "\n";
  }

  void split(std::string_view rest) {
    TransformSplit s = split_transform_functions(rest);
    for (const TransformFunction& f : s.functions) out_ += f.name + " " + f.text + "\n";
    // The quotes show spaces in the leftover: "scale(2) rotate(" leaves " rotate(" with its
    // leading space.
    out_ += "remainder=\"" + s.remainder + "\"\n";
  }

  void animation_decls(std::string_view rest) {
    ValueMap declarations = declarations_of(rest);
    for (const CssAnimationDecl& d : read_animation_declarations(declarations, store_.caches->timing)) {
      out_ += "name=" + d.name + " duration=" + number(d.duration) + " delay=" + number(d.delay) +
              " iterations=" + number(d.iteration_count) + " direction=" + d.direction + " fill=" + d.fill_mode +
              " timing=" + d.timing_function + " paused=" + (d.paused ? "1" : "0") + "\n";
    }
  }

  void transition_decls(std::string_view rest) {
    ValueMap declarations = declarations_of(rest);
    for (const CssTransitionDecl& d : read_transition_declarations(declarations, store_.caches->timing)) {
      out_ += "property=" + d.property + " duration=" + number(d.duration) + " delay=" + number(d.delay) +
              " timing=" + d.timing_function.text + "\n";
    }
  }

  void keyframes(std::string_view rest) {
    // The prefix includes its space, so the word must be followed by text to count as the flag.
    // substr clips at the end, which makes shorter input harmless.
    bool dark = rest.substr(0, 5) == "dark ";
    if (dark) rest.remove_prefix(5);
    refresh_keyframes(store_, style_sheet_key_, StyleTextSource({std::string(rest)}, dark));
    // Orders the rules by name, whatever order the store yields them in. Its keys and pointers
    // refer into store_.keyframes, so that table must not change until the printing below is done.
    std::map<std::string_view, const std::vector<StyleKeyframe>*> sorted;
    for (const auto& [name, frames] : store_.keyframes) sorted.emplace(name, &frames);
    if (sorted.empty()) out_ += "no rules\n";
    for (const auto& [name, frames] : sorted) {
      out_ += "rule " + std::string(name) + "\n";
      for (const StyleKeyframe& k : *frames) {
        out_ += "  " + number(k.offset);
        if (k.easing) out_ += " easing=" + k.easing->text;
        for (std::size_t i = 0; i < k.declarations.size(); ++i) {
          out_ += i ? "; " : " ";
          out_ += k.declarations[i].first + ":" + k.declarations[i].second;
        }
        out_ += '\n';
      }
    }
  }

  // The per-element steps of a style pass over every declared node.
  void pass(std::string_view rest) {
    std::optional<double> now = css::css_parse_number(rest);
    if (!now) {
      out_ += "usage: pass T\n";
      return;
    }
    {
      // The lock covers matching, the transition steps, the clean-up and the replacement of the
      // animations; it is released at the end of this block, before anything is printed.
      std::lock_guard<std::mutex> hold(store_.caches->lock);
      // Collects this pass's animations apart from the store, so store_.animations is not replaced
      // until all nodes have been matched.
      std::map<std::int64_t, std::vector<CssAnimation>> fresh;
      for (const auto& [node, declarations] : nodes_) {
        std::vector<CssAnimationDecl> animations = read_animation_declarations(declarations, store_.caches->timing);
        // A node that declares no animation gets no entry of its own in fresh, and so loses its
        // old animations when fresh takes over.
        if (!animations.empty()) match_css_animations(store_, fresh, node, animations, *now);
        // This runs for every node, even one whose transition list is empty.
        transition_step(store_, node, declarations, read_transition_declarations(declarations, store_.caches->timing),
                        *now);
      }
      // Forgets nodes that were dropped since the last pass. The iterator advances by hand because
      // erase already returns the next element.
      for (auto it = store_.previous_values.begin(); it != store_.previous_values.end();) {
        if (nodes_.contains(it->first)) {
          ++it;
          continue;
        }
        // This must come before the next erase, which destroys the entry that it->first refers to.
        store_.transitions.erase(it->first);
        it = store_.previous_values.erase(it);
      }
      store_.animations = std::move(fresh);
    }
    // Lists all transitions held in the store, not just those begun by this pass.
    for (const auto& [node, by_property] : store_.transitions) {
      for (const auto& [property, t] : by_property) {
        out_ += "transition " + std::to_string(node) + " " + property + " from=" + t.from + " to=" + t.to +
                " start=" + number(t.start_time) + " duration=" + number(t.duration) + " delay=" + number(t.delay) +
                " timing=" + t.timing_function.text + " class=" + std::to_string(t.paint_class) + "\n";
      }
    }
    print_events();
  }

  void progress(std::string_view rest) {
    std::vector<std::string_view> f = fields(rest);
    std::size_t at = f[0].find(' ');
    std::optional<std::int64_t> node = node_id(f[0].substr(0, at));
    // Checking for a missing space here keeps at + 1 below from wrapping to 0.
    if (!node || at == std::string_view::npos || f.size() != 2) {
      out_ += "usage: progress N NAME | T ...\n";
      return;
    }
    std::string_view name = f[0].substr(at + 1);
    // Points into the store's own list, not at a copy, so the progress calls below work on the
    // stored run record.
    CssAnimation* animation = nullptr;
    if (auto list = store_.animations.find(*node); list != store_.animations.end()) {
      for (CssAnimation& a : list->second) {
        // If several animations share the name, the first in the list is used.
        if (a.decl.name == name) {
          animation = &a;
          break;
        }
      }
    }
    if (!animation) {
      out_ += "no animation\n";
      return;
    }
    std::string line;
    // Times are evaluated in the order typed, with the same run record and event queue passed to
    // each call. A time without progress prints "none".
    for (double t : numbers(f[1])) {
      if (!line.empty()) line += ' ';
      std::optional<double> p =
          css_animation_progress(store_.overrides, *node, *animation, animation->run, &store_.events, t);
      line += p ? number(*p) : "none";
    }
    out_ += line + "\n";
    print_events();
  }

  void base(std::string_view rest) {
    std::size_t at = rest.find(' ');
    std::optional<std::int64_t> node = node_id(rest.substr(0, at));
    if (!node || at == std::string_view::npos) {
      out_ += "usage: base N NAME\n";
      return;
    }
    std::string value = animation_node_base_value(store_, *node, rest.substr(at + 1));
    // An empty string would leave an invisible line, so it gets a visible marker.
    out_ += (value.empty() ? "(empty)" : value) + "\n";
  }

  // Empties the queue after printing, so an event is shown once. The pass and progress commands
  // share this queue.
  void print_events() {
    for (const AnimationEvent& e : store_.events) {
      out_ += std::string("event ") + event_type(e.kind) + " " + std::to_string(e.node) + " " + e.name + " " +
              number(e.elapsed) + "\n";
    }
    store_.events.clear();
  }

  AnimationStore store_;
  std::string style_sheet_key_;
  // Being an ordered map, it makes a pass visit nodes in ascending id order.
  std::map<std::int64_t, ValueMap> nodes_;
  std::string out_;
};

}  // namespace

// Returns 2 if the script cannot be opened and 0 otherwise, even when commands were refused or
// unknown.
int main(int argc, char** argv) {
  std::ifstream file;
  if (argc > 1) {
    // Binary mode leaves line ends untranslated on every platform; the loop below removes the
    // carriage return itself.
    file.open(argv[1], std::ios::binary);
    if (!file) {
      std::fprintf(stderr, "anim_tool: cannot open %s\n", argv[1]);
      return 2;
    }
  }
  // The file is declared outside the branch above because this reference needs it until the loop
  // ends.
  std::istream& in = argc > 1 ? file : std::cin;
  Driver driver;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Tested after the carriage return is gone, so a blank line with a CRLF ending is skipped too.
    // A '#' counts only in the first column.
    if (line.empty() || line[0] == '#') continue;
    driver.run(line);
    driver.flush();
  }
  return 0;
}
