// Adapter between the shared CSS syntax suite and this parser: maps tokens,
// component values and rules to the suite's JSON shapes and runs a suite
// file against a per-file list of expected differences.
#pragma once

#include <functional>
#include <string>

#include "folia/css/component.h"
#include "widget-sandbox/json/json.h"

namespace folia::testing {

// The whole content of a file; empty when it cannot be read.
std::string read_test_file(const std::string& path);

sandbox::JsonValue component_json(const CssToken& t);
sandbox::JsonValue component_list_json(const CssTokens& list);
sandbox::JsonValue raw_rule_json(const CssRawRule& rule);

// The suite's representation for the systematic differences of our token
// model (match operators as two delimiters, no error items for an unclosed
// string/url at the end, unmatched closers as plain delimiters).
sandbox::JsonValue normalise_expected(const sandbox::JsonValue& expected);

using SuiteCase = std::function<sandbox::JsonValue(const sandbox::JsonValue& input)>;
// Runs every (input, expected) pair of `suite` (a file in the shared CSS
// suite folder) through `run`; cases named in the expected-difference file
// `diffs` (a JSON array of [input, reason] in this folder's expected_diffs)
// must differ, all others must match. Numbers compare within `tolerance`
// (relative for magnitudes above 1).
void run_suite(const std::string& suite, const std::string& diffs, const SuiteCase& run, double tolerance,
               bool normalise = true);

}  // namespace folia::testing
