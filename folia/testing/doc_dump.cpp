/*
 * Turns HTML text into an element tree and writes a document out as indented text lines.
 * build_tree_document fills the Document in stages that depend on each other: parse, element
 * creation, an optional style sheet, element_init, then the pending declarations. dump_document
 * only reads a document: it creates one Dumper and writes the header, the tree and the closing
 * lines into that object's stream, so the order of the calls is the order of the output. A mark
 * character after the indent tells the kinds of detail line apart, and DumpOptions decides which
 * of them appear.
 */
#include "folia/testing/doc_dump.h"

#include <algorithm>
#include <sstream>

#include "cstd/cstd.h"
#include "folia/document/document_from_html.h"
#include "folia/css/dump.h"
#include "folia/css/stylesheet.h"
#include "folia/document/template_index.h"
#include "folia/document/tree_builder.h"
#include "folia/element/element_init.h"
#include "folia/element/html_tag.h"
#include "folia/element/pending.h"
#include "folia/element/tree_ops.h"
#include "folia/render_item/render_item_access.h"
#include "folia/testing/style_lines.h"

namespace folia::testing {

namespace {

// A single queued token has no source text; write its number back.
std::string tokens_text(const CssTokens& tokens) {
  std::string out;
  for (const CssToken& t : tokens) {
    // Tests the text so far, not the position, so a first token that yields no text leaves no
    // leading space.
    if (!out.empty()) out += ' ';
    // Tokens with raw text, functions and blocks go to the general serializer; the others are
    // rebuilt from their fields. A dimension with value 1.5 and name "px" becomes "1.5px", a
    // percentage of 50 becomes "50%".
    if (!t.raw.empty() || t.kind == tok::kFunction || t.is_block()) {
      out += css_token_to_text(t);
    } else if (t.kind == tok::kDimension || t.kind == tok::kNumber) {
      out += cstd::cstd_format_g(t.value) + t.name;
    } else if (t.kind == tok::kPercentage) {
      out += cstd::cstd_format_g(t.value) + "%";
    } else {
      out += t.name;
    }
  }
  return out;
}

// Walks the tree and collects the output in out_. It holds references to the document, names,
// container and options, so all four must outlive it.
class Dumper {
 public:
  Dumper(const Document& doc, StringIdTable& names, const DocumentContainer& container, const DumpOptions& options)
      : doc_(doc), names_(names), container_(container), options_(options) {}

  // Writes an element, its details and then its children, depth first, with one recursive call per
  // tree level. Depth 2 gives an indent of four spaces, and its detail lines get six.
  void element(ElementId id, int depth) {
    const Element& e = document_element(doc_, id);
    std::string indent(static_cast<std::size_t>(depth) * 2, ' ');
    out_ << indent << '#' << id << ' ';
    // The number after "k" is the raw enumerator value, so reordering ElementKind changes existing
    // dumps.
    auto k = static_cast<int>(e.kind);
    switch (e.kind) {
      case ElementKind::kText: out_ << "text " << quote_text(e.text); break;
      case ElementKind::kSpace: out_ << "space " << quote_text(e.text); break;
      case ElementKind::kComment: out_ << "comment " << quote_text(e.text); break;
      case ElementKind::kCdata: out_ << "cdata " << quote_text(e.text); break;
      default:
        out_ << '<' << element_tag_name(doc_, names_, id) << "> k" << k;
        for (const auto& [name, value] : e.attributes) out_ << ' ' << name << '=' << quote_text(value);
        if (e.kind == ElementKind::kScript) out_ << " text=" << quote_text(e.text);
    }
    out_ << '\n';
    std::string inner(static_cast<std::size_t>(depth + 1) * 2, ' ');
    // layout() takes no id and reads current_ instead, so this must be set before details(). The
    // recursion below overwrites it, which is harmless because this element's details are written
    // by then.
    current_ = id;
    details(id, e, inner);
    // These elements get one line each, marked "~", with no details and no descent into children.
    for (ElementId t : e.side.read().style_texts) {
      out_ << inner << "~";
      element_line_only(t);
    }
    for (ElementId c : e.children) element(c, depth + 1);
  }

  std::string text() const { return out_.str(); }
  std::ostringstream& out() { return out_; }

 private:
  // Finishes a line whose indent and mark the caller has already written. Any kind other than a
  // space is labelled text.
  void element_line_only(ElementId id) {
    const Element& e = document_element(doc_, id);
    out_ << '#' << id << ' ' << (e.kind == ElementKind::kSpace ? "space " : "text ") << quote_text(e.text) << '\n';
  }

