// widget_css_tool [SCRIPT]: runs the widget CSS value routines over a script
// of commands, one per line (standard input without a file), and prints one
// result per command. The argument text is everything after the command word
// and one space, taken as written. File names in a script are read from the
// script's folder.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "cstd/cstd.h"
#include "css/base_sheet.h"
#include "css/canvas_font.h"
#include "css/color.h"
#include "css/declarations.h"
#include "css/font_metrics_cache.h"
#include "css/format.h"
#include "css/names.h"
#include "css/normalize_colors.h"
#include "css/root_variables.h"
#include "css/transform.h"
#include "css/values.h"
#include "widget-sandbox/json/json.h"
#if QM_WITH_COMPUTED_STYLE
#include "computed_style/computed_style_text.h"
#include "css/tools/snapshot_json.h"
#endif

namespace {

// NaN and the infinities get fixed texts before the formatter is reached, so it is called with
// finite values here.
std::string number_text(double x) {
  if (std::isnan(x)) return "nan";
  if (std::isinf(x)) return x < 0 ? "-inf" : "inf";
  return css::css_format_number(x, 6);
}

// "fail" keeps a rejected text apart from one that parsed as 0.
std::string optional_text(const std::optional<double>& v) { return v ? number_text(*v) : "fail"; }

// When ok is false the matrix is not read, so callers may pass one that the parser never filled.
std::string matrix_text(bool ok, const css::CssMatrix2D& m) {
  if (!ok) return "fail";
  return "matrix " + number_text(m.a) + " " + number_text(m.b) + " " + number_text(m.c) + " " + number_text(m.d) + " " +
         number_text(m.e) + " " + number_text(m.f);
}

// Splits off the first space-separated word of `rest`.
std::string_view take_word(std::string_view& rest) {
  std::size_t space = rest.find(' ');
  std::string_view word = rest.substr(0, space);
  // Drops exactly one space, so "a  b" yields "a", then an empty word, then "b". Without a space
  // the whole text is the word and `rest` becomes empty, after which further calls return empty
  // words.
  rest = space == std::string_view::npos ? std::string_view() : rest.substr(space + 1);
  return word;
}

// Reads a leading number and ignores what follows it, so script arguments are not checked for
// trailing text.
double read_number(std::string_view text) { return cstd::cstd_parse_number_prefix(text).value; }
int read_int(std::string_view text) { return cstd::cstd_atoi(text.data(), text.size()).value; }

void print_variables(const std::vector<css::RootVariable>& list, std::string& out) {
  for (const css::RootVariable& v : list) out += v.name + ": " + v.value + "\n";
}

std::optional<std::string> read_file(const std::string& path) {
  // Binary mode keeps the bytes as they are in the file, so the sizes used by base-sheet match. An
  // empty file gives an empty string, and one that can't be opened gives nullopt.
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// [["name","value"], ...]; anything else in the list is skipped.
std::vector<css::RootVariable> read_variables(std::string_view json) {
  // Text that isn't a JSON array gives an empty list. A pair needs exactly two strings:
  // [["--a","1"],["--b",2],["--c"]] yields --a alone.
  std::vector<css::RootVariable> vars;
  std::optional<sandbox::JsonValue> list = sandbox::json_parse(json);
  if (!list || !list->is_array()) return vars;
  for (const sandbox::JsonValue& pair : list->as_array()) {
    const sandbox::JsonValue::Array* a = pair.if_array();
    if (a && a->size() == 2 && (*a)[0].is_string() && (*a)[1].is_string())
      vars.push_back({(*a)[0].as_string(), (*a)[1].as_string()});
  }
  return vars;
}

// The client behind the font cache: answers from what font-client set, 0 otherwise.
using FontKey = std::tuple<std::string, std::int32_t, bool, float>;
// What the pretend client returns for one FontKey: the metrics it fills in and the number it
// answers with.
struct FontAnswer {
  css::FontMetrics metrics;
  float answer = 0;
};

// Holds the state that lasts from one script line to the next: root variables, the installed base
// sheet, the font cache and the client's answers. The output of a theme, safe-area, base-sheet or
// font command can therefore depend on the lines before it.
class Tool {
 public:
  explicit Tool(std::string folder) : folder_(std::move(folder)) {}
  // False for an unknown command.
  bool run(std::string_view line, std::string& out);

 private:
  bool run_style(std::string_view command, std::string_view arg, std::string& out);
  // folder_ is empty or ends in its slash, so plain joining is enough: "t/" and "a.css" give
  // "t/a.css". Empty names and those starting with '/' pass through unchanged.
  std::string path(std::string_view name) const {
    return name.empty() || name[0] == '/' ? std::string(name) : folder_ + std::string(name);
  }

  std::string folder_;  // the script's folder: relative file names are read from there
  css::RootVariableState state_ = css::new_root_variable_state();
  std::string base_sheet_;
  css::FontMetricsCache fonts_;
  std::map<FontKey, FontAnswer> font_answers_;
  bool refill_asked_ = false;  // the run's one document state
};

// The base sheet and font cache commands.
bool Tool::run_style(std::string_view command, std::string_view arg, std::string& out) {
  if (command == "base-sheet") {
    // take_word shortens arg as it goes, so after these two calls arg holds just the JSON variable
    // list that read_variables gets.
    std::string master_name(take_word(arg));
    std::string profile_name(take_word(arg));
    std::optional<std::string> master = read_file(path(master_name));
    std::optional<std::string> profile = read_file(path(profile_name));
    if (!master || !profile) {
      // When neither file can be read, the master is the one named.
      out += "cannot read " + (master ? profile_name : master_name) + "\n";
      return true;
    }
    std::vector<css::RootVariable> vars = read_variables(arg);
    std::string sheet = css::compose_base_style_sheet(*master, *profile, vars);
    // Taken before the sheet is moved into the install call, after which its size could no longer
    // be relied on.
    std::size_t bytes = sheet.size();
    if (css::install_base_style_sheet(base_sheet_, std::move(sheet))) {
      out += "installed " + std::to_string(bytes) + "\n";
      // Skips as many bytes as the master and form control sheets have together, to print just the
      // remainder. That sum must not exceed the installed size, because substr throws past the
      // end.
      out += base_sheet_.substr(master->size() + css::form_control_sheet().size()) + "\n";
    } else {
      out += "unchanged\n";
    }
  } else if (command == "font-client") {
    // The words must be taken in the order they stand on the line: family, weight, italic, size,
    // "=", ascent, descent, the extra metrics, em ascent, em descent, answer. The family is a
    // single word here.
    std::string family(take_word(arg));
    std::int32_t weight = read_int(take_word(arg));
    bool italic = take_word(arg) == "1";
    float size = static_cast<float>(read_number(take_word(arg)));
    take_word(arg);  // "="
    FontAnswer a;
    a.metrics.ascent = static_cast<float>(read_number(take_word(arg)));
    a.metrics.descent = static_cast<float>(read_number(take_word(arg)));
    for (float& x : a.metrics.extra) x = static_cast<float>(read_number(take_word(arg)));
    a.metrics.em_ascent = static_cast<float>(read_number(take_word(arg)));
    a.metrics.em_descent = static_cast<float>(read_number(take_word(arg)));
    a.answer = static_cast<float>(read_number(take_word(arg)));
    // A second font-client line with the same key replaces the first. Size is part of the key and
    // compared as a float, so a lookup must ask for exactly that size.
    font_answers_[FontKey{family, weight, italic, size}] = a;
  } else if (command == "font-lookup") {
    css::FontMetricsRequest request = [&](std::string_view family, std::int32_t weight, bool italic, float size,
                                          css::FontMetrics& m) {
      // Logged from inside the callback, so a "request" line appears exactly when the cache calls
      // the client, and a lookup without one was answered without it.
      out += "request " + std::string(family) + " " + std::to_string(weight) + (italic ? " 1 " : " 0 ") +
             number_text(size) + "\n";
      auto it = font_answers_.find(FontKey{std::string(family), weight, italic, size});
      // An unknown font leaves `m` untouched. The f suffix matters: both returns must have type
      // float for the lambda's return type to be deduced.
      if (it == font_answers_.end()) return 0.0f;
      m = it->second.metrics;
      return it->second.answer;
    };
    // Prints its notice at most once per run; font-refill doesn't reset refill_asked_.
    auto ask_refill = [&] {
      if (refill_asked_) return;
      refill_asked_ = true;
      out += "refill-notice\n";
    };
    css::FontMetrics m;
    // Both callbacks append to `out` during this call, so their lines come before the answer line
    // added below.
    float answer = css::cached_font_metrics(fonts_, request, ask_refill, arg, m);
    out += number_text(answer);
    for (float x : {m.ascent, m.descent, m.extra[0], m.extra[1], m.extra[2], m.em_ascent, m.em_descent})
      out += " " + number_text(x);
    out += "\n";
  } else if (command == "font-refill") {
    // Prints nothing; its effect shows in later font-lookup lines.
    css::font_cache_refill(fonts_);
#if QM_WITH_COMPUTED_STYLE
  } else if (command == "computed-style") {
    // The JSON value, then after one space the pseudo-element text.
    sandbox::JsonReader reader{arg.data(), arg.size(), 0, sandbox::kJsonDepthLimit, false};
    std::optional<sandbox::JsonValue> json = sandbox::json_parse_value(reader, 0);
    if (!json) {
      out += "fail\n";
      return true;
    }
    // The + 1 skips the separating space. For "{} ::before" the position is 2, so the text starts
    // at 3; for "{}" alone, min() holds it at 2, since substr would throw at 3.
    std::string_view pseudo = arg.substr(std::min(arg.size(), reader.position + 1));
    std::vector<std::pair<std::string, std::string>> overrides;
    computed_style::StyleSnapshot snapshot = css_tool::snapshot_from_json(*json, &overrides);
    sandbox::JsonValue object = computed_style::computed_style_text(snapshot, pseudo, overrides);
    for (const sandbox::JsonEntry& e : object.as_object()) out += e.key + ": " + e.value.as_string() + "\n";
    out += "members " + std::to_string(object.as_object().size()) + "\n";
#endif
  } else {
    // run passes on whatever it doesn't recognise, so this is where a command is finally found to
    // be unknown.
    return false;
  }
  return true;
}

// A command with a one-line answer leaves it in `result`, and the end of the function adds it with
// a newline. Commands that print lists write to `out` themselves and return early, so an empty
// list prints no blank line.
bool Tool::run(std::string_view line, std::string& out) {
  std::string_view arg = line;
  std::string_view command = take_word(arg);
  std::string result;
  if (command == "number") {
    result = optional_text(css::css_parse_number(arg));
  } else if (command == "dimension") {
    std::optional<css::CssDimension> d = css::css_parse_dimension(arg);
    result = d ? number_text(d->number) + " " + d->unit : "fail";
  } else if (command == "time") {
    result = optional_text(css::css_parse_time(arg));
  } else if (command == "angle") {
    result = optional_text(css::css_parse_angle(arg));
  } else if (command == "opacity") {
    std::optional<float> v = css::css_parse_opacity(arg);
    result = v ? number_text(*v) : "fail";
  } else if (command == "scale-factor") {
    result = optional_text(css::css_parse_scale_factor(arg));
  } else if (command == "length") {
    // Taken in its own statement because take_word changes arg: inside the call below, the order
    // in which the arguments are evaluated would not be fixed. The same holds for format and
    // fixed.
    double base = read_number(take_word(arg));
    result = optional_text(css::css_parse_length_px(arg, base));
  } else if (command == "color") {
    std::uint32_t packed = 0;
    if (css::parse_color(arg, packed)) {
      // Room for '#', eight digits and the terminating zero. The lowest byte is printed first, so
      // 0x80030201 becomes "#01020380".
      char hex[10];
      std::snprintf(hex, sizeof hex, "#%02x%02x%02x%02x", packed & 0xFF, (packed >> 8) & 0xFF, (packed >> 16) & 0xFF,
                    packed >> 24);
      result = hex;
    } else {
      result = "fail";
    }
  } else if (command == "font") {
    css::CanvasFont f = css::css_parse_canvas_font(arg);
    result = "family=" + f.family + " size=" + number_text(f.size) + " weight=" + std::to_string(f.weight) +
             " italic=" + (f.italic ? "1" : "0");
  } else if (command == "transform" || command == "translate" || command == "origin") {
    // The box width and height come before the text to parse, in that order.
    float w = static_cast<float>(read_number(take_word(arg)));
    float h = static_cast<float>(read_number(take_word(arg)));
    css::CssMatrix2D m;
    if (command == "transform") {
      // matrix_text takes m by reference and reads it in its body, after the parser has run, so
      // using m in both arguments is well ordered.
      result = matrix_text(css::css_parse_transform(arg, w, h, m), m);
    } else if (command == "translate") {
      result = matrix_text(css::css_parse_translate(arg, w, h, m), m);
    } else {
      float x = 0, y = 0;
      result = css::css_parse_transform_origin(arg, w, h, x, y) ? number_text(x) + " " + number_text(y) : "fail";
    }
  } else if (command == "scale") {
    css::CssMatrix2D m;
    result = matrix_text(css::css_parse_scale(arg, m), m);
  } else if (command == "rotate") {
    css::CssMatrix2D m;
    result = matrix_text(css::css_parse_rotate(arg, m), m);
  } else if (command == "format") {
    double x = read_number(take_word(arg));
    result = css::css_format_number(x, read_int(arg));
  } else if (command == "valid-tag") {
    result = css::css_is_valid_tag_name(arg) ? "true" : "false";
  } else if (command == "valid-name") {
    result = css::css_is_valid_name(arg) ? "true" : "false";
  } else if (command == "valid-property") {
    result = css::css_is_valid_property_name(arg) ? "true" : "false";
  } else if (command == "split") {
    // The first character is the separator and the second is skipped: ", a,b" splits "a,b" at
    // commas. The size check matters because substr(2) throws on a shorter text. With no argument,
    // an empty text is split at ','.
    char separator = arg.empty() ? ',' : arg[0];
    sandbox::JsonValue list = sandbox::JsonValue::array();
    for (std::string& item : css::css_split_list(arg.size() >= 2 ? arg.substr(2) : std::string_view(), separator))
      sandbox::json_array_push(list, sandbox::JsonValue(std::move(item)));
    // Printed as JSON so that empty items and spaces inside items stay visible.
    result = sandbox::json_to_string(list);
  } else if (command == "prefix") {
    cstd::NumberRead r = cstd::cstd_parse_number_prefix(arg);
    result = std::to_string(r.used) + " " + number_text(r.value);
  } else if (command == "strtod") {
    cstd::FloatRead r = cstd::cstd_strtod(arg.data(), arg.size());
    result = std::to_string(r.used) + " " + number_text(r.value);
  } else if (command == "atoi") {
    cstd::IntRead r = cstd::cstd_atoi(arg.data(), arg.size());
    // Value first, then the characters used; prefix and strtod print them the other way round.
    result = std::to_string(r.value) + " " + std::to_string(r.used);
  } else if (command == "fixed") {
    double x = read_number(take_word(arg));
    result = cstd::cstd_format_fixed(x, read_int(arg));
  } else if (command == "g") {
    result = cstd::cstd_format_g(read_number(arg));
  } else if (command == "declarations") {
    for (const css::InlineDeclaration& d : css::css_parse_declarations(arg))
      out += d.name + ": " + d.value + (d.important ? " !important" : "") + "\n";
    return true;
  } else if (command == "light-dark") {
    std::string_view scheme = take_word(arg);
    // Any scheme word other than "dark" selects the light side.
    result = css::css_resolve_light_dark(arg, scheme == "dark");
  } else if (command == "normalize") {
    result = css::css_normalize_colors(arg);
  } else if (command == "theme" || command == "safe-area") {
    std::optional<sandbox::JsonValue> json = sandbox::json_parse(arg);
    // Text that doesn't parse is passed on as a default JsonValue, so the command still runs and
    // prints.
    sandbox::JsonValue value = json ? std::move(*json) : sandbox::JsonValue();
    if (command == "theme") {
      // Set before the call that takes state_, and left set for the rest of the run, even when the
      // JSON was bad.
      state_.explicit_theme = true;
      out += std::string("changed ") + (css::theme_css_custom_properties(state_, value) ? "1" : "0") + "\n";
      print_variables(state_.theme, out);
    } else {
      std::vector<css::RootVariable> list = css::content_safe_area_css_vars(value);
      if (list != state_.safe_area) {
        // The new list is stored before the rebuild, which works from state_. An equal list skips
        // both steps, but the variables are printed either way.
        state_.safe_area = std::move(list);
        css::rebuild_root_variables(state_);
      }
      print_variables(state_.safe_area, out);
    }
    return true;
  } else if (command == "reserved") {
    result = css::is_reserved_root_variable(arg) ? "true" : "false";
  } else {
    return run_style(command, arg, out);
  }
  out += result;
  out += '\n';
  return true;
}

}  // namespace

// Exits with 2 if the script can't be opened or a command was unknown, otherwise 0. A "fail"
// result does not change the status.
int main(int argc, char** argv) {
  std::ifstream file;
  if (argc > 1) {
    file.open(argv[1], std::ios::binary);
    if (!file) {
      std::cerr << "widget_css_tool: cannot read " << argv[1] << "\n";
      return 2;
    }
  }
  std::istream& in = argc > 1 ? static_cast<std::istream&>(file) : std::cin;
  std::string folder;
  if (argc > 1) {
    std::string script = argv[1];
    std::size_t slash = script.find_last_of("/\\");
    // Keeps the slash: "t/run.txt" gives "t/". With standard input or a bare file name the folder
    // stays empty, so names resolve against the working directory.
    if (slash != std::string::npos) folder = script.substr(0, slash + 1);
  }
  Tool tool(folder);
  int status = 0;
  std::string line;
  while (std::getline(in, line)) {
    // Blank lines and lines starting with '#' produce no output.
    if (line.empty() || line[0] == '#') continue;
    std::string out;
    if (!tool.run(line, out)) {
      std::cerr << "widget_css_tool: unknown command: " << line.substr(0, line.find(' ')) << "\n";
      // Remembered rather than returned, so the remaining lines still run.
      status = 2;
      continue;
    }
    std::cout << out;
  }
  return status;
}
