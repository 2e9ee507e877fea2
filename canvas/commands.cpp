/*
 * Runs a list of JSON canvas commands against a CanvasContext and turns the drawing ones into
 * records. run_canvas_commands sums the other canvases' path coordinates once, then passes each
 * item to Run::command and hands its records to the sink before the next item starts. The item's
 * first string selects a method call, a property, a resize, a gradient or a stored path. Method
 * calls go by opcode: path-building ones to canvas_path_method, the others to code that changes
 * the state or appends records. Malformed items are skipped without an error.
 */
#include "canvas/commands.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "canvas/path_build.h"
#include "canvas/path_data.h"

namespace canvas {
namespace {

using sandbox::JsonValue;

// Paints of the placeholder drawn for an image source without pixels.
constexpr std::uint32_t kPlaceholderBack = 0x22888888u;
// The alpha is in the top byte: both paints are the same grey 0x88, at alpha 0x22 behind and 0x66
// in front.
constexpr std::uint32_t kPlaceholderFront = 0x66888888u;

// The working data of one run over one context. `args` holds the converted arguments of the
// command in progress; the text, image and path-choosing methods read them there instead of taking
// them as parameters, so it must be filled before method is called.
struct Run {
  CanvasContext& c;
  CanvasHost& host;
  std::vector<CanvasDrawRecord> records;  // the current command's, handed on after it
  std::uint64_t other_paths = 0;  // the other canvases' current and stored coordinates
  std::vector<CanvasArg> args;

  // The other canvases' share is a sum taken when the run starts, while this canvas's two parts
  // are read afresh, so the total follows the path as commands extend it.
  std::uint64_t all_paths() const { return other_paths + c.path.coordinate_count() + c.stored_path_points; }
  bool path_budget_spent() const { return all_paths() >= kAllPathsLimit; }

  void command(const JsonValue& item);
  void method(int opcode);
  void stored_path_new(const JsonValue::Array& cmd);
  void stored_path_call(const JsonValue::Array& cmd);

  // The path a fill, stroke or clip uses: a stored path under the current
  // transform when the first argument refers to one. False for an unknown id.
  bool chosen_path(CanvasPath& scratch, const CanvasPath*& path, std::size_t& rule_arg);
  // A missing or different argument means the nonzero rule.
  bool evenodd_at(std::size_t i) const {
    return i < args.size() && args[i].kind == CanvasArgKind::Text && args[i].text == "evenodd";
  }
  // `own`: a path of the command's own (fillRect, strokeRect), which the
  // record may take instead of a copy.
  void fill(const CanvasPath& path, bool evenodd, CanvasPath* own = nullptr);
  void stroke(const CanvasPath& path, CanvasPath* own = nullptr);
  // When `own` is given it is the same object as `path`, so `path` must not be read after this
  // call. This is why fill and stroke count its coordinates for the charge first.
  static void take_path(CanvasDrawRecord& r, const CanvasPath& path, CanvasPath* own) {
    if (own) r.path = std::move(own->geometry);
    else r.path = path.geometry;
  }
  void clip(const CanvasPath& path, bool evenodd);
  void text(bool stroked);
  void draw_image();
  void placeholder(const CanvasImageSource& source, const float* src, const float* dst, bool whole);
  void put_image_data();
  void post_multiply(double m11, double m12, double m21, double m22, double dx, double dy);
  // Compares with what is left instead of adding first, so that a huge `work` cannot wrap the sum.
  // With 10 left, 11 is refused and 10 accepted. A refusal leaves the count as it was, so a
  // smaller command later in the run may still fit.
  bool charge(std::uint64_t work) {
    if (work > kRunWorkLimit - c.run_work) return false;
    c.run_work += work;
    return true;
  }
};

void copy_stroke_fields(const CanvasSnapshot& s, CanvasDrawRecord& r) {
  r.line_width = s.line_width;
  r.line_cap = s.line_cap;
  r.line_join = s.line_join;
  r.miter_limit = s.miter_limit;
  r.line_dash_offset = s.line_dash_offset;
  r.line_dash = s.line_dash;
}

// Used for gradient geometry, so that a NaN or infinite parameter does not reach a record.
float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

}  // namespace

// The fallback stands in for an argument that is absent, not a number, NaN or infinite. Booleans
// have already become 1 or 0 in canvas_convert_arg, so they count as numbers here.
double canvas_arg_number(std::span<const CanvasArg> args, std::size_t i, double fallback) {
  if (i >= args.size() || args[i].kind != CanvasArgKind::Number || !std::isfinite(args[i].number)) return fallback;
  return args[i].number;
}

// The limits are tested before the cast because converting a double outside the int32 range is
// undefined behaviour. 3e9 gives 2147483647, -2.7 gives -2 and NaN gives 0.
std::int32_t canvas_integer(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<std::int32_t>::max();
  if (v <= -2147483648.0) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(v);  // truncates toward zero
}

std::int32_t canvas_integer(const JsonValue& value) {
  if (const double* n = value.if_number()) return canvas_integer(*n);
  if (const bool* b = value.if_bool()) return *b ? 1 : 0;
  return 0;
}

// Gathers six bits per character and emits a byte whenever eight are there. Characters outside the
// alphabet, such as '=' and line breaks, are skipped, and fewer than eight bits left at the end
// are dropped. "TWFu" has the values 19, 22, 5 and 46 and gives the bytes 77, 97 and 110.
std::vector<std::uint8_t> canvas_decode_base64(std::string_view text) {
  std::vector<std::uint8_t> out;
  out.reserve(text.size() / 4 * 3 + 3);
  std::uint32_t bits = 0;
  int count = 0;
  for (char ch : text) {
    int v;
    if (ch >= 'A' && ch <= 'Z') v = ch - 'A';
    else if (ch >= 'a' && ch <= 'z') v = ch - 'a' + 26;
    else if (ch >= '0' && ch <= '9') v = ch - '0' + 52;
    else if (ch == '+') v = 62;
    else if (ch == '/') v = 63;
    else continue;
    bits = (bits << 6) | static_cast<std::uint32_t>(v);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out.push_back(static_cast<std::uint8_t>(bits >> count));
      // Keeps just the bits not yet emitted, so the accumulator holds at most 12 bits at a time.
      bits &= (1u << count) - 1;
    }
  }
  return out;
}

