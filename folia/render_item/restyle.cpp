#include "folia/render_item/restyle.h"

#include <algorithm>

#include "folia/css/stylesheet.h"

namespace folia {

void document_add_sheet(Document& doc, DocumentContainerHandle& handle, StyleSheet& sheet, std::string_view text,
                        const std::string& base_url, std::shared_ptr<MediaList> media, float root_font_size) {
  SheetContext context(handle.names, &handle.container);
  context.quirks = doc.quirks;
  context.features = doc.media;
  context.root_font_size = root_font_size;
  if (media) context.media_lists.insert(context.media_lists.begin(), media);
  css_parse_stylesheet(sheet, text, base_url, context, std::move(media), true);
  for (const std::shared_ptr<MediaList>& list : context.media_lists) {
    if (std::find(doc.media_lists.begin(), doc.media_lists.end(), list) == doc.media_lists.end()) {
      doc.media_lists.push_back(list);
    }
  }
}

void update_media_lists(Document& doc, StringIdTable& names) {
  if (++doc.media_generation == 0) doc.media_generation = 1;
  for (const std::shared_ptr<MediaList>& list : doc.media_lists) {
    if (list) list->matches = media_list_matches(*list, names, doc.media);
  }
}

}  // namespace folia
