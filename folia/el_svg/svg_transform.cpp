/*
 * Reads a transform attribute function by function and folds the result into one matrix. The
 * parser cuts out a name and its bracketed text, has the arguments checked against the count that
 * name takes, and only then builds a matrix, so the builder never sees a wrong count from here.
 * Matrices are six numbers a, b, c, d, e, f, mapping x to a*x + c*y + e and y to b*x + d*y + f.
 */
#include "folia/el_svg/svg_transform.h"

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "folia/el_svg/svg_number.h"

namespace folia {

namespace {

SvgMatrix function_matrix(std::string_view name, const std::vector<float>& p) {
  const std::size_t k = p.size();
  const auto radians = [](float degrees) { return degrees * 3.1415927f / 180; };
  if (name == "matrix" && k == 6) return {p[0], p[1], p[2], p[3], p[4], p[5]};
  if (k == 0) return {1, 0, 0, 1, 0, 0};
  if (name == "translate") return {1, 0, 0, 1, p[0], k == 1 ? 0 : p[1]};
  if (name == "scale") return {p[0], 0, 0, k == 1 ? p[0] : p[1], 0, 0};
  if (name == "rotate") {
    const float t = radians(p[0]), c = std::cos(t), s = std::sin(t);
    // Rotation about a point folds the moves to and from that point into the last two numbers:
    // rotate(90, 10, 0) gives about 10 and -10 there, which leaves (10, 0) in place.
    if (k == 3) return {c, s, -s, c, p[1] - c * p[1] + s * p[2], p[2] - s * p[1] - c * p[2]};
    return {c, s, -s, c, 0, 0};
  }
  if (name == "skewx") return {1, 0, std::tan(radians(p[0])), 1, 0, 0};
  if (name == "skewy") return {1, std::tan(radians(p[0])), 0, 1, 0, 0};
  return {1, 0, 0, 1, 0, 0};
}

// The arguments of one function: numbers alone, each followed by white
// space, a comma or the end, as many as the function takes; none when the
// text is not such a list (a unit such as "10px" makes it so).
std::optional<std::vector<float>> function_arguments(std::string_view name, std::string_view text) {
  std::vector<float> out;
  std::size_t pos = 0;
  while (true) {
    while (pos < text.size() && ((text[pos] >= 9 && text[pos] <= 13) || text[pos] == ' ' || text[pos] == ',')) ++pos;
    if (pos >= text.size()) break;
    const SvgNumber n = svg_read_number(text, pos);
    if (!n.found) return std::nullopt;
    if (pos < text.size() && !((text[pos] >= 9 && text[pos] <= 13) || text[pos] == ' ' || text[pos] == ',')) {
      return std::nullopt;
    }
    out.push_back(n.value);
  }
  const std::size_t k = out.size();
  const bool fits = name == "matrix"                        ? k == 6
                    : name == "translate" || name == "scale" ? k == 1 || k == 2
                    : name == "rotate"                       ? k == 1 || k == 3
                    : name == "skewx" || name == "skewy"     ? k == 1
                                                             : false;
  // An unknown name ends up here too, whatever its arguments, and so stops the caller's parse.
  if (!fits) return std::nullopt;
  return out;
}

}  // namespace

SvgMatrix svg_parse_transform_attribute(std::optional<std::string_view> text_in) {
  std::vector<SvgMatrix> functions;
  if (text_in) {
    const std::string_view text = *text_in;
    std::size_t pos = 0;
    const auto letter = [&](std::size_t i) {
      return i < text.size() && ((text[i] >= 'a' && text[i] <= 'z') || (text[i] >= 'A' && text[i] <= 'Z'));
    };
    while (pos < text.size() && text[pos] != '\0') {
      while (pos < text.size() && ((text[pos] >= 9 && text[pos] <= 13) || text[pos] == ' ' || text[pos] == ',')) {
        ++pos;
      }
      if (pos >= text.size()) break;
      const std::size_t name_start = pos;
      while (letter(pos)) ++pos;
      if (pos >= text.size()) break;
      std::string name(text.substr(name_start, pos - name_start));
      // Names are compared in lower case, so skewX matches "skewx".
      for (char& c : name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
      while (pos < text.size() && text[pos] != '\0' && text[pos] != '(') ++pos;
      if (pos >= text.size() || text[pos] != '(') break;
      const std::size_t open = pos;
      while (pos < text.size() && text[pos] != '\0' && text[pos] != ')') ++pos;
      if (pos >= text.size() || text[pos] != ')') break;
      const std::optional<std::vector<float>> args = function_arguments(name, text.substr(open + 1, pos - open - 1));
      // Functions read so far are kept: "scale(2) rotate(1 2)" still scales.
      if (!args) break;
      functions.push_back(function_matrix(name, *args));
      // Stepping past the bracket means each round consumes text, so the loop ends.
      ++pos;
    }
  }
  SvgMatrix a{1, 0, 0, 1, 0, 0};
  // Going backwards and multiplying on the left keeps text order: "translate(10) scale(2)" takes x
  // 1 to 2 and then to 12.
  for (auto f = functions.rbegin(); f != functions.rend(); ++f) a = svg_matrix_multiply(*f, a);
  return a;
}

}  // namespace folia