void canvas_convert_arg(const JsonValue& value, CanvasArg& out) {
  // Every field is reset because `out` is reused from command to command; an old list or image
  // would otherwise stay behind the new kind.
  out.kind = CanvasArgKind::None;
  out.number = 0;
  out.text = {};
  out.list.clear();
  out.id = 0;
  out.image.reset();
  out.image_width = out.image_height = 0;
  switch (value.kind()) {
    case sandbox::JsonKind::Null:
    case sandbox::JsonKind::KeptList: break;  // never an argument: only command lists are kept
    case sandbox::JsonKind::Boolean:
      out.kind = CanvasArgKind::Number;
      out.number = value.as_bool() ? 1 : 0;
      break;
    case sandbox::JsonKind::Number:
      out.kind = CanvasArgKind::Number;
      out.number = value.as_number();
      break;
    case sandbox::JsonKind::String:
      out.kind = CanvasArgKind::Text;
      out.text = value.as_string();
      break;
    case sandbox::JsonKind::Array:
      out.kind = CanvasArgKind::NumberList;
      for (const JsonValue& e : value.as_array()) {
        const double* n = e.if_number();
        // An entry that is not a number becomes 0 instead of being left out, so the others keep
        // their positions.
        out.list.push_back(n ? static_cast<float>(*n) : 0.0f);
      }
      break;
    case sandbox::JsonKind::Object: {
      // The keys are tried in this order and the first one present decides. An object with none of
      // them, or whose "b64" is not a string, stays None.
      if (const JsonValue* g = sandbox::json_object_get(value, "g")) {
        out.kind = CanvasArgKind::GradientRef;
        out.id = canvas_integer(*g);
      } else if (const JsonValue* p = sandbox::json_object_get(value, "p")) {
        out.kind = CanvasArgKind::PathRef;
        out.id = canvas_integer(*p);
      } else if (const JsonValue* n = sandbox::json_object_get(value, "n")) {
        out.kind = CanvasArgKind::NodeRef;
        out.id = canvas_integer(*n);
      } else if (const JsonValue* b = sandbox::json_object_get(value, "b64"); b && b->is_string()) {
        out.kind = CanvasArgKind::ImageData;
        out.image = std::make_shared<const CanvasImageData>(canvas_decode_base64(b->as_string()));
        // A missing width or height gives 0. Whether the bytes suffice for the size is checked
        // when the pixels are put, not here.
        out.image_width = canvas_integer(sandbox::json_object_get_or_null(value, "w"));
        out.image_height = canvas_integer(sandbox::json_object_get_or_null(value, "h"));
      }
      break;
    }
  }
}

// Resizing instead of rebuilding lets elements that stay reuse their storage. A command with
// nothing from `first` on gives an empty list.
void canvas_convert_args(const JsonValue::Array& command, std::size_t first, std::vector<CanvasArg>& out) {
  std::size_t n = command.size() > first ? command.size() - first : 0;
  out.resize(n);
  for (std::size_t i = 0; i < n; ++i) canvas_convert_arg(command[first + i], out[i]);
}

