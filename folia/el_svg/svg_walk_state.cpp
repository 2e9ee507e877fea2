/*
 * Answers id references for one SVG walk and supplies the matrix product and lower-casing its
 * handlers share. A reference goes first to the walk's own cache, then to an index kept on the
 * document and rebuilt when the paint stamp changes. The index and its lookups must fold ids
 * alike, or an indexed id would not be found.
 */
#include "folia/el_svg/svg_walk_state.h"

#include "folia/element/tree_ops.h"

namespace folia {

namespace {

// Only quirks value 1 folds case; under any other value ids compare byte for byte.
std::string fold_case(const Document& doc, std::string_view id) {
  return doc.quirks == 1 ? ascii_lowercase_copy(id) : std::string(id);
}

// Whether "#" followed by the id reads as one id selector: an identifier
// (a letter, "_", a byte of 0x80 or above, or "-" followed by one of those
// or "-" to start; then those, digits and "-").
bool id_selector_text(std::string_view id) {
  // Setting bit 32 turns 'K' into 'k', so one range test serves both cases.
  const auto start = [](unsigned char c) { return (c | 32) >= 'a' && (c | 32) <= 'z' ? true : c == '_' || c >= 0x80; };
  const auto rest = [&](unsigned char c) { return start(c) || (c >= '0' && c <= '9') || c == '-'; };
  if (id.empty()) return false;
  std::size_t i = 0;
  if (id[0] == '-') {
    if (id.size() < 2 || !(start(static_cast<unsigned char>(id[1])) || id[1] == '-')) return false;
    i = 2;
  } else if (!start(static_cast<unsigned char>(id[0]))) {
    return false;
  }
  for (; i < id.size(); ++i) {
    if (!rest(static_cast<unsigned char>(id[i]))) return false;
  }
  return true;
}

// The first element of each id in document order, once per paint stamp.
void build_id_index(Document& doc) {
  Document::SvgIdIndex& index = doc.svg_id_index;
  // A paint stamp of 0 never counts as current: the index is then rebuilt on each call.
  if (index.built && index.stamp == doc.paint_stamp && doc.paint_stamp != 0) return;
  index.first.clear();
  index.built = true;
  index.stamp = doc.paint_stamp;
  if (!doc.root) return;
  std::vector<ElementId> stack{*doc.root};
  while (!stack.empty()) {
    const ElementId at = stack.back();
    stack.pop_back();
    const Element& e = document_element(doc, at);
    if (!e.is_tag()) continue;
    if (const auto it = e.attributes.find("id"); it != e.attributes.end()) {
      index.first.try_emplace(fold_case(doc, it->second), at);
    }
    // Pushed in reverse so that the first child is popped first; try_emplace above relies on that
    // document order to keep the first of duplicate ids.
    for (auto c = e.children.rbegin(); c != e.children.rend(); ++c) stack.push_back(*c);
  }
}

}  // namespace

SvgIdAnswer svg_resolve_id_reference(SvgWalkState& walk, std::string_view id) {
  if (const auto it = walk.id_cache.find(id); it != walk.id_cache.end()) return it->second;
  if (walk.use_nesting > 0) {
    // A budget of 16 still pays and leaves 0; 15 is dropped to 0 and the empty answer is not
    // cached.
    if (walk.budget < 16) {
      walk.budget = 0;
      return {};
    }
    walk.budget -= 16;
  }
  SvgIdAnswer answer;
  Document& doc = *walk.doc;
  if (doc.root && id_selector_text(id)) {
    build_id_index(doc);
    const auto it = doc.svg_id_index.first.find(fold_case(doc, id));
    if (it != doc.svg_id_index.first.end()) answer = {true, it->second};
  }
  // Misses are cached too, under the id as written, so a repeated bad reference is charged once.
  walk.id_cache.emplace(std::string(id), answer);
  return answer;
}

SvgMatrix svg_matrix_multiply(const SvgMatrix& p, const SvgMatrix& q) {
  // With P scaling by 2 and Q moving x by 3, e is 2 * 3 = 6; the other order would give 3.
  return {p[0] * q[0] + p[2] * q[1],        p[1] * q[0] + p[3] * q[1],        p[0] * q[2] + p[2] * q[3],
          p[1] * q[2] + p[3] * q[3],        p[0] * q[4] + p[2] * q[5] + p[4], p[1] * q[4] + p[3] * q[5] + p[5]};
}

std::string ascii_lowercase_copy(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  }
  return out;
}

std::string svg_lower_tag(const Document& doc, const StringIdTable& names, ElementId element) {
  return ascii_lowercase_copy(cut_at_nul(element_tag_name(doc, names, element)));
}

}  // namespace folia
