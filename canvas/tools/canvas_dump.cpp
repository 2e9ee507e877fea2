// canvas_dump [SCRIPT]: keeps a widget's canvases in a table with a fake
// host and runs script lines on them (standard input without a file):
//   canvas ID W H          a new context for node ID; prints its size
//   image NODE W H         an <img> whose source decodes (handle NODE)
//   blank NODE W H         an <img> source without pixels (the placeholder)
//   run ID JSON            a command list; prints the records
//   query ID NAME JSON     a canvas query; prints the answer
// Empty lines and lines starting with '#' are skipped.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <string>
#include <string_view>

#include "canvas/commands.h"
#include "canvas/context.h"
#include "canvas/queries.h"
#include "canvas/testing/table_host.h"
#include "css/format.h"
#include "widget-sandbox/json/json.h"

namespace {

using canvas::CanvasContext;
using canvas::CanvasDrawRecord;

std::string num(float v) { return css::css_format_number(static_cast<double>(v), 4); }

// Prints the lowest byte first and the highest last, so 0x80112233 becomes #33221180.
std::string color_text(std::uint32_t c) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "#%02x%02x%02x%02x", c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF, c >> 24);
  return buffer;
}

std::string list_text(const float* values, std::size_t n) {
  std::string out;
  for (std::size_t i = 0; i < n; ++i) {
    if (i) out += ',';
    out += num(values[i]);
  }
  return out;
}

// Appends the verbs as letters, each followed by its numbers: a move and a line over 0,0,10,0 give
// " M 0 0 L 10 0". Verbs take their coordinates from one running position, so the order of both
// lists matters. Above 64 verbs just the two counts are printed.
void path_text(const wire::CanvasPath& path, std::string& out) {
  if (path.commands.size() > 64) {
    out += " [" + std::to_string(path.commands.size()) + " verbs, " + std::to_string(path.coordinates.size()) +
           " coordinates]";
    return;
  }
  std::size_t at = 0;
  for (std::uint8_t verb : path.commands) {
    static constexpr const char* kLetters[] = {"M", "L", "Q", "C", "Z"};
    static constexpr std::size_t kCounts[] = {2, 2, 4, 6, 0};
    // An unknown verb has no entry in either table. It takes no coordinates, and the next verb
    // reads on from the same position.
    if (verb > 4) {
      out += " ?";
      continue;
    }
    out += ' ';
    out += kLetters[verb];
    // The second condition ends the numbers early when a path has fewer coordinates than its verbs
    // ask for.
    for (std::size_t i = 0; i < kCounts[verb] && at < path.coordinates.size(); ++i) {
      out += ' ' + num(path.coordinates[at++]);
    }
  }
}

