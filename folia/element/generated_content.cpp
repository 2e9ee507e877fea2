#include "folia/element/generated_content.h"

#include <algorithm>
#include <limits>

#include "folia/css/component.h"
#include "folia/css/properties.h"
#include "folia/document/document.h"
#include "folia/element/counters.h"
#include "folia/element/element_init.h"
#include "folia/element/html_microsyntaxes.h"
#include "folia/element/pending.h"
#include "folia/element/tree_ops.h"
#include "folia/names/text_split.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace folia {

namespace {

const std::vector<std::string>* word_list(const Style& style, StringId property) {
  const PropertyValue* v = style.find(property);
  if (!v || v->kind != ValueKind::TextList) return nullptr;
  return &v->get<std::vector<std::string>>();
}

// The counter list an element declares for `property`, an inherited one taken
// from the nearest ancestor that declares its own.
const std::vector<std::string>* declared_counter_list(const Document& doc, ElementId id, StringId property) {
  for (const Element* e = &document_element(doc, id);;) {
    const PropertyValue* v = e->declarations.find(property);
    if (!v || v->kind != ValueKind::Inherit) return word_list(e->declarations, property);
    if (!e->parent) return nullptr;
    e = &document_element(doc, *e->parent);
  }
}

std::int32_t saturating_add(std::int32_t a, std::int32_t b) {
  std::int64_t sum = std::int64_t{a} + b;
  sum = std::clamp<std::int64_t>(sum, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
  return static_cast<std::int32_t>(sum);
}

Generated& generated_state(Element& e) {
  if (!e.content_state.holds<Generated>()) e.content_state = Generated{};
  return e.content_state.get<Generated>();
}

// Charges one generated child to the document and links it; a child over the
// budget is refused (and stays unattached in the arena). The first refusal is
// reported; afterwards every append is refused silently.
bool pseudo_append_child(Document& doc, DocumentContainerHandle& ctx, ElementId parent, ElementId child,
                         std::uint64_t bytes) {
  if (doc.generated_budget_exhausted) return false;
  if (bytes <= kMaxGeneratedPieceBytes && doc.generated_pieces < kMaxGeneratedPieces &&
      doc.generated_bytes + bytes <= kMaxGeneratedBytes) {
    ++doc.generated_pieces;
    doc.generated_bytes += bytes;
    Generated& g = generated_state(document_element(doc, parent));
    ++g.pieces;
    g.bytes += bytes;
    document_element(doc, child).parent = parent;
    document_element(doc, parent).children.push_back(child);
    return true;
  }
  doc.generated_budget_exhausted = true;
  ctx.container.report_limit("content", parent, child, bytes);
  return false;
}

// Appends words and single white-space bytes as text and space children;
// with `escapes` a backslash and up to four letters or digits become the
// character they name. The text may come in parts (fed in order, then
// finished), as if it were one; it stops at the first refused append, and
// `feed` then answers false.
class PseudoText {
 public:
  PseudoText(Document& doc, DocumentContainerHandle& ctx, ElementId parent, bool escapes)
      : doc_(doc), ctx_(ctx), parent_(parent), escapes_(escapes) {}

  bool feed(std::string_view text) {
    for (char c : text) {
      if (refused_) return false;
      if (in_escape_) {
        bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (alnum && escape_.size() < 4) {
          escape_.push_back(c);
          continue;
        }
        const bool digits = !escape_.empty();
        close_escape();
        // One white space after a hex escape belongs to the escape.
        if (digits && (c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' ')) continue;
      }
      if (escapes_ && c == '\\') {
        in_escape_ = true;
        continue;
      }
      if (c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r' || c == ' ') {
        if (!word_.empty()) append(word_, false);
        word_.clear();
        append(std::string_view(&c, 1), true);
        continue;
      }
      word_.push_back(c);
    }
    return !refused_;
  }
  void finish() {
    if (refused_) return;
    if (in_escape_) close_escape();
    if (!word_.empty()) append(word_, false);
  }

 private:
  void append(std::string_view piece, bool space) {
    if (refused_) return;
    ElementId child = document_create_text_element(doc_, piece, space);
    if (!pseudo_append_child(doc_, ctx_, parent_, child, piece.size())) refused_ = true;
  }
  void close_escape() {
    word_ += css_escape_decode(escape_);
    escape_.clear();
    in_escape_ = false;
  }

  Document& doc_;
  DocumentContainerHandle& ctx_;
  ElementId parent_;
  bool escapes_;
  std::string word_;
  std::string escape_;
  bool in_escape_ = false;
  bool refused_ = false;
};

void pseudo_add_text(Document& doc, DocumentContainerHandle& ctx, ElementId parent, std::string_view text,
                     bool escapes) {
  PseudoText out(doc, ctx, parent, escapes);
  out.feed(text);
  out.finish();
}

// Opens or closes one level of quotes in the document-order walk.
void step_quote_depth(Document& doc, bool open) {
  if (doc.quote_depth < 0) return;
  if (open) {
    if (doc.quote_depth < std::numeric_limits<std::int32_t>::max()) ++doc.quote_depth;
  } else if (doc.quote_depth > 0) {
    --doc.quote_depth;
  }
}

// An opening or closing quote from the nearest `quotes` text of the pseudo
// element's ancestors, nested by the number of q ancestors.
void pseudo_add_quote(Document& doc, DocumentContainerHandle& ctx, ElementId id, bool open) {
  doc.quotes_used = true;
  std::optional<ElementId> parent = document_element(doc, id).parent;
  std::string quotes;
  for (std::optional<ElementId> a = parent; a; a = document_element(doc, *a).parent) {
    std::string text = html_trim_chars(element_raw_property_text(doc, ctx.names, *a, "quotes"), kHtmlWhitespace);
    if (text.empty() || text == "unset" || text == "inherit") continue;
    if (text == "none") return;
    quotes = std::move(text);
    break;
  }
  std::vector<std::string> entries;
  for (std::size_t i = 0; i < quotes.size(); ++i) {
    if (quotes[i] != '"' && quotes[i] != '\'') continue;
    std::size_t end = quotes.find(quotes[i], i + 1);
    if (end == std::string::npos) break;
    entries.push_back(quotes.substr(i + 1, end - i - 1));
    i = end;
  }
  if (entries.size() < 2) {
    entries = {"\xE2\x80\x9C", "\xE2\x80\x9D", "\xE2\x80\x98", "\xE2\x80\x99"};
  }
  std::size_t depth = 0;
  if (doc.quote_depth >= 0) {
    // A close quote takes the depth of the quote it closes; one with none open, no mark.
    if (!open && doc.quote_depth == 0) return;
    depth = static_cast<std::size_t>(open ? doc.quote_depth : doc.quote_depth - 1);
    step_quote_depth(doc, open);
  } else if (parent) {
    for (std::optional<ElementId> a = document_element(doc, *parent).parent; a; a = document_element(doc, *a).parent) {
      const Element& e = document_element(doc, *a);
      if (e.is_tag() && e.tag_name == names::kQ) ++depth;
    }
  }
  std::size_t index = 2 * std::min(depth, entries.size() / 2 - 1) + (open ? 0 : 1);
  pseudo_add_text(doc, ctx, id, entries[index], true);
}

// Whether the content held a value it reads: a string, a quote, an image or
// a counter or attribute function, even one that gives no text.
bool generate_from_values(Document& doc, DocumentContainerHandle& ctx, ElementId id, const std::string& content) {
  // Past the budget nothing more is appended: the value is not even read.
  if (doc.generated_budget_exhausted) return false;
  bool read = false;
  for (const CssToken& value : css_parse_component_values(content, parse_mode::kNestedNoWhitespace)) {
    if (doc.generated_budget_exhausted) return read;
    if (value.kind == tok::kIdent) {
      std::string word = css_ascii_lower(value.name);
      if (word == "open-quote" || word == "close-quote") {
        read = true;
        pseudo_add_quote(doc, ctx, id, word == "open-quote");
      } else if (word == "no-open-quote" || word == "no-close-quote") {
        doc.quotes_used = true;
        step_quote_depth(doc, word == "no-open-quote");
      }
    } else if (value.kind == tok::kString) {
      read = true;
      pseudo_add_text(doc, ctx, id, value.name, false);
    } else if (std::optional<std::string> url = css_url_from_token(value); url && !url->empty()) {
      read = true;
      ElementId image = element_create(doc, ElementKind::kImage);
      element_set_attribute(doc, ctx.names, image, "src", *url);
      element_set_attribute(doc, ctx.names, image, "style", "display:inline-block");
      element_set_tag_name(doc, ctx.names, image, "img");
      if (pseudo_append_child(doc, ctx, id, image, url->size())) {
        element_init(doc, ctx, image);
        apply_pending_declarations(doc, ctx);
      }
    } else if (value.kind == tok::kFunction) {
      std::string function = css_ascii_lower(value.name);
      std::string args = css_tokens_to_text(value.children);
      read = read || function == "counter" || function == "counters" || function == "attr";
      // The arguments: the name, for counters() the separator, then the style.
      std::vector<std::string> parts;
      if (function == "counter" || function == "counters") {
        parts = html_trim_each(html_split_string(args, ",", "\""));
        const std::size_t style_at = function == "counter" ? 1 : 2;
        if (parts.size() > style_at) parts[style_at] = css_ascii_lower(parts[style_at]);
      }
      if (function == "counter") {
        if (!parts.empty()) {
          std::string_view style = parts.size() > 1 ? std::string_view(parts[1]) : std::string_view("decimal");
          pseudo_add_text(doc, ctx, id, counter_text(doc, ctx.names, id, parts[0], style), true);
        }
      } else if (function == "counters") {
        // Each piece is appended as it is made: the text's budget is
        // charged while it is built, and a refusal ends the building.
        PseudoText out(doc, ctx, id, true);
        counters_pieces(doc, ctx.names, id, parts, [&](std::string_view piece) { return out.feed(piece); });
        out.finish();
      } else if (function == "attr") {
        std::string name = css_ascii_lower(html_trim_chars(args, kHtmlWhitespace));
        if (std::optional<ElementId> parent = document_element(doc, id).parent) {
          if (auto v = element_attribute_value(doc, *parent, name)) {
            pseudo_add_text(doc, ctx, id, cut_at_nul(*v), false);
          }
        }
      }
    }
  }
  return read;
}

}  // namespace

std::string css_escape_decode(std::string_view text) {
  auto hex = [](char c) {
    return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
  };
  std::size_t i = 0;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && hex(text[2]) >= 0) i = 2;
  std::uint32_t value = 0;
  for (; i < text.size() && hex(text[i]) >= 0; ++i) value = (value << 4) | static_cast<std::uint32_t>(hex(text[i]));
  std::string out;
  if (value != 0) css_append_code_point(out, value);
  return out;
}

