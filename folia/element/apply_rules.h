// Applying one matched sheet rule to an element, or to the element's
// generated ::before or ::after box, creating or removing that box.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "folia/css/selector.h"
#include "folia/css/style.h"
#include "folia/element/element.h"

namespace folia {

struct DocumentContainerHandle;

// Rules recorded per element; later matches are ignored.
inline constexpr std::size_t kMaxMatchedRules = 256;

// Whether the rule's subject is ruled out by its tag or first class alone;
// element_apply_sheet_rule does nothing for such a rule and charges no steps.
bool element_rule_quick_reject(const Element& e, const CssSelector& rule);

// Gives the generated-content charge of a ::before or ::after box back to
// the document (the box is already unlinked).
void generated_box_return_charge(Document& doc, ElementId box);

// Makes or removes the element's ::after (or ::before) box to follow a
// restyle: `matched` says whether a rule for it matches, `content` is the
// style of the last of those that sets content (null when none does). A box
// goes when nothing matches or that content is none or normal (but not while
// it is the hover or active target), and is made when the content is
// another; answers whether one was made or removed.
bool element_settle_generated_box(Document& doc, ElementId id, bool after, bool matched, const Style* content);

// The declaration tables one sheet walk merged, by what they were merged
// from: an element whose table, counter and flags before the walk's rules
// equal an earlier element's, and which takes the same rule styles in the
// same order, takes a copy of that element's result instead of merging
// rule by rule. The walk holds an element's rule styles (`hold`) and merges
// them at `flush`: before a rule touches the element's ::before or ::after
// box and once its rules are done. Only results that hold no counter-reset
// or counter-increment are kept (the merge of those also changes counters),
// and none of a table with a log. The walk's rules keep the styles alive, so
// their addresses name them.
class SheetMergeMemo {
 public:
  void hold(const Style* style) { held_.push_back(style); }
  void flush(Document& doc, DocumentContainerHandle& ctx, ElementId id);
  std::size_t hits() const { return hits_; }

 private:
  struct Entry {
    std::uint64_t hash = 0;
    std::int32_t counter = 0;
    bool no_raw_copies = false;
    std::vector<const Style*> styles;
    PropertyMap start;
    PropertyMap result;
    std::int32_t result_counter = 0;
  };
  // Places of keys without an entry: new, met once, or refused (their
  // result changes counters, or the table is full).
  static constexpr std::uint32_t kNew = 0xfffffffdu, kSeenOnce = 0xfffffffeu, kRefused = 0xffffffffu;
  // Results kept at most; later ones are merged each time.
  static constexpr std::size_t kMaxEntries = 4096;

  std::uint32_t* slot(std::uint64_t hash);
  bool same_start(const Entry& entry, const Style& d) const;

  std::vector<const Style*> held_;
  std::vector<Entry> entries_;
  // Open addressing by hash (never 0): an entry's place, or one of the
  // states above; a key's result is kept the second time it comes.
  std::vector<std::uint64_t> hashes_;
  std::vector<std::uint32_t> places_;
  std::size_t used_ = 0;
  std::size_t flushes_ = 0;
  std::size_t hits_ = 0;
};

// Matches the rule and, when its media list holds and its pseudo-classes
// match now, applies its declarations; records the rule in the element's
// matched_rules either way. With `memo`, declarations for the element
// itself are held there to be merged at its flush.
void element_apply_sheet_rule(Document& doc, DocumentContainerHandle& ctx, ElementId id,
                              const std::shared_ptr<CssSelector>& rule, SheetMergeMemo* memo = nullptr);
// The ::before (kForBefore) or ::after (kForAfter) part of a rule; with both
// only ::after is handled. Returns whether the rule counts as applied.
bool element_apply_generated_rule(Document& doc, DocumentContainerHandle& ctx, ElementId id,
                                  const std::shared_ptr<CssSelector>& rule, std::uint32_t flags);

}  // namespace folia