  // Writes the optional lines in a fixed order: pending, declared, state, computed, layout,
  // matched. Dumps are compared as text, so a new kind of line belongs behind its own option.
  void details(ElementId id, const Element& e, const std::string& indent) {
    if (options_.pending && !e.pending_declarations.empty()) {
      for (const PendingDeclaration& p : e.pending_declarations) {
        out_ << indent << "? " << *names_.name(p.property);
        // A queued value is either unparsed text or a token list; std::get throws if the variant
        // ever holds something else.
        if (const auto* text = std::get_if<std::string>(&p.value)) {
          out_ << " text " << quote_text(*text);
        } else {
          out_ << " tokens " << quote_text(tokens_text(std::get<CssTokens>(p.value)));
        }
        if (p.container_check) out_ << " check";
        out_ << '\n';
      }
      out_ << indent << "? applied " << e.pending_applied << '\n';
    }
    if (options_.declared && !e.declarations.values.empty()) {
      // The style dump is one string of many lines; splitting it puts the indent and mark before
      // each. A final newline adds no empty line: "a\nb\n" gives two.
      std::istringstream lines(css_dump_style(e.declarations, names_));
      for (std::string line; std::getline(lines, line);) out_ << indent << "| " << line << '\n';
    }
    if (options_.state) state(id, e, indent);
    if (options_.computed && e.is_tag()) {
      std::istringstream lines(computed_style_dump(e.computed.read(), names_));
      for (std::string line; std::getline(lines, line);) out_ << indent << "= " << line << '\n';
    }
    if (options_.layout) layout(indent);
    if (options_.matched) {
      for (const MatchedRule& m : e.matched_rules) {
        // Origin and order are joined by a colon, so origin 0 and order 12 read "o0:12". Rules
        // that matched without being applied are listed too.
        out_ << indent << "> " << css_dump_selector(*m.rule, names_) << " o" << m.rule->origin << ':'
             << m.rule->order << (m.applied ? " applied" : " not-applied") << '\n';
      }
    }
  }

  // The element box, and the scroll state of a scroll container.
  void layout(const std::string& indent) {
    const auto g = [](double v) { return cstd::cstd_format_g(v); };
    const ElementId id = current_;
    const RenderRect box = element_box(doc_, container_, id);
    out_ << indent << "^ box " << g(box.x) << ' ' << g(box.y) << ' ' << g(box.width) << ' ' << g(box.height) << '\n';
    const std::optional<RenderItemRef> first = element_first_render_item(doc_, id);
    // An element may have no render item; its box line is still written, but no scroll line. Only
    // the first item is asked for scroll state.
    const RenderItem* item = first ? render_item_get(doc_, *first) : nullptr;
    if (!item || !item->scroll) return;
    const std::array<float, 8>& v = item->scroll->values;
    out_ << indent << "^ scroll " << g(v[0]) << ' ' << g(v[1]) << ' ' << g(v[2]) << ' ' << g(v[3]) << ' ' << g(v[4])
         << ' ' << g(v[5]) << ' ' << g(v[6]) << ' ' << g(v[7]) << '\n';
  }

  void state(ElementId id, const Element& e, const std::string& indent) {
    // Picks the line by the type held in the variant. The last branch takes whatever is not named
    // above it, so a newly added alternative would be printed as svg until it gets its own branch.
    std::visit(
        [&](const auto& s) {
          using T = std::decay_t<decltype(s)>;
          if constexpr (std::is_same_v<T, std::monostate>) {
            out_ << indent << "@ content none\n";
          } else if constexpr (std::is_same_v<T, ImageSource>) {
            out_ << indent << "@ content image " << quote_text(std::string(element_image_source(doc_, id))) << " requested=" << int{s.image_requested}
                 << '\n';
          } else if constexpr (std::is_same_v<T, FormControl>) {
            out_ << indent << "@ content control checked=" << int{s.checked} << " colour=" << css_dump_color(s.colour)
                 << " fraction=" << cstd::cstd_format_g(s.fraction) << " type=" << quote_text(s.type) << '\n';
          } else if constexpr (std::is_same_v<T, Generated>) {
            out_ << indent << "@ content generated applications=" << s.applications << " pieces=" << s.pieces
                 << " bytes=" << s.bytes << '\n';
          } else {
            out_ << indent << "@ content svg\n";
          }
        },
        e.content_state.variant());
    // Relies on the control kinds lying together in the enum from kInput to kMeter; a kind
    // inserted between them gets this line as well.
    if (e.kind >= ElementKind::kInput && e.kind <= ElementKind::kMeter) {
      out_ << indent << "@ control dark=" << int{e.side.read().control_dark} << " disabled=" << int{e.side.read().control_disabled}
           << " native=" << int{e.side.read().control_native} << '\n';
    }
    if (!e.pseudo_classes.empty()) {
      out_ << indent << "@ pseudo";
      for (StringId p : e.pseudo_classes) out_ << ' ' << *names_.name(p);
      out_ << '\n';
    }
    if (!e.side.read().counters.empty()) {
      out_ << indent << "@ counters";
      for (const auto& [name, value] : e.side.read().counters) out_ << ' ' << *names_.name(name) << '=' << value;
      out_ << '\n';
    }
    // Written when at least one flag is set, so a missing line means all three are false.
    if (e.needs_style || e.styled || e.counted) {
      out_ << indent << "@ flags";
      if (e.needs_style) out_ << " needs_style";
      if (e.styled) out_ << " styled";
      if (e.counted) out_ << " counted";
      out_ << '\n';
    }
  }

