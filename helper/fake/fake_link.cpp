/*
 * Drives the renderer's end of the link from text commands of the form name:json, with no
 * rendering engine behind it. command() splits and parses the line, creates the end on first use
 * and calls run(), which builds wire records from the JSON and passes them to the remote send
 * functions. Readers throw on malformed input, and command() turns that into the returned error
 * text. The flush state and the size tracker last from one command to the next, while the tables
 * of shared records are built anew per command.
 */
#include "helper/fake/fake_link.h"

#include <cmath>
#include <limits>
#include <map>
#include <stdexcept>

namespace helper::fake {
namespace {

using sandbox::JsonValue;

// Malformed input unwinds to command(), which answers the text.
[[noreturn]] void bad(const std::string& what) { throw std::invalid_argument(what); }

// Callers take a null result as an absent member and leave the field at its default.
const JsonValue* member(const JsonValue& o, std::string_view key) { return sandbox::json_object_get(o, key); }

double number(const JsonValue& v) {
  if (!v.is_number()) bad("a number was expected");
  return v.as_number();
}

// Accepts whole numbers from 0 to max inclusive. The range test is written as a negated positive
// so that NaN fails it as well; 2.5 passes the range but fails the floor test.
std::uint64_t unsigned_of(const JsonValue& v, double max) {
  const double d = number(v);
  if (!(d >= 0 && d <= max) || d != std::floor(d)) bad("an unsigned integer was expected");
  return static_cast<std::uint64_t>(d);
}
// With this limit -1 and 4294967296 are refused instead of wrapping around in the cast.
std::uint32_t u32(const JsonValue& v) { return static_cast<std::uint32_t>(unsigned_of(v, 4294967295.0)); }
std::uint8_t u8(const JsonValue& v) { return static_cast<std::uint8_t>(unsigned_of(v, 255)); }
float f32(const JsonValue& v) { return static_cast<float>(number(v)); }
// A boolean, or the number 0 or 1.
bool flag(const JsonValue& v) {
  // Another number, such as 2, falls through to the next test and is rejected there.
  if (v.is_number() && (v.as_number() == 0 || v.as_number() == 1)) return v.as_number() == 1;
  if (!v.is_bool()) bad("a boolean was expected");
  return v.as_bool();
}
// Returns a reference into the JSON value, so the value has to outlive the use of the text.
const std::string& text(const JsonValue& v) {
  if (!v.is_string()) bad("a string was expected");
  return v.as_string();
}
const JsonValue::Array& array(const JsonValue& v) {
  if (!v.is_array()) bad("an array was expected");
  return v.as_array();
}

// Turns pairs of digits into bytes: "4a" gives 4 * 16 + 10 = 74. Upper and lower case both work,
// and an empty text gives no bytes.
std::string unhex(const JsonValue& v) {
  const std::string& s = text(v);
  // Tested up front because the loop reads s[i + 1] for each even i.
  if (s.size() % 2 != 0) bad("hexadecimal text of odd length");
  auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    // bad() does not return, so the lambda needs no value on this path.
    bad("not a hexadecimal digit");
  };
  std::string out;
  for (std::size_t i = 0; i < s.size(); i += 2) out += static_cast<char>(digit(s[i]) * 16 + digit(s[i + 1]));
  return out;
}

// Reads an array of exactly N elements through the given reader; shorter and longer arrays are
// both errors, so no element is silently defaulted or dropped.
template <typename T, std::size_t N, typename F>
std::array<T, N> fixed(const JsonValue& v, F each) {
  const auto& a = array(v);
  if (a.size() != N) bad("an array of " + std::to_string(N) + " was expected");
  std::array<T, N> out{};
  for (std::size_t i = 0; i < N; ++i) out[i] = each(a[i]);
  return out;
}
template <std::size_t N>
std::array<std::uint32_t, N> u32s(const JsonValue& v) {
  return fixed<std::uint32_t, N>(v, u32);
}

std::vector<std::uint32_t> value_list(const JsonValue& v) {
  std::vector<std::uint32_t> out;
  for (const auto& e : array(v)) out.push_back(u32(e));
  return out;
}

// Each element must itself be an array of exactly two integers.
std::vector<wire::U32Pair> pairs(const JsonValue& v) {
  std::vector<wire::U32Pair> out;
  for (const auto& e : array(v)) {
    const auto p = u32s<2>(e);
    out.emplace_back(p[0], p[1]);
  }
  return out;
}

// The "bN" members of a record, each handed to its field.
template <typename Record>
using Bits = std::map<int, std::function<void(Record&, const JsonValue&)>>;

// Walks the members that are present and hands them to their setters, so absent ones keep the
// record's defaults. A member without a setter is an error, which catches typing mistakes in a
// command.
template <typename Record>
void fill(Record& r, const JsonValue& o, const Bits<Record>& bits) {
  if (!o.is_object()) bad("a record object was expected");
  for (const auto& e : o.as_object()) {
    // The kind is read separately by kind_of(), so it is passed over here rather than reported as
    // unknown.
    if (e.key == "kind") continue;
    if (e.key.size() < 2 || e.key[0] != 'b') bad("unknown member " + e.key);
    const int bit = std::atoi(e.key.c_str() + 1);
    auto it = bits.find(bit);
    // atoi stops at the first character that is not a digit, so the name is rebuilt and compared:
    // "b07" and "b7x" both parse as 7 but differ from "b7" and are refused.
    if (it == bits.end() || "b" + std::to_string(bit) != e.key) bad("unknown member " + e.key);
    it->second(r, e.value);
  }
}

// Looks up a record by the name in the JSON. The pointer itself is shared, so two units that name
// the same entry refer to one object, not to equal copies. The tables must therefore be filled by
// read_shared() first.
template <typename T>
std::shared_ptr<const T> named(const std::map<std::string, std::shared_ptr<const T>>& table, const JsonValue& v) {
  auto it = table.find(text(v));
  if (it == table.end()) bad("no shared record named " + text(v));
  return it->second;
}

// The records a command may refer to by name, in one table per type, so a style and a run list can
// have the same name. The tables go away with the command, but records already referred to live on
// through their shared pointers.
struct Shared {
  std::map<std::string, std::shared_ptr<const wire::StyleRecord>> styles;
  std::map<std::string, std::shared_ptr<const wire::RunList>> run_lists;
  std::map<std::string, std::shared_ptr<const wire::RunGroup>> groups;
  std::map<std::string, std::shared_ptr<const wire::SharedBytes>> strings;
};

// Builds a style from its numbered members. The table ties each number to a field and to the
// reader that checks it; numbers 5 to 12 fill one array and are added by the loop below.
wire::StyleRecord style_of(const JsonValue& o) {
  using S = wire::StyleRecord;
  Bits<S> bits = {
      {0, [](S& s, const JsonValue& v) { s.bytes = unhex(v); }},
      {1, [](S& s, const JsonValue& v) { s.values_a = value_list(v); }},
      {2, [](S& s, const JsonValue& v) { s.flag2 = flag(v); }},
      {3, [](S& s, const JsonValue& v) { s.flag3 = flag(v); }},
      {4, [](S& s, const JsonValue& v) { s.colour_a = u32(v); }},
      {13, [](S& s, const JsonValue& v) { s.pairs_a = pairs(v); }},
      {14, [](S& s, const JsonValue& v) { s.flag14 = flag(v); }},
      {15, [](S& s, const JsonValue& v) { s.colour_b = u32(v); }},
      {16, [](S& s, const JsonValue& v) { s.float16 = f32(v); }},
      {17, [](S& s, const JsonValue& v) { s.value17 = u32(v); }},
      {18, [](S& s, const JsonValue& v) { s.value18 = u32(v); }},
      {19, [](S& s, const JsonValue& v) { s.float19 = f32(v); }},
      {20, [](S& s, const JsonValue& v) { s.values_b = value_list(v); }},
      {21, [](S& s, const JsonValue& v) { s.value21 = u32(v); }},
      {22, [](S& s, const JsonValue& v) { s.value22 = u32(v); }},
      {23, [](S& s, const JsonValue& v) { s.seven = u32s<7>(v); }},
      {24, [](S& s, const JsonValue& v) { s.pairs_b = pairs(v); }},
  };
  // The index is captured by value because the loop variable is gone by the time fill() calls the
  // setter. Member b9 lands in values[4].
  for (int b = 5; b <= 12; ++b) bits[b] = [b](S& s, const JsonValue& v) { s.values[b - 5] = u32(v); };
  S s;
  fill(s, o, bits);
  return s;
}

// An absent kind counts as 0.
std::uint8_t kind_of(const JsonValue& o) {
  const JsonValue* k = member(o, "kind");
  return k ? u8(*k) : 0;
}

// Builds a paint unit the same way. Members 17 and 18 hold names instead of data and are resolved
// in the shared tables, which the setters capture by reference; that works because the table of
// setters does not outlive this call.
wire::PaintUnit unit_of(const JsonValue& o, const Shared& shared) {
  using U = wire::PaintUnit;
  Bits<U> bits = {
      {0, [](U& u, const JsonValue& v) { u.rect_a = u32s<4>(v); }},
      {1, [](U& u, const JsonValue& v) { u.rects_b = u32s<8>(v); }},
      {2, [](U& u, const JsonValue& v) { u.rect_c = u32s<4>(v); }},
      {3, [](U& u, const JsonValue& v) { u.flag_a = flag(v); }},
      {4, [](U& u, const JsonValue& v) { u.colour = u32(v); }},
      {5, [](U& u, const JsonValue& v) { u.value5 = u32(v); }},
      {6, [](U& u, const JsonValue& v) { u.value6 = u32(v); }},
      {7, [](U& u, const JsonValue& v) { u.bytes = unhex(v); }},
      {16, [](U& u, const JsonValue& v) { u.pairs = pairs(v); }},
      {17, [&shared](U& u, const JsonValue& v) { u.style = named(shared.styles, v); }},
      {18, [&shared](U& u, const JsonValue& v) { u.run_list = named(shared.run_lists, v); }},
      {19, [](U& u, const JsonValue& v) { u.scale = f32(v); }},
      {20, [](U& u, const JsonValue& v) { u.transform = fixed<float, 6>(v, f32); }},
      {21, [](U& u, const JsonValue& v) { u.flag_b = flag(v); }},
      {22, [](U& u, const JsonValue& v) { u.flag_c = flag(v); }},
      {23, [](U& u, const JsonValue& v) { u.value23 = unsigned_of(v, 9007199254740992.0); }},
  };
  // Members 8 to 15 go to values[0] to values[7], so b10 sets values[2].
  for (int b = 8; b <= 15; ++b) bits[b] = [b](U& u, const JsonValue& v) { u.values[b - 8] = u32(v); };
  U u;
  // Set directly, since fill() passes over the kind.
  u.kind = kind_of(o);
  fill(u, o, bits);
  return u;
}

// Builds a batch item. Members 0 and 2 are objects that group several optional fields, and member
// 34 is stored inverted: true clears flag34. Members 16 and 35 name shared records.
wire::BatchItem item_of(const JsonValue& o, const Shared& shared) {
  using I = wire::BatchItem;
  // These two make setters from member pointers for the fields that need nothing beyond the
  // checked number readers.
  auto u32_at = [](std::uint32_t I::*field) { return [field](I& i, const JsonValue& v) { i.*field = u32(v); }; };
  auto f32_at = [](float I::*field) { return [field](I& i, const JsonValue& v) { i.*field = f32(v); }; };
  Bits<I> bits = {
      {0, [](I& i, const JsonValue& v) {
         // Either field may be missing, and the one that is missing stays as it was.
         if (const JsonValue* t = member(v, "text")) i.text = text(*t);
         if (const JsonValue* vs = member(v, "values")) i.values = value_list(*vs);
       }},
      {1, [](I& i, const JsonValue& v) { i.flag1 = flag(v); }},
      {2, [](I& i, const JsonValue& v) {
         if (const JsonValue* b = member(v, "byte")) i.style_byte = u8(*b);
         if (const JsonValue* f = member(v, "four")) i.style_four = fixed<std::uint8_t, 4>(*f, u8);
         if (const JsonValue* s = member(v, "six")) i.style_six = u32s<6>(*s);
         if (const JsonValue* p = member(v, "pairs")) i.style_pairs = pairs(*p);
       }},
      {3, [](I& i, const JsonValue& v) { i.transform = fixed<float, 6>(v, f32); }},
      {4, f32_at(&I::float4)},
      {5, u32_at(&I::value5)},
      {6, u32_at(&I::value6)},
      {7, f32_at(&I::float7)},
      {8, [](I& i, const JsonValue& v) { i.list8 = value_list(v); }},
      {9, u32_at(&I::value9)},
      {10, f32_at(&I::float10)},
      {11, [](I& i, const JsonValue& v) { i.byte11 = u8(v); }},
      {16, [&shared](I& i, const JsonValue& v) { i.run_group = named(shared.groups, v); }},
      {17, u32_at(&I::value17)},
      {18, [](I& i, const JsonValue& v) { i.bytes = unhex(v); }},
      {19, u32_at(&I::value19)},
      {20, u32_at(&I::value20)},
      {21, f32_at(&I::float21)},
      {22, u32_at(&I::value22)},
      {23, [](I& i, const JsonValue& v) { i.flag23 = flag(v); }},
      {28, f32_at(&I::float28)},
      {29, f32_at(&I::float29)},
      {34, [](I& i, const JsonValue& v) { i.flag34 = !flag(v); }},
      {35, [&shared](I& i, const JsonValue& v) { i.shared_bytes = named(shared.strings, v); }},
      {36, u32_at(&I::value36)},
      {37, u32_at(&I::value37)},
  };
  // Three runs of four consecutive numbers, starting at 12, 24 and 30, fill three arrays: b14 sets
  // values12[2], b26 sets values24[2] and b32 sets values30[2].
  for (int b = 0; b < 4; ++b) {
    bits[12 + b] = [b](I& i, const JsonValue& v) { i.values12[b] = u32(v); };
    bits[24 + b] = [b](I& i, const JsonValue& v) { i.values24[b] = u32(v); };
    bits[30 + b] = [b](I& i, const JsonValue& v) { i.values30[b] = u32(v); };
  }
  I i;
  i.kind = kind_of(o);
  fill(i, o, bits);
  return i;
}

// Named shared records of a command.
void read_shared(const JsonValue& j, Shared& shared) {
  // The four tables do not refer to each other, so their order here does not matter; what matters
  // is that they are complete before units or items look up names.
  if (const JsonValue* s = member(j, "styles"))
    for (const auto& e : s->as_object()) shared.styles[e.key] = std::make_shared<wire::StyleRecord>(style_of(e.value));
  if (const JsonValue* r = member(j, "runlists"))
    for (const auto& e : r->as_object()) {
      auto list = std::make_shared<wire::RunList>();
      for (const auto& entry : array(e.value)) {
        // An entry is a flat list of five integers: the first is narrowed to a byte, the other
        // four form its value group. So [1, 10, 20, 30, 40] becomes 1 with {10, 20, 30, 40}.
        const auto v = u32s<5>(entry);
        list->entries.push_back({static_cast<std::uint8_t>(v[0]), {v[1], v[2], v[3], v[4]}});
      }
      shared.run_lists[e.key] = list;
    }
  if (const JsonValue* g = member(j, "groups"))
    for (const auto& e : g->as_object()) {
      auto group = std::make_shared<wire::RunGroup>();
      for (const auto& entry : array(e.value)) {
        // Created fresh per entry, so an absent member holds its default and not the value of the
        // entry before.
        wire::RunGroupEntry r;
        if (const JsonValue* t = member(entry, "text")) r.text = text(*t);
        if (const JsonValue* vs = member(entry, "values")) r.values = value_list(*vs);
        if (const JsonValue* b = member(entry, "byte")) r.byte = u8(*b);
        group->entries.push_back(std::move(r));
      }
      shared.groups[e.key] = group;
    }
  if (const JsonValue* s = member(j, "strings"))
    for (const auto& e : s->as_object()) shared.strings[e.key] = std::make_shared<wire::SharedBytes>(wire::SharedBytes{unhex(e.value)});
}

// JSON null stands for no deadline, which a plain number could not express.
double deadline(const JsonValue& v) { return v.is_null() ? remote::kNoDeadline : number(v); }

// A "frame" part replaces every frame-state input; its absent fields hold their defaults.
void read_frame(const JsonValue& f, remote::RendererFlushState& s) {
  // Gathered in a local and stored at the end, so a malformed field leaves the previous
  // frame_inputs in place.
  remote::FrameInputs in;
  s.width = 0;
  s.height = 0;
  s.first_byte = 0;
  s.second_byte = 0;
  if (const JsonValue* v = member(f, "width")) s.width = number(*v);
  if (const JsonValue* v = member(f, "height")) s.height = static_cast<std::int32_t>(number(*v));
  if (const JsonValue* v = member(f, "bytes")) {
    // Both bytes come as one array and cannot be given singly.
    const auto b = fixed<std::uint8_t, 2>(*v, u8);
    s.first_byte = b[0];
    s.second_byte = b[1];
  }
  if (const JsonValue* v = member(f, "pending")) in.pending = fixed<std::uint64_t, 2>(*v, [](const JsonValue& x) {
    return unsigned_of(x, 9007199254740992.0);
  });
  if (const JsonValue* v = member(f, "stops")) in.stops = fixed<bool, 3>(*v, flag);
  if (const JsonValue* v = member(f, "switch")) in.deadline_switch = flag(*v);
  if (const JsonValue* v = member(f, "deadlines")) in.deadlines = fixed<double, 2>(*v, deadline);
  if (const JsonValue* v = member(f, "events")) in.pending_events = unsigned_of(*v, 9007199254740992.0);
  // Unlike the fields around it, a press has no optional parts: number() and flag() refuse a null,
  // so time and undecided must both be present.
  if (const JsonValue* v = member(f, "press"))
    in.press = remote::PressRecord{number(json_object_get_or_null(*v, "time")), flag(json_object_get_or_null(*v, "undecided"))};
  s.frame_inputs = in;
}

// Takes exactly two unsigned integers, in the order of the point's fields.
remote::SelectionPoint point(const JsonValue& v) {
  const auto p = fixed<std::uint64_t, 2>(v, [](const JsonValue& x) { return unsigned_of(x, 9007199254740992.0); });
  return {p[0], p[1]};
}

// Differs from read_frame() in that absent parts keep what an earlier command set. A given "runs"
// replaces the whole list, so an empty array clears it.
void read_selection(const JsonValue& j, remote::RendererFlushState& s) {
  if (const JsonValue* v = member(j, "anchor")) s.anchor = point(*v);
  if (const JsonValue* v = member(j, "focus")) s.focus = point(*v);
  if (const JsonValue* runs = member(j, "runs")) {
    s.text_runs.clear();
    for (const auto& r : array(*runs)) {
      remote::TextRun t;
      auto get = [&r](std::string_view k) { return member(r, k); };
      if (auto v = get("text")) t.text = text(*v);
      if (auto v = get("node")) t.node = unsigned_of(*v, 9007199254740992.0);
      if (auto v = get("offset")) t.offset = unsigned_of(*v, 9007199254740992.0);
      if (auto v = get("left")) t.left = f32(*v);
      if (auto v = get("width")) t.width = f32(*v);
      // Read as a plain number because the field is signed, so negative lines are accepted here,
      // unlike node and offset.
      if (auto v = get("line")) t.line = static_cast<std::int64_t>(number(*v));
      if (auto v = get("flag")) t.text_flag = flag(*v);
      if (auto v = get("nosep")) t.no_separator = flag(*v);
      s.text_runs.push_back(std::move(t));
    }
  }
}

// The size inputs; render item i is box i of "boxes" ([node, x, y, width, height]).
void run_size(const JsonValue& j, double now_ms, SizeTracker& tracker, std::vector<JsonValue>& events) {
  // The inputs start from their defaults for each command; what has to be remembered between
  // commands is in the tracker passed in.
  SizeInputs in;
  std::vector<ItemRect> rects;
  auto get = [&j](std::string_view k) { return member(j, k); };
  if (auto v = get("width")) in.width = number(*v);
  if (auto v = get("dpr")) in.device_pixel_ratio = number(*v);
  if (auto v = get("height")) in.height = number(*v);
  if (auto v = get("innerHeight")) in.inner_height = static_cast<std::int32_t>(number(*v));
  if (auto v = get("serial")) in.layout_serial = unsigned_of(*v, 9007199254740992.0);
  if (auto v = get("content")) in.content_height = f32(*v);
  if (auto v = get("tracking")) in.resize_tracking = flag(*v);
  if (auto v = get("boxes"))
    for (const auto& b : array(*v)) {
      const auto& a = array(b);
      if (a.size() != 5) bad("a box is [node, x, y, width, height]");
      // The index is the size of rects before the push below, so the first box is item 0 and the
      // second item 1. Swapping the two lines would shift each index by one.
      in.node_boxes.emplace_back(unsigned_of(a[0], 9007199254740992.0), static_cast<std::uint32_t>(rects.size()));
      rects.push_back({f32(a[1]), f32(a[2]), f32(a[3]), f32(a[4])});
    }
  // Refers to the local list, so the inputs must be used before this function returns, as the call
  // below does.
  in.item_rect = [&rects](std::uint32_t i) { return rects[i]; };
  in.clock_ms = [now_ms] { return now_ms; };
  // Appends to the caller's list, so size events follow the events the command spelled out and
  // leave in the same flush.
  emit_size_events(in, tracker, &events);
}

// Three booleans in the order of the claim's fields, none of them optional.
remote::GestureClaim claim_of(const JsonValue& v) {
  const auto c = fixed<bool, 3>(v, flag);
  return {c[0], c[1], c[2]};
}

// Builds the paint from optional parts; the shared tables must already hold the names its units
// use.
wire::PaintOutput paint_of(const JsonValue& p, const Shared& shared) {
  wire::PaintOutput paint;
  if (const JsonValue* n = member(p, "number")) paint.number = unsigned_of(*n, 9007199254740992.0);
  if (const JsonValue* e = member(p, "eligible")) paint.delta_eligible = flag(*e);
  if (const JsonValue* us = member(p, "units"))
    for (const auto& u : array(*us)) paint.units.push_back(unit_of(u, shared));
  if (const JsonValue* rs = member(p, "rects")) {
    // Created before the loop so that an empty "rects" array gives an empty list, which is
    // distinct from a paint with no list at all.
    paint.rects.emplace();
    for (const auto& r : array(*rs)) paint.rects->push_back(u32s<4>(r));
  }
  return paint;
}

}  // namespace