// Returns 0 for an unknown name, which callers treat as nothing to do. The path-building methods
// take the block 21 to 31, so that one comparison with kOpAddPath tells them from the rest; a new
// method needs a number on the right side of it and a place in byte order in the table.
int canvas_method_opcode(std::string_view name) {
  // Sorted by name for a binary search: every command of a list looks its method up.
  struct Entry {
    std::string_view name;
    int opcode;
  };
  static constexpr Entry kSorted[] = {
      {"addPath", 21},      {"arc", 22},          {"arcTo", 23},        {"beginPath", 1},   {"bezierCurveTo", 24},
      {"clearRect", 2},     {"clip", 3},          {"closePath", 25},    {"drawImage", 4},   {"ellipse", 26},
      {"fill", 5},          {"fillRect", 6},      {"fillText", 7},      {"lineTo", 27},     {"moveTo", 28},
      {"putImageData", 8},  {"quadraticCurveTo", 29}, {"rect", 30},     {"resetTransform", 9}, {"restore", 10},
      {"rotate", 11},       {"roundRect", 31},    {"save", 12},         {"scale", 13},      {"setLineDash", 14},
      {"setTransform", 15}, {"stroke", 16},       {"strokeRect", 17},   {"strokeText", 18}, {"transform", 19},
      {"translate", 20}};
  const Entry* end = kSorted + std::size(kSorted);
  const Entry* it = std::lower_bound(kSorted, end, name, [](const Entry& e, std::string_view n) { return e.name < n; });
  return it != end && it->name == name ? it->opcode : 0;
}

// Fills in the state that drawing records have in common. Path, paint and stroke fields are left
// to the caller. The clip is shared by pointer, not copied, which lets later stages recognise
// records with the same clip.
CanvasDrawRecord canvas_begin_record(const CanvasContext& c, CanvasRecordKind kind) {
  const CanvasSnapshot& s = c.state;
  CanvasDrawRecord r;
  r.kind = kind;
  const CanvasTransform& t = s.transform;
  const double m[6] = {t.a, t.b, t.c, t.d, t.e, t.f};
  for (int i = 0; i < 6; ++i) r.transform[i] = static_cast<float>(m[i]);
  r.clip = s.clip;
  r.global_alpha = s.global_alpha;
  r.shadow_color = s.shadow_color;
  r.shadow_blur = s.shadow_blur;
  r.shadow_offset_x = s.shadow_offset_x;
  r.shadow_offset_y = s.shadow_offset_y;
  r.image_smoothing = s.image_smoothing;
  r.composite = s.composite;
  return r;
}

// False means that nothing is to be drawn: the gradient id is unknown, its type is not one of the
// three, or it has too few parameters.
bool canvas_resolve_paint(const CanvasContext& c, const CanvasPaintStyle& style, CanvasPaint& paint) {
  paint = CanvasPaint{};
  if (!style.is_gradient) {
    paint.color = style.color;
    return true;
  }
  auto it = c.gradients.find(style.gradient_id);
  if (it == c.gradients.end()) return false;
  const CanvasGradient& g = it->second;
  auto p = [&](std::size_t i) { return finite_or_zero(g.parameters[i]); };
  bool invisible = g.stops.empty();
  if (g.type == "conic" && g.parameters.size() >= 3) {
    paint.kind = 3;
    for (int i = 0; i < 3; ++i) paint.geometry[i] = p(i);
  } else if (g.type == "linear" && g.parameters.size() >= 4) {
    paint.kind = 1;
    for (int i = 0; i < 4; ++i) paint.geometry[i] = p(i);
    // Start and end in the same place leave no direction to paint along, as with (5, 5) to (5, 5).
    // The radial case also needs equal radii to count as invisible.
    invisible = invisible || (p(0) == p(2) && p(1) == p(3));
  } else if (g.type == "radial" && g.parameters.size() >= 6) {
    paint.kind = 2;
    for (int i = 0; i < 6; ++i) paint.geometry[i] = p(i);
    invisible = invisible || (p(0) == p(3) && p(1) == p(4) && p(2) == p(5));
  } else {
    return false;
  }
  // An invisible gradient becomes a fully transparent plain colour and still returns true, so the
  // record is made and its composite operation can take effect.
  if (invisible) {
    paint = CanvasPaint{};
    paint.color = 0;
    return true;
  }
  paint.stops = g.stops;
  paint.color = 0xFF000000u;
  return true;
}