void element_add_style(Document& doc, DocumentContainerHandle& ctx, ElementId id, const Style& style) {
  Element& e = document_element(doc, id);
  bool increment_changed = false;
  if (const auto* incoming = word_list(style, names::kCounterIncrement)) {
    const auto* current = word_list(e.declarations, names::kCounterIncrement);
    increment_changed = !current || *current != *incoming;
  }
  const std::int32_t c = e.declarations.counter;
  // The first rule makes room for a few more values than its own, as most
  // elements take several.
  const std::size_t more = style.values.size();
  if (e.declarations.values.empty()) e.declarations.values.reserve_more(std::max<std::size_t>(more, 8));
  if (!e.declarations.log &&
      std::int64_t{c} + static_cast<std::int64_t>(style.values.size()) < std::numeric_limits<std::int32_t>::max() - 2) {
    // What adding the values one by one does, as one merge of the two sorted
    // tables: a held important value stays unless the new one is important
    // too, and every value taken counts once (the counter stays far from
    // its renumbering limit, and no log records the adds).
    std::int32_t taken = 0;
    e.declarations.values.merge(
        style.values, [](const PropertyValue& held, const PropertyValue& in) { return !held.important || in.important; },
        [&](const PropertyValue& in) {
          ++taken;
          PropertyValue v = css_property_value_clone(in);
          v.order = static_cast<std::uint32_t>(c) + in.order;
          return v;
        });
    e.declarations.counter = c + taken;
  } else {
    // One block for the rule's values rather than a growth step per value.
    e.declarations.values.reserve_more(more);
    for (const auto& [property, value] : style.values) {
      std::int32_t before = e.declarations.counter;
      style_add_property(e.declarations, property, css_property_value_clone(value));
      if (e.declarations.counter != before) {
        e.declarations.values[property].order = static_cast<std::uint32_t>(c) + value.order;
      }
    }
  }
  e.declarations.counter = std::max(e.declarations.counter, c + style.counter);
  // A reset is made again at every merge; an increment once per change of
  // its list, at most twice between restyles.
  if (!word_list(e.declarations, names::kCounterReset)) {
    if (!increment_changed || !word_list(e.declarations, names::kCounterIncrement) || e.increment_applications > 1) {
      return;
    }
    ++e.increment_applications;
  }
  apply_counter_declarations(doc, ctx.names, id);
}

