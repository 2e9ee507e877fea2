/*
 * Expands the token list into two string tables and indexes each by the kind's number, so texts
 * and names stay in step with the enumerators.
 */
#include "kelvo-safe/azu/azu_parser/token.h"

namespace kelvo::azu {

std::string_view token_kind_text(TokenKind kind) {
  static constexpr std::string_view kTexts[] = {
#define AZU_TK_TEXT(name, text) text,
      AZU_TOKEN_KINDS(AZU_TK_TEXT)
#undef AZU_TK_TEXT
  };
  return kTexts[static_cast<int>(kind)];
}

std::string_view token_kind_name(TokenKind kind) {
  static constexpr std::string_view kNames[] = {
#define AZU_TK_NAME(name, text) #name,
      AZU_TOKEN_KINDS(AZU_TK_NAME)
#undef AZU_TK_NAME
  };
  return kNames[static_cast<int>(kind)];
}

}  // namespace kelvo::azu
