/*
 * Interprets a text script that drives the paint, font, text and image code directly and prints
 * what comes back. run_paint_script splits the text into lines and hands them to one Runner, whose
 * run skips blank lines and comments and gives the words of the rest to command. Commands that
 * take a block run its lines through run again, from inside the drawing callback. The commands
 * share one container over one fake client, so clips, layers, canvases, fonts and diagnostics
 * carry over from line to line. A BadLine thrown at any depth ends the script with its line
 * number.
 */
#include "document/testing/paint_script.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <optional>
#include <vector>

#include "document/client_requests.h"
#include "document/images.h"
#include "document/borders.h"
#include "document/drawing.h"
#include "document/paint_state.h"
#include "document/text_runs.h"
#include "document/widget_container.h"
#include "document/testing/display_list_lines.h"
#include "document/testing/fake_client.h"
#include "folia/testing/recording_container.h"

namespace document::testing {
namespace {

using folia::testing::quote_text;

struct BadLine {
  std::string what;
};

// Words of a line; a word in double quotes may hold spaces and the escapes
// \\, \", \n, \t, \r and \xHH.
std::vector<std::string> split_words(std::string_view line) {
  // A quote opens a quoted word only at a word's start; inside a plain word it is an ordinary
  // character, as is a backslash. The closing quote ends the word at once, even with no space
  // after it, and "" gives an empty word.
  std::vector<std::string> words;
  std::size_t i = 0;
  while (i < line.size()) {
    if (line[i] == ' ' || line[i] == '\t') {
      ++i;
      continue;
    }
    std::string w;
    if (line[i] != '"') {
      while (i < line.size() && line[i] != ' ' && line[i] != '\t') w += line[i++];
      words.push_back(std::move(w));
      continue;
    }
    ++i;
    while (true) {
      if (i >= line.size()) throw BadLine{"an unclosed quote"};
      const char c = line[i++];
      if (c == '"') break;
      if (c != '\\') {
        w += c;
        continue;
      }
      if (i >= line.size()) throw BadLine{"an unclosed quote"};
      const char e = line[i++];
      switch (e) {
        case 'n': w += '\n'; break;
        case 't': w += '\t'; break;
        case 'r': w += '\r'; break;
        case 'f': w += '\f'; break;
        case 'x': {
          const auto b = i + 2 <= line.size() ? bytes_from_hex(line.substr(i, 2)) : std::nullopt;
          if (!b) throw BadLine{"a bad \\x escape"};
          w += *b;
          i += 2;
          break;
        }
        default: w += e;
      }
    }
    words.push_back(std::move(w));
  }
  return words;
}

// The whole word must be consumed, so "1.5px", "+1" and an empty word throw.
float to_float(const std::string& s) {
  float v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) throw BadLine{"not a number: " + s};
  return v;
}

// A value outside T throws instead of wrapping: 256 for a std::uint8_t and -1 for an unsigned type
// are both refused.
template <typename T>
T to_int(const std::string& s) {
  T v = 0;
  const auto r = std::from_chars(s.data(), s.data() + s.size(), v);
  if (r.ec != std::errc() || r.ptr != s.data() + s.size()) throw BadLine{"not an integer: " + s};
  return v;
}

// Bytes come in the order red, green, blue, alpha: ff000080 is red 255 at alpha 128. The casts
// keep a byte of 0x80 or more from turning negative on the way.
folia::WebColor to_color(const std::string& s) {
  const auto b = s.size() == 8 ? bytes_from_hex(s) : std::nullopt;
  if (!b) throw BadLine{"not a colour: " + s};
  return folia::WebColor::rgba(static_cast<std::uint8_t>((*b)[0]), static_cast<std::uint8_t>((*b)[1]),
                               static_cast<std::uint8_t>((*b)[2]), static_cast<std::uint8_t>((*b)[3]));
}

// Path text of M, L, Q, C and Z with space-separated numbers.
folia::SvgPath to_path(std::string_view text) {
  folia::SvgPath p;
  std::size_t i = 0, needed = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == ' ' || c == ',') {
      ++i;
      continue;
    }
    const std::string_view letters = "MLQCZ";
    // A letter's place in this string is cast to PathVerb and also indexes kNumbers, so the
    // string, the table and the enum must keep one order.
    const std::size_t verb = letters.find(c);
    if (verb != std::string_view::npos) {
      // `needed` is how many numbers the current verb still lacks. In "M0 0L10 0Z" M sets it to 2
      // and its two numbers bring it to 0 before L.
      if (needed) throw BadLine{"a path verb short of numbers"};
      static constexpr std::size_t kNumbers[] = {2, 2, 4, 6, 0};
      p.verbs.push_back(static_cast<folia::PathVerb>(verb));
      needed = kNumbers[verb];
      ++i;
      continue;
    }
    std::size_t end = i;
    // A number also ends at a verb letter, so 0L10 splits without a space; a minus sign doesn't
    // end one, and 1-2 fails in to_float.
    while (end < text.size() && text[end] != ' ' && text[end] != ',' && letters.find(text[end]) == std::string_view::npos) {
      ++end;
    }
    // A verb doesn't repeat by itself: the 20 in "L10 0 20 0" finds `needed` at 0 and throws.
    if (!needed) throw BadLine{"a number outside a path verb"};
    p.points.push_back(to_float(std::string(text.substr(i, end - i))));
    --needed;
    i = end;
  }
  if (needed) throw BadLine{"a path verb short of numbers"};
  return p;
}

