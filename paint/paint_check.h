// The paint limit check: counts the expensive boxes of the laid-out document
// (walking it again only when a recount was asked for), reports the totals
// when the host wants paint reports, and the first time a total passes its
// limit reports the limit and switches the document to reduced painting.
#pragma once

#include <optional>

#include "folia/document/document.h"
#include "paint/paint_animations.h"
#include "widget-sandbox/json/json.h"

namespace paint {

// The renderer's side of the check.
class PaintCheckHost : public CostlyAnimationSource {
 public:
  // The document is stopped, limit-violated or paint-limited.
  virtual bool check_blocked() const = 0;
  virtual double now_ms() = 0;
  virtual const folia::Document* layout_document() = 0;
  // The opacity of the node's single-sample promoted layer, if it has one.
  virtual std::optional<float> promoted_layer_opacity(std::uint64_t node) = 0;
  virtual void queue_record(sandbox::JsonValue record) = 0;
  virtual void set_paint_limited() = 0;
  virtual bool reduced_painting() const = 0;
  // Sets the reduced-painting flag, empties the container's lookup cache and
  // advances the layout document's stamp.
  virtual void start_reduced_painting() = 0;
  virtual void build_layers(double seconds) = 0;
  // Clears the update-pending flag and makes the next composition a full one.
  virtual void after_paint_limit() = 0;
};

struct PaintBox {
  std::uint64_t key = 0;
  PaintTraits traits = 0;
};

// The paintable boxes of the document in document order, walked with an
// explicit stack: elements with a node id ("data-qwid") and the ::before and
// ::after boxes of such elements; display:none subtrees are left out.
void collect_paint_boxes(const folia::Document& doc, std::vector<PaintBox>& out);

void run_paint_check(PaintState& state, PaintCheckHost& host);

}  // namespace paint
