/*
 * Checks a widget's page, its later node operations and its event subscriptions against the JSON
 * widget profile, and answers lines of text about what the profile leaves out and what is simply
 * wrong. The constructor turns the profile into look-up tables; ops_batch then sends each
 * operation to the element, sheet or declaration checks, and listen does the same for event types.
 * Findings end in profile_use, which tells a feature once per object, or in mistake, which stops
 * naming after fifty. The first batch is taken as the page's own markup, and cursors move forward
 * through the page to place its findings, so batches must come in order.
 */
#include "tools/widget_lint.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>

#include "css/color.h"
#include "css/values.h"
#include "shadow/widget_profile.h"
#include "widget-sandbox/json/json.h"

namespace tools {
namespace {

using sandbox::JsonValue;

std::string lower(std::string_view text) { return css::css_lower(text); }
bool is_space(char c) { return css::css_is_space(c); }
std::string_view trim(std::string_view text) { return css::css_trim(text); }

// Bytes from 0x80 up count as name characters, so a UTF-8 name stays whole. The cast is needed
// because char may be signed, and such bytes would then compare as negative.
bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
         static_cast<unsigned char>(c) >= 0x80;
}

// Answers a pointer into the object, or null when the member is missing or is no string. The
// pointer is good for as long as the parsed JSON lives.
const std::string* string_member(const JsonValue& object, const char* key) {
  const JsonValue* v = sandbox::json_object_get(object, key);
  return v && v->is_string() ? &v->as_string() : nullptr;
}

// A null pointer or a value that is no array gives an empty set, so callers can pass a look-up's
// result straight in. Entries that are not strings are passed over.
std::set<std::string> string_set(const JsonValue* list) {
  std::set<std::string> out;
  if (list && list->is_array())
    for (const JsonValue& v : list->as_array())
      if (v.is_string()) out.insert(v.as_string());
  return out;
}

// Where a text that is no sheet code begins: a comment or a string is passed
// over whole. Answers the position after it, or `at` when none starts there.
std::size_t skip_opaque(std::string_view text, std::size_t at) {
  if (text.compare(at, 2, "/*") == 0) {
    const std::size_t end = text.find("*/", at + 2);
    return end == std::string_view::npos ? text.size() : end + 2;
  }
  if (text[at] == '"' || text[at] == '\'') {
    const char quote = text[at];
    for (std::size_t i = at + 1; i < text.size(); ++i) {
      // A backslash takes the next character with it, so an escaped quote or line break does not
      // end the string. An unescaped line break does end it, which keeps one missing quote from
      // swallowing the rest of the sheet.
      if (text[i] == '\\') ++i;
      else if (text[i] == quote || text[i] == '\n') return i + 1;
    }
    return text.size();
  }
  return at;
}

// The first of `stops` at depth 0 (outside parentheses, strings and comments)
// in [from, to), or `to`.
std::size_t find_top(std::string_view text, std::size_t from, std::size_t to, std::string_view stops) {
  // The stop is tested before the bracket is counted, so check_selector can ask for the closing
  // "]" itself. In "url(a;b);c" the first semicolon is at depth 1 and is passed over; the answer
  // is the one at 8.
  int depth = 0;
  for (std::size_t i = from; i < to;) {
    // A comment or string is measured over the whole text and may end beyond `to`. The loop then
    // stops and answers `to`.
    const std::size_t past = skip_opaque(text, i);
    if (past != i) {
      i = past;
      continue;
    }
    const char c = text[i];
    if (depth == 0 && stops.find(c) != std::string_view::npos) return i;
    if (c == '(' || c == '[') ++depth;
    // A stray closing bracket is ignored. A negative depth would hide the stops that follow it.
    if ((c == ')' || c == ']') && depth > 0) --depth;
    ++i;
  }
  return to;
}

// The position of the brace that closes the block opened just before `from`, or `to`.
std::size_t block_end(std::string_view text, std::size_t from, std::size_t to) {
  // Starts at 1 because the opening brace is already behind `from`. For "a{b}c}" from 0 the brace
  // at 3 brings the depth back to 1 and the one at 5 closes the block.
  int depth = 1;
  for (std::size_t i = from; i < to;) {
    const std::size_t past = skip_opaque(text, i);
    if (past != i) {
      i = past;
      continue;
    }
    if (text[i] == '{') ++depth;
    if (text[i] == '}' && --depth == 0) return i;
    ++i;
  }
  // An unclosed block reaches to the end of its range, so its content is still read.
  return to;
}

// The pseudo-classes the profile leaves out, by the kind they belong to.
const char* pseudo_class_feature(std::string_view name) {
  // Names are given in lower case and without colons. A name missing here answers null, which
  // check_selector reports as a mistake, so a pseudo-class that is real but left out by the
  // profile needs an entry.
  static const std::pair<const char*, const char*> kKinds[] = {
      {"focus", "sel.focus"},          {"focus-within", "sel.focus"},    {"focus-visible", "sel.focus"},
      {"checked", "sel.form-state"},   {"indeterminate", "sel.form-state"}, {"default", "sel.form-state"},
      {"valid", "sel.form-state"},     {"invalid", "sel.form-state"},    {"in-range", "sel.form-state"},
      {"out-of-range", "sel.form-state"}, {"required", "sel.form-state"}, {"optional", "sel.form-state"},
      {"read-only", "sel.form-state"}, {"read-write", "sel.form-state"}, {"placeholder-shown", "sel.form-state"},
      {"autofill", "sel.form-state"},  {"user-valid", "sel.form-state"}, {"user-invalid", "sel.form-state"},
      {"has", "sel.has"},              {"target", "sel.target"},        {"first-letter", "sel.first-letter-line"},
      {"first-line", "sel.first-letter-line"}, {"host", "sel.host-scoped"}, {"host-context", "sel.host-scoped"},
      {"scope", "sel.host-scoped"},
  };
  for (const auto& [n, f] : kKinds)
    if (name == n) return f;
  return nullptr;
}

// The elements of the kinds the profile leaves out whose entries name no tags.
const char* element_feature(std::string_view tag) {
  // SVG names such as clippath stand in lower case because ops_batch lowers the tag before it
  // asks. check_element looks here only when the profile itself ties no feature to the tag.
  static const std::pair<const char*, const char*> kKinds[] = {
      {"progress", "html.el.progress-meter"}, {"meter", "html.el.progress-meter"},
      {"audio", "html.el.media"},             {"video", "html.el.media"},
      {"source", "html.el.media"},            {"track", "html.el.media"},
      {"iframe", "html.el.embedding"},        {"frame", "html.el.embedding"},
      {"frameset", "html.el.embedding"},      {"object", "html.el.embedding"},
      {"embed", "html.el.embedding"},         {"portal", "html.el.embedding"},
      {"fencedframe", "html.el.embedding"},   {"applet", "html.el.embedding"},
      {"dialog", "html.el.dialog-popover"},   {"ruby", "html.el.ruby"},
      {"rt", "html.el.ruby"},                 {"rp", "html.el.ruby"},
      {"font", "html.el.legacy"},             {"big", "html.el.legacy"},
      {"tt", "html.el.legacy"},               {"strike", "html.el.legacy"},
      {"nobr", "html.el.legacy"},             {"center", "html.el.legacy"},
      {"clippath", "svg.clip-mask"},          {"mask", "svg.clip-mask"},
      {"filter", "svg.filters"},              {"animate", "svg.smil"},
      {"animatetransform", "svg.smil"},       {"animatemotion", "svg.smil"},
      {"set", "svg.smil"},                    {"foreignobject", "svg.foreign-object"},
      {"image", "svg.image"},
  };
  for (const auto& [t, f] : kKinds)
    if (tag == t) return f;
  return nullptr;
}

// The properties of the kinds the profile leaves out.
const char* property_feature(std::string_view name) {
  // The first match wins, so exact names and prefixes come before the broad search for logical
  // parts below.
  if (name == "text-shadow") return "css.text.shadow";
  if (name == "writing-mode" || name == "text-orientation") return "css.text.writing-mode";
  if (name == "line-clamp" || name == "-webkit-line-clamp") return "css.text.line-clamp";
  if (name == "clip-path" || name == "-webkit-clip-path") return "css.clip-path";
  if (name == "mix-blend-mode" || name == "background-blend-mode") return "css.blend";
  if (name.starts_with("mask") || name.starts_with("-webkit-mask")) return "css.mask";
  if (name == "columns" || name.starts_with("column-")) return "css.box.columns";
  // These are searched for anywhere in the name: "-inline" finds margin-inline-start and
  // "inline-size" finds max-inline-size.
  for (const char* logical : {"-inline", "-block", "inset-", "inline-size", "block-size"})
    if (name.find(logical) != std::string_view::npos) return "css.box.logical";
  // Null tells check_declaration that the property is unknown rather than left out.
  return nullptr;
}

// The sides are matched by prefix and suffix, as in border-top-color. A shorthand such as border
// does not count, since its value holds more than a colour.
bool is_colour_property(std::string_view name) {
  return name == "color" || name == "background-color" || name == "border-color" || name == "outline-color" ||
         name == "fill" || name == "stroke" || name == "stop-color" || name == "text-decoration-color" ||
         (name.starts_with("border-") && name.ends_with("-color"));
}

// Compares the whole value, which must already be trimmed and in lower case.
bool is_wide_keyword(std::string_view value) {
  return value == "inherit" || value == "initial" || value == "unset" || value == "revert" || value == "revert-layer";
}

}  // namespace

