// Runs the html5lib tokenizer tests through the tokenizer alone. A failing run
// is accepted only when it is explained: either the input holds characters the
// input reader replaces by U+FFFD (controls and noncharacters), and the output
// matches once the same replacement is applied to the expectation, or the run
// is listed in html5lib_tokenizer_differences.txt with its reason.
#include <gtest/gtest.h>
#include "testing/shared_data.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <string>

#include "folia/tansy/tags.h"
#include "folia/tansy/tokenizer.h"
#include "widget-sandbox/json/json.h"

namespace {

using namespace folia::tansy;
using sandbox::JsonValue;

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Appends one code point as UTF-8, with the length chosen by range: 0x20AC is below 0x10000 and
// becomes E2 82 AC. Surrogates and values above 0x10FFFF are not checked here.
void put_utf8(std::string& s, std::uint32_t cp) {
  if (cp < 0x80) {
    s.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    s.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    s.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    s.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    s.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    s.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// Undoes the "\uXXXX" escaping of doubleEscaped tests; none for a lone surrogate.
std::optional<std::string> unescape(const std::string& s) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    if (s[i] == '\\' && i + 5 < s.size() + 0 && s[i + 1] == 'u') {
      std::uint32_t cp = static_cast<std::uint32_t>(std::stoul(s.substr(i + 2, 4), nullptr, 16));
      i += 6;
      if (cp >= 0xD800 && cp <= 0xDBFF) {
        if (i + 5 < s.size() + 0 && s[i] == '\\' && s[i + 1] == 'u') {
          std::uint32_t lo = static_cast<std::uint32_t>(std::stoul(s.substr(i + 2, 4), nullptr, 16));
          if (lo < 0xDC00 || lo > 0xDFFF) return std::nullopt;
          i += 6;
          // Joins a surrogate pair: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
          cp = 0x10000 + ((cp - 0xD800) << 10) + (lo - 0xDC00);
        } else {
          return std::nullopt;
        }
      } else if (cp >= 0xDC00 && cp <= 0xDFFF) {
        return std::nullopt;
      }
      put_utf8(out, cp);
    } else {
      out.push_back(s[i++]);
    }
  }
  return out;
}

// Unescapes strings in place, through arrays and objects, keys included, since attribute names are
// object keys. Other values pass unchanged. On false the value may be half converted, so the
// caller must drop the case.
bool unescape_all(JsonValue& v) {
  if (auto* s = v.if_string()) {
    // The result is a separate string, so v can be overwritten even though s points into it.
    auto u = unescape(*s);
    if (!u) return false;
    v = JsonValue(*u);
    return true;
  }
  if (v.is_array()) {
    for (auto& e : v.as_array())
      if (!unescape_all(e)) return false;
  }
  if (v.is_object()) {
    for (auto& e : v.as_object()) {
      auto k = unescape(e.key);
      if (!k) return false;
      e.key = *k;
      if (!unescape_all(e.value)) return false;
    }
  }
  return true;
}

// NUL, tab, line feed, form feed and carriage return are left out of the set. The last mask
// catches the final two code points of every plane: 0x1FFFF & 0xFFFE is 0xFFFE.
bool replaced_by_reader(std::uint32_t cp) {
  return (cp >= 1 && cp <= 8) || cp == 11 || (cp >= 14 && cp <= 31) || (cp >= 127 && cp <= 159) ||
         (cp >= 0xFDD0 && cp <= 0xFDEF) || (cp & 0xFFFE) == 0xFFFE;
}

// The text with every character the reader replaces turned into U+FFFD.
std::string replace_like_reader(const std::string& s, bool* changed) {
  std::string out;
  for (std::size_t i = 0; i < s.size();) {
    unsigned char b = static_cast<unsigned char>(s[i]);
    // The lead byte alone gives the length, so the text must be valid UTF-8. For C2 80, n is 2 and
    // cp becomes (2 << 6) | 0 = 0x80, a control that is replaced.
    std::size_t n = b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    std::uint32_t cp = n == 1 ? b : n == 2 ? (b & 0x1F) : n == 3 ? (b & 0x0F) : (b & 0x07);
    for (std::size_t k = 1; k < n && i + k < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    if (replaced_by_reader(cp)) {
      out += "\xEF\xBF\xBD";
      *changed = true;
    } else {
      out.append(s, i, n);
    }
    i += n;
  }
  return out;
}

// Sets *changed when something is replaced but does not clear it, so the caller must start with
// false.
void replace_all(JsonValue& v, bool* changed) {
  if (auto* s = v.if_string()) {
    v = JsonValue(replace_like_reader(*s, changed));
  } else if (v.is_array()) {
    for (auto& e : v.as_array()) replace_all(e, changed);
  } else if (v.is_object()) {
    for (auto& e : v.as_object()) {
      e.key = replace_like_reader(e.key, changed);
      replace_all(e.value, changed);
    }
  }
}

// Maps the state names of the test files to tokenizer states. Names not compared here, "Data
// state" among them, start in S_DATA.
std::uint32_t initial_state(const std::string& name) {
  if (name == "PLAINTEXT state") return S_PLAINTEXT;
  if (name == "RCDATA state") return S_RCDATA;
  if (name == "RAWTEXT state") return S_RAWTEXT;
  if (name == "Script data state") return S_SCRIPT;
  if (name == "CDATA section state") return S_CDATA;
  return S_DATA;
}

// Keeps an absent doctype field apart from an empty one: absent becomes a default JsonValue, empty
// becomes an empty string.
JsonValue opt_string(const std::optional<std::string>& s) { return s ? JsonValue(*s) : JsonValue(); }

// Tokenizes the input and builds the output array in the html5lib format, so that the test can
// compare it with the expectation by a plain ==.
JsonValue run(const std::string& input, std::uint32_t state, const std::string& last_start_tag) {
  TokenizerState t;
  tokenizer_init(t, input.data(), input.size(), nullptr, nullptr);
  t.state = state;
  if (state == S_CDATA) t.in_cdata = true;
  // In the RCDATA, RAWTEXT and script states an end tag counts only if it matches the last start
  // tag. A run that begins in such a state has seen none, so the test supplies it.
  if (!last_start_tag.empty()) t.last_start_tag = tag_lookup(last_start_tag);
  HtmlToken tok;
  JsonValue::Array out;
  std::string chars;
  // The tokenizer reports characters one by one, while the format holds a run of text as one
  // "Character" entry. They gather in chars until another token arrives; the empty check avoids
  // entries without text.
  auto flush = [&] {
    if (chars.empty()) return;
    out.push_back(JsonValue(JsonValue::Array{JsonValue("Character"), JsonValue(chars)}));
    chars.clear();
  };
  // The bound ends the run after a million tokens if no end-of-file token comes.
  for (int guard = 0; guard < 1000000; ++guard) {
    tokenizer_next_token(t, tok);
    // This range test relies on the character token types being numbered together, from
    // kTokWhitespace to kTokNul.
    if (tok.type >= kTokWhitespace && tok.type <= kTokNul) {
      put_utf8(chars, static_cast<std::uint32_t>(tok.code_point));
      continue;
    }
    // Must come before the end-of-file check, or text at the end of the input would be lost.
    flush();
    if (tok.type == kTokEof) break;
    // A known tag is named through its number; for an unknown one the token's own name is used.
    std::string name = tok.tag < kTagUnknown ? std::string(tag_name(tok.tag)) : tok.name;
    switch (tok.type) {
      case kTokStartTag: {
        JsonValue::Object attrs;
        for (const auto& a : tok.attributes) attrs.push_back({std::string(a.name), JsonValue(std::string(a.value))});
        JsonValue::Array e{JsonValue("StartTag"), JsonValue(name), JsonValue(std::move(attrs))};
        // The format has the fourth element only for self-closing tags, so false is not written.
        if (tok.self_closing) e.push_back(JsonValue(true));
        out.push_back(JsonValue(std::move(e)));
        break;
      }
      case kTokEndTag:
        out.push_back(JsonValue(JsonValue::Array{JsonValue("EndTag"), JsonValue(name)}));
        break;
      case kTokComment:
        out.push_back(JsonValue(JsonValue::Array{JsonValue("Comment"), JsonValue(tok.comment)}));
        break;
      case kTokDoctype:
        // The last element is the format's correctness flag, the inverse of force_quirks.
        out.push_back(JsonValue(JsonValue::Array{JsonValue("DOCTYPE"), opt_string(tok.doctype.name),
                                                 opt_string(tok.doctype.public_identifier),
                                                 opt_string(tok.doctype.system_identifier),
                                                 JsonValue(!tok.doctype.force_quirks)}));
        break;
      default:
        break;
    }
  }
  return JsonValue(std::move(out));
}

// Reads lines of file name, case index, state number and reason, parted by white space. The first
// three, joined by single blanks, form the key; the rest of the line is the reason. Blank lines
// and lines that start with '#' are skipped. If the file cannot be opened the map is empty and no
// failure is excused by it.
std::map<std::string, std::string> listed_differences() {
  std::map<std::string, std::string> m;
  std::ifstream in(std::string(QM_SOURCE_DIR) + "/folia/tansy/tests/html5lib_tokenizer_differences.txt");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream ls(line);
    std::string file, index, state;
    ls >> file >> index >> state;
    std::string reason;
    std::getline(ls, reason);
    m[file + " " + index + " " + state] = reason;
  }
  return m;
}

TEST(Html5libTokenizer, EveryRunPassesOrIsExplained) {
  QM_SHARED_DATA_OR_SKIP(dir, "html5lib-tests/tokenizer");
  std::vector<std::string> files;
  for (const auto& e : std::filesystem::directory_iterator(dir))
    if (e.path().extension() == ".test") files.push_back(e.path().filename().string());
  // Directory order is unspecified; sorting makes the order of runs and reports repeatable.
  std::sort(files.begin(), files.end());
  ASSERT_FALSE(files.empty());
  auto listed = listed_differences();
  std::set<std::string> listed_seen;
  int runs = 0, passed = 0, replaced = 0, skipped = 0, listed_fail = 0;
  for (const auto& f : files) {
    auto doc = sandbox::json_parse(read_file(dir + "/" + f), 64);
    ASSERT_TRUE(doc.has_value()) << f;
    const JsonValue* tests = sandbox::json_object_get(*doc, "tests");
    if (!tests) continue;  // the XML-violation set is for another mode
    int index = 0;
    for (const JsonValue& tc : tests->as_array()) {
      // Taken before a case can be skipped, so the numbers in the list of differences stay the
      // positions in the file.
      const int this_index = index++;
      JsonValue input = sandbox::json_object_get_or_null(tc, "input");
      JsonValue expected = sandbox::json_object_get_or_null(tc, "output");
      bool double_escaped = false;
      if (auto* d = sandbox::json_object_get(tc, "doubleEscaped")) double_escaped = d->as_bool();
      std::vector<std::string> states{"Data state"};
      if (auto* s = sandbox::json_object_get(tc, "initialStates")) {
        states.clear();
        for (const auto& v : s->as_array()) states.push_back(v.as_string());
      }
      std::string last;
      if (auto* l = sandbox::json_object_get(tc, "lastStartTag")) last = l->as_string();
      if (double_escaped && (!unescape_all(input) || !unescape_all(expected))) {
        skipped += static_cast<int>(states.size());  // lone surrogates: UTF-8 cannot carry them
        continue;
      }
      for (const auto& st : states) {
        ++runs;
        JsonValue got = run(input.as_string(), initial_state(st), last);
        if (got == expected) {
          ++passed;
          continue;
        }
        bool changed = false;
        // Works on a copy: expected is needed unchanged for the other states of this case and for
        // the failure message.
        JsonValue adjusted = expected;
        replace_all(adjusted, &changed);
        // Checked before the list, so a run explained by the replacement does not mark its list
        // entry as seen, and such an entry fails the check at the end.
        if (changed && got == adjusted) {
          ++replaced;
          continue;
        }
        // The key holds the numeric state, so renumbering the S_ constants would invalidate the
        // entries in the list.
        std::string key = f + " " + std::to_string(this_index) + " " + std::to_string(initial_state(st));
        if (listed.count(key)) {
          listed_seen.insert(key);
          ++listed_fail;
          continue;
        }
        ADD_FAILURE() << key << " (" << st << ")\ninput: " << sandbox::json_to_string(input)
                      << "\nexpected: " << sandbox::json_to_string(expected)
                      << "\ngot:      " << sandbox::json_to_string(got);
      }
    }
  }
  // Keeps the list from going stale. An entry also fails here if its file, index or state was not
  // run at all.
  for (const auto& [key, reason] : listed) EXPECT_TRUE(listed_seen.count(key)) << key << " is listed but passes";
  std::printf("html5lib tokenizer: %d runs, %d pass, %d differ only by the input-stage replacement, "
              "%d listed differences, %d skipped (lone surrogates)\n",
              runs, passed, replaced, listed_fail, skipped);
}

}  // namespace
