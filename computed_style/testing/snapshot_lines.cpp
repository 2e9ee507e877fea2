/*
 * Writes a StyleSnapshot as text, one line per property in a fixed order, so that two snapshots
 * can be compared line by line. snapshot_lines prints the computed values, paints, raw texts and
 * inherited chain first, then calls itself for the pseudo boxes with a longer prefix, and ends
 * with the geometry. element_snapshot_dump builds the snapshot for one element number and puts a
 * head line before it. The small helpers fix how a number, length, colour or list looks.
 */
#include "computed_style/testing/snapshot_lines.h"

#include "computed_style/element_snapshot.h"
#include "cstd/cstd.h"
#include "folia/testing/recording_container.h"
#include "folia/testing/style_lines.h"

namespace computed_style::testing {
namespace {

std::string num(double v) { return cstd::cstd_format_g(v); }

// Puts the four fields in the order unit, keyword, value, predefined: a calc() worth 10 reads
// 16/0/10/0.
std::string length(const SnapshotLength& l) {
  return std::to_string(l.unit) + "/" + std::to_string(l.keyword) + "/" + num(l.value) + "/" +
         std::to_string(l.predefined);
}

std::string colour(const folia::WebColor& c) { return folia::testing::hex_color(c); }

// Each item brings its own leading space, so an empty list gives an empty text; the line helper in
// snapshot_lines counts on this.
template <class T, class F>
std::string list(const T& items, F text) {
  std::string out;
  for (const auto& item : items) out += " " + text(item);
  return out;
}

}  // namespace

std::string snapshot_lines(const StyleSnapshot& s, std::string_view prefix) {
  std::string out;
  // Adds the space before the value only when there is something to separate and a list has not
  // brought one. With the prefix "before." the name order and the value 0 give "% before.order 0",
  // and an empty list leaves no trailing space.
  const auto line = [&](std::string_view name, const std::string& value) {
    out += "% ";
    out += prefix;
    out += name;
    out += value.empty() || value[0] == ' ' ? value : " " + value;
    out += "\n";
  };
  const auto u = [](std::uint32_t v) { return std::to_string(v); };
  line("is-element", u(s.is_element));

  // The array order is the output order. Some of these are bit sets and print as one decimal
  // number: underline with line-through is 1 + 4, so 5.
  const std::pair<const char*, std::uint32_t> keywords[] = {
      {"display", s.display},
      {"position", s.position},
      {"float", s.float_},
      {"clear", s.clear},
      {"box-sizing", s.box_sizing},
      {"visibility", s.visibility},
      {"direction", s.direction},
      {"border-collapse", s.border_collapse},
      {"caption-side", s.caption_side},
      {"overflow-x", s.overflow_x},
      {"overflow-y", s.overflow_y},
      {"white-space", s.white_space},
      {"overflow-wrap", s.overflow_wrap},
      {"word-break", s.word_break},
      {"font-style", s.font_style},
      {"text-align", s.text_align},
      {"text-transform", s.text_transform},
      {"vertical-align", s.vertical_align},
      {"text-decoration-line", s.text_decoration_line},
      {"text-decoration-style", s.text_decoration_style},
      {"user-select", s.user_select},
      {"list-style-type", s.list_style_type},
      {"list-style-position", s.list_style_position},
      {"outline-style", s.outline_style},
      {"flex-direction", s.flex_direction},
      {"flex-wrap", s.flex_wrap},
      {"justify-content", s.justify_content},
      {"align-items", s.align_items},
      {"align-self", s.align_self},
      {"align-content", s.align_content},
  };
  for (const auto& [name, v] : keywords) line(name, u(v));

  line("line-height-normal", u(s.line_height_normal ? 1 : 0));
  line("line-height", num(s.line_height));
  line("z-index", std::to_string(s.z_index));
  const std::pair<const char*, float> numbers[] = {
      {"font-size", s.font_size},   {"font-weight", s.font_weight}, {"letter-spacing", s.letter_spacing},
      {"word-spacing", s.word_spacing}, {"outline-offset", s.outline_offset}, {"opacity", s.opacity},
      {"aspect-ratio", s.aspect_ratio}, {"flex-grow", s.flex_grow},     {"flex-shrink", s.flex_shrink},
  };
  for (const auto& [name, v] : numbers) line(name, num(v));
  line("order", std::to_string(s.order));

  const std::pair<const char*, const SnapshotLength*> lengths[] = {
      {"width", &s.width},
      {"height", &s.height},
      {"min-width", &s.min_width},
      {"min-height", &s.min_height},
      {"max-width", &s.max_width},
      {"max-height", &s.max_height},
      {"top", &s.top},
      {"right", &s.right},
      {"bottom", &s.bottom},
      {"left", &s.left},
      {"text-indent", &s.text_indent},
      {"flex-basis", &s.flex_basis},
      {"row-gap", &s.row_gap},
      {"column-gap", &s.column_gap},
      {"outline-width", &s.outline_width},
      {"border-spacing-x", &s.border_spacing_x},
      {"border-spacing-y", &s.border_spacing_y},
      {"transform-origin-x", &s.transform_origin_x},
      {"transform-origin-y", &s.transform_origin_y},
  };
  for (const auto& [name, l] : lengths) line(name, length(*l));

  // These names follow the index order of the snapshot's arrays, so a change of order there has to
  // be made here too.
  static constexpr const char* kSides[4] = {"top", "right", "bottom", "left"};
  for (std::size_t i = 0; i < 4; ++i) line(std::string("margin-") + kSides[i], length(s.margins[i]));
  for (std::size_t i = 0; i < 4; ++i) line(std::string("padding-") + kSides[i], length(s.paddings[i]));
  for (std::size_t i = 0; i < 4; ++i) {
    const std::string side = std::string("border-") + kSides[i];
    line(side + "-width", length(s.borders[i].width));
    line(side + "-style", u(s.borders[i].style));
    line(side + "-color", colour(s.borders[i].color));
  }
  static constexpr const char* kCorners[4] = {"top-left", "top-right", "bottom-right", "bottom-left"};
  for (std::size_t i = 0; i < 4; ++i) {
    line(std::string("border-") + kCorners[i] + "-radius", length(s.radii[i].horizontal) + " " +
                                                               length(s.radii[i].vertical));
  }

  line("color", colour(s.color));
  line("background-color", colour(s.background_color));
  line("text-decoration-color", colour(s.text_decoration_color));
  line("outline-color", colour(s.outline_color));
  line("fill", s.fill ? colour(*s.fill) : "none");
  line("stroke", s.stroke ? colour(*s.stroke) : "none");

  const auto quoted = [](std::string_view t) { return folia::testing::quote_text(t); };
  line("font-family", quoted(s.font_family));
  line("list-style-image", quoted(s.list_style_image));
  line("cursor", quoted(s.cursor));
  line("content", quoted(s.content));

  // Kind 0 has neither text, so it prints its number and the quoted empty gradient.
  line("background-image", list(s.background_images, [&](const SnapshotImage& i) {
         return std::to_string(i.kind) + "/" + quoted(i.kind == 1 ? i.url : i.gradient);
       }));
  line("background-size",
       list(s.background_sizes, [](const SnapshotSize& z) { return length(z.width) + "," + length(z.height); }));
  line("background-position-x", list(s.background_x, length));
  line("background-position-y", list(s.background_y, length));
  line("background-repeat", list(s.background_repeats, [](std::uint32_t r) { return std::to_string(r); }));

  // The "raw." part keeps the declared fill and stroke texts apart from the resolved paints above.
  for (const RawDeclaration& r : s.raw) line("raw." + r.name, quoted(r.value));
  line("inherited", list(s.inherited, [&](const InheritedEntry& e) {
         return quoted(e.pointer_events) + "/" + quoted(e.quotes) + "/" + std::to_string(e.is_element);
       }));

  // Pointers to the owners, because a unique_ptr cannot be copied into the array.
  const std::pair<const char*, const std::unique_ptr<StyleSnapshot>*> pseudos[] = {{"before", &s.before},
                                                                                   {"after", &s.after}};
  for (const auto& [name, p] : pseudos) {
    if (*p) {
      // The nested text already consists of whole lines, so it is appended without the line
      // helper. The prefix grows at each level: before.width is the box's width, and a box built
      // by element_style_snapshot prints "before.before none", since it has no boxes of its own.
      out += snapshot_lines(**p, std::string(prefix) + name + ".");
    } else {
      line(name, "none");
    }
  }

  const auto four = [](const std::array<float, 4>& v) { return list(v, [](float f) { return num(f); }); };
  line("content-size", num(s.content_width) + " " + num(s.content_height));
  // Tells edges of 0 in a laid out box from edges that were never filled in.
  line("box-present", u(s.laid_out ? 1 : 0));
  line("used-margins", four(s.used_margins));
  line("used-paddings", four(s.used_paddings));
  line("used-borders", four(s.used_borders));
  return out;
}

std::string element_snapshot_dump(folia::Document& doc, folia::DocumentContainerHandle& handle,
                                  std::uint64_t element) {
  const std::string head = "# snapshot #" + std::to_string(element);
  // Checked in 64 bits before the cast, since a number too large for ElementId could otherwise be
  // cut down to a valid one.
  if (element >= doc.elements.size()) return head + " none\n";
  // Nothing adds geometry here, so the dump shows zero sizes and edges and box-present 0, for the
  // pseudo boxes too.
  return head + "\n" +
         snapshot_lines(element_style_snapshot(doc, handle, static_cast<folia::ElementId>(element), 0));
}

}  // namespace computed_style::testing