  const Document& doc_;
  StringIdTable& names_;
  const DocumentContainer& container_;
  const DumpOptions& options_;
  ElementId current_ = 0;  // the element whose detail lines are written
  std::ostringstream out_;
};

}  // namespace

void sort_sheet_rules(StyleSheet& sheet) { sort_selectors_by_specificity(sheet); }

void build_tree_document(Document& doc, DocumentContainerHandle& ctx, std::string_view html,
                         const std::string* sheet) {
  // The copy comes first because the parser is given a pointer into doc.html, not into the
  // caller's view.
  doc.html = std::string(html);
  doc.parse_tree.emplace();
  tansy::HtmlParseOutput& tree = *doc.parse_tree;
  tansy::tansy_parse(tree, doc.html.data(), doc.html.size());
  // Set before the elements are built, and needed again below as the mode for parsing the sheet.
  doc.quirks = static_cast<std::uint8_t>(tansy::node_document(tree.nodes[tree.document]).quirks_mode);
  // Without a root element the function stops here, with the text, parse tree and quirks mode
  // stored but doc.root not assigned.
  if (!tree.root) return;
  doc.record_node_map = true;
  std::vector<ElementId> made;
  build_element_subtree(doc, ctx, tree, *tree.root, made, true);
  doc.record_node_map = false;
  if (made.empty()) return;
  doc.root = made.front();
  if (sheet) {
    SheetContext context(ctx.names, &ctx.container);
    context.quirks = doc.quirks;
    context.features = doc.media;
    // Default sheet mode covers the parse alone and is off again before any rule is applied.
    ctx.container.set_default_sheet_mode(true);
    css_parse_stylesheet(doc.master_sheet, *sheet, "", context, nullptr, true);
    ctx.container.set_default_sheet_mode(false);
    // Evaluates each list before the rules are applied. The lists are shared pointers, so the
    // result is visible to every holder.
    for (const std::shared_ptr<MediaList>& list : context.media_lists) {
      list->matches = media_list_matches(*list, ctx.names, doc.media);
      doc.media_lists.push_back(list);
    }
    sort_sheet_rules(doc.master_sheet);
    Element& root = document_element(doc, *doc.root);
    // Skips a root that is not a tag, and one that already carries the class, so it is not added
    // twice.
    if (root.is_tag() && std::find(root.pseudo_classes.begin(), root.pseudo_classes.end(), names::kRoot) ==
                             root.pseudo_classes.end()) {
      root.pseudo_classes.push_back(names::kRoot);
    }
    // Taken after the sort, so it has the final order. It copies the pointers, not the selectors.
    const std::vector<std::shared_ptr<CssSelector>> rules = doc.master_sheet.selectors;
    apply_style_sheets_to_subtree(doc, ctx, *doc.root, rules);
  }
  element_init(doc, ctx, *doc.root);
  apply_pending_declarations(doc, ctx);
}

std::string dump_document(const Document& doc, StringIdTable& names, const RecordingContainer& container,
                          const DumpOptions& options) {
  Dumper d(doc, names, container, options);
  auto& out = d.out();
  // The braces convert to int because a byte-sized value streamed directly would print as a
  // character, not digits.
  out << "# quirks " << int{doc.quirks} << '\n';
  // Tests whether a root is present, not its id, so element 0 prints as "#0" and not as "none".
  out << "# root " << (doc.root ? "#" + std::to_string(*doc.root) : std::string("none")) << '\n';
  out << "# limit_hit " << int{doc.limit_hit} << '\n';
  if (options.calls) {
    for (const std::string& call : container.calls) out << "# call " << call << '\n';
  }
  if (doc.root) d.element(*doc.root, 0);
  if (options.templ) {
    out << "# template ready " << int{doc.template_ready} << " literals " << doc.template_literals.size()
        << " holes " << doc.template_holes.size() << " sharing " << doc.holes_sharing_start << '\n';
    for (std::size_t i = 0; i < doc.template_holes.size(); ++i) {
      const TemplateHole& h = doc.template_holes[i];
      out << "# hole " << i << ' ' << h.start << ' ' << h.end << (h.is_text ? " text " : " attr ")
          << quote_text(h.attribute) << ' ' << quote_text(h.text);
      // A text hole can list several elements or none, while an attribute hole names exactly one.
      if (h.is_text) {
        for (ElementId id : h.element_ids) out << " #" << id;
      } else {
        out << " #" << h.element;
      }
      out << '\n';
    }
  }
  if (options.stats) {
    out << "# stats build_count " << doc.build_count << " piece_count " << doc.piece_count << " generated "
        << doc.generated_pieces << ' ' << doc.generated_bytes << " match_steps " << doc.match_steps
        << " style_computations " << doc.style_computations << " style_serial " << doc.style_serial
        << " style_cache " << doc.style_cache.size() << " share_hits " << doc.share_hits;
    // These two counts are appended only with the layout option, so stats lines of other dumps
    // keep their shape.
    if (options.layout) {
      out << " fixed_items " << doc.fixed_item_bounds.size() << " released " << doc.released_elements.size();
    }
    out << '\n';
  }
  return d.text();
}

}  // namespace folia::testing