folia::FilterFunction to_filter(const std::string& word) {
  // The index in this table is cast to FilterKind, so the names must stay in the enum's order;
  // indexes 0 and 9 are also tested by number below.
  static constexpr std::string_view kNames[] = {"blur",      "brightness", "contrast", "grayscale", "hue-rotate",
                                                "invert",    "opacity",    "saturate", "sepia",     "drop-shadow"};
  std::vector<std::string> parts;
  std::size_t b = 0;
  // Runs one step past the end so that the last part is stored too; `parts` therefore has at least
  // one entry, and parts[0] exists even for an empty word.
  for (std::size_t i = 0; i <= word.size(); ++i) {
    if (i == word.size() || word[i] == ':') {
      parts.push_back(word.substr(b, i - b));
      b = i + 1;
    }
  }
  folia::FilterFunction f;
  std::size_t code = 0;
  while (code < 10 && kNames[code] != parts[0]) ++code;
  if (code == 10) throw BadLine{"not a filter: " + word};
  f.kind = static_cast<folia::FilterKind>(code);
  // drop-shadow:2:3:4:ff0000ff splits into five parts, name included.
  if (code == 9) {
    if (parts.size() != 5) throw BadLine{"drop-shadow takes DX:DY:BLUR:COLOUR"};
    f.offset_x = folia::CssLength::px(to_float(parts[1]));
    f.offset_y = folia::CssLength::px(to_float(parts[2]));
    f.blur = folia::CssLength::px(to_float(parts[3]));
    f.color = parts[4] == "current" ? folia::WebColor::current() : to_color(parts[4]);
  } else {
    if (parts.size() != 2) throw BadLine{"a filter takes one value: " + word};
    // blur:4 stores a length of 4 px; the other one-value filters store a bare number, so
    // opacity:0.5 sets amount to 0.5.
    if (code == 0) {
      f.blur = folia::CssLength::px(to_float(parts[1]));
    } else {
      f.amount = to_float(parts[1]);
    }
  }
  return f;
}

// run and command call each other, run for a range of lines and command for one of them, so blocks
// nest as deep as the script does.
class Runner {
 public:
  Runner(std::vector<std::string> lines, std::string& out)
      : lines_(std::move(lines)), out_(out),
        container_(std::make_shared<remote::RendererEnd>(client_.sink(), remote::RendererCaps())),
        end_(*container_.remote), state_(container_.paint), store_(container_.images),
        canvases_(container_.live_canvases), diagnostics_(container_.diagnostics),
        images_{store_, canvases_, diagnostics_, &end_} {
    // In force until a viewport command changes it.
    container_.viewport_width = 320;
    container_.viewport_height = 50;
  }

