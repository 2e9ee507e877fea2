/*
 * Turns a shadow tree into HTML text, appending everything to one caller-owned string.
 * write_node_markup walks a node and its children depth first and sends each kind of content to a
 * writer with its own escaping: text, attribute values, the style attribute and style sheets
 * differ in which bytes they must replace. The document supplies nodes, canvas states and the dark
 * flag, while the overlay adds animated values and the field being edited, so the tree itself is
 * never changed here. Styles and sheets are resolved for the colour scheme before they are
 * escaped.
 */
#include "shadow/markup.h"

#include "css/declarations.h"
#include "css/names.h"
#include "css/values.h"

namespace shadow {

namespace {

// The comparison is exact, so it relies on tags being stored in lower case, as create_element
// does. A match means no children and no closing tag are written.
bool is_void_element(std::string_view tag) {
  for (std::string_view v : {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "param",
                             "source", "track", "wbr"}) {
    if (tag == v) return true;
  }
  return false;
}

// The name goes out as it is, so the caller has to validate it first; only the value is escaped.
void write_attribute(std::string_view name, std::string_view value, std::string& out) {
  out += ' ';
  out += name;
  out += "=\"";
  escape_attribute_value(value, out);
  out += '"';
}

// Bytes that would continue a CSS identifier. Bytes from 0x80 up count, so a non-ASCII letter next
// to a word also makes it part of a longer name.
bool is_name_byte(unsigned char b) {
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b >= 0x80 || b == '-' ||
         b == '_';
}

constexpr std::string_view kSchemeFeature = "prefers-color-scheme";

}  // namespace

namespace {

// Appends `text` with the bytes the entity table names replaced; the runs
// between them go in whole (a data: source may be megabytes).
template <class Entity>
void escape_bytes(std::string_view text, Entity entity, std::string& out) {
  // Start of the bytes not yet copied. For "a<b" the loop appends "a" and the entity, sets run to
  // 2, and the final append adds "b".
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char* e = entity(text[i]);
    if (!e) continue;
    out.append(text.data() + run, i - run);
    out += e;
    run = i + 1;
  }
  out.append(text.data() + run, text.size() - run);
}

}  // namespace

// Leaves single quotes and '>' alone, so the result belongs between double quotes only.
void escape_attribute_value(std::string_view text, std::string& out) {
  escape_bytes(text, [](char c) -> const char* {
    return c == '"' ? "&quot;" : c == '&' ? "&amp;" : c == '<' ? "&lt;" : nullptr;
  }, out);
}

void escape_markup_text(std::string_view text, std::string& out) {
  escape_bytes(text, [](char c) -> const char* {
    return c == '&' ? "&amp;" : c == '<' ? "&lt;" : c == '>' ? "&gt;" : nullptr;
  }, out);
}

// Scans once from left to right: opaque stretches and ordinary bytes are copied, and each matched
// feature with its value is swapped for a width test. The brackets around the feature stay, so the
// query keeps its shape.
std::string rewrite_color_scheme_queries(std::string_view text, bool dark) {
  std::string out;
  out.reserve(text.size());
  std::size_t pos = 0, n = text.size();
  while (pos < n) {
    std::size_t end = css::css_skip_opaque(text, pos);
    if (end > pos) {
      out.append(text.substr(pos, end - pos));
      pos = end;
      continue;
    }
    // Too few bytes remain for the feature name, so the tail is copied whole.
    if (n - pos < kSchemeFeature.size()) {
      out.append(text.substr(pos));
      break;
    }
    // The name must stand alone: in "x-prefers-color-scheme" the preceding '-' is a name byte and
    // prevents the match.
    bool match = css::css_equals_lower(text.substr(pos, kSchemeFeature.size()), kSchemeFeature) &&
                 (pos == 0 || !is_name_byte(static_cast<unsigned char>(text[pos - 1]))) &&
                 (pos + kSchemeFeature.size() == n ||
                  !is_name_byte(static_cast<unsigned char>(text[pos + kSchemeFeature.size()])));
    if (!match) {
      out += text[pos++];
      continue;
    }
    std::size_t q = pos + kSchemeFeature.size();
    while (q < n && (text[q] == '\t' || text[q] == '\n' || text[q] == ' ' || text[q] == ':')) ++q;
    std::size_t value_start = q;
    while (q < n && ((text[q] >= 'a' && text[q] <= 'z') || (text[q] >= 'A' && text[q] <= 'Z'))) ++q;
    std::string_view value = text.substr(value_start, q - value_start);
    // With dark set, "dark" gives true == true and holds, while "light" gives false == true and
    // does not. With dark unset the two swap. A bare feature without a value holds in both
    // schemes.
    bool holds = value.empty() || (css::css_equals_lower(value, "dark") == dark);
    out += holds ? "min-width:0px" : "min-width:999999px";
    pos = q;
  }
  return out;
}