// lowered_page_ is made from page_ after the move, and members are initialised in the order they
// are declared, so page_ must be declared first. Lowering must also keep the length, because
// next_tag finds offsets in the lowered text that page_place counts in the original.
WidgetLint::WidgetLint(std::string page) : page_(std::move(page)), lowered_page_(lower(page_)) {
  // The tables are filled as far as the profile goes: a part that is missing or has the wrong type
  // leaves its table empty and raises no error.
  const std::optional<JsonValue> profile = sandbox::json_parse(shadow::widget_profile_text());
  if (!profile || !profile->is_object()) return;
  if (const JsonValue* features = sandbox::json_object_get(*profile, "features"); features && features->is_array()) {
    for (const JsonValue& f : features->as_array()) {
      const std::string* id = string_member(f, "id");
      const std::string* status = string_member(f, "status");
      const std::string* neutralise = string_member(f, "neutralise");
      // Only a feature that is marked "out" and says how it is neutralised is kept. profile_use
      // stays silent for any other id, so the ids written in the checks below take effect through
      // the profile alone.
      if (!id || !status || *status != "out" || !neutralise) continue;
      // The kind in words: its title without the element and attribute areas'
      // prefix, lower-cased ("Font: named" as "font: named", "El: forms" as "forms").
      const std::string* title = string_member(f, "title");
      std::string label = title ? *title : *id;
      for (const char* prefix : {"El: ", "Attr: "})
        if (label.starts_with(prefix)) label = label.substr(std::string_view(prefix).size());
      if (!label.empty() && label[0] >= 'A' && label[0] <= 'Z') label[0] = static_cast<char>(label[0] - 'A' + 'a');
      // A feature of these areas gets the area in front, so the title "Shadows" in the area canvas
      // becomes "canvas shadows".
      if (const std::string* area = string_member(f, "area"); area && (*area == "canvas" || *area == "svg"))
        label = *area + " " + label;
      std::string what = *neutralise;
      // The text follows a colon in the printed line, so its first letter is lowered as well.
      if (!what.empty() && what[0] >= 'A' && what[0] <= 'Z') what[0] = static_cast<char>(what[0] - 'A' + 'a');
      // Below, the ids of features that name tags go into values_ under "tag:" plus the tag. The
      // prefix keeps them apart from the CSS properties, whose allowed values share the same map.
      features_[*id] = Feature{label, what};
      // A kind that names its tags.
      if (const JsonValue* match = sandbox::json_object_get(f, "match"))
        for (const std::string& tag : string_set(sandbox::json_object_get(*match, "tags")))
          values_["tag:" + tag].insert(*id);
    }
  }
  const JsonValue* tables = sandbox::json_object_get(*profile, "tables");
  if (!tables) return;
  // Read before the CSS tables, so that a profile without a css part still knows its events.
  events_ = string_set(sandbox::json_object_get(*tables, "events"));
  const JsonValue* css = sandbox::json_object_get(*tables, "css");
  if (!css) return;
  properties_ = string_set(sandbox::json_object_get(*css, "properties"));
  pseudo_classes_ = string_set(sandbox::json_object_get(*css, "pseudoClasses"));
  // Pseudo-elements and the rewritten names join the pseudo-classes in one set, so check_selector
  // needs one look-up and does not tell ":before" from "::before".
  for (const std::string& p : string_set(sandbox::json_object_get(*css, "pseudoElements"))) pseudo_classes_.insert(p);
  if (const JsonValue* rewrite = sandbox::json_object_get(*css, "pseudoRewrite"); rewrite && rewrite->is_object())
    for (const sandbox::JsonEntry& e : rewrite->as_object()) pseudo_classes_.insert(e.key);
  if (const JsonValue* fonts = sandbox::json_object_get(*css, "fonts")) {
    // Generic names and aliases are equally accepted. check_declaration looks a family up in lower
    // case, so the profile must spell them that way.
    generic_fonts_ = string_set(sandbox::json_object_get(*fonts, "generic"));
    if (const JsonValue* aliases = sandbox::json_object_get(*fonts, "aliases"); aliases && aliases->is_object())
      for (const sandbox::JsonEntry& e : aliases->as_object()) generic_fonts_.insert(e.key);
  }
  // A property listed here accepts just the listed values. An entry that is no array gives an
  // empty set, and then no value is accepted.
  if (const JsonValue* values = sandbox::json_object_get(*css, "values"); values && values->is_object())
    for (const sandbox::JsonEntry& e : values->as_object()) values_[e.key] = string_set(&e.value);
  // Property, then value, then replacement. check_declaration looks only at whether a value is
  // present, not at what replaces it.
  if (const JsonValue* rewrite = sandbox::json_object_get(*css, "rewrite"); rewrite && rewrite->is_object())
    for (const sandbox::JsonEntry& e : rewrite->as_object())
      if (e.value.is_object())
        for (const sandbox::JsonEntry& r : e.value.as_object())
          if (r.value.is_string()) rewrites_[e.key][r.key] = r.value.as_string();
}