void run_canvas_commands(CanvasContext& c, CanvasHost& host, const JsonValue& commands,
                         std::vector<CanvasDrawRecord>& records) {
  run_canvas_commands(c, host, commands, [&](CanvasDrawRecord&& r) { records.push_back(std::move(r)); });
}

void run_canvas_commands(CanvasContext& c, CanvasHost& host, const JsonValue& commands, const CanvasRecordSink& sink) {
  // Set before the early return, so even an empty list leaves the context with a fresh work count.
  c.run_work = 0;
  if (!sandbox::json_list_size(commands)) return;
  Run run{c, host, {}, 0, {}};
  host.for_each_other_canvas([&](std::int64_t, const CanvasContext& other) {
    run.other_paths += other.path.coordinate_count() + other.stored_path_points;
  });
  // A list kept as its text builds each command only as it runs.
  sandbox::json_for_each_item(commands, [&](const JsonValue& item) {
    run.command(item);
    for (CanvasDrawRecord& r : run.records) sink(std::move(r));
    run.records.clear();
  });
}

void Run::command(const JsonValue& item) {
  const JsonValue::Array* cmd = item.if_array();
  if (!cmd || cmd->size() < 2 || !(*cmd)[0].is_string()) return;
  const std::string& kind = (*cmd)[0].as_string();
  if (kind == "c") {
    // A canvas without area ignores method calls, but the other kinds of command still run, so a
    // resize later in the same list can bring it back to use.
    if (c.width == 0 || c.height == 0 || !(*cmd)[1].is_string()) return;
    int opcode = canvas_method_opcode((*cmd)[1].as_string());
    if (opcode == 0) return;
    canvas_convert_args(*cmd, 2, args);
    method(opcode);
  } else if (kind == "s") {
    if (cmd->size() < 3 || !(*cmd)[1].is_string()) return;
    int property = canvas_property_id((*cmd)[1].as_string());
    if (property == 0) return;
    canvas_convert_args(*cmd, 2, args);
    // args[0] exists because the command was checked to have at least three items.
    canvas_set_property(c, property, args[0]);
  } else if (kind == "r") {
    std::int32_t w = canvas_integer((*cmd)[1]);
    std::int32_t h = cmd->size() > 2 ? canvas_integer((*cmd)[2]) : 0;
    canvas_resize(c, host, w, h, records);
  } else if (kind == "g") {
    if (cmd->size() < 3 || !(*cmd)[2].is_string()) return;
    std::vector<float> parameters;
    // Parameters past the limit are dropped, and one that is not a number becomes 0 so that the
    // rest keep their places.
    for (std::size_t i = 3; i < cmd->size() && parameters.size() < kGradientParameterLimit; ++i) {
      const double* n = (*cmd)[i].if_number();
      parameters.push_back(n ? static_cast<float>(*n) : 0.0f);
    }
    canvas_define_gradient(c, canvas_integer((*cmd)[1]), (*cmd)[2].as_string(), std::move(parameters));
  } else if (kind == "gs") {
    if (cmd->size() < 4 || !(*cmd)[3].is_string()) return;
    const double* offset = (*cmd)[2].if_number();
    canvas_add_gradient_stop(c, canvas_integer((*cmd)[1]), offset ? *offset : 0, (*cmd)[3].as_string());
  } else if (kind == "pn") {
    stored_path_new(*cmd);
  } else if (kind == "pc") {
    stored_path_call(*cmd);
  }
}

void Run::stored_path_new(const JsonValue::Array& cmd) {
  std::int32_t id = canvas_integer(cmd[1]);
  auto it = c.stored_paths.find(id);
  // A full registry refuses new ids only; a known id can still be replaced.
  if (it == c.stored_paths.end() && c.stored_paths.size() >= kRegistryLimit) return;
  CanvasPath path;
  // Without path data, or with data past the limit, an empty path is stored, ready to be built by
  // later calls.
  if (cmd.size() > 2 && cmd[2].is_string() && cmd[2].as_string().size() <= kPathDataLimit) {
    path = canvas_parse_path_data(cmd[2].as_string());
    const auto& coordinates = path.geometry.coordinates;
    if (!coordinates.empty()) {
      path.current_x = coordinates[coordinates.size() - 2];
      path.current_y = coordinates.back();
      path.has_current_point = true;
      path.subpath_open = path.geometry.commands.back() != kVerbClose;
      // The subpath start: the point of the last MoveTo.
      std::size_t at = 0;
      // Walks the verbs while `at` counts the coordinates they use. For move, line, move, line,
      // `at` is 0, 2, 4 and 6 at each verb, so `start` ends at 4 and the start point is
      // coordinates 4 and 5.
      std::size_t start = 0;
      for (std::uint8_t verb : path.geometry.commands) {
        if (verb == kVerbMoveTo) start = at;
        at += verb == kVerbMoveTo || verb == kVerbLineTo ? 2 : verb == kVerbQuadTo ? 4 : verb == kVerbCubicTo ? 6 : 0;
      }
      if (start + 1 < coordinates.size()) {
        path.start_x = coordinates[start];
        path.start_y = coordinates[start + 1];
      }
    }
  }
  std::uint64_t count = path.coordinate_count();
  if (count > kPathCoordinateLimit) return;
  // The path being replaced gives its coordinates back, so they count as extra room: with 10 left
  // and a 30-coordinate path replaced, up to 40 are accepted.
  std::uint64_t replaced = it == c.stored_paths.end() ? 0 : it->second.coordinate_count();
  std::uint64_t all = all_paths();
  // Guards the unsigned subtraction, which would wrap to a huge value if the total were already
  // past the limit.
  std::uint64_t room = all < kAllPathsLimit ? kAllPathsLimit - all : 0;
  if (count > room + replaced) return;
  c.stored_path_points = c.stored_path_points - replaced + count;
  if (it == c.stored_paths.end()) {
    c.stored_paths.emplace(id, std::move(path));
  } else {
    it->second = std::move(path);
  }
}