void apply_counter_declarations(Document& doc, StringIdTable& names, ElementId id) {
  Element& e = document_element(doc, id);
  const auto* increment = declared_counter_list(doc, id, names::kCounterIncrement);
  if (const auto* reset = declared_counter_list(doc, id, names::kCounterReset)) {
    doc.counters_used = true;
    std::map<StringId, std::int32_t>& counters = e.side.write().counters;
    std::vector<StringId> reset_names;
    for (const auto& [name, value] : parse_counter_list(names, *reset, 0)) {
      counters[name] = value;
      reset_names.push_back(name);
    }
    // A counter the element both resets and increments is reset first and
    // then incremented.
    if (increment) {
      for (const auto& [name, delta] : parse_counter_list(names, *increment, 1)) {
        if (std::find(reset_names.begin(), reset_names.end(), name) != reset_names.end()) {
          counters[name] = saturating_add(counters[name], delta);
        }
      }
    }
    return;
  }
  if (!increment) return;
  doc.counters_used = true;
  for (const auto& [name, delta] : parse_counter_list(names, *increment, 1)) {
    if (std::optional<ElementId> owner = counter_scope_owner(doc, id, name)) {
      Element& o = document_element(doc, *owner);
      std::map<StringId, std::int32_t>& counters = o.side.write().counters;  // the owner has its record
      auto it = counters.find(name);
      if (it == counters.end()) kelvo::fatal("the counter found");
      it->second = saturating_add(it->second, delta);
    } else {
      document_element(doc, id).side.write().counters[name] = delta;
    }
  }
}

