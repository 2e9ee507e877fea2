// Media queries: parsing into queries with converted feature values, and
// their evaluation against the medium's features.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "folia/css/component.h"
#include "folia/css/document_container.h"
#include "folia/names/string_id.h"

namespace folia {

// Comparison codes: the code point of the sign.
namespace media_op {
inline constexpr std::uint16_t kLess = '<', kEqual = '=', kGreater = '>', kNotEqual = 0x2260,
                               kLessEqual = 0x2A7D, kGreaterEqual = 0x2A7E;
}

struct MediaFeatureTest {
  std::string name;
  float value = 0;
  float value2 = 0;
  std::uint16_t op = 0;
  std::uint16_t op2 = 0;  // 0: a single comparison
};

struct MediaCondition;
struct MediaGeneralEnclosed {};
struct MediaInParens {
  std::variant<std::shared_ptr<MediaCondition>, MediaFeatureTest, MediaGeneralEnclosed> node;
};
struct MediaCondition {
  std::vector<MediaInParens> terms;
  StringId op = names::kAnd;  // kNot, kAnd or kOr
};

struct MediaQuery {
  std::vector<MediaCondition> conditions;  // empty or one
  std::int32_t media_type = 1;
  std::int32_t negated = 0;
  static MediaQuery not_all() { return MediaQuery{{}, 1, 1}; }
};
using MediaQueryList = std::vector<MediaQuery>;

// The media restriction of a group of rules: it holds when every list holds.
struct MediaList {
  std::vector<MediaQueryList> lists;
  bool matches = true;
};

struct MediaParseContext {
  explicit MediaParseContext(StringIdTable& table, const DocumentContainer* doc_container = nullptr,
                             MediaFeatures last_features = {}, float root_font = 0)
      : names(table), container(doc_container), features(last_features), root_font_size(root_font) {}
  StringIdTable& names;
  const DocumentContainer* container = nullptr;
  MediaFeatures features;
  float root_font_size = 0;
};

struct MediaFeatureEntry {
  std::string_view name;
  StringId kind;        // names::kRange or names::kDiscrete
  StringId value_type;  // names::kInteger, kLength, kResolution, kRatio, kKeyword
};
std::optional<MediaFeatureEntry> media_feature_lookup(std::string_view name);

MediaQueryList media_query_list_parse(const CssTokens& tokens, const MediaParseContext& ctx);
bool media_condition_parse(const CssTokens& values, std::size_t& index, bool allow_or, MediaCondition& out,
                           const MediaParseContext& ctx);
bool media_in_parens_parse(const CssToken& value, MediaInParens& out, const MediaParseContext& ctx);
bool media_comparison_parse(const CssTokens& values, std::size_t& index, std::uint16_t& op);

bool media_feature_evaluate(const MediaFeatureTest& test, StringIdTable& names, const MediaFeatures& features);
// 0 false, 1 true, 2 unknown.
std::uint8_t media_condition_evaluate(const MediaCondition& condition, StringIdTable& names,
                                      const MediaFeatures& features);
bool media_query_matches(const MediaQuery& query, StringIdTable& names, const MediaFeatures& features);
bool media_query_list_matches(const MediaQueryList& list, StringIdTable& names, const MediaFeatures& features);
bool media_list_matches(const MediaList& list, StringIdTable& names, const MediaFeatures& features);

}  // namespace folia