void Run::stored_path_call(const JsonValue::Array& cmd) {
  if (cmd.size() < 3 || !cmd[2].is_string()) return;
  auto it = c.stored_paths.find(canvas_integer(cmd[1]));
  if (it == c.stored_paths.end()) return;
  if (path_budget_spent()) return;
  int opcode = canvas_method_opcode(cmd[2].as_string());
  // Lets through the path-building methods alone; unknown names, being 0, stop here too.
  if (opcode < kOpAddPath) return;
  canvas_convert_args(cmd, 3, args);
  // Taken out while the method runs, so that addPath cannot read it half built.
  CanvasPath path = std::move(it->second);
  c.stored_paths.erase(it);
  std::uint64_t before = path.coordinate_count();
  // Stored paths are built under the identity transform. chosen_path applies the current one at
  // the time of use, so one path can be drawn under several.
  canvas_path_method(c.stored_paths, path, CanvasTransform{}, opcode, args);
  // Replaces the path's old share with its new one: a total of 100 and a path that grows from 10
  // to 12 coordinates give 102.
  c.stored_path_points = c.stored_path_points - before + path.coordinate_count();
  c.stored_paths.emplace(canvas_integer(cmd[1]), std::move(path));
}

// The transformed copy lives in the caller's `scratch`, which must outlive `path`. `rule_arg`
// tells where the fill rule stands: index 1 after a path reference, otherwise index 0. The
// context's own path received its transform while it was built and is used as it is.
bool Run::chosen_path(CanvasPath& scratch, const CanvasPath*& path, std::size_t& rule_arg) {
  if (!args.empty() && args[0].kind == CanvasArgKind::PathRef) {
    auto it = c.stored_paths.find(args[0].id);
    if (it == c.stored_paths.end()) return false;
    scratch = canvas_transform_path(it->second, c.state.transform);
    path = &scratch;
    rule_arg = 1;
  } else {
    path = &c.path;
    rule_arg = 0;
  }
  return true;
}

// The paint is resolved before the charge, so a fill with an unusable gradient spends no work.
void Run::fill(const CanvasPath& path, bool evenodd, CanvasPath* own) {
  if (path.empty()) return;
  CanvasPaint paint;
  if (!canvas_resolve_paint(c, c.state.fill_style, paint)) return;
  if (!charge(path.coordinate_count())) return;
  CanvasDrawRecord& r = records.emplace_back(canvas_begin_record(c, CanvasRecordKind::Fill));
  take_path(r, path, own);
  r.paint = std::move(paint);
  r.evenodd = evenodd ? 1 : 0;
}

void Run::stroke(const CanvasPath& path, CanvasPath* own) {
  if (path.empty()) return;
  CanvasPaint paint;
  if (!canvas_resolve_paint(c, c.state.stroke_style, paint)) return;
  if (!charge(path.coordinate_count())) return;
  CanvasDrawRecord& r = records.emplace_back(canvas_begin_record(c, CanvasRecordKind::Stroke));
  take_path(r, path, own);
  r.paint = std::move(paint);
  copy_stroke_fields(c.state, r);
}

