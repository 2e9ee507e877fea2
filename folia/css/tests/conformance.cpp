/*
 * Turns parser output into the JSON shapes of the shared CSS suite and checks them case by case.
 * run_suite reads a flat array of alternating inputs and expected results, calls the given
 * function on each input and compares the two with close. Expected values can first go through
 * normalise_expected, which reshapes them to this token model. The list of known differences is
 * checked in both directions, so an entry that no longer differs, or no longer occurs, fails the
 * test.
 */
#include "folia/css/tests/conformance.h"
#include "testing/shared_data.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>

namespace folia::testing {

using sandbox::JsonValue;

namespace {

JsonValue str(std::string_view s) { return JsonValue(s); }
JsonValue arr(std::initializer_list<JsonValue> items) { return JsonValue(JsonValue::Array(items)); }

bool close(const JsonValue& a, const JsonValue& b, double tol) {
  if (a.is_number() && b.is_number()) {
    double x = a.as_number(), y = b.as_number();
    // The scale never goes below 1, so the tolerance is absolute for small numbers and relative
    // for large ones: with 0.01, the values 200 and 201 match, as 1 <= 0.01 * 201.
    double scale = std::max(1.0, std::max(std::fabs(x), std::fabs(y)));
    return std::fabs(x - y) <= tol * scale;
  }
  if (a.kind() != b.kind()) return false;
  if (a.is_array()) {
    const auto& p = a.as_array();
    const auto& q = b.as_array();
    if (p.size() != q.size()) return false;
    for (std::size_t i = 0; i < p.size(); ++i) {
      if (!close(p[i], q[i], tol)) return false;
    }
    return true;
  }
  // Strings, null and the other kinds have to be equal; numbers inside arrays get their tolerance
  // through the recursion above.
  return a == b;
}

// The representation is cut from the raw text: a percentage loses its last character, a dimension
// as many bytes as its unit name has. Escapes in the unit make the raw text longer than the name,
// which is why component_json puts its own text in place of this one for dimensions.
JsonValue number_json(const char* kind, const CssToken& t, bool with_unit) {
  JsonValue::Array a{str(kind), str(t.kind == tok::kPercentage ? t.raw.substr(0, t.raw.size() - 1)
                                    : with_unit ? t.raw.substr(0, t.raw.size() - t.name.size())
                                                : t.raw),
                     JsonValue(static_cast<double>(t.value)), str(t.number_type ? "number" : "integer")};
  if (with_unit) a.push_back(str(t.name));
  return JsonValue(std::move(a));
}

}  // namespace

std::string read_test_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

JsonValue component_json(const CssToken& t) {
  switch (t.kind) {
    case tok::kWhitespace: return str(" ");
    case tok::kCdc: return str("-->");
    case tok::kCdo: return str("<!--");
    case tok::kDimension: {
      // The unit's raw text may hold escapes; the representation is the number's text.
      JsonValue v = number_json("dimension", t, true);
      std::string repr = t.raw;
      std::size_t i = 0;
      if (i < repr.size() && (repr[i] == '+' || repr[i] == '-')) ++i;
      while (i < repr.size() && (std::isdigit(static_cast<unsigned char>(repr[i])) || repr[i] == '.')) ++i;
      // An e starts an exponent only with a digit after it, or a sign and a digit. In 1e3px the
      // text is 1e3, while in 1em the e belongs to the unit and the text is 1.
      if (i < repr.size() && (repr[i] == 'e' || repr[i] == 'E') && t.number_type &&
          i + 1 < repr.size() && (std::isdigit(static_cast<unsigned char>(repr[i + 1])) ||
                                  ((repr[i + 1] == '+' || repr[i + 1] == '-') && i + 2 < repr.size() &&
                                   std::isdigit(static_cast<unsigned char>(repr[i + 2]))))) {
        ++i;
        if (repr[i] == '+' || repr[i] == '-') ++i;
        while (i < repr.size() && std::isdigit(static_cast<unsigned char>(repr[i]))) ++i;
      }
      v.as_array()[1] = str(repr.substr(0, i));
      return v;
    }
    case tok::kPercentage: return number_json("percentage", t, false);
    case tok::kNumber: return number_json("number", t, false);
    case tok::kBadUrl: return arr({str("error"), str("bad-url")});
    case tok::kUrl: return arr({str("url"), str(t.name)});
    case tok::kBadString: return arr({str("error"), str("bad-string")});
    case tok::kString: return arr({str("string"), str(t.name)});
    case tok::kHash: return arr({str("hash"), str(t.name), str(t.hash_is_id ? "id" : "unrestricted")});
    case tok::kAtKeyword: return arr({str("at-keyword"), str(t.name)});
    case tok::kIdent: return arr({str("ident"), str(t.name)});
    case tok::kFunctionToken: return arr({str("function"), str(t.name)});
    case tok::kFunction: {
      JsonValue::Array a{str("function"), str(t.name)};
      for (const CssToken& c : t.children) a.push_back(component_json(c));
      return JsonValue(std::move(a));
    }
    case tok::kParenBlock:
    case tok::kBracketBlock:
    case tok::kBraceBlock: {
      const char* name = t.kind == tok::kParenBlock ? "()" : t.kind == tok::kBracketBlock ? "[]" : "{}";
      JsonValue::Array a{str(name)};
      for (const CssToken& c : t.children) a.push_back(component_json(c));
      return JsonValue(std::move(a));
    }
    // The remaining kinds use the code point itself as their value, so a delimiter is written back
    // as that one character.
    default: {
      std::string s;
      css_append_code_point(s, static_cast<std::uint32_t>(t.kind));
      return str(s);
    }
  }
}

JsonValue component_list_json(const CssTokens& list) {
  JsonValue::Array a;
  for (const CssToken& t : list) a.push_back(component_json(t));
  return JsonValue(std::move(a));
}

JsonValue raw_rule_json(const CssRawRule& rule) {
  // A rule that ended without a block gives null, which differs from the empty array of an empty
  // block.
  JsonValue block = rule.block.kind == tok::kEof ? JsonValue() : component_list_json(rule.block.children);
  if (rule.is_at_rule) return arr({str("at-rule"), str(rule.name), component_list_json(rule.prelude), block});
  return arr({str("qualified rule"), component_list_json(rule.prelude), block});
}

JsonValue normalise_expected(const JsonValue& e) {
  if (e.is_string()) {
    const std::string& s = e.as_string();
    // One string cannot become two items by itself, so it is returned as a marked triple. The loop
    // over the enclosing array below replaces it by its two characters: ~= becomes ~ and =.
    if (s == "~=" || s == "|=" || s == "^=" || s == "$=" || s == "*=" || s == "||") {
      // Callers splice the pair into the surrounding list.
      return arr({str("\x01pair"), str(s.substr(0, 1)), str(s.substr(1))});
    }
    return e;
  }
  if (!e.is_array()) return e;
  const auto& a = e.as_array();
  if (a.size() == 2 && a[0] == str("error") && a[1].is_string()) {
    const std::string& what = a[1].as_string();
    if (what == "}" || what == "]" || what == ")") return a[1];
  }
  JsonValue::Array out;
  for (const JsonValue& item : a) {
    if (item.is_array() && item.as_array().size() == 2 && item.as_array()[0] == str("error") &&
        item.as_array()[1].is_string() && item.as_array()[1].as_string().starts_with("eof-in-")) {
      continue;
    }
    JsonValue n = normalise_expected(item);
    if (n.is_array() && !n.as_array().empty() && n.as_array()[0] == str("\x01pair")) {
      out.push_back(n.as_array()[1]);
      out.push_back(n.as_array()[2]);
    } else {
      out.push_back(std::move(n));
    }
  }
  return JsonValue(std::move(out));
}

void run_suite(const std::string& suite, const std::string& diffs, const SuiteCase& run, double tolerance,
               bool normalise) {
  QM_SHARED_DATA_OR_SKIP(path, "css-parsing-tests/" + suite);
  auto data = sandbox::json_parse(read_test_file(path), 4096);
  ASSERT_TRUE(data && data->is_array()) << suite;
  std::map<std::string, std::string> expected_diff;
  std::string diff_path = std::string(QM_SOURCE_DIR) + "/folia/css/tests/expected_diffs/" + diffs;
  if (auto list = sandbox::json_parse(read_test_file(diff_path), 64)) {
    for (const JsonValue& entry : list->as_array()) {
      // Keys are serialised the same way as the suite's inputs further down, so spacing in either
      // file does not matter. If the list does not parse, the map stays empty and each case has to
      // match.
      expected_diff[sandbox::json_to_string(entry.as_array()[0])] = entry.as_array()[1].as_string();
    }
  }
  // Setting the variable, even to an empty value, prints each difference as an entry that can be
  // pasted into the list of differences.
  bool print = std::getenv("QM_CSS_PRINT_DIFFS") != nullptr;
  const auto& items = data->as_array();
  std::size_t differing = 0;
  for (std::size_t i = 0; i + 1 < items.size(); i += 2) {
    std::string key = sandbox::json_to_string(items[i]);
    JsonValue want = normalise ? normalise_expected(items[i + 1]) : items[i + 1];
    JsonValue got = run(items[i]);
    bool same = close(got, want, tolerance);
    auto listed = expected_diff.find(key);
    if (!same) ++differing;
    if (print && !same) {
      std::cout << "[" << key << ", \"?\"],\n  // got  " << sandbox::json_to_string(got) << "\n  // want "
                << sandbox::json_to_string(want) << "\n";
    }
    if (listed == expected_diff.end()) {
      EXPECT_TRUE(same) << suite << " input " << key << "\n got  " << sandbox::json_to_string(got) << "\n want "
                        << sandbox::json_to_string(want);
    } else {
      EXPECT_FALSE(same) << suite << " input " << key << " is listed as differing (" << listed->second
                         << ") but matches";
      // What is left after the loop was not found in the suite. An input that occurs twice finds
      // its entry only the first time and has to match the second time.
      expected_diff.erase(listed);
    }
  }
  for (const auto& [key, reason] : expected_diff) ADD_FAILURE() << "listed input not in " << suite << ": " << key;
  (void)differing;
}

}  // namespace folia::testing
