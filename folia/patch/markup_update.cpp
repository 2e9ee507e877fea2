#include "folia/patch/markup_update.h"

#include <algorithm>
#include <vector>

#include "folia/patch/markup_diff.h"
#include "folia/patch/patch.h"
#include "folia/patch/updatable.h"
#include "folia/render_item/render_tree.h"
#include "kelvo-safe/kelvo_meter/fatal.h"

namespace folia {

namespace {

// The changed hole values when the markup equals the template outside its
// holes; false when some literal does not line up.
bool template_entries(const Document& doc, std::string_view markup, std::vector<PatchEntry>& entries) {
  if (doc.template_literals.empty()) kelvo::fatal("a literal");
  // Patched attributes the template does not show: the diff compares them.
  if (!doc.diverged_elements.empty()) return false;
  std::size_t p = 0;
  for (std::size_t i = 0; i < doc.template_holes.size(); ++i) {
    const std::string_view literal = document_template_literal(doc, i);
    if (markup.substr(p, literal.size()) != literal) return false;
    p += literal.size();
    if (p >= markup.size()) return false;
    const TemplateHole& hole = doc.template_holes[i];
    const std::size_t end = markup.find(hole.is_text ? '<' : hole.quote, p);
    if (end == std::string_view::npos) return false;
    const std::string_view value = markup.substr(p, end - p);
    if (value != hole.text) entries.push_back({i, std::string(value)});
    p = end;
  }
  return markup.substr(p) == document_template_literal(doc, doc.template_literals.size() - 1);
}

// Whether patches and diffs left so many detached elements in the arena
// that a rebuild is due.
bool arena_mostly_detached(const Document& doc) {
  const std::uint64_t total = doc.elements.size();
  const std::uint64_t reachable = total - std::min<std::uint64_t>(doc.unreachable_elements, total);
  return doc.unreachable_elements > 4096 && doc.unreachable_elements > reachable;
}

}  // namespace

bool update_document_markup(Document& doc, DocumentContainerHandle& ctx, const cstd::SharedText& markup, bool& changed) {
  advance_layout_serial(doc);
  doc.no_layout_needed = false;
  doc.layout_clean = 0;
  changed = false;
  bool revised = false;  // apply_patch raises the revision itself
  bool result = false;
  if (doc.parse_tree && doc.root && doc.updatable && !arena_mostly_detached(doc)) {
    bool try_diff = true;
    if (doc.template_ready && (ctx.patch.template_updates & 1)) {
      advance_layout_serial(doc);
      std::vector<PatchEntry> entries;
      if (template_entries(doc, markup, entries)) {
        std::int32_t outcome = 0;
        {
          const UpdateScope scope(doc);
          outcome = apply_patch(doc, ctx, entries, changed);
        }
        revised = true;
        if (outcome == kPatchApplied) {
          result = true;
          try_diff = false;
        } else if (outcome == kPatchRebuild) {
          try_diff = false;
        }
      }
    }
    if (try_diff) result = update_document_by_diff(doc, ctx, markup, changed);
  }
  if (!revised) ++doc.revision;
  patch_finish(doc);
  return result;
}

}  // namespace folia