// Writes counted_ although it is const, so two threads must not ask one object for places at the
// same time.
std::string WidgetLint::page_place(std::size_t offset) const {
  // The places asked for mostly follow one another: the count goes on from the last.
  counted_ = cstd::cstd_text_place(page_, offset, counted_);
  return "line " + std::to_string(counted_.line) + ", column " + std::to_string(counted_.column);
}

void WidgetLint::profile_use(const std::string& feature, const std::string& what, const std::string& place,
                             std::vector<std::string>& out) {
  const auto f = features_.find(feature);
  // The feature is looked up before it is marked as told, so an id the profile does not have out
  // leaves no trace. insert answers false for a second report, which makes it one line a feature
  // for the whole life of the object, across batches and listen calls.
  if (f == features_.end() || !told_.insert(feature).second) return;
  ++profile_uses_;
  out.push_back("profile: " + what + (place.empty() ? "" : " (" + place + ")") + " is out (" + f->second.label +
                "): " + f->second.neutralise);
}

void WidgetLint::mistake(const std::string& text, std::vector<std::string>& out) {
  // The count goes on without limit, while fifty mistakes are named and the 51st adds the one
  // closing line.
  ++mistakes_;
  if (mistakes_ <= 50) out.push_back("mistake: " + text);
  else if (mistakes_ == 51) out.push_back("mistake: further mistakes are counted, not named");
}

