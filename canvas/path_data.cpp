/*
 * Turns SVG path text into verbs and untransformed coordinates. Tokens cuts the text into letters
 * and number strings on demand; Parser::run reads a command, gathers its arguments and hands each
 * full set to apply, which resolves relative values and appends the result. The parser keeps its
 * own position, subpath start and last control point in double precision, since relative and
 * smooth commands depend on what came before. Bad input is not reported: parsing stops and the
 * path built so far is returned.
 */
#include "canvas/path_data.h"

#include <cmath>
#include <numbers>
#include <optional>

#include "canvas/path_build.h"
#include "css/values.h"

namespace canvas {
namespace {

constexpr double kPi = std::numbers::pi;

bool is_letter(char ch) { return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z'); }
bool is_separator(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r' || ch == ','; }

// Cuts the text into one-letter commands and number tokens.
class Tokens {
 public:
  explicit Tokens(std::string_view text) : text_(text) {}

  // The next token: a letter (number empty) or a number's text.
  bool next(char& letter, std::string_view& number) {
    while (pos_ < text_.size() && is_separator(text_[pos_])) ++pos_;
    if (pos_ >= text_.size()) return false;
    char ch = text_[pos_];
    // e and E are left out because they belong to exponents, so neither can be a command.
    if (is_letter(ch) && ch != 'e' && ch != 'E') {
      ++pos_;
      letter = ch;
      number = {};
      return true;
    }
    std::size_t start = pos_;
    bool dot = false;
    while (pos_ < text_.size()) {
      ch = text_[pos_];
      if (is_separator(ch) || (is_letter(ch) && ch != 'e' && ch != 'E')) break;
      // A number can end without a separator: 10-5 gives 10 and -5, and 1.5.5 gives 1.5 and .5,
      // while the minus in 1e-5 follows an e and stays. The first character is exempt, so each
      // token takes at least one and the scan moves on.
      if (pos_ > start) {
        char before = text_[pos_ - 1];
        if (ch == '-' && before != 'e' && before != 'E') break;
        if (ch == '.' && dot) break;
      }
      if (ch == '.') dot = true;
      ++pos_;
    }
    letter = 0;
    number = text_.substr(start, pos_ - start);
    return true;
  }

  // Peeks whether a number token comes next.
  bool number_next() {
    std::size_t saved = pos_;
    char letter;
    std::string_view number;
    bool any = next(letter, number);
    pos_ = saved;
    return any && letter == 0;
  }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
};

class Parser {
 public:
  explicit Parser(std::string_view text) : tokens_(text) {}

  CanvasPath run() {
    char command = 'M';
    char letter;
    std::string_view number;
    bool first = true;
    while (true) {
      if (first && tokens_.number_next()) {
        // Numbers before any letter are taken as M.
      } else {
        if (!tokens_.next(letter, number)) break;
        if (letter == 0) return std::move(path_);  // a number where a command must come
        command = letter;
      }
      first = false;
      if (command == 'Z' || command == 'z') {
        close();
        if (tokens_.number_next()) break;
        continue;
      }
      int count = argument_count(command);
      if (count < 0) break;
      // One set of arguments, then as many more as follow.
      bool once = false;
      while (!once || tokens_.number_next()) {
        double v[7];
        for (int i = 0; i < count; ++i) {
          // A set cut short is dropped whole, but sets applied before it stay: L 1 1 2 gives one
          // line, to (1, 1).
          if (!read_number(v[i])) return std::move(path_);
        }
        apply(command, v);
        once = true;
        // Further pairs after a move are lines, so M 0 0 10 0 10 10 gives one move and two lines.
        if (command == 'M') command = 'L';
        if (command == 'm') command = 'l';
      }
    }
    return std::move(path_);
  }

 private:
  static int argument_count(char command) {
    switch (command | 0x20) {
      case 'm': case 'l': case 't': return 2;
      case 'h': case 'v': return 1;
      case 'c': return 6;
      case 's': case 'q': return 4;
      case 'a': return 7;
      default: return -1;
    }
  }

  bool read_number(double& out) {
    char letter;
    std::string_view number;
    if (!tokens_.next(letter, number) || letter != 0) return false;
    std::optional<double> value = css::css_parse_number(number);
    if (!value) return false;
    out = *value;
    return true;
  }

  // A draw after Z, or before any move, needs a move verb of its own. It starts at the current
  // position, which is the closed subpath's start after Z and (0, 0) at the beginning of the text.
  void begin_if_needed() {
    if (!begun_) {
      canvas_path_move_to(path_, identity_, cx_, cy_);
      sx_ = cx_;
      sy_ = cy_;
      begun_ = true;
    }
  }

  void line(double x, double y) {
    begin_if_needed();
    path_.geometry.commands.push_back(kVerbLineTo);
    point(x, y);
  }

  // The position stays in doubles, so a run of relative commands does not add up float rounding.
  // Control points pass through here and move it too, so callers must work out all their
  // coordinates before the first call.
  void point(double x, double y) {
    path_.geometry.coordinates.push_back(static_cast<float>(x));
    path_.geometry.coordinates.push_back(static_cast<float>(y));
    cx_ = x;
    cy_ = y;
  }

  void close() {
    if (!begun_) return;
    path_.geometry.commands.push_back(kVerbClose);
    cx_ = sx_;
    cy_ = sy_;
    begun_ = false;
    previous_cubic_ = previous_quad_ = false;
  }

  void apply(char command, const double* v) {
    bool relative = command >= 'a';
    double ox = relative ? cx_ : 0, oy = relative ? cy_ : 0;
    bool cubic = false, quad = false;
    switch (command | 0x20) {
      case 'm':
        canvas_path_move_to(path_, identity_, ox + v[0], oy + v[1]);
        cx_ = sx_ = ox + v[0];
        cy_ = sy_ = oy + v[1];
        begun_ = true;
        break;
      case 'l': line(ox + v[0], oy + v[1]); break;
      case 'h': line(ox + v[0], cy_); break;
      case 'v': line(cx_, oy + v[0]); break;
      case 'c': curve(ox + v[0], oy + v[1], ox + v[2], oy + v[3], ox + v[4], oy + v[5]); cubic = true; break;
      case 's': {
        // The first control point is the last one mirrored in the current point: at (10, 10) after
        // a control point at (8, 6) it is (12, 14). If the command before was not a cubic, it is
        // the current point itself.
        double x1 = previous_cubic_ ? 2 * cx_ - px_ : cx_, y1 = previous_cubic_ ? 2 * cy_ - py_ : cy_;
        curve(x1, y1, ox + v[0], oy + v[1], ox + v[2], oy + v[3]);
        cubic = true;
        break;
      }
      case 'q': quadratic(ox + v[0], oy + v[1], ox + v[2], oy + v[3]); quad = true; break;
      case 't': {
        double x1 = previous_quad_ ? 2 * cx_ - px_ : cx_, y1 = previous_quad_ ? 2 * cy_ - py_ : cy_;
        quadratic(x1, y1, ox + v[0], oy + v[1]);
        quad = true;
        break;
      }
      case 'a': arc(v[0], v[1], v[2], v[3] != 0, v[4] != 0, ox + v[5], oy + v[6]); break;
      default: break;
    }
    // px_ and py_ serve both curve kinds, so these flags say whose control point they hold, and
    // any other command clears them.
    previous_cubic_ = cubic;
    previous_quad_ = quad;
  }

  void curve(double x1, double y1, double x2, double y2, double x, double y) {
    begin_if_needed();
    path_.geometry.commands.push_back(kVerbCubicTo);
    point(x1, y1);
    point(x2, y2);
    point(x, y);
    px_ = x2;
    py_ = y2;
  }

  void quadratic(double x1, double y1, double x, double y) {
    begin_if_needed();
    path_.geometry.commands.push_back(kVerbQuadTo);
    point(x1, y1);
    point(x, y);
    px_ = x1;
    py_ = y1;
  }

  // The endpoint arc in centre form, then cubics.
  void arc(double rx, double ry, double rotation_degrees, bool large, bool sweep_flag, double x, double y) {
    if (rx == 0 || ry == 0 || (x == cx_ && y == cy_)) {
      line(x, y);
      return;
    }
    begin_if_needed();
    rx = std::fabs(rx);
    ry = std::fabs(ry);
    double phi = rotation_degrees * kPi / 180;
    double cos_p = std::cos(phi), sin_p = std::sin(phi);
    double hx = (cx_ - x) / 2, hy = (cy_ - y) / 2;
    double x1p = cos_p * hx + sin_p * hy;
    double y1p = -sin_p * hx + cos_p * hy;
    double lambda = x1p * x1p / (rx * rx) + y1p * y1p / (ry * ry);
    // Radii too short to span the two ends are scaled up just enough: from (0, 0) to (20, 0) with
    // radii of 5, lambda is 4 and both become 10, with the centre midway.
    if (lambda > 1) {
      double s = std::sqrt(lambda);
      rx *= s;
      ry *= s;
    }
    double num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
    double den = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
    // Rounding can leave num slightly below zero after that scaling, and its square root would be
    // NaN.
    double coef = den == 0 ? 0 : std::sqrt(std::max(0.0, num / den));
    // Two ellipses usually pass through both ends; the sign picks the centre that fits the pair of
    // flags.
    if (large == sweep_flag) coef = -coef;
    double cxp = coef * rx * y1p / ry;
    double cyp = -coef * ry * x1p / rx;
    double centre_x = cos_p * cxp - sin_p * cyp + (cx_ + x) / 2;
    double centre_y = sin_p * cxp + cos_p * cyp + (cy_ + y) / 2;
    double ux = (x1p - cxp) / rx, uy = (y1p - cyp) / ry;
    double vx = (-x1p - cxp) / rx, vy = (-y1p - cyp) / ry;
    double theta = std::atan2(uy, ux);
    double delta = std::atan2(vy, vx) - theta;
    // The difference of two atan2 results may run the wrong way round, so a full turn is added or
    // taken to give delta the sign the sweep flag asks for.
    if (!sweep_flag && delta > 0) delta -= 2 * kPi;
    if (sweep_flag && delta < 0) delta += 2 * kPi;
    if (!std::isfinite(delta)) return;
    canvas_arc_segments(path_, identity_, centre_x, centre_y, rx, ry, phi, theta, delta);
    // The end point exactly as given.
    cx_ = x;
    cy_ = y;
  }

  Tokens tokens_;
  CanvasPath path_;
  CanvasTransform identity_;
  double cx_ = 0, cy_ = 0, sx_ = 0, sy_ = 0, px_ = 0, py_ = 0;
  bool begun_ = false, previous_cubic_ = false, previous_quad_ = false;
};

}  // namespace

CanvasPath canvas_parse_path_data(std::string_view text) { return Parser(text).run(); }

}  // namespace canvas
