// Style sheets added to a document and its media lists evaluated again.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "folia/document/document.h"

namespace folia {

// A document-space rectangle in CSS pixels.
struct Rect {
  float x = 0, y = 0, width = 0, height = 0;
};

// Parses `text` into `sheet` (quirks, the document's media and root font
// size, imports allowed) and holds each media list the parse collected once
// in the document's `media_lists`.
void document_add_sheet(Document& doc, DocumentContainerHandle& handle, StyleSheet& sheet, std::string_view text,
                        const std::string& base_url, std::shared_ptr<MediaList> media, float root_font_size = 0);

// Bumps `media_generation` and stores whether each media list matches the
// document's media.
// Answers whether any result changed.
bool update_media_lists(Document& doc, StringIdTable& names);

// Raises `restyle_depth` for its lifetime; the outermost entry (outside any
// sheet walk too) resets the match-step and var() budgets.
class RestyleScope {
 public:
  explicit RestyleScope(Document& doc);
  ~RestyleScope();
  RestyleScope(const RestyleScope&) = delete;
  RestyleScope& operator=(const RestyleScope&) = delete;

 private:
  Document& doc_;
};

// Whether a rule recorded on the element now matches differently (rules for
// its ::before and ::after boxes never count).
bool matched_rules_changed(Document& doc, DocumentContainerHandle& handle, ElementId id);
// The rectangles the element and its children cover; for SVG content, which
// has no boxes of its own, the box of its outermost SVG root.
void report_element_rects(Document& doc, DocumentContainerHandle& handle, ElementId id,
                          const std::function<void(const Rect&)>& on_rect);
// Rebuilds the element's declared values: its user-agent rules, then its
// attributes' declarations, then the other rules.
void reapply_rules(Document& doc, DocumentContainerHandle& handle, ElementId id);
// reapply_rules over the subtree, children before their parent.
void reapply_rules_subtree(Document& doc, DocumentContainerHandle& handle, ElementId id);
// Restyles each element of the subtree whose matched rules changed; answers
// whether any did.
bool restyle_subtree(Document& doc, DocumentContainerHandle& handle, ElementId id,
                     const std::function<void(const Rect&)>& on_rect);
// Reads the media features again; when a media list flips, applies the
// rules again from the root and restyles the tree. Answers whether one flipped.
bool document_media_changed(Document& doc, DocumentContainerHandle& handle);

}  // namespace folia
