// The HTML tokenizer: the standard's state machine in its 68-state form.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "cstd/keyed_hash.h"
#include "folia/tansy/html_parse.h"
#include "folia/tansy/input.h"

namespace folia::tansy {

struct DoctypeToken {
  std::optional<std::string> name;
  std::optional<std::string> public_identifier;
  std::optional<std::string> system_identifier;
  bool force_quirks = false;
  bool has_public_identifier = false;
  bool has_system_identifier = false;
};

// One token. The fields that apply depend on the type; a character is a
// token of its own (types 4 to 7), end of input carries code point -1.
// When the tree builder asks for runs (TokenizerState::text_runs), a token of
// type 4 or 5 with a nonzero `run_length` stands for that many characters:
// the ASCII bytes of `source_text`, none of them CR, NUL or a control, with
// `run_spaces` of them whitespace (type 5 when any is not).
struct HtmlToken {
  SourceSpan source_text;
  std::uint32_t type = kTokEof;
  SourcePosition position;
  std::int32_t code_point = -1;
  std::uint32_t run_length = 0;
  std::uint32_t run_spaces = 0;
  // Start and end tags. `name` is the lower-cased name as tokenized; the tree
  // compares it for unknown and foreign elements.
  std::uint32_t tag = kTagNone;
  std::string name;
  std::vector<HtmlAttribute> attributes;
  bool self_closing = false;
  // Comments.
  std::string comment;
  // DOCTYPE.
  DoctypeToken doctype;
};

enum TokenizerStateNo : std::uint32_t {
  S_DATA = 0, S_CHARREF_DATA = 1, S_RCDATA = 2, S_CHARREF_RCDATA = 3, S_RAWTEXT = 4,
  S_SCRIPT = 5, S_PLAINTEXT = 6, S_TAG_OPEN = 7, S_END_TAG_OPEN = 8, S_TAG_NAME = 9,
  S_RCDATA_LT = 10, S_RCDATA_END_OPEN = 11, S_RCDATA_END_NAME = 12, S_RAWTEXT_LT = 13,
  S_RAWTEXT_END_OPEN = 14, S_RAWTEXT_END_NAME = 15, S_SCRIPT_LT = 16, S_SCRIPT_END_OPEN = 17,
  S_SCRIPT_END_NAME = 18, S_SCRIPT_ESC_START = 19, S_SCRIPT_ESC_START_DASH = 20,
  S_SCRIPT_ESC = 21, S_SCRIPT_ESC_DASH = 22, S_SCRIPT_ESC_DASH_DASH = 23, S_SCRIPT_ESC_LT = 24,
  S_SCRIPT_ESC_END_OPEN = 25, S_SCRIPT_ESC_END_NAME = 26, S_SCRIPT_DESC_START = 27,
  S_SCRIPT_DESC = 28, S_SCRIPT_DESC_DASH = 29, S_SCRIPT_DESC_DASH_DASH = 30,
  S_SCRIPT_DESC_LT = 31, S_SCRIPT_DESC_END = 32, S_BEFORE_ATTR_NAME = 33, S_ATTR_NAME = 34,
  S_AFTER_ATTR_NAME = 35, S_BEFORE_ATTR_VALUE = 36, S_ATTR_VALUE_DQ = 37, S_ATTR_VALUE_SQ = 38,
  S_ATTR_VALUE_UQ = 39, S_CHARREF_ATTR = 40, S_AFTER_ATTR_VALUE = 41, S_SELF_CLOSING = 42,
  S_BOGUS_COMMENT = 43, S_MARKUP_DECL = 44, S_COMMENT_START = 45, S_COMMENT_START_DASH = 46,
  S_COMMENT = 47, S_COMMENT_END_DASH = 48, S_COMMENT_END = 49, S_COMMENT_END_BANG = 50,
  S_DOCTYPE = 51, S_BEFORE_DOCTYPE_NAME = 52, S_DOCTYPE_NAME = 53, S_AFTER_DOCTYPE_NAME = 54,
  S_AFTER_PUBLIC_KW = 55, S_BEFORE_PUBLIC_ID = 56, S_PUBLIC_ID_DQ = 57, S_PUBLIC_ID_SQ = 58,
  S_AFTER_PUBLIC_ID = 59, S_BETWEEN_IDS = 60, S_AFTER_SYSTEM_KW = 61, S_BEFORE_SYSTEM_ID = 62,
  S_SYSTEM_ID_DQ = 63, S_SYSTEM_ID_SQ = 64, S_AFTER_SYSTEM_ID = 65, S_BOGUS_DOCTYPE = 66,
  S_CDATA = 67,
};

struct TokenizerState {
  std::uint32_t state = S_DATA;
  std::uint32_t return_state = S_DATA;
  bool reconsume = false;
  bool current_node_foreign = false;
  // The tree builder handles every character of a text run alike just now,
  // so plain text may come as one run token.
  bool text_runs = false;
  bool in_cdata = false;
  std::int32_t buffered_char = -1;
  std::string temporary_buffer;
  bool replay = false;
  std::size_t replay_index = 0;
  std::string script_buffer;
  std::size_t token_start = 0;
  SourcePosition token_start_position{1, 1, 0};
  // Tag in progress.
  std::string tag_buffer;
  std::size_t tag_source_start = 0;
  std::uint32_t tag = kTagNone;
  SourcePosition tag_start_position;
  std::vector<HtmlAttribute> attributes;
  bool drop_next_value = false;
  std::uint32_t last_start_tag = kTagNone;
  bool is_start_tag = false;
  bool self_closing = false;
  std::string attr_name;   // attribute name in progress
  std::string attr_value;  // attribute value in progress
  bool attr_open = false;  // an attribute name has been started
  // Names of the tag's attributes once there are many, so that the duplicate
  // check stays linear on hostile input.
  cstd::KeyedMap<std::string, std::uint32_t> attribute_names;
  std::size_t value_start = 0;
  SourcePosition value_start_position;
  DoctypeToken doctype;
  InputReader reader;
  // Holds the attributes' names and values; a parse hands it to its tree.
  TreeArena arena;
  // Plain attribute values at least this long are views into the text, not
  // copies (a parse whose caller keeps the text as long as the tree).
  std::size_t source_values_from = static_cast<std::size_t>(-1);
  HtmlErrorList* errors = nullptr;
  std::uint32_t* state_counters = nullptr;  // 68 counters, may be null
};

void tokenizer_init(TokenizerState& t, const char* text, std::size_t length, HtmlErrorList* errors,
                    std::uint32_t* state_counters);
// Fills the token; answers false when an error was recorded while producing it.
bool tokenizer_next_token(TokenizerState& t, HtmlToken& token);

// Increments a statistics counter, saturating at all ones.
inline void bump(std::uint32_t& counter) {
  if (counter != 0xFFFFFFFFu) ++counter;
}
// Adds n to a statistics counter, saturating at all ones.
inline void bump_by(std::uint32_t& counter, std::uint64_t n) {
  std::uint64_t sum = std::uint64_t{counter} + n;
  counter = sum > 0xFFFFFFFFu ? 0xFFFFFFFFu : static_cast<std::uint32_t>(sum);
}

}  // namespace folia::tansy