  // Runs lines [from, to).
  void run(std::size_t from, std::size_t to) {
    for (std::size_t i = from; i < to; ++i) {
      // Stored before the line is parsed, so that a BadLine from split_words or from a nested
      // block is reported at the line that caused it.
      line_ = i;
      const std::string_view text = lines_[i];
      const std::size_t first = text.find_first_not_of(" \t");
      if (first == std::string_view::npos || text[first] == '#') continue;
      // command answers the last line it used, so the loop goes on after a block instead of
      // running its lines again.
      i = command(split_words(text), i, to);
    }
  }

  FakeClient& client() { return client_; }
  remote::RendererEnd& end() { return end_; }
  std::size_t line() const { return line_; }

 private:
  void print(std::string line) {
    out_ += line;
    out_ += '\n';
  }

  // The block that follows line `at`: "{" on the next line up to its "}".
  // Answers the first and the end line of its body.
  std::pair<std::size_t, std::size_t> block(std::size_t at, std::size_t to) {
    // A brace counts only when it stands alone on its line, blanks aside, so braces in a command's
    // text don't matter.
    auto bare = [&](std::size_t i) {
      const std::string& l = lines_[i];
      const std::size_t b = l.find_first_not_of(" \t"), e = l.find_last_not_of(" \t");
      return b == std::string::npos ? std::string() : l.substr(b, e - b + 1);
    };
    // Bounded by `to`, so a block can't reach past the end of the one around it.
    if (at + 1 >= to || bare(at + 1) != "{") throw BadLine{"a block must follow on the next line"};
    int depth = 0;
    for (std::size_t i = at + 1; i < to; ++i) {
      const std::string l = bare(i);
      if (l == "{") ++depth;
      if (l == "}" && --depth == 0) return {at + 2, i};
    }
    throw BadLine{"an unclosed block"};
  }

  std::array<float, 4> rect_at(const std::vector<std::string>& w, std::size_t at) {
    if (w.size() < at + 4) throw BadLine{"a rectangle needs X Y W H"};
    return {to_float(w[at]), to_float(w[at + 1]), to_float(w[at + 2]), to_float(w[at + 3])};
  }

  // `[element N]` at `at`: sets the tracked flag and the index.
  std::size_t element_at(const std::vector<std::string>& w, std::size_t at, bool& tracked, std::uint32_t& element) {
    if (at < w.size() && w[at] == "element") {
      if (at + 1 >= w.size()) throw BadLine{"element needs N"};
      tracked = true;
      element = to_int<std::uint32_t>(w[at + 1]);
      return at + 2;
    }
    // Unchanged when there is no `element`, so the caller reads on from the same word.
    return at;
  }

  folia::SvgShape shape_of(const std::string& rule, const std::string& path) {
    folia::SvgShape s;
    s.path = to_path(path);
    s.even_odd = to_int<int>(rule) == 1;
    return s;
  }

  std::string failure() { return " failure=" + quote_text(remote::first_failure(end_)); }

  // `n` counts the command word itself: the 12 for layer is the command, an opacity, six transform
  // numbers and a four-number rectangle.
  void need(const std::vector<std::string>& w, std::size_t n) {
    if (w.size() < n) throw BadLine{"too few words for " + w[0]};
  }