// Builds a new clip object instead of changing the current one, because records already made may
// hold that one. The size adds up over nested clips, with 16 per entry: two clips of 8 coordinates
// each, from 0, give 24 and then 48.
void Run::clip(const CanvasPath& path, bool evenodd) {
  CanvasSnapshot& s = c.state;
  std::uint64_t size = s.clip_size + path.coordinate_count() + 16;
  auto next = std::make_shared<CanvasClip>();
  // The charge comes last in the condition, so a clip refused for its size spends no work. The
  // whole size is charged because the earlier entries are copied along.
  if (size <= kClipSizeLimit && canvas_saved_clip_size(c) + size <= kClipStackLimit && charge(size)) {
    if (s.clip) next->entries = s.clip->entries;
    next->entries.push_back(CanvasClipEntry{path, evenodd});
    s.clip_size = size;
  } else {
    // Refused: an empty clip path, which clips away everything.
    next->entries.push_back(CanvasClipEntry{});
    s.clip_size = 16;
  }
  s.clip = std::move(next);
}

// Multiplies on the right, so the new operation applies to points before the existing transform:
// after a scale by 2, a translation by 10 adds 20 to e. The result is built in `n` because each
// field needs the old values of `t`.
void Run::post_multiply(double m11, double m12, double m21, double m22, double dx, double dy) {
  CanvasTransform& t = c.state.transform;
  CanvasTransform n;
  n.a = t.a * m11 + t.c * m12;
  n.b = t.b * m11 + t.d * m12;
  n.c = t.a * m21 + t.c * m22;
  n.d = t.b * m21 + t.d * m22;
  n.e = t.a * dx + t.c * dy + t.e;
  n.f = t.b * dx + t.d * dy + t.f;
  t = n;
}

void Run::text(bool stroked) {
  if (args.empty() || args[0].kind != CanvasArgKind::Text) return;
  std::string_view text = args[0].text;
  if (text.size() > kTextLimit) {
    // text[cut] can be read because the text is longer than the limit. If the cut falls inside a
    // character, the whole character is dropped.
    std::size_t cut = kTextLimit;
    // Back off to the start of a UTF-8 character.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
    text = text.substr(0, cut);
  }
  if (text.empty()) return;
  const CanvasSnapshot& s = c.state;
  CanvasFontMetrics metrics;
  std::uint32_t font = host.font_create(s.font, metrics);
  if (font == 0) return;
  CanvasPaint paint;
  if (!canvas_resolve_paint(c, stroked ? s.stroke_style : s.fill_style, paint)) return;
  float width = host.text_width(font, text);
  double x = canvas_arg_number(args, 1), y = canvas_arg_number(args, 2);
  float scale = 1;
  // A maximum width that is missing or not finite is ignored, and one of 0 or less draws nothing.
  // Text is narrowed but not stretched: width 120 with a maximum of 60 gives a scale of 0.5.
  if (args.size() > 3 && args[3].kind == CanvasArgKind::Number && std::isfinite(args[3].number)) {
    double max_width = args[3].number;
    if (max_width <= 0) return;
    if (max_width < width) scale = static_cast<float>(max_width / width);
  }
  // Moves y from the chosen baseline to the one the text is drawn on. For the middle (case 3), an
  // em ascent of 12 and descent of 4 move it down by 4.
  double shift = 0;
  switch (s.text_baseline) {
    case 1: shift = metrics.em_ascent; break;
    case 2: shift = 0.8 * metrics.ascent; break;
    case 3: shift = (static_cast<double>(metrics.em_ascent) - metrics.em_descent) / 2; break;
    case 4: shift = -static_cast<double>(metrics.descent); break;
    case 5: shift = -static_cast<double>(metrics.em_descent); break;
    default: break;
  }
  // Moves the text left by its whole width or by half of it. The unscaled width is used; the scale
  // travels separately in text_scale_x.
  float offset = 0;
  if (s.text_align == 1 || s.text_align == 3) offset = -width;
  if (s.text_align == 4) offset = -width / 2;
  CanvasDrawRecord& r = records.emplace_back(canvas_begin_record(c, CanvasRecordKind::Text));
  r.paint = std::move(paint);
  r.text.assign(text);
  r.font = font;
  r.text_x = static_cast<float>(x);
  r.text_y = static_cast<float>(y + shift);
  r.text_scale_x = scale;
  r.text_offset_x = offset;
  if (stroked) {
    r.stroke = 1;
    copy_stroke_fields(s, r);
  }
}

