/*
 * Wraps the setup in a callable that makes a new renderer for each init it is given.
 */
#include "renderer/factory.h"

#include "renderer/renderer.h"

namespace renderer {

helper::RenderingStateFactory rendering_state_factory(RendererSetup setup) {
  return [setup = std::move(setup)](helper::RenderingInit init) -> std::unique_ptr<helper::RenderingState> {
    // A clock already present in init wins over the one from the setup.
    if (!init.clock_ms) init.clock_ms = setup.clock_ms;
    auto r = std::make_unique<Renderer>(std::move(init));
    r->core().layers_enabled = setup.layers;
    return r;
  };
}

}  // namespace renderer
