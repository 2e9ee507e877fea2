// Style sheets added to a document and its media lists evaluated again.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "folia/document/document.h"

namespace folia {

// Parses `text` into `sheet` (quirks, the document's media and root font
// size, imports allowed) and holds each media list the parse collected once
// in the document's `media_lists`.
void document_add_sheet(Document& doc, DocumentContainerHandle& handle, StyleSheet& sheet, std::string_view text,
                        const std::string& base_url, std::shared_ptr<MediaList> media, float root_font_size = 0);

// Bumps `media_generation` and stores whether each media list matches the
// document's media.
void update_media_lists(Document& doc, StringIdTable& names);

}  // namespace folia