namespace {

// Whether two child lists of a generated box hold the same texts and spaces.
bool same_texts(const Document& doc, const ChildList& a, const ChildList& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const Element& x = document_element(doc, a[i]);
    const Element& y = document_element(doc, b[i]);
    if ((x.kind != ElementKind::kText && x.kind != ElementKind::kSpace) || x.kind != y.kind || x.text != y.text ||
        !x.children.empty() || !y.children.empty()) {
      return false;
    }
  }
  return true;
}

// The box's children made again from the `content` text: the earlier
// children stay when the text reads nothing or the same. A rule's content
// is `applied`, counted against the box's limit; the refresh of counters and
// quote marks derives the same content again and counts nothing.
void generate_content(Document& doc, DocumentContainerHandle& ctx, ElementId id, const std::string& text,
                      bool applied) {
  Element& e = document_element(doc, id);
  const Generated* g = e.content_state.get_if<Generated>();
  if (applied && g && g->applications >= kMaxContentApplications) return;
  const std::uint32_t step = applied ? 1 : 0;
  if (text.empty()) return;
  Generated old = g ? *g : Generated{};
  ChildList old_children = std::move(e.children);
  e.children.clear();
  e.content_state = Generated{old.applications + step, 0, 0};
  // A value this reads replaces the earlier content even when it gives
  // nothing (an empty string makes an empty box); one it does not read (an
  // unknown word, or one past the budget) leaves the earlier content.
  bool replaces = true;
  if (text == "open-quote" || text == "close-quote") {
    pseudo_add_quote(doc, ctx, id, text == "open-quote");
  } else if (text == "no-open-quote" || text == "no-close-quote") {
    doc.quotes_used = true;
    step_quote_depth(doc, text == "no-open-quote");
  } else if (text != "none" && text != "normal") {
    replaces = generate_from_values(doc, ctx, id, text);
  }
  Element& after = document_element(doc, id);
  if (replaces && same_texts(doc, old_children, after.children)) {
    // The same content again: the earlier children stay, and with them
    // their laid-out boxes (a restyle that made new ones would leave the box
    // drawn empty until the next layout).
    const Generated* made = after.content_state.get_if<Generated>();
    doc.generated_pieces -=
        std::min<std::int32_t>(made ? static_cast<std::int32_t>(made->pieces) : 0, doc.generated_pieces);
    doc.generated_bytes -= std::min<std::uint64_t>(made ? made->bytes : 0, doc.generated_bytes);
    for (ElementId c : after.children) document_element(doc, c).parent.reset();
    after.children = std::move(old_children);
    after.content_state = Generated{old.applications + step, old.pieces, old.bytes};
    return;
  }
  // New text under a laid-out box needs a layout before it is drawn.
  if (doc.restyle_depth > 0) doc.restyle_layout_due = true;
  if (replaces || !after.children.empty()) {
    for (ElementId c : old_children) {
      if (document_element(doc, c).parent == id) document_element(doc, c).parent.reset();
    }
    doc.generated_pieces -= std::min<std::int32_t>(static_cast<std::int32_t>(old.pieces), doc.generated_pieces);
    doc.generated_bytes -= std::min(old.bytes, doc.generated_bytes);
  } else {
    after.children = std::move(old_children);
    after.content_state = Generated{old.applications + step, old.pieces, old.bytes};
  }
}

}  // namespace