  // Runs one command at line `at`; answers the last line it used.
  std::size_t command(const std::vector<std::string>& w, std::size_t at, std::size_t to) {
    // One chain of branches keyed by the first word. A branch without a block ends by answering
    // `at`; filter and group answer the line of their closing brace.
    const std::string& c = w[0];
    if (c == "clip") {
      const auto r = rect_at(w, 1);
      std::array<float, 8> radii{};
      // 13 words carry eight radii and 5 none, in which case they stay 0; other counts are
      // refused.
      if (w.size() == 13) {
        for (std::size_t i = 0; i < 8; ++i) radii[i] = to_float(w[5 + i]);
      } else if (w.size() != 5) {
        throw BadLine{"clip takes X Y W H [R1 ... R8]"};
      }
      push_clip_rect(state_, r, radii);
    } else if (c == "pop-clip") {
      pop_clip(state_);
    } else if (c == "suspend") {
      suspend_clips(state_);
    } else if (c == "resume") {
      resume_clips(state_);
    } else if (c == "layer") {
      need(w, 12);
      folia::PaintLayer l;
      l.opacity = to_float(w[1]);
      for (std::size_t i = 0; i < 6; ++i) l.transform[i] = to_float(w[2 + i]);
      const auto r = rect_at(w, 8);
      l.bounds = {r[0], r[1], r[2], r[3]};
      std::size_t i = 12;
      // The optional words must come in this order, backface and then element N, and a word left
      // over is an error rather than being ignored.
      if (i < w.size() && w[i] == "backface") {
        l.backface_hidden = true;
        ++i;
      }
      i = element_at(w, i, l.tracked, l.element);
      if (i != w.size()) throw BadLine{"unexpected " + w[i]};
      push_layer(state_, l);
    } else if (c == "pop-layer") {
      pop_layer(state_);
    } else if (c == "layer-transforms") {
      std::string line = "layer-transforms";
      for (const Affine& t : state_.layer_transforms) {
        line += ' ';
        for (std::size_t i = 0; i < 6; ++i) line += (i ? "," : "") + float_text(t[i]);
      }
      print(line);
    } else if (c == "shadow") {
      need(w, 10);
      folia::ShadowRecord s;
      s.offset_x = to_float(w[5]);
      s.offset_y = to_float(w[6]);
      s.blur = to_float(w[7]);
      s.spread = to_float(w[8]);
      s.color = to_color(w[9]);
      s.inset = w.size() > 10 && w[10] == "inset";
      draw_box_shadow(state_, rect_at(w, 1), {}, s);
    } else if (c == "path-clip") {
      need(w, 3);
      push_clip_path(state_, shape_of(w[1], w[2]));
    } else if (c == "contains") {
      need(w, 5);
      const bool in = path_contains_point(shape_of(w[1], w[4]), to_float(w[2]), to_float(w[3]));
      print(in ? "contains true" : "contains false");
    } else if (c == "shape") {
      need(w, 5);
      folia::SvgShape s = shape_of(w[3], w[4]);
      if (w[1] != "-") {
        if (!w[1].starts_with("fill=")) throw BadLine{"FILL is fill=COLOUR or -"};
        s.has_fill = true;
        s.fill_color = to_color(w[1].substr(5));
      }
      if (w[2] != "-") {
        const std::size_t colon = w[2].find(':');
        if (!w[2].starts_with("stroke=") || colon == std::string::npos) throw BadLine{"STROKE is stroke=COLOUR:WIDTH or -"};
        s.has_stroke = true;
        // For stroke=ff0000ff:2 the colon is at 15, so the colour is the 8 characters from 7 and
        // the width is the text from 16.
        s.stroke_color = to_color(w[2].substr(7, colon - 7));
        s.stroke_width = to_float(w[2].substr(colon + 1));
      }
      draw_vector_shape(state_, s);
    } else if (c == "filter" || c == "backdrop") {
      const auto r = rect_at(w, 1);
      folia::PaintFilter f;
      f.bounds = {r[0], r[1], r[2], r[3]};
      std::vector<folia::FilterFunction> functions;
      // element_at answers 7 when `element N` is there and 5 otherwise, so the filters start at
      // the right word either way.
      for (std::size_t i = element_at(w, 5, f.tracked, f.element); i < w.size(); ++i) functions.push_back(to_filter(w[i]));
      f.filters = functions;
      if (c == "backdrop") {
        draw_backdrop_filter(state_, f);
        return at;
      }
      // The block is found before drawing starts, so an unclosed one throws before anything is
      // drawn. Its lines then run inside the callback, and the body is passed over afterwards even
      // if the callback was not called.
      const auto [first, last] = block(at, to);
      draw_filtered(state_, f, [&, first = first, last = last] { run(first, last); });
      return last;
    } else if (c == "group") {
      need(w, 6);
      const std::string key = w[1];
      const auto [first, last] = block(at, to);
      // Set by the callback so the printed line can tell a group drawn by running the body from
      // one drawn without it, which is printed as cached.
      bool called = false;
      const bool drawn = draw_cached_group(state_, rect_at(w, 2), to_int<std::uint64_t>(key), [&, first = first, last = last] {
        called = true;
        run(first, last);
      });
      line_ = last;
      print("group " + key + (drawn ? (called ? " drawn callback" : " drawn cached") : " not-drawn"));
      return last;
    } else if (c == "repeat") {
      need(w, 3);
      const auto n = to_int<std::uint64_t>(w[1]);
      // The inner command is cut from the raw line and split anew, so its quotes and escapes are
      // read as usual. In "repeat 3 suspend" p goes 6, 7, 8, 9: past the word, to the count, past
      // it, to suspend.
      const std::string& l = lines_[at];
      // The rest of the line after the count.
      std::size_t p = l.find("repeat") + 6;
      p = l.find_first_not_of(" \t", p);
      p = l.find_first_of(" \t", p);
      p = l.find_first_not_of(" \t", p);
      const std::vector<std::string> inner = split_words(std::string_view(l).substr(p));
      // The end is at + 1, so an inner command that needs a block finds none and throws. A count
      // of 0 runs nothing.
      for (std::uint64_t k = 0; k < n; ++k) command(inner, at, at + 1);
    } else if (c == "cursor") {
      need(w, 2);
      std::string_view text = w[1];
      // The length is in bytes and can cut a UTF-8 character in two; one beyond the end takes the
      // whole text.
      if (w.size() > 2) text = text.substr(0, to_int<std::size_t>(w[2]));
      set_cursor_text(state_, text);
    } else if (c == "show-cursor") {
      print("cursor " + quote_text(state_.cursor_text));
    } else if (c == "set") {
      need(w, 3);
      const bool on = to_int<int>(w[2]) != 0;
      if (w[1] == "disabled") {
        state_.paint_disabled = on;
      } else if (w[1] == "degraded") {
        state_.effects_degraded = on;
      } else {
        throw BadLine{"set disabled|degraded 0|1"};
      }
    } else if (c == "keep") {
      need(w, 2);
      state_.translucency_keep.insert(to_int<std::uint32_t>(w[1]));
    } else if (c == "effect-color") {
      need(w, 4);
      folia::WebColor color = to_color(w[3]);
      color.is_current_color = to_int<std::uint8_t>(w[2]);
      state_.effect_colors[to_int<std::uint32_t>(w[1])] = color;
    } else if (c == "paint") {
      // Takes the items away, so a later paint prints only what was drawn since. Open clips and
      // layer transforms stay in the state and are only counted.
      const DisplayList items = std::exchange(state_.items, {});
      for (const std::string& l : display_list_lines(items)) print(l);
      print("open-clips " + std::to_string(state_.open_clips.size()) + " layer-transforms " +
            std::to_string(state_.layer_transforms.size()));
    } else if (c == "viewport") {
      need(w, 3);
      container_.viewport_width = to_float(w[1]);
      container_.viewport_height = to_int<std::int32_t>(w[2]);
    } else if (c == "create-font") {
      need(w, 3);
      folia::FontDescription d;
      d.family = w[1];
      d.size = to_float(w[2]);
      std::size_t i = 3;
      // Weight and style go by position and only while words have no "=": "F 16 700 letter=2" sets
      // the weight and leaves the style at its default.
      if (i < w.size() && w[i].find('=') == std::string::npos) d.weight = to_int<std::int32_t>(w[i++]);
      if (i < w.size() && w[i].find('=') == std::string::npos) d.style = to_int<std::int32_t>(w[i++]);
      for (; i < w.size(); ++i) {
        const std::size_t eq = w[i].find('=');
        // A word without "=" is taken whole as the key with an empty value, so a third positional
        // word ends in an error.
        const std::string key = w[i].substr(0, eq), value = eq == std::string::npos ? "" : w[i].substr(eq + 1);
        if (key == "decoration") {
          d.decoration_line = to_int<std::uint32_t>(value);
        } else if (key == "letter") {
          d.letter_spacing = to_float(value);
        } else if (key == "word") {
          d.word_spacing = to_float(value);
        } else if (key == "decoration-color") {
          d.decoration_color = value == "current" ? folia::WebColor::current() : to_color(value);
        } else {
          throw BadLine{"unexpected " + w[i]};
        }
      }
      const folia::FontRecord f = container_.create_font(d);
      const folia::FontMetrics& m = f.metrics;
      print("font handle=" + std::to_string(f.handle) + " size=" + float_text(m.size) + " height=" +
            float_text(m.height) + " ascent=" + float_text(m.ascent) + " descent=" + float_text(m.descent) +
            " x_height=" + float_text(m.x_height) + " sixth=" + float_text(m.ch_width) + " shifts=" +
            float_text(m.sub_shift) + "," + float_text(m.super_shift) +
            " decorated=" + ((m.status & 1) ? "true" : "false"));
    } else if (c == "text") {
      need(w, 7);
      const folia::WebColor color = w.size() > 7 ? to_color(w[7]) : folia::WebColor::rgba(0, 0, 0, 255);
      container_.draw_text(nullptr, w[6], to_int<std::uint64_t>(w[1]), color, rect_at(w, 2));
    } else if (c == "marker") {
      need(w, 8);
      folia::MarkerRecord m;
      const auto type = to_int<std::uint32_t>(w[1]);
      if (type >= folia::kListStyleTypeCount) throw BadLine{"not a list-style type: " + w[1]};
      m.type = static_cast<folia::ListStyleType>(type);
      m.index = to_int<std::int32_t>(w[2]);
      const auto r = rect_at(w, 3);
      m.box = {r[0], r[1], r[2], r[3]};
      m.font = to_int<std::uint64_t>(w[7]);
      m.color = w.size() > 8 ? to_color(w[8]) : folia::WebColor::rgba(0, 0, 0, 255);
      container_.draw_list_marker(nullptr, m);
    } else if (c == "background") {
      need(w, 6);
      const auto r = rect_at(w, 1);
      folia::LayerPaintRecord l;
      l.border_box = l.clip_box = {r[0], r[1], r[2], r[3]};
      l.whole_viewport = w.size() > 6 && w[6] == "root";
      container_.draw_solid_fill(nullptr, l, to_color(w[5]));
    } else if (c == "borders") {
      // 17 words are the command, four numbers of the rectangle, and four widths, four styles and
      // four colours, in side order; 25 add eight radii.
      need(w, 17);
      const auto r = rect_at(w, 1);
      folia::BordersRecord b;
      for (std::size_t k = 0; k < 4; ++k) {
        folia::PaintBorderSide& side = b.sides[k];
        side.width = to_float(w[5 + k]);
        // A search by name; the position found is cast to BorderStyle, so the table's order must
        // match the enum.
        std::size_t style = 0;
        while (style < folia::kBorderStyleCount && folia::kBorderStyleNames[style] != w[9 + k]) ++style;
        if (style == folia::kBorderStyleCount) throw BadLine{"not a border style: " + w[9 + k]};
        side.style = static_cast<folia::BorderStyle>(style);
        side.color = w.size() > 13 + k ? to_color(w[13 + k]) : folia::WebColor::rgba(0, 0, 0, 255);
      }
      if (w.size() == 25) {
        for (std::size_t k = 0; k < 8; ++k) b.radii[k] = to_float(w[17 + k]);
      } else if (w.size() != 17) {
        throw BadLine{"borders takes X Y W H, four widths, styles and colours [R1 ... R8]"};
      }
      container_.draw_borders(nullptr, b, folia::RenderRect{r[0], r[1], r[2], r[3]}, false);
    } else if (c == "dash") {
      need(w, 5);
      const DashPattern p = border_dash_pattern(w[1] == "dotted", w[2] == "closed", to_float(w[3]), to_float(w[4]));
      print("dash " + float_text(p.dash) + " gap " + float_text(p.gap) + " solid " + (p.solid ? "true" : "false") +
            " round " + (p.round ? "true" : "false"));
    } else if (c == "run") {
      need(w, 3);
      const std::uint64_t id = container_.create_text_run(w[2], to_int<std::uint64_t>(w[1]));
      std::string line = "run " + std::to_string(id) + " boundaries=";
      const auto it = container_.runs.find(id);
      if (it != container_.runs.end()) {
        for (std::size_t i = 0; i < it->second.boundaries.size(); ++i) {
          line += (i ? "," : "") + std::to_string(it->second.boundaries[i]);
        }
      }
      print(line);
    } else if (c == "fit") {
      need(w, 4);
      print("fit " + std::to_string(container_.text_run_fit(to_int<std::uint64_t>(w[1]), to_int<std::size_t>(w[2]),
                                                            to_float(w[3]))));
    } else if (c == "widest") {
      need(w, 2);
      print("widest " + float_text(container_.text_run_min_width(to_int<std::uint64_t>(w[1]))));
    } else if (c == "canvas") {
      need(w, 4);
      // Goes into the container's live list, which images_ refers to as well, so later image
      // commands see the canvas.
      canvases_.push_back({to_int<std::int32_t>(w[1]), to_int<std::int32_t>(w[2]), to_int<std::int32_t>(w[3])});
    } else if (c == "image") {
      need(w, 2);
      load_image_source(images_, w[1]);
      const auto it = store_.images.find(w[1]);
      if (it == store_.images.end()) {
        print("image none");
      } else {
        const ImageRecord& r = it->second;
        print("image id=" + std::to_string(r.id) + " canvas=" + std::to_string(r.canvas) + " w=" +
              float_text(r.width) + " h=" + float_text(r.height) + " vector=" + std::to_string(r.vector));
      }
    } else if (c == "image-state") {
      need(w, 2);
      const ImageState s = image_state_for_source(images_, w[1]);
      print(s.known ? "state known " + std::to_string(s.key) + " " + float_text(s.width) + " " + float_text(s.height)
                    : "state unknown");
    } else if (c == "image-series") {
      need(w, 3);
      const auto n = to_int<std::uint64_t>(w[1]);
      const std::size_t hole = w[2].find("{i}");
      // Counts from 1: "image-series 3 a{i}" loads a1, a2 and a3. Only the first {i} is replaced,
      // and without one the same source is loaded n times. Nothing is printed here.
      for (std::uint64_t k = 1; k <= n; ++k) {
        std::string source = w[2];
        if (hole != std::string::npos) source.replace(hole, 3, std::to_string(k));
        load_image_source(images_, source);
      }
    } else if (c == "diagnostics") {
      // The list is emptied as it is printed, so each diagnostic shows once.
      for (const std::string& d : std::exchange(diagnostics_, {})) print("diagnostic " + quote_text(d));
    } else if (c == "font" || c == "canvas-font") {
      need(w, 5);
      ClientMetrics m;
      const std::string features = w.size() > 5 ? w[5] : std::string();
      const float size = to_float(w[2]);
      const auto weight = to_int<std::int32_t>(w[3]);
      const auto italic = to_int<std::uint8_t>(w[4]);
      const std::uint32_t id = c == "font" ? client_open_font(end_, w[1], features, size, weight, italic, m)
                                           : client_open_canvas_font(end_, w[1], features, size, weight, italic, m);
      std::string line = "font " + std::to_string(id);
      if (id != 0) {
        line += " metrics ";
        const float values[] = {m.ascent, m.descent, m.line_height, m.x_height, m.fifth, m.em_ascent, m.em_descent};
        for (std::size_t i = 0; i < 7; ++i) line += (i ? "," : "") + float_text(values[i]);
      }
      print(line + failure());
    } else if (c == "width") {
      need(w, 3);
      const float width = client_text_width(end_, to_int<std::uint32_t>(w[1]), w[2]);
      print("width " + float_text(width) + failure());
    } else if (c == "image-request") {
      need(w, 3);
      float width = 0, height = 0;
      const bool ok = client_image(end_, to_int<std::uint32_t>(w[1]), w[2], width, height);
      print(std::string("image-request ") + (ok ? "true" : "false") + " w=" + float_text(width) +
            " h=" + float_text(height) + failure());
    } else if (c == "pixels") {
      need(w, 6);
      const auto px = client_canvas_pixels(end_, to_int<std::uint32_t>(w[1]), to_int<std::int32_t>(w[2]),
                                           to_int<std::int32_t>(w[3]), to_int<std::uint32_t>(w[4]),
                                           to_int<std::uint32_t>(w[5]));
      const std::string result = px ? std::to_string(px->size()) + " bytes" : "none";
      print("pixels " + result + failure());
    } else if (c == "client") {
      need(w, 2);
      if (w[1] == "answer") {
        need(w, 3);
        std::string hex;
        // The words are joined, so 20 01 and 2001 give the same two bytes.
        for (std::size_t i = 2; i < w.size(); ++i) hex += w[i];
        const auto bytes = bytes_from_hex(hex);
        if (!bytes) throw BadLine{"not hex: " + hex};
        client_.answer_next(*bytes);
      } else if (w[1] == "silent") {
        client_.silence_next();
      } else if (w[1] == "close") {
        client_.close();
      } else {
        throw BadLine{"client answer HEX|silent|close"};
      }
    } else {
      throw BadLine{"unknown command " + c};
    }
    return at;
  }

