// What the test client tells a widget author beyond the exchange: the uses of
// what the widget profile has out (a client drops or rewrites them, though the
// sample bundles let them through), once per kind, and mistakes that would
// otherwise pass without a word (CSS properties and values that do not read,
// a style sheet linked from a file). Each line names its place: a line and
// column of the page file for the markup and its sheets, the operation and
// its node for a script's operations.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cstd/cstd.h"

namespace tools {

class WidgetLint {
 public:
  // The page as the client read it; the profile is the one the helper embeds.
  explicit WidgetLint(std::string page);

  // The lines for a validated batch of operations. The first batch is the
  // markup's; the later ones are the widget's widget.ops calls.
  std::vector<std::string> ops_batch(std::string_view batch);
  // The lines for a validated listen list.
  std::vector<std::string> listen(std::string_view list);
  // The line for one listened type that is not among the events a widget gets.
  std::vector<std::string> listen_type(const std::string& type);

  std::size_t profile_uses() const { return profile_uses_; }
  std::size_t mistakes() const { return mistakes_; }

  // "line L, column C" of a byte offset of the page: lines from 1 over LF
  // (CR LF counts once), columns from 1 in characters, a tab as one.
  std::string page_place(std::size_t offset) const;

 private:
  struct Feature {
    std::string label;       // the kind in words: "forms", "focus", ...
    std::string neutralise;  // what a client does instead
  };
  struct Where {
    bool markup = false;
    std::size_t base = 0;     // where the text checked starts in the page (markup)
    std::string text_place;   // for a script's text: "the style op on node 5 of a widget.ops call"
  };

  void profile_use(const std::string& feature, const std::string& what, const std::string& place,
                   std::vector<std::string>& out);
  void mistake(const std::string& text, std::vector<std::string>& out);
  std::string place_of(const Where& where, std::string_view text, std::size_t at) const;
  void check_sheet(std::string_view sheet, const Where& where, std::vector<std::string>& out);
  void check_rules(std::string_view sheet, std::size_t from, std::size_t to, const Where& where,
                   std::vector<std::string>& out, int depth);
  void check_selector(std::string_view sheet, std::size_t from, std::size_t to, const Where& where,
                      std::vector<std::string>& out);
  void check_declarations(std::string_view text, std::size_t from, std::size_t to, const Where& where,
                          std::vector<std::string>& out);
  void check_declaration(std::string name, std::string value, const std::function<std::string()>& where,
                         std::vector<std::string>& out);
  void check_element(const std::string& tag, const std::vector<std::pair<std::string, std::string>>& attrs,
                     const Where& where, std::size_t tag_at, std::vector<std::string>& out);
  // Where the start tag of the next element of this name lies in the page,
  // searching on from the last one found (the markup's elements come in
  // document order); npos when it is not found.
  std::size_t next_tag(const std::string& tag);
  std::size_t find_in_page(std::string_view text, std::size_t from) const;

  mutable cstd::TextPlace counted_;  // where page_place counted to
  std::string page_;
  std::string lowered_page_;
  std::size_t tag_cursor_ = 0;
  std::size_t sheet_cursor_ = 0;
  std::size_t batches_ = 0;
  std::map<std::string, Feature> features_;
  std::set<std::string> properties_, events_, pseudo_classes_, generic_fonts_;
  std::map<std::string, std::set<std::string>> values_;
  std::map<std::string, std::map<std::string, std::string>> rewrites_;
  std::set<std::string> told_;  // the kinds already named
  std::size_t profile_uses_ = 0, mistakes_ = 0;
};

}  // namespace tools