void pseudo_apply_content(Document& doc, DocumentContainerHandle& ctx, ElementId id, const Style& style) {
  {
    Element& e = document_element(doc, id);
    if (e.declarations.values.empty()) {
      Generated fresh;
      if (const auto* g = e.content_state.get_if<Generated>()) {
        fresh.pieces = g->pieces;
        fresh.bytes = g->bytes;
      }
      e.content_state = fresh;
    }
  }
  element_add_style(doc, ctx, id, style);
  const PropertyValue* content = style.find(names::kContent);
  if (!content || content->kind != ValueKind::Text) return;
  const std::string& text = content->get<std::string>();
  // An important content held from an earlier rule outweighs a later plain one.
  if (const PropertyValue* held = document_element(doc, id).declarations.find(names::kContent);
      held && held->important && !content->important)
    return;
  generate_content(doc, ctx, id, text, true);
}

void element_refresh_quote_boxes(Document& doc, DocumentContainerHandle& ctx, ElementId id) {
  const Element& e = document_element(doc, id);
  if (!e.is_tag() || e.kind == ElementKind::kBefore || e.kind == ElementKind::kAfter || e.children.empty()) return;
  std::vector<ElementId> boxes{e.children.front()};
  if (e.children.size() > 1) boxes.push_back(e.children.back());
  for (const ElementId box : boxes) {
    const Element& b = document_element(doc, box);
    if (!b.is_tag() || (b.kind != ElementKind::kBefore && b.kind != ElementKind::kAfter)) continue;
    const PropertyValue* content = b.declarations.find(names::kContent);
    if (!content || content->kind != ValueKind::Text) continue;
    const std::string text = content->get<std::string>();
    if (text.find("quote") != std::string::npos) generate_content(doc, ctx, box, text, false);
  }
}

namespace {

bool names_counter(const std::vector<std::string>* list, std::string_view name) {
  return list && std::find(list->begin(), list->end(), name) != list->end();
}

constexpr std::string_view kListItem = "list-item";

// The list-item counter as a browser's own style makes it: ol and ul reset it
// unless a rule gives them a counter-reset (before their own counters apply),
// and a list item increments it by one unless its counter-increment names it.
void reset_list_item_counter(Document& doc, StringIdTable& names, ElementId id) {
  const Element& e = document_element(doc, id);
  if ((e.tag_name == names::kOl || e.tag_name == names::kUl) && !e.declarations.find(names::kCounterReset)) {
    document_element(doc, id).side.write().counters[names.intern(kListItem)] = 0;
  }
}

void increment_list_item_counter(Document& doc, StringIdTable& names, ElementId id) {
  const StringId counter = names.intern(kListItem);
  if (document_element(doc, id).computed.read().display != Display::kListItem ||
      names_counter(declared_counter_list(doc, id, names::kCounterIncrement), kListItem)) {
    return;
  }
  if (std::optional<ElementId> owner = counter_scope_owner(doc, id, counter)) {
    std::int32_t& value = document_element(doc, *owner).side.write().counters[counter];
    value = saturating_add(value, 1);
  } else {
    document_element(doc, id).side.write().counters[counter] = 1;
  }
}

}  // namespace

std::vector<ElementId> document_refresh_generated_text(Document& doc, DocumentContainerHandle& ctx) {
  std::vector<ElementId> refilled;
  if (!doc.root || (!doc.counters_used && !doc.quotes_used)) return refilled;
  std::vector<ElementId> work{*doc.root};
  doc.quote_depth = 0;
  while (!work.empty()) {
    const ElementId id = work.back();
    work.pop_back();
    if (!document_element(doc, id).is_tag()) continue;
    if (doc.counters_used) {
      if (!document_element(doc, id).side.read().counters.empty()) document_element(doc, id).side.write().counters.clear();
      reset_list_item_counter(doc, ctx.names, id);
      apply_counter_declarations(doc, ctx.names, id);
      increment_list_item_counter(doc, ctx.names, id);
    }
    const Element& e = document_element(doc, id);
    if (e.kind == ElementKind::kBefore || e.kind == ElementKind::kAfter) {
      const PropertyValue* content = e.declarations.find(names::kContent);
      if (content && content->kind == ValueKind::Text) {
        const std::string text = content->get<std::string>();
        if ((doc.counters_used && text.find("counter") != std::string::npos) ||
            (doc.quotes_used && text.find("quote") != std::string::npos)) {
          const std::vector<ElementId> before = e.children.to_vector();
          generate_content(doc, ctx, id, text, false);
          if (document_element(doc, id).children.to_vector() != before) refilled.push_back(id);
        }
      }
    }
    const ChildList& children = document_element(doc, id).children;
    for (auto it = children.rbegin(); it != children.rend(); ++it) work.push_back(*it);
  }
  doc.quote_depth = -1;
  return refilled;
}

}  // namespace folia
