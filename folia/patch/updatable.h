// The bracket of an in-place update and the kept parse tree's take-out.
#pragma once

#include "folia/document/document.h"

namespace folia {

// Raises the document's patch depth for its lifetime. The outermost update
// (no patch, sheet walk or restyle running) first resets the match-step
// budget, so that one update shares one budget. Overflow and underflow of
// the depth are fatal.
class UpdateScope {
 public:
  explicit UpdateScope(Document& doc);
  ~UpdateScope() noexcept(false);
  UpdateScope(const UpdateScope&) = delete;
  UpdateScope& operator=(const UpdateScope&) = delete;

 private:
  Document& doc_;
};

// Takes the kept parse tree out of the document (the diff path works on it
// and puts it back or replaces it). Fatal when the document keeps none.
tansy::HtmlParseOutput document_take_parse_tree(Document& doc);

// Moves the key of the elements' rule-match caches on; overflow is fatal.
void advance_rule_cache_generation(Document& doc);

}  // namespace folia