// Reads one paint outside a command. The named records come from root, which can be a different
// object from the paint. Malformed input gives nullopt, and the reason is not passed on.
std::optional<wire::PaintOutput> paint_from_json(const JsonValue& paint, const JsonValue& root) {
  try {
    Shared shared;
    read_shared(root, shared);
    return paint_of(paint, shared);
  } catch (const std::invalid_argument&) {
    return std::nullopt;
  }
}

// The clock reads 0 until a flush command brings its own time.
FakeLink::FakeLink(remote::OutboundSink::Send send, remote::OutboundSink::Request request)
    : sink_(std::make_shared<remote::OutboundSink>(std::move(send), std::move(request))) {
  flush_.now_ms = [] { return 0.0; };
}

// Runs one command and returns nullopt on success or a message describing what was wrong with it.
// Failures of the link itself are not returned but sent as a notice.
std::optional<std::string> FakeLink::command(std::string_view line) {
  // The first colon ends the name, so colons inside the JSON do no harm: flush:{"now":5} splits
  // into flush and {"now":5}.
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return "fake link: a command is name:json";
  const auto j = sandbox::json_parse(line.substr(colon + 1));
  if (!j) return "fake link: the command's JSON does not parse";
  try {
    // The caps count on the command that creates the end; later ones are ignored. If a cap is
    // malformed the end is not created, so the next command can bring caps again.
    if (!end_) {
      remote::RendererCaps caps;
      if (const JsonValue* c = member(*j, "caps")) {
        for (const auto& e : c->as_object()) {
          const std::size_t i = static_cast<std::size_t>(std::atoi(e.key.c_str()));
          // Writing the index back out rejects keys such as "03" or "x", which atoi would read as
          // 3 and 0.
          if (i >= caps.size() || std::to_string(i) != e.key) bad("no cap " + e.key);
          caps[i] = unsigned_of(e.value, 18446744073709551615.0);
        }
      }
      end_ = std::make_unique<remote::RendererEnd>(sink_, caps);
    }
    auto error = run(line.substr(0, colon), *j);
    // Returning here skips notify_failure(), so a link failure still unreported waits for the next
    // command that succeeds.
    if (error) return error;
  } catch (const std::invalid_argument& e) {
    return std::string("fake link: ") + e.what();
  }
  notify_failure();
  return std::nullopt;
}