// Prints the kind and path first, then mostly fields that differ from a default record, which
// keeps lines short and makes an absent label mean the default. The kind indexes kKinds directly,
// so a new kind needs a name at the matching position.
std::string record_text(const CanvasDrawRecord& r) {
  static constexpr const char* kKinds[] = {"reset", "fill", "stroke", "clear", "text", "image", "put"};
  const CanvasDrawRecord d;  // the defaults
  std::string out = kKinds[static_cast<int>(r.kind)];
  path_text(r.path, out);
  const canvas::CanvasPaint& p = r.paint;
  // A nonzero kind is a gradient and indexes both tables: linear prints 4 geometry numbers, radial
  // 6 and conic 3. Its stops follow in brackets.
  if (p.kind != 0) {
    static constexpr const char* kPaints[] = {"", "linear", "radial", "conic"};
    static constexpr std::size_t kParameters[] = {0, 4, 6, 3};
    out += std::string(" paint=") + kPaints[p.kind] + "(" + list_text(p.geometry, kParameters[p.kind]) + ")[";
    for (std::size_t i = 0; i < p.stops.size(); ++i) {
      if (i) out += ", ";
      out += num(p.stops[i].offset) + " " + color_text(p.stops[i].color);
    }
    out += "]";
  } else if (p.color != d.paint.color) {
    out += " paint=" + color_text(p.color);
  }
  if (!r.line_dash.empty()) out += " dash=[" + list_text(r.line_dash.data(), r.line_dash.size()) + "]";
  if (!r.text.empty()) {
    out += " text=";
    sandbox::json_write_string(r.text, out);
  }
  if (!std::equal(r.transform, r.transform + 6, d.transform)) out += " tf=" + list_text(r.transform, 6);
  if (r.clip) out += " clip=" + std::to_string(r.clip->entries.size());
  if (r.image_bytes) out += " bytes=" + std::to_string(r.image_bytes->size());
  if (r.line_width != d.line_width) out += " lw=" + num(r.line_width);
  // Values other than 0 and 1 print as square here, and as bevel for the join below.
  if (r.line_cap != 0) out += r.line_cap == 1 ? " cap=round" : " cap=square";
  if (r.line_join != 0) out += r.line_join == 1 ? " join=round" : " join=bevel";
  if (r.miter_limit != d.miter_limit) out += " miter=" + num(r.miter_limit);
  if (r.line_dash_offset != 0) out += " dashoff=" + num(r.line_dash_offset);
  if (r.global_alpha != d.global_alpha) out += " alpha=" + num(r.global_alpha);
  // One nonzero shadow value is enough to print all four, so the position of a number in the list
  // tells which one it is.
  if (r.shadow_color != 0 || r.shadow_blur != 0 || r.shadow_offset_x != 0 || r.shadow_offset_y != 0) {
    out += " shadow=" + color_text(r.shadow_color) + "," + num(r.shadow_blur) + "," + num(r.shadow_offset_x) + "," +
           num(r.shadow_offset_y);
  }
  if (r.font != 0) out += " font=" + std::to_string(r.font);
  if (r.text_x != 0) out += " tx=" + num(r.text_x);
  if (r.text_y != 0) out += " ty=" + num(r.text_y);
  if (r.text_scale_x != d.text_scale_x) out += " sx=" + num(r.text_scale_x);
  if (r.text_offset_x != 0) out += " ox=" + num(r.text_offset_x);
  if (r.image_handle != 0) out += " img=" + std::to_string(r.image_handle);
  if (r.source_canvas != 0) out += " src=" + std::to_string(r.source_canvas);
  if (!std::equal(r.source_rect, r.source_rect + 4, d.source_rect)) out += " sr=" + list_text(r.source_rect, 4);
  if (!std::equal(r.dest_rect, r.dest_rect + 4, d.dest_rect)) out += " dr=" + list_text(r.dest_rect, 4);
  if (r.put_width != 0 || r.put_height != 0) {
    out += " put=" + std::to_string(r.put_width) + "x" + std::to_string(r.put_height);
  }
  if (r.evenodd) out += " evenodd";
  if (r.stroke) out += " stroked";
  if (r.image_smoothing == 0) out += " smooth=0";
  if (r.composite != 0) out += std::string(" op=") + canvas::kCompositeNames[r.composite];
  return out;
}

// Cuts the text up to the first space off the front of rest: "canvas 1 100 50" returns "canvas"
// and leaves "1 100 50". Just one space is removed, so two in a row yield an empty word. The views
// point into the caller's line.
std::string_view take_word(std::string_view& rest) {
  std::size_t space = rest.find(' ');
  std::string_view word = rest.substr(0, space);
  // Without this case npos + 1 would wrap to 0 and rest would keep the last word.
  rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
  return word;
}

// Text without a leading number and numbers out of range both make stoll throw and become 0.
// Trailing characters are ignored, so "12.7" gives 12.
std::int64_t to_int(std::string_view text) {
  try {
    return std::stoll(std::string(text));
  } catch (...) {
    return 0;
  }
}

std::string size_text(const CanvasContext& c) { return std::to_string(c.width) + "x" + std::to_string(c.height); }

