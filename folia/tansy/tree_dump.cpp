/*
 * Serialises a finished parse by walking its node array depth-first with an explicit stack, so
 * nesting depth does not consume call stack. Element names are rebuilt from each node's tag text,
 * lower-cased, and then given back their mixed-case SVG spelling. Text passes through a single
 * pending buffer that must be flushed before another kind of line is written, which is what lets
 * neighbouring text nodes join. The DOCTYPE lives in the document's data and not among its
 * children, so the input is tokenized again to find where it stood among leading comments. The
 * text passed in must therefore be the input that produced the tree.
 */
#include "folia/tansy/tree_dump.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>
#include <vector>

#include "folia/tansy/queries.h"
#include "folia/tansy/tags.h"
#include "folia/tansy/tokenizer.h"

namespace folia::tansy {
namespace {

// SVG element names whose standard spelling is not all lower case.
constexpr std::string_view kSvgCase[] = {
    "altGlyph", "altGlyphDef", "altGlyphItem", "animateColor", "animateMotion", "animateTransform", "clipPath",
    "feBlend", "feColorMatrix", "feComponentTransfer", "feComposite", "feConvolveMatrix", "feDiffuseLighting",
    "feDisplacementMap", "feDistantLight", "feDropShadow", "feFlood", "feFuncA", "feFuncB", "feFuncG", "feFuncR",
    "feGaussianBlur", "feImage", "feMerge", "feMergeNode", "feMorphology", "feOffset", "fePointLight",
    "feSpecularLighting", "feSpotLight", "feTile", "feTurbulence", "foreignObject", "glyphRef", "linearGradient",
    "radialGradient", "textPath"};
static_assert(std::size(kSvgCase) == 37);

// Folds ASCII letters only; bytes of multi-byte characters pass through unchanged. A zero byte
// becomes the three bytes of U+FFFD, so the result can be longer than the input: "A", NUL, "b"
// gives five bytes.
std::string lower_name(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == 0) {
      out += "\xEF\xBF\xBD";
    } else {
      out.push_back((c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c);
    }
  }
  return out;
}

std::string element_name(const HtmlParseOutput& out, NodeIndex i, const char* text, std::size_t length) {
  const ElementData& e = node_element(out.nodes[i]);
  std::string name = lower_name(tag_name_text(out.nodes.data(), out.nodes.size(), i, text, length));
  if (e.ns == kNsSvg) {
    // Compares in lower case, so "clippath" becomes "clipPath". No break is needed: once replaced,
    // the name holds a capital and equals no later lower-cased entry.
    for (auto n : kSvgCase)
      if (lower_name(n) == name) name = std::string(n);
    return "svg " + name;
  }
  if (e.ns == kNsMathml) return "math " + name;
  return name;
}

void indent(std::string& s, std::uint32_t depth) {
  s += "| ";
  s.append(static_cast<std::size_t>(depth) * 2, ' ');
}

// Byte offset of the first DOCTYPE token, as the tokenizer sees the input.
std::uint64_t doctype_offset(const char* text, std::size_t length) {
  TokenizerState t;
  tokenizer_init(t, text, length, nullptr, nullptr);
  HtmlToken tok;
  for (;;) {
    // The result can be ignored, since false reports a recorded error and the token is filled
    // either way.
    tokenizer_next_token(t, tok);
    if (tok.type == kTokDoctype) return tok.source_text.start;
    // Without a DOCTYPE token the offset is the end of the input, so a comment starting earlier
    // than that sorts before it.
    if (tok.type == kTokEof) return length;
  }
}

}  // namespace

