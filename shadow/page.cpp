/*
 * Writes a whole document as HTML text into one string that is sized ahead of time. A stopped
 * document yields just a shell with the fatal badge, and its nodes are not written. Otherwise the
 * root's start tag is assembled here and its children go through write_node_markup. A frozen
 * document keeps its content and gains two inserts: the badge sheet at the end of the head and the
 * badge at the end of the body.
 */
#include "shadow/page.h"

namespace shadow {

namespace {

void append_badge(bool fatal, std::string_view message, std::string& out) {
  out += "<div data-qw-badge=\"";
  out += fatal ? "fatal" : "paused";
  out += "\">";
  escape_markup_text(message, out);
  out += "</div>";
}

// Writes the child and inserts `insert` before the last `closing` tag in it.
void write_child_with_insert(const ShadowDocument& document, Slot child, const StyleOverlay& overlay,
                             std::string_view closing, std::string_view insert, std::string& out) {
  // The child gets a buffer of its own so that the search for the closing tag cannot match text
  // already in the page. If the tag is not found, the insert is dropped and the child is still
  // written.
  std::string buffer;
  write_node_markup(document, child, overlay, buffer, 2);
  if (std::size_t at = buffer.rfind(closing); at != std::string::npos) buffer.insert(at, insert);
  out += buffer;
}

// About the bytes the page takes: every node's texts and a few tags' worth
// more. A page of large attributes (data: sources of megabytes) is then
// written into one buffer, not copied through every doubling of it.
std::size_t page_size_estimate(const ShadowDocument& document) {
  // This is a reservation, not a limit: escaping can make the page longer, and the string then
  // grows as usual. Empty slots add nothing.
  std::size_t bytes = 4096;
  for (const std::optional<ShadowNode>& node : document.nodes) {
    if (!node) continue;
    bytes += 64 + 2 * node->tag.size() + node->text.size();
    for (const auto& [name, value] : node->attributes) bytes += name.size() + value.size() + 4;
    for (const auto& [name, value] : node->style) bytes += name.size() + value.size() + 2;
  }
  return bytes;
}

}  // namespace

std::string build_frozen_page(const ShadowDocument& document, const StyleOverlay& overlay) {
  std::string out;
  out.reserve(page_size_estimate(document));
  out += "<!DOCTYPE html>";
  std::string badge_style = "<style>" + std::string(kFrozenBadgeSheet) + "</style>";
  if (document.stopped) {
    out += "<html data-qw-frozen=\"fatal\"><head>" + badge_style + "</head><body>";
    append_badge(true, document.fatal_message, out);
    out += "</body></html>";
    return out;
  }
  const ShadowNode& root = shadow_node_at(document, kRootSlot);
  out += "<html";
  if (root.id != 0) out += " data-qwid=\"" + std::to_string(root.id) + '"';
  if (document.frozen) out += document.frozen_fatal ? " data-qw-frozen=\"fatal\"" : " data-qw-frozen=\"paused\"";
  bool style_marked = write_element_attributes(root, false, 0, out);
  // The style attribute has four possible causes besides inline style alone: root variables, a
  // mark reported by write_element_attributes, or an animated override. That call must therefore
  // come first.
  if (!root.style.empty() || !document.root_variables.combined.empty() || style_marked ||
      overlay.animated_overrides.contains(root.id)) {
    out += " style=\"";
    write_style_attribute_value(document, kRootSlot, overlay, out);
    out += '"';
  }
  out += '>';
  for (Slot child : root.children) {
    // Head and body are recognised by slot, not by tag name.
    if (document.frozen && child == kHeadSlot) {
      write_child_with_insert(document, child, overlay, "</head>", badge_style, out);
    } else if (document.frozen && child == kBodySlot) {
      std::string badge;
      append_badge(document.frozen_fatal, document.fatal_message, badge);
      write_child_with_insert(document, child, overlay, "</body>", badge, out);
    } else {
      write_node_markup(document, child, overlay, out, 2);
    }
  }
  out += "</html>";
  return out;
}

}  // namespace shadow