// Picks the command by name. Input errors leave by exception, an unknown name as a returned text.
std::optional<std::string> FakeLink::run(std::string_view name, const JsonValue& j) {
  if (name == "flush") {
    Shared shared;
    // Has to come before the paint is read, because its units look up their styles and run lists
    // by name.
    read_shared(j, shared);
    std::vector<JsonValue> events;
    if (const JsonValue* e = member(j, "events")) events = array(*e);
    if (const JsonValue* n = member(j, "now")) {
      const double now = number(*n);
      // The time stays in force for later commands until another "now" replaces it; the value is
      // captured by copy as the local goes away.
      flush_.now_ms = [now] { return now; };
    }
    const double now = flush_.now_ms();
    if (const JsonValue* s = member(j, "size")) run_size(*s, now, size_, events);
    std::optional<remote::PointerState> pointer;
    if (const JsonValue* p = member(j, "pointer")) {
      // An empty "pointer" object still produces a pointer state with default fields, whereas
      // leaving it out passes null to the send.
      pointer.emplace();
      if (const JsonValue* t = member(*p, "text")) pointer->text = text(*t);
      if (const JsonValue* c = member(*p, "claim")) pointer->claim = claim_of(*c);
    }
    std::optional<wire::PaintOutput> paint;
    if (const JsonValue* p = member(j, "paint")) paint = paint_of(*p, shared);
    std::optional<remote::ClaimAnswer> claim;
    if (const JsonValue* c = member(j, "claim")) {
      claim = remote::ClaimAnswer{unsigned_of(json_object_get_or_null(*c, "id"), 9007199254740992.0),
                                  {flag(json_object_get_or_null(*c, "x")), flag(json_object_get_or_null(*c, "y")),
                                   flag(json_object_get_or_null(*c, "hold"))}};
    }
    // Frame and selection change the lasting flush state. They are read after the pointer, paint
    // and claim, so a mistake in one of those leaves both untouched.
    if (const JsonValue* f = member(j, "frame")) read_frame(*f, flush_);
    if (const JsonValue* s = member(j, "selection")) read_selection(*s, flush_);
    remote::send_renderer_events(*end_, flush_, events, pointer ? &*pointer : nullptr, paint ? &*paint : nullptr,
                                 claim ? &*claim : nullptr);
    flush_.left_out_reports.clear();  // no host here to report them to
    return std::nullopt;
  }
  if (name == "items") {
    Shared shared;
    read_shared(j, shared);
    // Stays three zeros when the command gives no header.
    std::array<std::uint32_t, 3> header{};
    if (const JsonValue* h = member(j, "header")) header = u32s<3>(*h);
    // The whole batch is read before the send, so one malformed item means that nothing goes out.
    std::vector<wire::BatchItem> items;
    if (const JsonValue* is = member(j, "items"))
      for (const auto& i : array(*is)) items.push_back(item_of(i, shared));
    remote::send_item_batch(*end_, header, items);
    return std::nullopt;
  }
  if (name == "ids") {
    const std::uint8_t kind = u8(json_object_get_or_null(j, "kind"));
    // The kind is required, and other id kinds are refused before anything is sent.
    if (kind != wire::kIdMessage && kind != wire::kSecondIdMessage) bad("ids take kind 70 or 72");
    // Ids go out one message at a time as they are read, so if the third is malformed the first
    // two have already been sent.
    if (const JsonValue* ids = member(j, "ids"))
      for (const auto& id : array(*ids)) remote::send_id_message(*end_, kind, u32(id));
    return std::nullopt;
  }
  if (name == "measure") {
    std::vector<wire::MeasureItem> items;
    for (const auto& e : array(j)) {
      const auto& pair = array(e);
      if (pair.size() != 2) bad("a measure item is [font, text]");
      // The JSON has the font first, while the item takes the text first.
      items.push_back({text(pair[1]), u32(pair[0])});
    }
    // The widths come back to the caller as a notice through the sink, because the return value is
    // kept for errors.
    const std::vector<float> widths = remote::measure_texts(*end_, items, flush_.measure_single);
    JsonValue notice = JsonValue::object();
    sandbox::json_set_text(notice, "fake", "widths");
    JsonValue list = JsonValue::array();
    for (float w : widths) sandbox::json_array_push(list, JsonValue(static_cast<double>(w)));
    sandbox::json_set_value(notice, "widths", std::move(list));
    const std::string failure = remote::first_failure(*end_);
    // The failure is added here so that the widths can be judged together with it; if it has not
    // been reported yet, command() sends its own failure notice as well.
    if (!failure.empty()) sandbox::json_set_text(notice, "failure", failure);
    renderer_notice(notice);
    return std::nullopt;
  }
  return "fake link: no command " + std::string(name);
}

// Notices share the sink with the link's own messages. Those built here carry a "fake" member that
// tells what they report.
void FakeLink::renderer_notice(const JsonValue& notice) { remote::renderer_sink_send(*sink_, sandbox::json_to_string(notice)); }

// Sends the link's first failure once; the flag keeps later commands from repeating it. It reads
// through end_, so it must run after command() has created the end.
void FakeLink::notify_failure() {
  if (failure_reported_) return;
  const std::string failure = remote::first_failure(*end_);
  if (failure.empty()) return;
  failure_reported_ = true;
  JsonValue notice = JsonValue::object();
  sandbox::json_set_text(notice, "fake", "failure");
  sandbox::json_set_text(notice, "failure", failure);
  renderer_notice(notice);
}

}  // namespace helper::fake
