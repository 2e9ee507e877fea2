/*
 * Builds a JSON rectangle from an origin and a size, adding the four edges derived from them.
 */
#include "renderer/geometry_record.h"

namespace renderer {

sandbox::JsonValue geometry_record(float x, float y, float width, float height) {
  sandbox::JsonValue r = sandbox::JsonValue::object();
  sandbox::json_set_number(r, "x", x);
  sandbox::json_set_number(r, "y", y);
  sandbox::json_set_number(r, "width", width);
  sandbox::json_set_number(r, "height", height);
  sandbox::json_set_number(r, "top", y);
  sandbox::json_set_number(r, "left", x);
  // Plain sums: x 10 with width 5 gives right 15, and a negative width leaves right below left.
  sandbox::json_set_number(r, "right", static_cast<float>(x + width));
  sandbox::json_set_number(r, "bottom", static_cast<float>(y + height));
  return r;
}

}  // namespace renderer
