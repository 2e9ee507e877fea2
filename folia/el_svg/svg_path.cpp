#include "folia/el_svg/svg_path.h"

namespace folia {

void path_move_to(SvgPath& path, float x, float y) {
  path.verbs.push_back(PathVerb::kMove);
  path.points.push_back(x);
  path.points.push_back(y);
  path.current_x = path.start_x = x;
  path.current_y = path.start_y = y;
}

void path_line_to(SvgPath& path, float x, float y) {
  path.verbs.push_back(PathVerb::kLine);
  path.points.push_back(x);
  path.points.push_back(y);
  path.current_x = x;
  path.current_y = y;
}

void path_close(SvgPath& path) {
  path.verbs.push_back(PathVerb::kClose);
  path.current_x = path.start_x;
  path.current_y = path.start_y;
}

}  // namespace folia
