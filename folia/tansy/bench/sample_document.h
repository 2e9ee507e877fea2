// Generated, realistic widget markup of about a given size, for the parse and
// tree-building benchmarks.
#pragma once

#include <cstddef>
#include <string>

namespace folia::tansy {

// Whole cards are appended until the text reaches target_bytes, so the result overshoots by up to
// one card plus the closing tags, and a target no longer than the head gives a page with no cards.
// The counter is all that varies, so equal targets give equal bytes.
inline std::string sample_document(std::size_t target_bytes) {
  std::string s =
      "<!DOCTYPE html><html lang=en><head><meta charset=utf-8><title>Widget &amp; board</title>"
      "<style>.card{color:#333}</style></head><body>";
  int i = 0;
  while (s.size() < target_bytes) {
    std::string n = std::to_string(i++);
    // The li elements stay open and the table has no tbody, so the parser has to supply those tags
    // itself.
    s += "<div class=\"card item-" + n + "\" data-fo-id=\"" + n +
         "\"><header><h2>Title " + n + "</h2><span class=badge>new</span></header>"
         "<p>Some <b>bold</b> and <i>italic</i> text with an entity &nbsp;&mdash; and a "
         "<a href=\"https://example.com/item/" + n + "?a=1&amp;b=2\">link</a>.</p>"
         "<ul><li>one<li>two<li>three</ul>"
         "<table><tr><td>a</td><td>" + n + "</td></tr><tr><td colspan=2>total</td></tr></table>"
         "<svg viewBox=\"0 0 10 10\" width=10 height=10><path d=\"M0 0L10 10\" fill=red /></svg>"
         "<!-- item " + n + " --><button type=button disabled>Go</button></div>\n";
  }
  s += "</body></html>";
  return s;
}

}  // namespace folia::tansy