std::string WidgetLint::place_of(const Where& where, std::string_view text, std::size_t at) const {
  // In markup the base is where the text starts in the page. When the text was not found there the
  // place is empty, and callers leave the brackets out.
  if (where.markup) return where.base == std::string::npos ? std::string() : page_place(where.base + at);
  const std::string_view before = text.substr(0, std::min(at, text.size()));
  const std::size_t line = 1 + static_cast<std::size_t>(std::count(before.begin(), before.end(), '\n'));
  return where.text_place + (line > 1 ? ", line " + std::to_string(line) + " of its text" : "");
}

std::size_t WidgetLint::find_in_page(std::string_view text, std::size_t from) const {
  // An empty text would match at once wherever the search starts and give a place that means
  // nothing.
  if (text.empty()) return std::string::npos;
  return page_.find(text, std::min(from, page_.size()));
}

// Tags are looked for from where the last one was found, so repeated tags get their own places as
// long as the operations follow the order of the page. The tag must be in lower case.
std::size_t WidgetLint::next_tag(const std::string& tag) {
  for (std::size_t at = lowered_page_.find("<" + tag, tag_cursor_); at != std::string::npos;
       at = lowered_page_.find("<" + tag, at + 1)) {
    const std::size_t end = at + 1 + tag.size();
    // The name must end here, or "<p" would be found in "<pre>".
    if (end < lowered_page_.size() && is_name_char(lowered_page_[end])) continue;
    // The cursor moves on a hit alone. A tag the page does not contain leaves it where it was, so
    // later tags can still be found.
    tag_cursor_ = end;
    return at;
  }
  return std::string::npos;
}