// Character references are not decoded inside a style element, so '<' is dealt with by CSS means
// instead: an escape inside opaque stretches, a following space elsewhere.
void write_style_sheet_text(std::string_view sheet, bool dark, std::string& out) {
  std::string text = css::css_resolve_light_dark(rewrite_color_scheme_queries(sheet, dark), dark, 0);
  std::size_t pos = 0, n = text.size();
  while (pos < n) {
    std::size_t end = css::css_skip_opaque(text, pos);
    if (end > pos) {
      for (std::size_t i = pos; i < end; ++i) {
        char c = text[i];
        // A backslash and the byte after it are taken as a pair. Escaping the '<' of "\<"
        // separately would leave two backslashes in a row, which CSS reads as an escaped backslash
        // followed by plain "3c".
        if (c == '\\' && i + 1 < end) {
          char next = text[++i];
          if (next == '<') {
            out += "\\3c ";
          } else {
            out += c;
            out += next;
          }
        } else if (c == '<') {
          out += "\\3c ";
        } else {
          out += c;
        }
      }
      pos = end;
      continue;
    }
    // The comment opener is dropped, since inside a style element it has no effect on CSS rules.
    if (text.compare(pos, 4, "<!--") == 0) {
      pos += 4;
      continue;
    }
    char c = text[pos++];
    out += c;
    // The space keeps '<' from forming a tag with what follows: "</style" becomes "< /style". The
    // "<=" of a range query is left whole, because a space would split the operator.
    if (c == '<' && pos < n && text[pos] != '=') out += ' ';
  }
}

// Adds ';' only where one is missing, so "color:red" followed by width 1px gives
// "color:red;width:1px". Names are not checked here; callers with names from the tree or overlay
// check them first.
void append_style_declaration(std::string& style, bool dark, std::string_view name, std::string_view value) {
  if (!style.empty() && style.back() != ';') style += ';';
  style += name;
  style += ':';
  style += css::css_resolve_light_dark(value, dark, 0);
}

// Order decides which declaration wins, since a later one overrides an earlier one of equal
// importance: the node's own come first, then the root variables, then the animated overrides,
// then the edited field's colour. The whole text is escaped once at the end, so the scheme is
// resolved on unescaped CSS.
void write_style_attribute_value(const ShadowDocument& document, Slot slot, const StyleOverlay& overlay,
                                 std::string& out) {
  const ShadowNode& node = shadow_node_at(document, slot);
  bool dark = document.dark_scheme();
  std::string style;
  for (const auto& [name, value] : node.style) {
    if (css::css_is_valid_property_name(name)) append_style_declaration(style, dark, name, value);
  }
  if (slot == kRootSlot) {
    for (const css::RootVariable& v : document.root_variables.combined) {
      append_style_declaration(style, dark, v.name, v.value + " !important");
    }
  }
  // An edited_node_id of 0 means no field is edited, so a node with id 0 must not be compared with
  // it.
  if (node.id != 0) {
    auto animated = overlay.animated_overrides.find(node.id);
    bool edited = node.id == overlay.edited_node_id;
    if (animated != overlay.animated_overrides.end() || edited) {
      append_style_declaration(style, dark, "-fo-anim", "1");
      if (animated != overlay.animated_overrides.end()) {
        for (const auto& [name, value] : animated->second) {
          if (css::css_is_valid_property_name(name)) append_style_declaration(style, dark, name, value);
        }
      }
      if (edited) append_style_declaration(style, dark, "color", "transparent");
    }
  }
  escape_attribute_value(style, out);
}