void Run::draw_image() {
  if (args.empty() || args[0].kind != CanvasArgKind::NodeRef) return;
  std::optional<CanvasImageSource> source = host.image_lookup(args[0].id);
  // The negated comparisons also turn away a NaN size.
  if (!source || !(source->width > 0) || !(source->height > 0)) return;
  auto n = [&](std::size_t i) { return static_cast<float>(canvas_arg_number(args, i)); };
  // The -1 sizes stay in place for the two short forms, which give no source rectangle.
  float src[4] = {0, 0, -1, -1};
  float dst[4];
  // The count includes the image itself, so 3, 5 and 9 are the position, position with size, and
  // source with destination forms. Any other count draws nothing.
  switch (args.size()) {
    case 3: dst[0] = n(1), dst[1] = n(2), dst[2] = source->width, dst[3] = source->height; break;
    case 5: dst[0] = n(1), dst[1] = n(2), dst[2] = n(3), dst[3] = n(4); break;
    case 9:
      src[0] = n(1), src[1] = n(2), src[2] = n(3), src[3] = n(4);
      dst[0] = n(5), dst[1] = n(6), dst[2] = n(7), dst[3] = n(8);
      if (src[2] == 0 || src[3] == 0) return;
      break;
    default: return;
  }
  if (dst[2] == 0 || dst[3] == 0) return;
  if (source->image_handle == 0 && source->canvas_id == 0) {
    placeholder(*source, src, dst, args.size() != 9);
    return;
  }
  CanvasDrawRecord& r = records.emplace_back(canvas_begin_record(c, CanvasRecordKind::Image));
  r.image_handle = source->image_handle;
  r.source_canvas = source->canvas_id;
  std::copy(src, src + 4, r.source_rect);
  std::copy(dst, dst + 4, r.dest_rect);
}

// Draws a picture laid out on a 48 by 48 grid over the source. gx and gy take a grid point to
// source units and then to the destination: for a whole source 96 wide drawn 48 wide at 0, grid 24
// is source 48 and lands at 24. The divisions need sizes other than 0, which draw_image has
// checked.
void Run::placeholder(const CanvasImageSource& source, const float* src, const float* dst, bool whole) {
  double sx = 0, sy = 0, sw = source.width, sh = source.height;
  if (!whole) sx = src[0], sy = src[1], sw = src[2], sh = src[3];
  double dx = dst[0], dy = dst[1], dw = dst[2], dh = dst[3];
  double ux = source.width / 48.0, uy = source.height / 48.0;
  auto gx = [&](double g) { return dx + (g * ux - sx) * dw / sw; };
  auto gy = [&](double g) { return dy + (g * uy - sy) * dh / sh; };
  const CanvasTransform& t = c.state.transform;
  // A cropped source puts parts of the grid outside the destination rectangle, so all three shapes
  // are clipped to it.
  auto clip = std::make_shared<CanvasClip>();
  clip->entries.emplace_back();
  canvas_path_rect(clip->entries[0].path, t, dx, dy, dw, dh);
  auto add = [&](CanvasPath&& path, std::uint32_t color) {
    CanvasDrawRecord& r = records.emplace_back(canvas_begin_record(c, CanvasRecordKind::Fill));
    r.path = std::move(path.geometry);
    r.paint.color = color;
    r.clip = clip;
  };
  CanvasPath back;
  canvas_path_rect(back, t, gx(0), gy(0), gx(48) - gx(0), gy(48) - gy(0));
  add(std::move(back), kPlaceholderBack);
  static constexpr double kMountains[5][2] = {{8, 36}, {18, 24}, {26, 33}, {32, 26}, {40, 36}};
  CanvasPath mountains;
  canvas_path_move_to(mountains, t, gx(kMountains[0][0]), gy(kMountains[0][1]));
  for (int i = 1; i < 5; ++i) canvas_path_line_to(mountains, t, gx(kMountains[i][0]), gy(kMountains[i][1]));
  mountains.geometry.commands.push_back(kVerbClose);
  add(std::move(mountains), kPlaceholderFront);
  CanvasPath sun;
  // A negative source or destination size mirrors the picture and can make these negative, hence
  // the absolute values in the ellipse call.
  double rx = 4 * ux * dw / sw, ry = 4 * uy * dh / sh;
  canvas_path_ellipse(sun, t, gx(33), gy(15), std::fabs(rx), std::fabs(ry), 0, 0, 2 * 3.141592653589793, false);
  add(std::move(sun), kPlaceholderFront);
}

void Run::put_image_data() {
  if (args.empty() || args[0].kind != CanvasArgKind::ImageData) return;
  const CanvasArg& data = args[0];
  // Held in 64 bits so that the products below cannot overflow.
  std::int64_t w = data.image_width, h = data.image_height;
  // Negative sizes are refused along with sizes past a bitmap's side.
  if (w < 0 || h < 0 || w > kCanvasSideMax || h > kCanvasSideMax) return;
  if (w * h > kCanvasPixelLimit) return;
  // Four bytes are needed per pixel, so 10 by 10 takes at least 400; surplus bytes are accepted.
  if (static_cast<std::uint64_t>(data.image->size()) < static_cast<std::uint64_t>(4 * w * h)) return;
  // Starts from a default record, not canvas_begin_record, so the transform, clip, alpha and
  // shadow of the state do not apply to the pixels.
  CanvasDrawRecord& r = records.emplace_back();
  r.kind = CanvasRecordKind::PutImageData;
  r.image_bytes = data.image;
  r.dest_rect[0] = static_cast<float>(canvas_arg_number(args, 1));
  r.dest_rect[1] = static_cast<float>(canvas_arg_number(args, 2));
  r.put_width = static_cast<std::uint32_t>(w);
  r.put_height = static_cast<std::uint32_t>(h);
}

