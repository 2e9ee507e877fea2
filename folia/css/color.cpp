/*
 * Turns one CSS component value into a WebColor with a byte for each channel. The parser tries a
 * hash, then rgb(), then hsl(), and last a name, which becomes CSS text through the built-in table
 * or the container and goes back through the same parser. The two function forms handle comma
 * lists themselves, share one reader for space-separated arguments and collect their channels in
 * ColorChannels before converting. A token of the wrong form or with bad arguments gives nullopt,
 * and nothing is kept between calls.
 */
#include "folia/css/color.h"

#include <algorithm>
#include <cmath>

#include "folia/css/document_container.h"

namespace folia {

namespace {

// Maps a name to CSS text and not to channel bytes, so a table hit is parsed like any other
// colour.
struct NamedColor {
  std::string_view name;
  std::string_view text;
};

constexpr NamedColor kNamedColors[] = {
    {"transparent", "rgba(0, 0, 0, 0)"},
#include "cstd/named_colors.inc"
};

// Re-reading a name the container resolved may lead to another name; the
// chain is cut after this many steps so a name that resolves to itself ends.
constexpr int kMaxNameResolution = 4;

// Returns -1 for anything but a hex digit, which the hash parser takes as a reason to refuse the
// whole colour.
int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Takes both spellings of a function, such as rgb and rgba, without regard to ASCII case. The
// number of arguments, not the spelling, decides whether there is an alpha.
bool function_named(const CssToken& t, std::string_view a, std::string_view b) {
  return t.kind == tok::kFunction && (css_ascii_iequal(t.name, a) || css_ascii_iequal(t.name, b));
}

const std::string_view kNoneKeyword[] = {"none"};

// Reads a number, percentage or "none" channel; none becomes the number 0.
bool read_channel(const CssToken& t, CssLength& out, bool allow_percentage) {
  int flags = value_flag::kNumber | (allow_percentage ? value_flag::kPercentage : 0);
  if (!css_value_from_tokens(out, t, flags, kNoneKeyword)) return false;
  // Turning the keyword into a plain 0 lets later code read value and unit directly. An alpha of
  // none therefore ends as 0, fully transparent.
  if (out.is_keyword) out = CssLength::make(unit::kNone, 0);
  return true;
}

// Declared ahead because from_ident and parse_with_depth call each other.
std::optional<WebColor> parse_with_depth(const CssToken& token, const DocumentContainer* container, int depth);

std::optional<WebColor> from_ident(const CssToken& token, const DocumentContainer* container, int depth) {
  if (token.kind != tok::kIdent) return std::nullopt;
  // Handled before the lookup, so neither the table nor the container is asked about it.
  if (css_token_ident_text(token) == "currentcolor") return WebColor::current();
  // Lookups happen at depths 0 to 3. A name that resolves to itself is looked up four times and
  // then refused at depth 4.
  if (depth >= kMaxNameResolution) return std::nullopt;
  std::string text = web_color_name_text(token.name, container);
  if (text.empty()) return std::nullopt;
  CssTokens values = css_parse_component_values(text, parse_mode::kNestedNoWhitespace);
  // The text must be exactly one component value; a resolved text such as "red blue" is no colour.
  if (values.size() != 1) return std::nullopt;
  return parse_with_depth(values[0], container, depth + 1);
}

std::optional<WebColor> parse_with_depth(const CssToken& token, const DocumentContainer* container, int depth) {
  if (auto c = web_color_from_hash(token)) return c;
  if (auto c = web_color_from_rgb(token)) return c;
  if (auto c = web_color_from_hsl(token)) return c;
  return from_ident(token, container, depth);
}

std::uint8_t unit_to_byte(float v) {
  // Written as a negated test so that NaN gives 0 along with zero and negative values.
  if (!(v > 0)) return 0;
  if (v > 1) v = 1;
  return static_cast<std::uint8_t>(css_round_half_away(v * 255.0f));
}

}  // namespace

std::uint32_t css_round_half_away(float v) {
  if (!(v > 0)) return 0;
  return static_cast<std::uint32_t>(std::floor(static_cast<double>(v) + 0.5));
}

std::optional<WebColor> web_color_parse(const CssToken& token, const DocumentContainer* container) {
  return parse_with_depth(token, container, 0);
}

std::optional<WebColor> web_color_from_hash(const CssToken& token) {
  if (token.kind != tok::kHash) return std::nullopt;
  const std::string& h = token.name;
  std::size_t n = h.size();
  if (n != 3 && n != 4 && n != 6 && n != 8) return std::nullopt;
  int d[8];
  for (std::size_t i = 0; i < n; ++i) {
    d[i] = hex_digit(h[i]);
    if (d[i] < 0) return std::nullopt;
  }
  WebColor c;
  // Short forms double each digit, as d * 17 equals d * 16 + d: "#1af" starts with 1 * 17 = 17.
  // Long forms join two digits, so the second channel of "#3390ec" is 9 * 16 + 0 = 144.
  auto byte = [&](std::size_t i) {
    return static_cast<std::uint8_t>(n <= 4 ? d[i] * 17 : d[2 * i] * 16 + d[2 * i + 1]);
  };
  c.r = byte(0);
  c.g = byte(1);
  c.b = byte(2);
  c.a = (n == 4 || n == 8) ? byte(3) : 255;
  return c;
}

std::optional<WebColor> web_color_from_rgb(const CssToken& token) {
  if (!function_named(token, "rgb", "rgba")) return std::nullopt;
  std::vector<CssTokens> groups = css_split_at_commas(token.children);
  ColorChannels ch;
  // A single group means there was no comma, so the arguments are read in the space-separated
  // form.
  if (groups.size() == 1) {
    if (!web_color_parse_space_args(groups[0], false, ch)) return std::nullopt;
  } else if (groups.size() == 3 || groups.size() == 4) {
    for (const CssTokens& g : groups) {
      // Besides refusing lists such as "1 2, 3, 4", this makes the groups[i][0] reads below valid.
      if (g.size() != 1) return std::nullopt;
    }
    // The first channel sets the kind for all three, so rgb(10%, 20, 30) is refused. Alpha is
    // checked apart and may be of the other kind.
    std::int32_t mode = groups[0][0].kind;
    if (mode != tok::kNumber && mode != tok::kPercentage) return std::nullopt;
    CssLength* out[3] = {&ch.c1, &ch.c2, &ch.c3};
    for (int i = 0; i < 3; ++i) {
      const CssToken& t = groups[i][0];
      if (t.kind != mode) return std::nullopt;
      *out[i] = CssLength::make(mode == tok::kNumber ? unit::kNone : unit::kPercent, t.value);
    }
    if (groups.size() == 4) {
      const CssToken& a = groups[3][0];
      if (a.kind != tok::kNumber && a.kind != tok::kPercentage) return std::nullopt;
      ch.alpha = CssLength::make(a.kind == tok::kNumber ? unit::kNone : unit::kPercent, a.value);
    }
  } else {
    return std::nullopt;
  }
  WebColor c;
  // The base is the value of 100%: 255 for the colour channels and 1 for alpha. rgb(50%, 0%, 0%)
  // has a red of 127.5, rounded to 128.
  c.r = static_cast<std::uint8_t>(color_channel_to_byte(ch.c1, 255));
  c.g = static_cast<std::uint8_t>(color_channel_to_byte(ch.c2, 255));
  c.b = static_cast<std::uint8_t>(color_channel_to_byte(ch.c3, 255));
  c.a = static_cast<std::uint8_t>(color_channel_to_byte(ch.alpha, 1));
  return c;
}

std::optional<WebColor> web_color_from_hsl(const CssToken& token) {
  if (!function_named(token, "hsl", "hsla")) return std::nullopt;
  std::vector<CssTokens> groups = css_split_at_commas(token.children);
  ColorChannels ch;
  if (groups.size() == 1) {
    if (!web_color_parse_space_args(groups[0], true, ch)) return std::nullopt;
  } else if (groups.size() == 3 || groups.size() == 4) {
    for (const CssTokens& g : groups) {
      if (g.size() != 1) return std::nullopt;
    }
    const CssToken& hue = groups[0][0];
    // Plain numbers are taken as degrees here, before css_parse_angle, which accepts a number
    // without a unit only when it is 0.
    if (hue.kind == tok::kNumber) {
      ch.c1 = CssLength::make(unit::kNone, hue.value);
    } else if (auto deg = css_parse_angle(hue, false)) {
      ch.c1 = CssLength::make(unit::kNone, *deg);
    } else {
      return std::nullopt;
    }
    // The comma form insists on percentages, while the space-separated form also takes plain
    // numbers and none for these two.
    if (groups[1][0].kind != tok::kPercentage || groups[2][0].kind != tok::kPercentage) return std::nullopt;
    ch.c2 = CssLength::make(unit::kPercent, groups[1][0].value);
    ch.c3 = CssLength::make(unit::kPercent, groups[2][0].value);
    if (groups.size() == 4) {
      const CssToken& a = groups[3][0];
      if (a.kind != tok::kNumber && a.kind != tok::kPercentage) return std::nullopt;
      ch.alpha = CssLength::make(a.kind == tok::kNumber ? unit::kNone : unit::kPercent, a.value);
    }
  } else {
    return std::nullopt;
  }
  // Saturation and lightness outside 0% to 100% are clipped into it.
  const float s = std::clamp(ch.c2.value, 0.0f, 100.0f), l = std::clamp(ch.c3.value, 0.0f, 100.0f);
  Rgb rgb = hsl_to_rgb(ch.c1.value, s, l);
  WebColor c;
  c.r = unit_to_byte(rgb.r);
  c.g = unit_to_byte(rgb.g);
  c.b = unit_to_byte(rgb.b);
  c.a = static_cast<std::uint8_t>(color_channel_to_byte(ch.alpha, 1));
  return c;
}

std::optional<WebColor> web_color_from_ident(const CssToken& token, const DocumentContainer* container) {
  return from_ident(token, container, 0);
}

std::string web_color_name_text(std::string_view name, const DocumentContainer* container) {
  // The table comes before the container, so a container cannot give a built-in name another
  // meaning. An empty result means the name is unknown, also when there is no container.
  for (const NamedColor& row : kNamedColors) {
    if (css_ascii_iequal(row.name, name)) return std::string(row.text);
  }
  return container ? container->resolve_color_name(name) : std::string();
}

bool web_color_parse_space_args(const CssTokens& tokens, bool hue_first, ColorChannels& out) {
  // Three channels, or three with a slash and an alpha, as in "255 0 0 / 50%". Tokens are counted
  // by position, so whitespace tokens must already be gone. On false, out may be partly filled.
  if (tokens.size() != 3 && !(tokens.size() == 5 && tokens[3].is_delim('/'))) return false;
  if (hue_first) {
    // A hue can be a number or none but not a percentage; anything else has to be an angle with a
    // unit.
    if (!read_channel(tokens[0], out.c1, false)) {
      auto deg = css_parse_angle(tokens[0], false);
      if (!deg) return false;
      out.c1 = CssLength::make(unit::kNone, *deg);
    }
  } else if (!read_channel(tokens[0], out.c1, true)) {
    return false;
  }
  if (!read_channel(tokens[1], out.c2, true) || !read_channel(tokens[2], out.c3, true)) return false;
  if (tokens.size() == 5 && !read_channel(tokens[4], out.alpha, true)) return false;
  return true;
}

std::uint32_t color_channel_to_byte(const CssLength& channel, float base) {
  float v = channel.is_keyword ? 0 : channel.unit == unit::kPercent ? base * (channel.value / 100.0f) : channel.value;
  // Negative values and NaN both fail this test and become 0.
  if (!(v >= 0)) return 0;
  if (v > base) v = base;
  // A base of 1 marks alpha, which is scaled to bytes only after clamping to 1: 50% gives 0.5,
  // then 127.5, then 128. The other channels are on the 0 to 255 scale already.
  if (std::fabs(base - 1.0f) < 0.0001f) v *= 255.0f;
  return css_round_half_away(v);
}

// Takes the hue in degrees, of any size or sign, and saturation and lightness as 0 to 100; the
// results run from 0 to 1. For 120, 100, 50, hp is 4 and a is 0.5, so f(0) = 0, f(8) = 1 and f(4)
// = 0, which is pure green.
Rgb hsl_to_rgb(float h, float s, float l) {
  float hm = std::fmod(h, 360.0f);
  // fmod keeps the sign of the hue, so -90 has to be moved to 270.
  if (hm < 0) hm += 360.0f;
  float hp = hm / 30.0f;
  float sp = s / 100.0f, lp = l / 100.0f;
  float a = sp * std::min(lp, 1.0f - lp);
  auto f = [&](float n) {
    float k = std::fmod(n + hp, 12.0f);
    return lp - a * std::max(-1.0f, std::min({k - 3.0f, 9.0f - k, 1.0f}));
  };
  return {f(0), f(8), f(4)};
}

// The result is in degrees and is not wrapped to one turn: 100grad and 0.25turn both give 90, and
// 2turn gives 720. Units are compared in lower case, and an unknown one gives nullopt.
std::optional<float> css_parse_angle(const CssToken& token, bool allow_percentage) {
  switch (token.kind) {
    case tok::kNumber:
      if (std::fabs(token.value) < 0.0001f) return 0.0f;
      return std::nullopt;
    case tok::kPercentage:
      if (!allow_percentage) return std::nullopt;
      // A percentage is a share of a full turn, so 25% is 90 degrees.
      return token.value * 360.0f / 100.0f;
    case tok::kDimension: {
      std::string u = css_ascii_lower(token.name);
      if (u == "deg") return token.value;
      if (u == "grad") return token.value / 400.0f * 360.0f;
      if (u == "rad") return token.value / 6.2831855f * 360.0f;
      if (u == "turn") return token.value * 360.0f;
      return std::nullopt;
    }
    default:
      return std::nullopt;
  }
}

}  // namespace folia
