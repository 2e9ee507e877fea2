// Transform and filter function lists as text: cutting them into functions,
// long forms of the one-argument shorthands, the neutral counterpart of a
// list, and scaled translations, so that two lists interpolate pairwise.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace animations {

struct TransformFunction {
  std::string name;  // text before '(' trimmed and lower-cased
  std::string text;  // the function through its ')', trimmed, case kept
};

struct TransformSplit {
  std::vector<TransformFunction> functions;
  std::string remainder;  // the text from where no complete function starts
};

TransformSplit split_transform_functions(std::string_view text);
std::vector<std::string> function_arguments(std::string_view function_text);
std::string neutral_transform_list(std::string_view text);
std::optional<std::string> canonical_transform_list(std::string_view text);
bool is_translate_list(std::string_view text);
std::string scale_translate_list(double factor, std::string_view text);

}  // namespace animations