// Runs script lines one at a time against a single host. Its tables of canvases and images outlive
// a line, so later lines can refer to the ids of earlier ones.
class Dump {
 public:
  void line(std::string_view text, std::string& out) {
    if (text.empty() || text[0] == '#') return;
    std::string_view rest = text;
    std::string_view word = take_word(rest);
    if (word == "canvas") {
      std::int64_t id = to_int(take_word(rest));
      std::int64_t w = to_int(take_word(rest));
      std::int64_t h = to_int(take_word(rest));
      // emplace below does not replace an existing entry, so the old canvas has to go first.
      // Repeating an ID therefore starts a new context.
      host_.canvases.erase(id);
      CanvasContext c = canvas::new_canvas_context(static_cast<std::uint32_t>(id), w, h, host_);
      // The size is read before the context is moved into the table.
      out += "canvas " + std::to_string(id) + " " + size_text(c) + "\n";
      host_.canvases.emplace(id, std::move(c));
    } else if (word == "image" || word == "blank") {
      std::int64_t node = to_int(take_word(rest));
      float w = static_cast<float>(to_int(take_word(rest)));
      float h = static_cast<float>(to_int(take_word(rest)));
      // An image uses its node number as handle, and a blank one gets 0.
      host_.images[node] = canvas::CanvasImageSource{word == "image" ? static_cast<std::uint32_t>(node) : 0u, 0, w, h};
    } else if (word == "run") {
      std::int64_t id = to_int(take_word(rest));
      auto it = host_.canvases.find(id);
      auto json = sandbox::json_parse(rest);
      // Checked before the context is moved out, so a bad list leaves the canvas in the table.
      // JSON takes the whole remainder of the line because it may contain spaces.
      if (it == host_.canvases.end() || !json) {
        out += "error: " + std::string(text.substr(0, 40)) + "\n";
        return;
      }
      // Out of the table while its list runs.
      CanvasContext c = std::move(it->second);
      host_.canvases.erase(it);
      // The id is no longer a key in the table, so these two fields identify the canvas for the
      // host during the run.
      host_.running = &c;
      host_.running_node = id;
      std::vector<CanvasDrawRecord> records;
      canvas::run_canvas_commands(c, host_, *json, records);
      // The pointer refers to a local that is moved from below and ends with this branch, so it is
      // cleared first.
      host_.running = nullptr;
      // The size is the one after the commands have run.
      out += "canvas " + std::to_string(id) + " " + size_text(c) + " records " + std::to_string(records.size()) + "\n";
      for (const CanvasDrawRecord& r : records) out += record_text(r) + "\n";
      host_.canvases.emplace(id, std::move(c));
    } else if (word == "query") {
      std::int64_t id = to_int(take_word(rest));
      std::string_view name = take_word(rest);
      auto it = host_.canvases.find(id);
      auto json = sandbox::json_parse(rest);
      if (it == host_.canvases.end() || !json) {
        out += "error: " + std::string(text.substr(0, 40)) + "\n";
        return;
      }
      sandbox::JsonValue answer;
      // Unlike a run, a query works on the context where it sits in the table.
      canvas::canvas_query_answer(answer, it->second, name, *json);
      out += sandbox::json_to_string(answer) + "\n";
    } else {
      out += "error: unknown line " + std::string(word) + "\n";
    }
  }

 private:
  canvas::testing::TableHost host_;
};

}  // namespace

// Reads the file named by the first argument, or standard input without one. A file that cannot be
// opened ends the program with status 2, while errors in script lines are printed and the run goes
// on.
int main(int argc, char** argv) {
  std::ifstream file;
  if (argc > 1) {
    file.open(argv[1], std::ios::binary);
    if (!file) {
      std::fprintf(stderr, "canvas_dump: cannot open %s\n", argv[1]);
      return 2;
    }
  }
  std::istream& in = argc > 1 ? static_cast<std::istream&>(file) : std::cin;
  Dump dump;
  std::string text, out;
  while (std::getline(in, text)) {
    // getline removes just the newline. A carriage return left by a CRLF file would make an empty
    // line look like an unknown word.
    if (!text.empty() && text.back() == '\r') text.pop_back();
    dump.line(text, out);
    // Written after each line, so results appear as the input arrives. The buffer is then cleared
    // to keep them from printing twice.
    std::fwrite(out.data(), 1, out.size(), stdout);
    out.clear();
  }
  return 0;
}
