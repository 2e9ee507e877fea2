// folia-render-tree: the render tree of an HTML page, one line per item,
// depth first; optionally rebuilt several times and checked to free every
// item and anonymous element once the document lets go of it.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <string>

#include "folia/element/tree_ops.h"
#include "folia/render_item/anonymous.h"
#include "folia/render_item/render_tree.h"
#include "folia/testing/oracle_container.h"
#include "folia/testing/page_tool.h"
#include "folia/testing/style_driver.h"
#include "folia/testing/style_lines.h"

namespace {

using namespace folia;

// Reads one page and an optional sheet, styles the page and builds its render tree as often as
// asked, always on the same document. TreePrinter then walks the tree from the root item and
// writes one indented line per item. With the release check, the tree is released after printing
// and whatever is left is counted, so the exit status is 1 if an item or anonymous element
// remains. Bad arguments and unreadable files give 2.
constexpr const char* kKindNames[] = {"none",   "block", "block_context", "inline_context", "inline",    "text",
                                      "replaced", "table", "table_part",    "table_row",      "flex",      "grid"};

int usage() {
  std::cerr << "usage: folia-render-tree [--ua FILE] [--viewport WxH] [--rebuilds N] [--release-check] PAGE.html\n";
  return 2;
}

// Quotes at most the first 40 bytes. The cut comes before escaping, so the result can be longer,
// and it may split a multi-byte character. Bytes from 0x80 up pass through as they are; reading
// them as unsigned char keeps them out of the control character test.
std::string c_string(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text.substr(0, 40)) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\t': out += "\\t"; break;
      case '\r': out += "\\r"; break;
      default:
        if (c < 0x20 || c == 0x7f) {
          char buf[8];
          // Always three octal digits, so a digit that follows in the text can't be taken for part
          // of the escape: byte 1 followed by "2" prints as \0012.
          std::snprintf(buf, sizeof buf, "\\%03o", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

// Keeps references to the document and the names, which must outlive it. The element keys are
// collected once, in the constructor, so a printer belongs to the document as it was then.
class TreePrinter {
 public:
  TreePrinter(const Document& doc, const StringIdTable& names)
      : doc_(doc), names_(names), keys_(testing::element_keys(doc, names)) {}

  void print(RenderItemRef ref, int depth, std::string& out) {
    const RenderItem* item = doc_.render_items.get(ref);
    // A reference without an item prints nothing, and its children are left out with it.
    if (!item) return;
    const ElementId id = item->element;
    const Element& e = document_element(doc_, id);
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
    // The kind is used as an index, so kKindNames must follow the order of RenderItemKind and have
    // an entry for each kind.
    out += kKindNames[static_cast<int>(item->kind)];
    out += ' ' + key(id);
    if (e.is_anonymous) {
      const Display d = element_display(doc_, id);
      // Anonymous blocks show the full style text they are made with; other anonymous elements
      // show just their display value.
      const std::string style = d == Display::kBlock
                                    ? std::string(kAnonymousBlockStyle)
                                    : "display:" + std::string(kDisplayNames[static_cast<std::size_t>(d)]);
      out += " anon " + c_string(style);
      if (e.tag_name != names::kEmptyName) out += " tag=" + element_tag_name(doc_, names_, id);
    }
    if (auto index = element_attribute_value(doc_, id, "list_index")) out += " list_index=" + std::string(*index);
    if (item->kind == RenderItemKind::kText) out += " text " + c_string(e.text);
    out += '\n';
    for (RenderItemRef child : item->children) print(child, depth + 1, out);
  }

 private:
  // Keyed elements as the style oracle keys them; text under its parent's
  // key; anonymous elements under their parent's with "/anon".
  std::string key(ElementId id) {
    // A key from the map wins; otherwise the key is built from the parent's by recursion. Under
    // parent K an anonymous element gives "K/anon", text gives plain "K" and another element "K/"
    // with its tag. An unkeyed element without a parent gives "?".
    if (auto it = keys_.find(id); it != keys_.end()) return it->second;
    const Element& e = document_element(doc_, id);
    if (!e.parent) return "?";
    std::string parent = key(*e.parent);
    if (e.is_anonymous) return parent + "/anon";
    if (e.kind == ElementKind::kText || e.kind == ElementKind::kSpace) return parent;
    return parent + "/" + element_tag_name(doc_, names_, id);
  }

  const Document& doc_;
  const StringIdTable& names_;
  std::map<ElementId, std::string> keys_;
};

}  // namespace

int main(int argc, char** argv) {
  std::string ua_path, page;
  std::optional<std::pair<float, float>> viewport;
  long rebuilds = 1;
  bool show_elements = false, release_check = false;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // The test for a following argument is part of the condition, so an option that lacks its
    // value falls through to the branch for unknown options and ends in usage.
    if (a == "--ua" && i + 1 < argc) {
      ua_path = argv[++i];
    } else if (a == "--viewport" && i + 1 < argc) {
      if (!(viewport = testing::parse_viewport(argv[++i]))) return usage();
    } else if (a == "--rebuilds" && i + 1 < argc) {
      char* end = nullptr;
      rebuilds = std::strtol(argv[++i], &end, 10);
      // An empty text converts to 0 and fails the lower bound; a number too large for long is
      // clamped by strtol and fails the upper one.
      if (*end != '\0' || rebuilds < 1 || rebuilds > 100000) return usage();
      // Asking for rebuilds, even for 1, also turns on the element count, which shows whether
      // repeated builds leave extra elements behind.
      show_elements = true;
    } else if (a == "--release-check") {
      release_check = true;
    } else if (a.starts_with("--") || !page.empty()) {
      return usage();
    } else {
      page = a;
    }
  }
  if (page.empty()) return usage();
  std::string ua, html;
  if (!ua_path.empty() && !testing::read_file(ua_path, ua)) {
    std::cerr << "folia-render-tree: cannot read " << ua_path << "\n";
    return 2;
  }
  if (!testing::read_file(page, html)) {
    std::cerr << "folia-render-tree: cannot read " << page << "\n";
    return 2;
  }

  testing::StyledPage styled;
  testing::open_page(styled.container, page, html, viewport);
  DeclarationCache cache;
  // A null sheet means that --ua was not given; an empty file still counts as a sheet.
  styled.style(cache, html, ua_path.empty() ? nullptr : &ua);
  Document& doc = styled.doc;
  const StringIdTable& names = styled.names;
  // Nothing is released here between the builds, so each one has to cope with the tree the
  // previous one left.
  for (long i = 0; i < rebuilds; ++i) build_render_tree(doc, styled.ctx);

  std::string out;
  // Printing must come before the release check, which takes the items away.
  if (doc.root_item) TreePrinter(doc, names).print(*doc.root_item, 0, out);
  if (show_elements) out += "elements " + std::to_string(doc.elements.size()) + "\n";
  int status = 0;
  if (release_check) {
    release_render_tree(doc);
    std::size_t anonymous = 0;
    // Looks through the whole element table rather than the tree, so an anonymous element that is
    // no longer linked anywhere is counted too.
    for (ElementId i = 0; i < doc.elements.size(); ++i) anonymous += doc.elements[i].is_anonymous ? 1 : 0;
    const std::size_t live = doc.render_items.live_count();
    out += "live render items after release: " + std::to_string(live) + "\n";
    out += "anonymous elements after release: " + std::to_string(anonymous) + "\n";
    if (live != 0 || anonymous != 0) status = 1;
  }
  std::cout << out;
  return status;
}