// The tests go from the property's name to its value, and nearly every finding ends the check, so
// a declaration seldom gets more than one line. `where` is called during this call alone, so it
// may hold references to the caller's locals.
void WidgetLint::check_declaration(std::string name, std::string value, const std::function<std::string()>& where,
                                   std::vector<std::string>& out) {
  name = lower(trim(name));
  std::string v = lower(trim(value));
  // The priority is cut off so that the value can be compared whole: "red !important" becomes
  // "red".
  if (const std::size_t bang = v.rfind("!important"); bang != std::string::npos) v = std::string(trim(v.substr(0, bang)));
  // A custom property may hold anything and is not judged.
  if (name.empty() || name.starts_with("--")) return;
  // The place is worked out only for a line that is shown.
  std::optional<std::string> memo;
  auto place = [&]() -> const std::string& {
    // at() asks twice, and without the memo the position would be counted twice.
    if (!memo) memo = where();
    return *memo;
  };
  auto at = [&] { return place().empty() ? std::string() : " (" + place() + ")"; };
  // Past the named mistakes the rest are only counted.
  auto wrong = [&](const std::function<std::string()>& text) {
    // Takes the text as a function, so that beyond the named mistakes neither the message nor its
    // place is built.
    if (mistakes_ >= 51) ++mistakes_;
    else mistake(text(), out);
  };
  auto use = [&](const char* feature, const std::string& what) {
    // profile_use makes the same test, but by then the place would have been worked out for
    // nothing.
    if (!told_.contains(feature)) profile_use(feature, what, place(), out);
  };
  // The profile's own list comes first. property_feature is asked just about names that are not in
  // it, to tell a feature left out from a misspelt property.
  if (!properties_.contains(name)) {
    if (const char* f = property_feature(name)) {
      use(f, name);
      return;
    }
    wrong([&] { return "unknown CSS property \"" + name + "\"" + at() + ": a client drops the declaration"; });
    return;
  }
  // A value made at run time is not judged here.
  if (v.find("var(") != std::string::npos || v.find("env(") != std::string::npos || is_wide_keyword(v)) return;
  // Must come before the test of allowed values, so that a value the profile rewrites is told as a
  // feature and not as a mistake.
  if (const auto rw = rewrites_.find(name); rw != rewrites_.end())
    if (const auto r = rw->second.find(v); r != rw->second.end()) {
      use(name == "position" ? "css.position.sticky" : "css.overflow.scroll", name + ": " + v);
      return;
    }
  if (const auto allowed = values_.find(name); allowed != values_.end() && !allowed->second.contains(v)) {
    // Other display values are a feature the profile has out; for the remaining listed properties
    // a foreign value is a mistake.
    if (name == "display") use("css.display.other", "display: " + v);
    else
      wrong([&] {
        return "CSS value \"" + v + "\" of " + name + at() + " is not one the profile takes: a client drops the declaration";
      });
    return;
  }
  // A value with a parenthesis is not judged. Splitting at spaces below would also cut a colour
  // such as "rgb(1 2 3)" into pieces.
  if (is_colour_property(name) && v.find('(') == std::string::npos) {
    std::uint32_t packed = 0;
    // border-color takes one to four colours.
    bool reads = true;
    if (name == "border-color") {
      std::size_t start = 0;
      while (reads && start < v.size()) {
        const std::size_t end = std::min(v.find_first_of(" \t\n", start), v.size());
        // An empty piece between two spaces is skipped. In "red  blue" the pieces end at 3, 4 and
        // 9, and the middle one is empty; the first piece that is no colour ends the loop.
        if (end > start) reads = v.substr(start, end - start) == "currentcolor" || css::parse_color(v.substr(start, end - start), packed);
        start = end + 1;
      }
    } else {
      reads = v == "none" || v == "currentcolor" || css::parse_color(v, packed);
    }
    if (!reads)
      wrong([&] {
        return "CSS value \"" + std::string(trim(value)) + "\" of " + name + at() + " is no colour: a client drops the declaration";
      });
    return;
  }
  if (name == "font-family") {
    // Taken from the value as written, so that the message shows the family in its own case; the
    // look-up lowers it.
    const std::string written(trim(value));
    std::size_t start = 0;
    // The comparison includes the size, so an empty value goes round once. Its empty piece is
    // skipped, as is the one after a trailing comma.
    while (start <= written.size()) {
      const std::size_t end = std::min(written.find(',', start), written.size());
      std::string family(trim(std::string_view(written).substr(start, end - start)));
      // The priority is still on this text, because it was cut from v alone; "!important" is 10
      // characters long.
      if (family.ends_with("!important")) family = std::string(trim(family.substr(0, family.size() - 10)));
      // A quoted family loses its first and last character, so "serif" in quotes is compared as
      // serif.
      if (family.size() >= 2 && (family.front() == '"' || family.front() == '\'')) family = family.substr(1, family.size() - 2);
      if (!family.empty() && !generic_fonts_.contains(lower(family)))
        use("css.font.named", "the font family \"" + family + "\"");
      start = end + 1;
    }
  }
  for (const char* unit : {"vh", "svh", "lvh", "dvh"}) {
    for (std::size_t p = v.find(unit); p != std::string::npos; p = v.find(unit, p + 1)) {
      const std::size_t after = p + std::string_view(unit).size();
      // The unit must follow a digit or a point and end the word. In "100vh" it is at 3 after a 0
      // and counts. In "100svh" the search for vh meets the s before it and fails, which is why
      // the longer units are listed too.
      if (p > 0 && ((v[p - 1] >= '0' && v[p - 1] <= '9') || v[p - 1] == '.') && (after >= v.size() || !is_name_char(v[after]))) {
        use("css.value.vh", name + ": " + v);
        return;
      }
    }
  }
  // The names are in lower case because v is, and the open parenthesis keeps each one to a
  // function call. The first one found is enough.
  if (name == "transform")
    for (const char* f : {"matrix3d(", "translate3d(", "translatez(", "scale3d(", "scalez(", "rotate3d(", "rotatex(",
                          "rotatey(", "rotatez(", "perspective("})
      if (v.find(f) != std::string::npos) {
        use("css.transform.3d", name + ": " + v);
        return;
      }
}