void Run::method(int opcode) {
  CanvasSnapshot& s = c.state;
  auto n = [&](std::size_t i, double fallback = 0) { return canvas_arg_number(args, i, fallback); };
  if (opcode >= kOpAddPath) {
    // A spent budget stops path building but not beginPath, which is handled below and can free
    // this canvas's share again.
    if (path_budget_spent()) return;
    canvas_path_method(c.stored_paths, c.path, s.transform, opcode, args);
    return;
  }
  switch (opcode) {
    case kOpBeginPath: c.path = CanvasPath{}; break;
    case kOpClearRect: {
      CanvasDrawRecord r = canvas_begin_record(c, CanvasRecordKind::Clear);
      CanvasPath rect;
      canvas_path_rect(rect, s.transform, n(0), n(1), n(2), n(3));
      r.path = std::move(rect.geometry);
      records.push_back(std::move(r));
      break;
    }
    case kOpClip:
    case kOpFill:
    case kOpStroke: {
      CanvasPath scratch;
      const CanvasPath* path = nullptr;
      std::size_t rule = 0;
      if (!chosen_path(scratch, path, rule)) return;
      if (opcode == kOpClip) clip(*path, evenodd_at(rule));
      else if (opcode == kOpFill) fill(*path, evenodd_at(rule));
      else stroke(*path);
      break;
    }
    case kOpFillRect:
    case kOpStrokeRect: {
      // A path of its own leaves the context's current path untouched, and the record can take its
      // geometry without a copy.
      CanvasPath rect;
      canvas_path_rect(rect, s.transform, n(0), n(1), n(2), n(3));
      if (opcode == kOpFillRect) fill(rect, false, &rect);
      else stroke(rect, &rect);
      break;
    }
    case kOpDrawImage: draw_image(); break;
    case kOpFillText: text(false); break;
    case kOpStrokeText: text(true); break;
    case kOpPutImageData: put_image_data(); break;
    case kOpResetTransform: s.transform = CanvasTransform{}; break;
    case kOpRestore: canvas_restore(c); break;
    case kOpSave: canvas_save(c); break;
    case kOpRotate: {
      double angle = n(0);
      post_multiply(std::cos(angle), std::sin(angle), -std::sin(angle), std::cos(angle), 0, 0);
      break;
    }
    // Scale factors default to 1 and offsets to 0, so a missing argument leaves its part of the
    // transform unchanged.
    case kOpScale: post_multiply(n(0, 1), 0, 0, n(1, 1), 0, 0); break;
    case kOpTranslate: post_multiply(1, 0, 0, 1, n(0), n(1)); break;
    case kOpTransform: post_multiply(n(0, 1), n(1), n(2), n(3, 1), n(4), n(5)); break;
    case kOpSetTransform:
      // Takes either one list of six numbers or six separate arguments. A shorter list leaves the
      // transform as it was.
      if (!args.empty() && args[0].kind == CanvasArgKind::NumberList) {
        const auto& l = args[0].list;
        if (l.size() < 6) return;
        s.transform = CanvasTransform{l[0], l[1], l[2], l[3], l[4], l[5]};
      } else {
        s.transform = CanvasTransform{n(0, 1), n(1), n(2), n(3, 1), n(4), n(5)};
      }
      break;
    case kOpSetLineDash: {
      if (args.empty() || args[0].kind != CanvasArgKind::NumberList) return;
      const auto& l = args[0].list;
      if (l.size() > kLineDashLimit) return;
      // A single negative or non-finite length refuses the whole list, and the previous dash
      // stays.
      for (float v : l) {
        if (!std::isfinite(v) || v < 0) return;
      }
      s.line_dash = l;
      // An odd list is repeated so that dashes and gaps pair up: 5, 3, 1 becomes 5, 3, 1, 5, 3, 1.
      // The limit applies to the length before this.
      if (l.size() % 2 == 1) s.line_dash.insert(s.line_dash.end(), l.begin(), l.end());
      break;
    }
    default: break;
  }
}

}  // namespace canvas
