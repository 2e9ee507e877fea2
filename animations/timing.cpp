/*
 * Turns easing texts into TimingFunction records and evaluates such a record at a progress value.
 * parse_timing_function answers from the caller's cache or hands the text to parse_uncached, which
 * normalises it and picks a keyword or one of three function parsers. The kind set there later
 * selects the branch in evaluate_timing_function. Parsing puts linear() points in order and fills
 * their gaps, and the evaluation depends on that because it does not check the order again. The
 * cache is the only state kept between calls.
 */
#include "animations/timing.h"

#include <cmath>

#include "css/declarations.h"
#include "css/values.h"

namespace animations {
namespace {

constexpr std::size_t kLinearEntryLimit = 10000;

// substr clamps its length, so a text shorter than the prefix simply compares unequal.
bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The text between `prefix` and a final ')', when the text has that form.
std::optional<std::string_view> function_inner(std::string_view text, std::string_view prefix) {
  // The size test guarantees a character after the prefix, so the subtraction below cannot wrap
  // around. "steps()" passes with an empty inner text, and the function's own parser decides about
  // it.
  if (!starts_with(text, prefix) || text.size() < prefix.size() + 1 || text.back() != ')') return std::nullopt;
  return text.substr(prefix.size(), text.size() - prefix.size() - 1);
}

// Leaves text empty; whoever calls it has to fill it in, since the text takes part in comparing
// two records.
TimingFunction bezier(double x1, double y1, double x2, double y2) {
  TimingFunction f;
  f.kind = 1;
  f.x1 = x1;
  f.y1 = y1;
  f.x2 = x2;
  f.y2 = y2;
  return f;
}

TimingFunction steps(std::int32_t n, std::uint8_t position) {
  TimingFunction f;
  f.kind = 2;
  f.steps = n;
  f.position = position;
  return f;
}

std::optional<TimingFunction> parse_cubic_bezier(std::string_view inner) {
  std::vector<std::string> pieces = css::css_split_list(inner, ',');
  if (pieces.size() != 4) return std::nullopt;
  double v[4];
  for (int i = 0; i < 4; ++i) {
    std::optional<double> n = css::css_parse_number(pieces[static_cast<std::size_t>(i)]);
    if (!n) return std::nullopt;
    v[i] = *n;
  }
  return bezier(v[0], v[1], v[2], v[3]);
}

std::optional<TimingFunction> parse_steps(std::string_view inner) {
  std::vector<std::string> pieces = css::css_split_list(inner, ',');
  if (pieces.empty() || pieces.size() > 2) return std::nullopt;
  std::optional<double> n = css::css_parse_number(pieces[0]);
  // Written so that NaN is refused too: it slips past the range tests but never equals its own
  // floor. What passes is a whole number from 1 to 100000, so the cast below is exact and the
  // evaluation never divides by zero.
  if (!n || *n < 1 || *n > 100000 || std::floor(*n) != *n) return std::nullopt;
  std::string word = pieces.size() == 2 ? css::css_trim_to_string(pieces[1]) : "end";
  std::uint8_t position;
  if (word == "end" || word == "jump-end") {
    position = 0;
  } else if (word == "start" || word == "jump-start") {
    position = 1;
  } else if (word == "jump-both") {
    position = 2;
  } else if (word == "jump-none") {
    position = 3;
  } else {
    return std::nullopt;
  }
  return steps(static_cast<std::int32_t>(*n), position);
}

// One point of linear(). The position stays empty when the text gave none, until parse_linear
// works it out.
struct LinearEntry {
  double output = 0;
  std::optional<double> position;
};

// Reads all stops first, then settles positions in three steps: the two ends, the order, the gaps.
// Each step needs the one before it, because the gap filling reads a position at both sides of a
// gap.
std::optional<TimingFunction> parse_linear(std::string_view inner) {
  std::vector<LinearEntry> entries;
  for (const std::string& stop : css::css_split_list(inner, ',')) {
    std::vector<std::string> pieces;
    for (const std::string& piece : css::css_split_list(stop, ' ')) {
      std::string trimmed = css::css_trim_to_string(piece);
      // Several spaces in a row give empty pieces, which must not be taken for a number or a
      // percentage.
      if (!trimmed.empty()) pieces.push_back(std::move(trimmed));
    }
    if (pieces.empty()) return std::nullopt;
    std::optional<double> output = css::css_parse_number(pieces[0]);
    if (!output) return std::nullopt;
    if (pieces.size() == 1) entries.push_back({*output, std::nullopt});
    // Each percentage adds a point with the same output: "0.5 20% 40%" becomes (0.2, 0.5) and
    // (0.4, 0.5), a flat stretch.
    for (std::size_t i = 1; i < pieces.size(); ++i) {
      const std::string& p = pieces[i];
      if (p.back() != '%') return std::nullopt;
      std::optional<double> percent = css::css_parse_number(std::string_view(p).substr(0, p.size() - 1));
      if (!percent) return std::nullopt;
      entries.push_back({*output, *percent / 100});
    }
    // Tested after every stop, since one stop may add several entries.
    if (entries.size() > kLinearEntryLimit) return std::nullopt;
  }
  if (entries.empty()) return std::nullopt;
  TimingFunction f;
  f.kind = 3;
  if (entries.size() == 1) {
    // A single value is constant. It is stored as two points because evaluate_points returns x
    // itself for fewer than two.
    f.stops = {{0, entries[0].output}, {1, entries[0].output}};
    return f;
  }
  if (!entries.front().position) entries.front().position = 0;
  // The last point goes to 1, or further if an earlier point lies beyond it: in "linear(0, 1 150%,
  // 2)" it lands at 1.5, level with the largest.
  if (!entries.back().position) {
    double largest = 1;
    for (const LinearEntry& e : entries) {
      if (e.position && *e.position > largest) largest = *e.position;
    }
    entries.back().position = largest;
  }
  // Raises a position that falls behind an earlier one: "0 50%, 1 20%" puts both points at 0.5,
  // which makes a jump there.
  double running = *entries.front().position;
  for (LinearEntry& e : entries) {
    if (!e.position) continue;
    if (*e.position < running) e.position = running;
    running = *e.position;
  }
  // Spreads points without a position evenly between their placed neighbours. For "linear(0, 0.2,
  // 0.4, 1)" a is 0, b is 3 and k is 2, so the middle points get 1/3 and 2/3.
  for (std::size_t a = 0; a + 1 < entries.size();) {
    std::size_t b = a + 1;
    while (!entries[b].position) ++b;  // the last entry always has one
    double pa = *entries[a].position, pb = *entries[b].position;
    double k = static_cast<double>(b - a - 1);
    for (std::size_t i = a + 1; i < b; ++i) {
      entries[i].position = pa + (pb - pa) * static_cast<double>(i - a) / (k + 1);
    }
    a = b;
  }
  f.stops.reserve(entries.size());
  for (const LinearEntry& e : entries) f.stops.emplace_back(*e.position, e.output);
  return f;
}

std::optional<TimingFunction> parse_uncached(std::string_view raw) {
  std::string text = css::css_lower(css::css_trim(raw));
  if (text.empty()) return std::nullopt;
  std::optional<TimingFunction> result;
  if (text == "linear") {
    result = TimingFunction{};
  } else if (text == "ease") {
    result = bezier(0.25, 0.1, 0.25, 1);
  } else if (text == "ease-in") {
    result = bezier(0.42, 0, 1, 1);
  } else if (text == "ease-out") {
    result = bezier(0, 0, 0.58, 1);
  } else if (text == "ease-in-out") {
    result = bezier(0.42, 0, 0.58, 1);
  } else if (text == "step-start") {
    result = steps(1, 1);
  } else if (text == "step-end") {
    result = steps(1, 0);
  } else if (auto inner = function_inner(text, "cubic-bezier(")) {
    result = parse_cubic_bezier(*inner);
  } else if (auto inner2 = function_inner(text, "steps(")) {
    result = parse_steps(*inner2);
  } else if (auto inner3 = function_inner(text, "linear(")) {
    result = parse_linear(*inner3);
  }
  // The inner views handed to the parsers point into text, so it may be moved away only once
  // parsing is over.
  if (result) result->text = std::move(text);
  return result;
}

// The curve gives x and y as functions of a parameter t, so t has to be solved from x before y can
// be read. Newton's method is tried first and bisection takes over when it fails.
double evaluate_bezier(const TimingFunction& f, double x) {
  if (x <= 0) return 0;
  if (x >= 1) return 1;
  // Coefficients of the polynomials for end points 0 and 1. For "ease" cx is 0.75, bx is -0.75 and
  // ax is 1; they add up to 1, so the curve reaches 1 at t = 1.
  double cx = 3 * f.x1, bx = 3 * (f.x2 - f.x1) - cx, ax = 1 - cx - bx;
  double cy = 3 * f.y1, by = 3 * (f.y2 - f.y1) - cy, ay = 1 - cy - by;
  auto curve_x = [&](double t) { return ((ax * t + bx) * t + cx) * t; };
  auto slope_x = [&](double t) { return (3 * ax * t + 2 * bx) * t + cx; };
  auto curve_y = [&](double t) { return ((ay * t + by) * t + cy) * t; };
  double t = x;
  for (int iteration = 1; iteration <= 8; ++iteration) {
    double error = curve_x(t) - x;
    if (std::fabs(error) < 1e-6) return curve_y(t);
    // The eighth round only tests the result of the seventh step.
    if (iteration == 8) break;
    double slope = slope_x(t);
    // Dividing by a nearly zero slope would throw t far outside the curve.
    if (std::fabs(slope) < 1e-6) break;
    t -= error / slope;
  }
  // Starts over instead of using Newton's last t, which may lie outside 0 to 1. The curve is 0 at
  // lo and 1 at hi, so x is enclosed, and thirty halvings narrow the interval to about 1e-9.
  double lo = 0, hi = 1;
  t = x;
  for (int iteration = 0; iteration < 30; ++iteration) {
    double value = curve_x(t);
    if (std::fabs(value - x) < 1e-6) break;
    if (value < x) {
      lo = t;
    } else {
      hi = t;
    }
    t = (lo + hi) / 2;
  }
  return curve_y(t);
}

// Expects inputs that never decrease, as parse_linear leaves them. Outside the points it continues
// the first or last segment, so the points (0, 0) and (1, 1) give 1.2 at 1.2.
double evaluate_points(const std::vector<std::pair<double, double>>& p, double x) {
  if (p.size() < 2) return x;
  auto line = [](const std::pair<double, double>& a, const std::pair<double, double>& b, double at) {
    return a.second + (b.second - a.second) * (at - a.first) / (b.first - a.first);
  };
  if (x <= p[0].first) return p[0].first == p[1].first ? p[0].second : line(p[0], p[1], x);
  // Stops at the first point at or past x. Where two points share an input, that exact input gives
  // the earlier one's output and anything beyond it starts from the later one.
  for (std::size_t i = 1; i < p.size(); ++i) {
    if (x <= p[i].first) return p[i].first == p[i - 1].first ? p[i].second : line(p[i - 1], p[i], x);
  }
  const auto& a = p[p.size() - 2];
  const auto& b = p.back();
  return a.first == b.first ? b.second : line(a, b, x);
}

}  // namespace

// Must stay equal to what parsing "ease" gives, text included, because records are compared field
// by field.
TimingFunction ease_timing_function() {
  TimingFunction f = bezier(0.25, 0.1, 0.25, 1);
  f.text = "ease";
  return f;
}

std::optional<TimingFunction> parse_timing_function(TimingFunctionCache& cache, std::string_view text) {
  // Returns a copy, so a result stays valid when a later call empties the cache. A stored refusal
  // is returned as an empty optional without parsing again.
  if (auto found = cache.entries.find(text); found != cache.entries.end()) return found->second;
  std::optional<TimingFunction> result = parse_uncached(text);
  if (text.size() <= TimingFunctionCache::kTimingKeyLimit) {
    // When either limit would be passed, everything is dropped at once and no order of use is
    // tracked. A key of at most 4,096 bytes then always fits. key_bytes must be reset together
    // with the entries.
    if (cache.entries.size() >= TimingFunctionCache::kEntryLimit ||
        cache.key_bytes + text.size() > TimingFunctionCache::kTimingKeyBytesLimit) {
      cache.entries.clear();
      cache.key_bytes = 0;
    }
    cache.entries.emplace(std::string(text), result);
    cache.key_bytes += text.size();
  }
  return result;
}

double evaluate_timing_function(const TimingFunction& f, double x) {
  switch (f.kind) {
    case 1:
      return evaluate_bezier(f, x);
    case 2: {
      double n = static_cast<double>(f.steps);
      double v = x * n;
      // With 4 steps at x = 0.3, v is 1.2: position 0 rounds down and gives 0.25, position 1
      // rounds up and gives 0.5. The tests below keep a progress outside 0 to 1 from leaving that
      // range.
      double r = (f.position == 1 ? std::ceil(v) : std::floor(v)) / n;
      if (r > 1) return 1;
      if (r < 0) return 0;
      return r;
    }
    case 3:
      return evaluate_points(f.stops, x);
    default:
      return x;
  }
}

}  // namespace animations