// `from` and `to` are offsets into the whole text, not a cut-out piece, so the places worked out
// from them need no correction.
void WidgetLint::check_declarations(std::string_view text, std::size_t from, std::size_t to, const Where& where,
                                    std::vector<std::string>& out) {
  for (std::size_t at = from; at < to;) {
    // A semicolon inside parentheses or a string does not end the declaration, so a data address
    // in url() stays whole. The last declaration may lack its semicolon and then ends at `to`.
    const std::size_t end = find_top(text, at, to, ";{");
    if (end < to && text[end] == '{') {
      // A rule nested in a declaration block.
      profile_use("at.nesting", "a rule nested in another", place_of(where, text, at), out);
      // The nested rule is passed over unread and the declarations after it are still checked. In
      // "a:b;&:hover{c:d}e:f" the block closes at 15 and reading goes on at 16. The clamp covers
      // an unclosed block, where the end is `to` itself.
      at = std::min(block_end(text, end + 1, to) + 1, to);
      continue;
    }
    std::string_view declaration = text.substr(at, end - at);
    // Comments before the name.
    std::size_t lead = 0;
    while (lead < declaration.size()) {
      const std::size_t past = skip_opaque(declaration, lead);
      // Only comments are passed over here; skip_opaque would step over a string as well, hence
      // the test for the slash. `lead` also makes the reported place point at the name and not at
      // the space before it.
      if (past != lead && declaration[lead] == '/') lead = past;
      else if (is_space(declaration[lead])) ++lead;
      else break;
    }
    // The first colon parts name from value, so later colons stay in the value. A piece without a
    // colon is ignored.
    const std::size_t colon = declaration.find(':', lead);
    if (colon != std::string_view::npos && lead < declaration.size())
      check_declaration(std::string(declaration.substr(lead, colon - lead)), std::string(declaration.substr(colon + 1)),
                        [&, offset = at + lead] { return place_of(where, text, offset); }, out);
    at = end + 1;
  }
}

// Looks for colons outside comments, strings and square brackets. Tags, classes and ids are not
// judged.
void WidgetLint::check_selector(std::string_view sheet, std::size_t from, std::size_t to, const Where& where,
                                std::vector<std::string>& out) {
  for (std::size_t i = from; i < to;) {
    const std::size_t past = skip_opaque(sheet, i);
    if (past != i) {
      i = past;
      continue;
    }
    if (sheet[i] == '[') {
      // The colon in an attribute selector such as [href="a:b"] begins no pseudo-class. When the
      // bracket is never closed, find_top answers `to` and the loop ends.
      i = find_top(sheet, i + 1, to, "]") + 1;
      continue;
    }
    if (sheet[i] != ':') {
      ++i;
      continue;
    }
    const std::size_t colon = i;
    const bool element = colon + 1 < to && sheet[colon + 1] == ':';
    const std::size_t start = colon + (element ? 2 : 1);
    std::size_t end = start;
    while (end < to && is_name_char(sheet[end])) ++end;
    // Goes on right after the name, so arguments are scanned too: in ":not(:has(a))" both not and
    // has are looked up.
    i = end;
    const std::string name = lower(sheet.substr(start, end - start));
    // A lone colon gives an empty name and is passed over.
    if (name.empty() || pseudo_classes_.contains(name)) continue;
    const std::string what = (element ? "::" : ":") + name;
    if (const char* feature = pseudo_class_feature(name))
      profile_use(feature, "the selector " + what, place_of(where, sheet, colon), out);
    else
      mistake("unknown pseudo-class " + what + " (" + place_of(where, sheet, colon) + "): the selector never matches",
              out);
  }
}

// Nested rules are read by calling this again on the same sheet with a narrower range, so offsets
// and places stay those of the whole sheet.
void WidgetLint::check_rules(std::string_view sheet, std::size_t from, std::size_t to, const Where& where,
                             std::vector<std::string>& out, int depth) {
  for (std::size_t at = from; at < to;) {
    // Whichever comes first decides: an open brace starts a block, while a semicolon or closing
    // brace ends a piece without one.
    const std::size_t open = find_top(sheet, at, to, "{;}");
    std::size_t lead = at;
    while (lead < open) {
      const std::size_t past = skip_opaque(sheet, lead);
      if (past != lead && sheet[lead] == '/') lead = past;
      else if (is_space(sheet[lead])) ++lead;
      else break;
    }
    // Text after the last rule with no brace or semicolon is left unread.
    if (open >= to) break;
    if (sheet[open] != '{') {
      // An at-rule without a block (@import), or a stray semicolon or brace.
      const std::string prelude = lower(trim(sheet.substr(lead, open - lead)));
      if (prelude.starts_with("@import") || prelude.starts_with("@namespace"))
        profile_use("at.import-namespace", prelude.substr(0, prelude.find(' ')), place_of(where, sheet, lead), out);
      at = open + 1;
      continue;
    }
    const std::size_t close = block_end(sheet, open + 1, to);
    const std::string prelude = lower(trim(sheet.substr(lead, open - lead)));
    if (prelude.starts_with("@")) {
      const std::string place = place_of(where, sheet, lead);
      // The name ends at a space or parenthesis, so "@media(min-width:1px)" gives "@media". With
      // neither, find_first_of answers npos and the clamp takes the whole prelude.
      const std::string rule = prelude.substr(0, std::min(prelude.find_first_of(" ("), prelude.size()));
      // Rules nested past 16 levels are not read, so that the depth stays bounded whatever the sheet.
      if ((rule == "@media" || rule == "@supports") && depth < 16) check_rules(sheet, open + 1, close, where, out, depth + 1);
      else if (rule == "@font-face") profile_use("css.font.face", rule, place, out);
      else if (rule == "@container") profile_use("at.container", rule, place, out);
      else if (rule == "@layer") profile_use("at.layer", rule, place, out);
      else if (rule == "@property") profile_use("at.property", rule, place, out);
      else if (rule != "@keyframes" && rule != "@-webkit-keyframes") profile_use("at.exotic", rule, place, out);
    } else {
      // The selector starts at `lead`, after comments and space, and ends before the brace; the
      // block between the braces is read as declarations.
      check_selector(sheet, lead, open, where, out);
      check_declarations(sheet, open + 1, close, where, out);
    }
    // For an unclosed block `close` is `to`, so this goes past the range and ends the loop.
    at = close + 1;
  }
}

