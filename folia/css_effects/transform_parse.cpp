/*
 * Converts transform function tokens into records holding lengths, factors or angles in radians.
 * Each function is handled in two stages: its arguments are gathered without separators and with
 * calc folded, then a reader chosen by the lower-case name fills the record. The reader's answer
 * decides whether the record is added, left out or makes the whole list fail. The readers take the
 * first argument without checking that it exists, so the caller has to refuse empty argument lists
 * first.
 */
#include "folia/css_effects/transform_parse.h"

#include "folia/css/color.h"
#include "folia/css/component.h"
#include "folia/element/revert_units.h"

namespace folia {

namespace {

// kSkip accepts a function but adds nothing to the list, while kFail discards the whole list.
enum class Step { kAdd, kSkip, kFail };

float radians(float degrees) { return degrees * 3.1415927f / 180.0f; }

bool read_length(const CssToken& t, CssLength& out) {
  return css_value_from_tokens(out, t, value_flag::kLength | value_flag::kPercentage);
}

// Percentages become fractions, so 50% gives 0.5.
bool read_factor(const CssToken& t, float& out) {
  if (t.kind == tok::kNumber) {
    out = t.value;
  } else if (t.kind == tok::kPercentage) {
    out = t.value / 100.0f;
  } else {
    return false;
  }
  return true;
}

bool read_angle(const CssToken& t, float& out) {
  auto degrees = css_parse_angle(t, false);
  if (!degrees) return false;
  out = radians(*degrees);
  return true;
}

Step fail_unless(bool ok) { return ok ? Step::kAdd : Step::kFail; }

// Only rotations about a single axis can be stored. Malformed arguments or a slanted axis leave
// out this function and keep the rest of the list.
Step read_rotate3d(const CssTokens& a, TransformFunction& f) {
  float x, y, z, angle;
  if (a.size() != 4 || !read_factor(a[0], x) || !read_factor(a[1], y) || !read_factor(a[2], z) ||
      !read_angle(a[3], angle)) {
    return Step::kSkip;
  }
  f.values[0] = angle;
  if (x == 0 && y == 0) {
    f.kind = TransformKind::kRotate;
    // Turning about an axis that points the other way reverses the angle: 0, 0, -1, 30deg is
    // stored as a rotation by -30 degrees.
    if (z < 0) f.values[0] = -angle;
  } else if (y == 0 && z == 0) {
    f.kind = TransformKind::kRotateX;
  } else if (x == 0 && z == 0) {
    f.kind = TransformKind::kRotateY;
  } else {
    return Step::kSkip;
  }
  return Step::kAdd;
}

Step read_function(const std::string& name, const CssTokens& a, TransformFunction& f) {
  auto& v = f.values;
  if (name == "translate" || name == "translate3d") {
    // The kind stays at the record's default. A missing second argument leaves translate_y at
    // zero, and a third one is not read.
    return fail_unless(read_length(a[0], f.translate_x) && (a.size() < 2 || read_length(a[1], f.translate_y)));
  }
  if (name == "translatex") return fail_unless(read_length(a[0], f.translate_x));
  if (name == "translatey") return fail_unless(read_length(a[0], f.translate_y));
  // Left out without looking at the arguments, so "translatez(5px) scale(2)" yields only the
  // scale.
  if (name == "translatez" || name == "perspective") return Step::kSkip;
  if (name == "scale" || name == "scale3d" || name == "scalex" || name == "scaley") {
    f.kind = TransformKind::kScale;
    if (name == "scalex" || name == "scaley") {
      // The axis not named keeps factor 1, which leaves it unscaled.
      v[0] = v[1] = 1;
      return fail_unless(read_factor(a[0], v[name == "scalex" ? 0 : 1]));
    }
    if (!read_factor(a[0], v[0])) return Step::kFail;
    // One factor serves both axes, so scale(2) gives 2 and 2; a second argument then overwrites
    // the vertical one.
    v[1] = v[0];
    return fail_unless(a.size() < 2 || read_factor(a[1], v[1]));
  }
  if (name == "rotate" || name == "rotatez" || name == "rotatex" || name == "rotatey") {
    f.kind = name == "rotatex" ? TransformKind::kRotateX
             : name == "rotatey" ? TransformKind::kRotateY
                                 : TransformKind::kRotate;
    return fail_unless(read_angle(a[0], v[0]));
  }
  if (name == "rotate3d") return read_rotate3d(a, f);
  if (name == "skew" || name == "skewx" || name == "skewy") {
    f.kind = TransformKind::kSkew;
    // The vertical angle lives in slot 1, so the shared return below, which starts at slot 0,
    // can't serve skewy.
    if (name == "skewy") return fail_unless(read_angle(a[0], v[1]));
    return fail_unless(read_angle(a[0], v[0]) && (name == "skewx" || a.size() < 2 || read_angle(a[1], v[1])));
  }
  if (name == "matrix") {
    f.kind = TransformKind::kMatrix;
    // Needs exactly six plain numbers; percentages and dimensions fail the list.
    if (a.size() != 6) return Step::kFail;
    for (std::size_t i = 0; i < 6; ++i) {
      if (a[i].kind != tok::kNumber) return Step::kFail;
      v[i] = a[i].value;
    }
    return Step::kAdd;
  }
  return Step::kFail;
}

}  // namespace

bool parse_transform_list(const CssTokens& values, std::vector<TransformFunction>& list) {
  list.clear();
  CssTokens components;
  for (const CssToken& t : values) {
    if (t.kind != tok::kWhitespace) components.push_back(t);
  }
  // An empty value also succeeds with an empty list, because the loop below then has nothing to
  // visit.
  if (components.size() == 1 && css_is_ident(components[0], "none")) return true;
  for (const CssToken& fn : components) {
    CssTokens args;
    if (fn.kind == tok::kFunction) {
      for (const CssToken& t : fn.children) {
        if (t.kind == tok::kWhitespace || t.is_delim(',')) continue;
        args.push_back(t);
        // The result is not checked here; an argument left unfolded goes on to the reader as it
        // is.
        fold_calc_argument(args.back());
      }
    }
    // Catches both a token that is not a function and a function with no arguments, and so
    // guarantees a[0] to read_function.
    if (args.empty()) {
      list.clear();
      return false;
    }
    TransformFunction f;
    f.translate_x = f.translate_y = CssLength::make(unit::kNone, 0);
    switch (read_function(css_ascii_lower(fn.name), args, f)) {
      case Step::kAdd: list.push_back(std::move(f)); break;
      case Step::kSkip: break;
      case Step::kFail: list.clear(); return false;
    }
  }
  return true;
}

}  // namespace folia
