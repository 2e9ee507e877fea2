#include "folia/element/element.h"

#include <algorithm>
#include <memory>
#include <string>
#include <utility>

#include "folia/css/tokenizer.h"
#include "folia/document/document.h"
#include "folia/names/text_split.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace folia {

void element_id_out_of_bounds(const Document& doc, ElementId id) {
  kelvo::fatal("element id " + std::to_string(id) + " out of bounds (the arena holds " +
               std::to_string(doc.elements.size()) + ")");
}

Element element_record_init(ElementKind kind) {
  Element e;
  e.kind = kind;
  return e;
}

namespace {

// The document's shared starting style with `value` as its display.
const ComputedStyleRef& shared_display(ComputedStyleRef& ref, Display value) {
  if (ref.read().display != value) ref.write().display = value;
  return ref;
}

// The id and class names an attribute sets, folded to lower case in quirks
// mode; interned through the table or a memo of it.
template <class Names>
void element_note_id_or_class(const Document& doc, Names& names, Element& e, std::string_view key,
                              const std::string& stored) {
  const bool fold = doc.quirks == 1;
  if (key == "id") {
    e.id_name = names.intern(fold ? css_ascii_lower(stored) : stored);
  } else if (key == "class") {
    const std::string folded = fold ? css_ascii_lower(stored) : std::string();
    e.class_ids.clear();
    html_split_each(fold ? std::string_view(folded) : std::string_view(stored), kHtmlWhitespace, "",
                    [&](std::string_view c) { e.class_ids.push_back(names.intern(c)); });
  }
}

}  // namespace

void element_record_reset(Document& doc, ElementId id, ElementKind kind) {
  Element fresh = element_record_init(kind);
  Element& e = doc.elements[id];
  std::destroy_at(&e);
  std::construct_at(&e, std::move(fresh));
  ++doc.style_writes.value;
  doc.sibling_index.forget();
}

namespace {

// Appends an element of `kind`, `fill` given the fresh record before it is
// placed, and sets it up by kind.
template <class Fill>
ElementId create_filled(Document& doc, ElementKind kind, Fill&& fill) {
  if (doc.elements.size() >= UINT32_MAX) kelvo::fatal("the element arena is full");
  auto id = static_cast<ElementId>(doc.elements.size());
  Element& e = doc.elements.append([&] {
    Element fresh = element_record_init(kind);
    fill(fresh);
    return fresh;
  });
  switch (kind) {
    case ElementKind::kImage:
      e.computed.set(shared_display(doc.inline_block_style, display::kInlineBlock), doc.style_writes);
      e.content_state = ImageSource{};
      break;
    case ElementKind::kSvg:
      e.computed.set(shared_display(doc.inline_block_style, display::kInlineBlock), doc.style_writes);
      e.content_state = SvgState{};
      doc.has_svg = true;
      break;
    case ElementKind::kInput: e.content_state = FormControl{}; break;
    case ElementKind::kBefore:
      e.tag_name = names::kTagBefore;
      e.content_state = Generated{};
      break;
    case ElementKind::kAfter:
      e.tag_name = names::kTagAfter;
      e.content_state = Generated{};
      break;
    case ElementKind::kText:
    case ElementKind::kSpace: e.computed.set(shared_display(doc.text_run_style, display::kInlineText), doc.style_writes); break;
    default: break;
  }
  return id;
}

}  // namespace

ElementId element_create(Document& doc, ElementKind kind) {
  return create_filled(doc, kind, [](Element&) {});
}

ElementId document_create_text_element(Document& doc, std::string_view text, bool space) {
  // The text is made with the record, not assigned to it afterwards.
  return create_filled(doc, space ? ElementKind::kSpace : ElementKind::kText,
                       [text](Element& e) { e.text = std::string(cut_at_nul(text)); });
}

void element_set_tag_name(Document& doc, StringIdTable& names, ElementId id, std::string_view name) {
  Element& e = document_element(doc, id);
  if (!e.is_tag()) return;
  e.tag_name = names.intern(css_ascii_lower(cut_at_nul(name)));
}

void element_set_attribute(Document& doc, StringIdTable& names, ElementId id, std::string_view name,
                           std::string_view value) {
  Element& e = document_element(doc, id);
  std::string key = css_ascii_lower(cut_at_nul(name));
  // A style element keeps only the media list its sheet is added with.
  if (!e.is_tag() && !(e.kind == ElementKind::kStyle && key == "media")) return;
  std::string stored(cut_at_nul(value));
  element_note_id_or_class(doc, names, e, key, stored);
  e.attributes.insert_or_assign(std::move(key), std::move(stored));
}

namespace {

template <class Names>
void take_attributes(Document& doc, Names& names, ElementId id, std::map<std::string, std::string>& attributes) {
  Element& e = document_element(doc, id);
  // A tag element without attributes taking names that are already stored
  // as they are (no upper-case letter, no NUL) takes the whole map: its
  // order and entries are those the moves one by one would give.
  if (e.is_tag() && e.attributes.empty() &&
      std::all_of(attributes.begin(), attributes.end(), [](const auto& entry) {
        return std::none_of(entry.first.begin(), entry.first.end(),
                            [](char c) { return (c >= 'A' && c <= 'Z') || c == '\0'; });
      })) {
    for (auto& [key, stored] : attributes) {
      stored.resize(cut_at_nul(stored).size());
      element_note_id_or_class(doc, names, e, key, stored);
    }
    e.attributes = std::move(attributes);
    return;
  }
  while (!attributes.empty()) {
    // The map's nodes move into the element's map with their key rewritten,
    // as element_set_attribute would store each one.
    auto node = attributes.extract(attributes.begin());
    std::string& key = node.key();
    key.resize(cut_at_nul(key).size());
    for (char& c : key) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    }
    if (!e.is_tag() && !(e.kind == ElementKind::kStyle && key == "media")) continue;
    std::string& stored = node.mapped();
    stored.resize(cut_at_nul(stored).size());
    element_note_id_or_class(doc, names, e, key, stored);
    auto placed = e.attributes.insert(std::move(node));
    if (!placed.inserted) placed.position->second = std::move(placed.node.mapped());
  }
}

}  // namespace

void element_take_attributes(Document& doc, StringIdTable& names, ElementId id,
                             std::map<std::string, std::string> attributes) {
  take_attributes(doc, names, id, attributes);
}

void element_take_attributes(Document& doc, NameMemo& names, ElementId id,
                             std::map<std::string, std::string> attributes) {
  take_attributes(doc, names, id, attributes);
}

void element_set_style(Document& doc, ElementId id, Style style) { document_element(doc, id).declarations = std::move(style); }

std::optional<std::string_view> element_attribute_value(const Document& doc, ElementId id, std::string_view name) {
  const Element& e = document_element(doc, id);
  if (!e.is_tag()) return std::nullopt;
  auto it = e.attributes.find(std::string(name));
  if (it == e.attributes.end()) return std::nullopt;
  return std::string_view(it->second);
}

std::string_view element_image_source(const Document& doc, ElementId id) {
  return cut_at_nul(element_attribute_value(doc, id, "src").value_or(std::string_view()));
}

}  // namespace folia
