/*
 * Translates between the switches of a document container handle and the flat settings bytes, in
 * both directions. The first twelve positions are named one by one in the read and the apply
 * function, while the patch options go through one shared walk, so their order cannot differ
 * between the two. A new switch outside the patch options has to be added to both functions.
 */
#include "folia/widget/document_settings.h"

namespace folia {
namespace {

// The patch options in byte order.
template <class Options, class Fn>
void each_patch_option(Options& p, Fn&& fn) {
  // The position rises by one per field, so the order of this list is the byte layout:
  // template_updates gets 12, diff_updates 13, and the fifteenth field 12 + 14 = 26. Options is
  // deduced as const when reading and as mutable when applying.
  std::size_t i = setting::kPatchOptionsFirst;
  for (auto* field : {&p.template_updates, &p.diff_updates, &p.class_only_restyle, &p.rule_match_cache,
                      &p.class_patches, &p.class_style_cache, &p.style_compositor_changes,
                      &p.style_same_declarations, &p.text_child_repaint, &p.text_refresh_on_words,
                      &p.text_hole_word_patch, &p.shallow_restyle, &p.same_size_keeps_layout, &p.text_refresh_lists,
                      &p.word_patch_keeps_layout}) {
    fn(i++, *field);
  }
}

}  // namespace

DocumentSettings document_settings_read(const DocumentContainerHandle& h, bool refills) {
  // The bytes start as zero, so positions 27 to 31 stay 0.
  DocumentSettings s;
  auto& b = s.bytes;
  b[setting::kRefillsEnabled] = refills ? 1 : 0;
  b[setting::kShareStyles] = h.share_styles ? 1 : 0;
  b[setting::kScanRulesForIds] = h.scan_rules_for_ids ? 1 : 0;
  b[setting::kUnchargedSiblingScans] = h.uncharged_sibling_scans ? 1 : 0;
  b[setting::kShortCircuitCombinators] = h.short_circuit_combinators ? 1 : 0;
  // From here on the handle's own values are copied unchanged, not reduced to 0 or 1 like the
  // switches above.
  b[setting::kReleaseOption] = h.release_option;
  b[setting::kFlexShortcut] = h.flex_shortcut_enabled;
  b[setting::kCacheVerify] = h.cache_verify;
  b[setting::kReuseMeasurement] = h.reuse_measurement;
  b[setting::kClipFollowsTransforms] = h.clip_follows_transforms;
  b[setting::kSvgGroupPictures] = h.svg_group_pictures;
  b[setting::kSvgPictureWarmup] = h.svg_picture_warmup;
  const PatchOptions& p = h.patch;
  each_patch_option(p, [&](std::size_t i, const std::uint8_t& v) { b[i] = v; });
  return s;
}

void document_settings_apply(const DocumentSettings& s, DocumentContainerHandle& h) {
  const auto& b = s.bytes;
  // Any nonzero byte turns a bool switch on, so a 2 stored here is read back as 1.
  h.share_styles = b[setting::kShareStyles] != 0;
  h.scan_rules_for_ids = b[setting::kScanRulesForIds] != 0;
  h.uncharged_sibling_scans = b[setting::kUnchargedSiblingScans] != 0;
  h.short_circuit_combinators = b[setting::kShortCircuitCombinators] != 0;
  h.release_option = b[setting::kReleaseOption];
  h.flex_shortcut_enabled = b[setting::kFlexShortcut];
  h.cache_verify = b[setting::kCacheVerify];
  h.reuse_measurement = b[setting::kReuseMeasurement];
  h.clip_follows_transforms = b[setting::kClipFollowsTransforms];
  h.svg_group_pictures = b[setting::kSvgGroupPictures];
  h.svg_picture_warmup = b[setting::kSvgPictureWarmup];
  // The callback takes its field by reference, so the assignment lands in h.patch itself.
  each_patch_option(h.patch, [&](std::size_t i, std::uint8_t& v) { v = b[i]; });
}

}  // namespace folia