std::string dump_document(const HtmlParseOutput& out, const char* text, std::size_t length, bool merge_text) {
  std::string s;
  const DocumentData& doc = node_document(out.nodes[0]);
  bool doctype_pending = doc.has_doctype;
  std::uint64_t dt_offset = doctype_pending ? doctype_offset(text, length) : 0;
  auto doctype_line = [&] {
    s += "| <!DOCTYPE ";
    s += doc.name;
    const std::string& pub = doc.public_identifier;
    const std::string& sys = doc.system_identifier;
    // Both identifiers are printed as soon as one is non-empty, so a lone system identifier "x"
    // comes out as "" "x" and keeps its position.
    if (!pub.empty() || !sys.empty()) s += " \"" + pub + "\" \"" + sys + "\"";
    s += ">\n";
    doctype_pending = false;
  };
  // Explicit stack of (node, depth); a "content" marker stands for -1.
  struct Item {
    NodeIndex node;
    std::uint32_t depth;
    bool content_line;
  };
  std::vector<Item> stack;
  const auto& top = doc.children;
  // Pushed last to first, because the stack hands them back in reverse and the output must follow
  // document order.
  for (std::size_t k = top.size(); k-- > 0;) stack.push_back({top[k], 0, false});
  std::string pending_text;
  std::uint32_t pending_depth = 0;
  bool has_pending = false;
  auto flush_text = [&] {
    if (!has_pending) return;
    indent(s, pending_depth);
    s += "\"" + pending_text + "\"\n";
    has_pending = false;
    pending_text.clear();
  };
  while (!stack.empty()) {
    Item it = stack.back();
    stack.pop_back();
    if (it.content_line) {
      flush_text();
      indent(s, it.depth);
      s += "content\n";
      continue;
    }
    const HtmlNode& n = out.nodes[it.node];
    if (it.depth == 0 && doctype_pending) {
      // The DOCTYPE goes before the first top-level node that is not a comment starting ahead of
      // it. With a comment at byte 0 and the DOCTYPE at 12, the comment prints first. A comment
      // without a source span counts as coming after.
      bool before = n.type == kNodeComment && node_text(n).source_text.present && node_text(n).source_text.start < dt_offset;
      if (!before) {
        flush_text();
        doctype_line();
      }
    }
    switch (n.type) {
      case kNodeElement:
      case kNodeTemplate: {
        flush_text();
        const ElementData& e = node_element(n);
        indent(s, it.depth);
        s += '<';
        s += element_name(out, it.node, text, length);
        s += ">\n";
        std::vector<std::pair<std::string, std::string>> attrs;
        for (const auto& a : e.attributes) {
          // A namespace number outside the table prints without a prefix; an XLink href prints as
          // "xlink href".
          static constexpr std::string_view kPrefix[] = {"", "xlink ", "xml ", "xmlns "};
          attrs.emplace_back(std::string(kPrefix[a.ns < 4 ? a.ns : 0]) + std::string(a.name), std::string(a.value));
        }
        // Sorted by printed name, prefix included and in byte order, so the dump does not depend
        // on the order in the source.
        std::sort(attrs.begin(), attrs.end());
        for (const auto& [k, v] : attrs) {
          indent(s, it.depth + 1);
          s += k + "=\"" + v + "\"\n";
        }
        std::uint32_t child_depth = it.depth + 1;
        // A template's children sit one level deeper than usual to make room for the "content"
        // line between them and the template.
        if (n.type == kNodeTemplate) child_depth = it.depth + 2;
        for (std::size_t k = e.children.size(); k-- > 0;) stack.push_back({e.children[k], child_depth, false});
        // Pushed after the children so that it is popped ahead of them.
        if (n.type == kNodeTemplate) stack.push_back({it.node, it.depth + 1, true});
        break;
      }
      case kNodeText:
      case kNodeCdata:
      case kNodeWhitespace: {
        // Equal depth is enough to recognise siblings: text nodes of different parents at the same
        // depth have an element line between them, and that line flushes the buffer.
        if (has_pending && !(merge_text && pending_depth == it.depth)) flush_text();
        pending_text += node_text(n).text;
        pending_depth = it.depth;
        has_pending = true;
        if (!merge_text) flush_text();
        break;
      }
      case kNodeComment:
        flush_text();
        indent(s, it.depth);
        s += "<!-- ";
        s += node_text(n).text;
        s += " -->\n";
        break;
      default:
        break;
    }
  }
  flush_text();
  // Still pending when the tree has no top-level nodes, or just comments that precede the DOCTYPE.
  if (doctype_pending) doctype_line();
  return s;
}

}  // namespace folia::tansy
