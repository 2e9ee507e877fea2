// The rendering-state factory the glue opens a widget's renderer with.
#pragma once

#include <functional>
#include <memory>

#include "folia/names/string_id.h"
#include "helper/rendering_state.h"

namespace renderer {

struct RendererSetup {
  std::shared_ptr<folia::StringIdTable> names;  // the connection's seeded table
  std::function<double()> clock_ms;             // none: the renderer clock
  bool layers = true;                           // false: no compositing layers are made (test helpers)
};

helper::RenderingStateFactory rendering_state_factory(RendererSetup setup);

}  // namespace renderer