bool write_element_attributes(const ShadowNode& node, bool skip_canvas_attributes, std::int64_t edited_node_id,
                              std::string& out) {
  bool style_marked = false;
  for (const auto& [name, value] : node.attributes) {
    if (name == "style") {
      style_marked = true;
      continue;
    }
    // Other spellings of style, and the page's own copies of the id attributes, are dropped so
    // that they cannot stand beside the ones the writer produces.
    if (css::css_equals_lower(name, "style") || css::css_equals_lower(name, "data-fo-id") ||
        css::css_equals_lower(name, "data-qwid")) {
      continue;
    }
    // For a canvas with state, the generated src already carries the size, so the page's src,
    // width and height would duplicate or contradict it.
    if (skip_canvas_attributes && (name == "width" || name == "height" || name == "src")) continue;
    if (!css::css_is_valid_name(name)) continue;
    if (name == "placeholder" && node.id != 0 && node.id == edited_node_id) continue;
    write_attribute(name, value, out);
  }
  return style_marked;
}

std::string canvas_source_value(const CanvasState& canvas) {
  return "qw-canvas:" + std::to_string(canvas.number) + '/' + std::to_string(static_cast<std::uint32_t>(canvas.width)) +
         'x' + std::to_string(static_cast<std::uint32_t>(canvas.height));
}

// Comment nodes produce nothing. An element that is too deep, is a script or template, or has an
// invalid tag name is left out with its whole subtree, so the text never has an opening tag
// without its partner.
void write_node_markup(const ShadowDocument& document, Slot slot, const StyleOverlay& overlay, std::string& out,
                       int depth) {
  const ShadowNode& node = shadow_node_at(document, slot);
  if (node.kind == NodeKind::kText) {
    escape_markup_text(node.text, out);
    return;
  }
  if (node.kind != NodeKind::kElement) return;
  if (depth > kMarkupDepthLimit || node.tag == "script" || node.tag == "template" ||
      !css::css_is_valid_tag_name(node.tag)) {
    return;
  }
  out += '<';
  out += node.tag;
  if (node.id != 0) {
    out += " data-qwid=\"";
    out += std::to_string(node.id);
    out += '"';
  }
  bool canvas_source = false;
  if (!node.svg && node.tag == "canvas") {
    if (auto it = document.canvases.find(node.id); it != document.canvases.end()) {
      canvas_source = true;
      const CanvasState& canvas = it->second;
      out += " src=\"" + canvas_source_value(canvas) + '"';
    }
  }
  bool style_marked = write_element_attributes(node, canvas_source, overlay.edited_node_id, out);
  // style_marked keeps an exact "style" attribute visible even without declarations: the element
  // then gets an empty style="".
  if (!node.style.empty() || style_marked || overlay.animated_overrides.contains(node.id) ||
      (node.id != 0 && node.id == overlay.edited_node_id)) {
    out += " style=\"";
    write_style_attribute_value(document, slot, overlay, out);
    out += '"';
  }
  out += '>';
  if (!node.svg && is_void_element(node.tag)) return;
  if (node.tag == "style") {
    write_style_sheet_text(node.text, document.dark_scheme(), out);
  } else {
    if (node.tag == "textarea") {
      // An HTML parser drops one newline directly after the opening textarea tag. Text "\nab" is
      // therefore written as "\n\nab" and reads back as "\nab".
      if (node.text.starts_with('\n')) out += '\n';
      escape_markup_text(node.text, out);
    }
    for (Slot child : node.children) write_node_markup(document, child, overlay, out, depth + 1);
  }
  out += "</";
  out += node.tag;
  out += '>';
}

}  // namespace shadow
