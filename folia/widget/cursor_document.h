// The cursor document: a second, styled-only copy of the widget's document
// that carries the :hover and :active states of the node ids the helper
// gives it, to tell whether the element under the pointer asks for the
// pointing-hand cursor.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "cstd/cstd.h"
#include "cstd/shared_text.h"
#include "folia/document/document.h"
#include "folia/widget/document_settings.h"
#include "folia/widget/measuring_container.h"

namespace folia {

// The widget document behind the cursor document; the renderer implements
// it.
class CursorSource {
 public:
  virtual ~CursorSource() = default;
  virtual std::int32_t content_generation() = 0;
  virtual void run_pending_update() = 0;  // the measured update and its size records
  virtual cstd::SharedText current_html() = 0;  // serialised first when marked stale
  virtual std::string_view base_sheet() = 0;
  virtual double width() = 0;
  virtual std::int32_t height() = 0;
  virtual double device_pixel_ratio() = 0;
  virtual StringIdTable& names() = 0;
  virtual const DocumentSettings& settings() = 0;
};

// Node ids are the widget's own choice, so they are hashed with SipHash under
// a key the owner draws from its random source: a widget cannot pick ids that
// share a bucket.
struct NodeIdHash {
  std::uint64_t k0 = 0, k1 = 0;
  std::size_t operator()(std::int64_t id) const {
    return static_cast<std::size_t>(cstd::siphash13_u64(k0, k1, static_cast<std::uint64_t>(id)));
  }
};

struct CursorDocument {
  explicit CursorDocument(std::uint64_t k0 = 0, std::uint64_t k1 = 0) : node_map(16, NodeIdHash{k0, k1}) {}

  std::optional<Document> document;
  std::string base_sheet;
  cstd::SharedText html;  // the source's page, shared with it
  std::unordered_map<std::int64_t, ElementId, NodeIdHash> node_map;
  MeasuringContainer container{1, 0, 0};
  double width = 0;
  std::int64_t hover_key = 0, active_key = 0;
  std::int32_t height = 0;
  std::int32_t synced_generation = 0;
};

// 1 when the target's computed cursor is exactly "pointer" with the hover
// and active states on the given nodes, else 0. Synchronises with the
// source first when its content generation moved.
int cursor_document_query(CursorDocument& cd, CursorSource& source, std::int64_t target, std::int64_t hover,
                          std::int64_t active);

}  // namespace folia