void WidgetLint::check_sheet(std::string_view sheet, const Where& where, std::vector<std::string>& out) {
  check_rules(sheet, 0, sheet.size(), where, out, 0);
}

// `tag_at` is the tag's offset in the page, or npos when it is unknown, and then a finding in
// markup has no place. An attr op passes an empty tag, so that just the attribute is judged.
void WidgetLint::check_element(const std::string& tag, const std::vector<std::pair<std::string, std::string>>& attrs,
                               const Where& where, std::size_t tag_at, std::vector<std::string>& out) {
  const std::string place = where.markup ? (tag_at == std::string::npos ? "" : page_place(tag_at)) : where.text_place;
  const auto tagged = values_.find("tag:" + tag);
  // One line for a tag is enough, so the first id of its set is told. The built-in table is asked
  // only when the profile names none.
  if (tagged != values_.end() && !tagged->second.empty()) profile_use(*tagged->second.begin(), "<" + tag + ">", place, out);
  else if (const char* f = element_feature(tag)) profile_use(f, "<" + tag + ">", place, out);
  // Collected in the loop and judged after it, because the attributes may come in any order.
  std::string rel, href;
  for (const auto& [name, value] : attrs) {
    const std::string n = lower(name);
    if (n == "tabindex") profile_use("html.attr.tabindex", "the attribute tabindex", place, out);
    else if (n == "contenteditable") profile_use("html.attr.contenteditable", "the attribute contenteditable", place, out);
    else if (n == "draggable") profile_use("html.attr.draggable", "the attribute draggable", place, out);
    else if (n == "rel") rel = lower(value);
    else if (n == "href") href = value;
    else if (n == "style") {
      // A copy, so that the base found for this attribute does not leak into the caller's place.
      Where inline_where = where;
      if (where.markup) {
        // Searched from the tag onwards, so that the same style text on an earlier element is not
        // taken for this one.
        const std::size_t found = find_in_page(value, tag_at == std::string::npos ? 0 : tag_at);
        inline_where.base = found;
      }
      check_declarations(value, 0, value.size(), inline_where, out);
    }
  }
  // rel holds a list of words, so the word is searched for and not compared whole.
  if (tag == "link" && rel.find("stylesheet") != std::string::npos)
    mistake("the style sheet " + (href.empty() ? std::string("of a <link>") : href) +
                (place.empty() ? "" : " (" + place + ")") +
                " is not loaded: a widget's sheets are its <style> elements, and no file beside it is read",
            out);
}