  std::vector<std::string> lines_;
  std::string& out_;
  std::size_t line_ = 0;
  // The client comes before the container, which is built on its sink, and the references below
  // come after the container they point into. Members are built in this order and destroyed in
  // reverse, so moving one up could make it use an object that doesn't exist yet.
  FakeClient client_;
  WidgetContainer container_;
  remote::RendererEnd& end_;
  PaintState& state_;
  ImageStore& store_;
  std::vector<CanvasEntry>& canvases_;
  std::vector<std::string>& diagnostics_;
  ImageContext images_;
};

std::vector<std::string> split_lines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t b = 0;
  // Blank lines are kept so that indexes match the line numbers of the script. A carriage return
  // before the newline is dropped, and a final newline adds no extra line.
  while (b < text.size()) {
    std::size_t e = text.find('\n', b);
    if (e == std::string_view::npos) e = text.size();
    std::string l(text.substr(b, e - b));
    if (!l.empty() && l.back() == '\r') l.pop_back();
    lines.push_back(std::move(l));
    b = e + 1;
  }
  return lines;
}

}  // namespace

bool run_paint_script(std::string_view script, const PaintScriptOptions& options, std::string& out) {
  std::vector<std::string> lines = split_lines(script);
  const std::size_t count = lines.size();
  // Stands outside the try block because the handler asks it for the line.
  Runner runner(std::move(lines), out);
  try {
    runner.run(0, count);
  } catch (const BadLine& bad) {
    // Output of the lines before the bad one stays in place, the line index becomes 1-based, and
    // the requests and remote sections are left out.
    out += "error: line " + std::to_string(runner.line() + 1) + ": " + bad.what + "\n";
    return false;
  }
  if (options.requests) {
    out += "== requests\n";
    for (const std::string& l : runner.client().log()) out += l + "\n";
  }
  if (options.remote) out += "== remote\nfailure " + quote_text(remote::first_failure(runner.end())) + "\n";
  return true;
}

}  // namespace document::testing