std::vector<std::string> WidgetLint::ops_batch(std::string_view batch) {
  std::vector<std::string> out;
  // Counted before the batch is parsed, so a first batch that cannot be read still uses up the
  // turn as markup.
  const bool markup = batches_++ == 0;
  const std::optional<JsonValue> list = sandbox::json_parse(batch);
  if (!list || !list->is_array()) return out;
  for (const JsonValue& op : list->as_array()) {
    const std::string* kind = string_member(op, "op");
    // An entry without an "op" string is passed over, and the rest of the batch is still checked.
    if (!kind) continue;
    Where where;
    where.markup = markup;
    const JsonValue* id = sandbox::json_object_get(op, "id");
    where.text_place = "the " + *kind + " op" +
                       (id && id->is_number() ? " on node " + sandbox::json_write_number(id->as_number()) : std::string()) +
                       " of a widget.ops call";
    if (*kind == "el") {
      const std::string* tag = string_member(op, "tag");
      if (!tag) continue;
      std::vector<std::pair<std::string, std::string>> attrs;
      // Only pairs of two strings are kept; an attribute in another form is dropped without a
      // word.
      if (const JsonValue* a = sandbox::json_object_get(op, "attrs"); a && a->is_array())
        for (const JsonValue& pair : a->as_array())
          if (pair.is_array() && pair.as_array().size() == 2 && pair.as_array()[0].is_string() &&
              pair.as_array()[1].is_string())
            attrs.emplace_back(pair.as_array()[0].as_string(), pair.as_array()[1].as_string());
      const std::string name = lower(*tag);
      // next_tag must run for each element of the markup, even one with nothing to report, since
      // it moves the cursor that places the following tags.
      check_element(name, attrs, where, markup ? next_tag(name) : std::string::npos, out);
    } else if (*kind == "css") {
      const std::string* text = string_member(op, "text");
      if (!text) continue;
      if (markup) {
        where.base = find_in_page(*text, sheet_cursor_);
        // Moves past this sheet, so a second sheet with the same text gets its own place. The
        // cursor is separate from the tags' one.
        if (where.base != std::string::npos) sheet_cursor_ = where.base + text->size();
      }
      check_sheet(*text, where, out);
    } else if (*kind == "canvas") {
      // Drawing the profile has out: the property set or the gradient made.
      const JsonValue* cmds = sandbox::json_object_get(op, "cmds");
      if (!cmds || !cmds->is_array()) continue;
      for (const JsonValue& cmd : cmds->as_array()) {
        // The entries at 0, 1 and 2 are read below, so shorter commands are passed over.
        if (!cmd.is_array() || cmd.as_array().size() < 3 || !cmd.as_array()[0].is_string()) continue;
        const std::string& head = cmd.as_array()[0].as_string();
        const JsonValue& second = cmd.as_array()[1];
        const JsonValue& third = cmd.as_array()[2];
        if (head == "s" && second.is_string()) {
          const std::string& property = second.as_string();
          const std::string what = "the canvas property " + property;
          // Setting a neutral value draws no shadow and is not told: ["s","shadowBlur",0] passes,
          // ["s","shadowBlur",4] is reported. In the same way the filter "none" and the operation
          // "source-over" pass.
          if (property.starts_with("shadow") && !(third.is_number() && third.as_number() == 0) &&
              !(third.is_string() && (third.as_string() == "transparent" || third.as_string().empty())))
            profile_use("canvas.shadow", what, where.text_place, out);
          else if (property == "filter" && !(third.is_string() && third.as_string() == "none"))
            profile_use("canvas.filter", what, where.text_place, out);
          else if (property == "globalCompositeOperation" && !(third.is_string() && third.as_string() == "source-over"))
            profile_use("canvas.composite", what, where.text_place, out);
        } else if (head == "g" && third.is_string() && third.as_string() == "conic") {
          profile_use("canvas.conic-gradient", "a conic canvas gradient", where.text_place, out);
        }
      }
    } else if (*kind == "style") {
      const std::string* name = string_member(op, "name");
      const std::string* value = string_member(op, "value");
      // The place is the operation itself, even in the first batch, since a value set this way is
      // not looked up in the page.
      if (name && value) check_declaration(*name, *value, [&] { return where.text_place; }, out);
    } else if (*kind == "attr") {
      const std::string* name = string_member(op, "name");
      const std::string* value = string_member(op, "value");
      // A whole style text is split into declarations. Any other attribute goes through
      // check_element with an empty tag, which matches no element and so reports nothing but the
      // attribute.
      if (name && value && lower(*name) == "style") check_declarations(*value, 0, value->size(), where, out);
      else if (name && value) check_element("", {{*name, *value}}, where, std::string::npos, out);
    }
  }
  return out;
}

std::vector<std::string> WidgetLint::listen(std::string_view list) {
  std::vector<std::string> out;
  const std::optional<JsonValue> types = sandbox::json_parse(list);
  if (!types || !types->is_array()) return out;
  // Entries that are not strings are skipped. Text that is no JSON array gives no lines at all.
  for (const JsonValue& t : types->as_array())
    if (t.is_string())
      for (std::string& line : listen_type(t.as_string())) out.push_back(std::move(line));
  return out;
}

// Types are compared as written, without lowering. Both keydown and keyup fall under one feature,
// so the second is silent. An unknown type is remembered in told_ under "event:" plus its name,
// which keeps it apart from the feature ids and makes the mistake come once for each type.
std::vector<std::string> WidgetLint::listen_type(const std::string& type) {
  std::vector<std::string> out;
  if (events_.contains(type)) return out;
  const std::string what = "the event \"" + type + "\"";
  if (type.starts_with("key")) profile_use("input.keyboard", what, "widget.listen", out);
  else if (type.starts_with("touch")) profile_use("input.touch-events", what, "widget.listen", out);
  else if (type == "wheel" || type == "scroll") profile_use("input.wheel-scroll", what, "widget.listen", out);
  else if (told_.insert("event:" + type).second)
    mistake(what + " (widget.listen) is not one a widget gets: it never comes", out);
  return out;
}

}  // namespace tools
