// The product's components (and, built with QM_NO_LAYERS, the test helpers'
// flat variant): the widget script runtime and the validator
// context when the script engine is built in (without it every widget start
// fails), and the rendering glue over the widget renderer when its folder is
// part of the build.
#include "widget-sandbox/host/components.h"

#include "ends/engine_end.h"
#ifdef QM_WITH_RENDERER
#include "renderer/factory.h"
#include "widget-sandbox/host/glue_creation.h"
#endif
#ifdef QM_WIDGET_RUNTIME
#include "widget-sandbox/engine/validator_context.h"
#include "widget-sandbox/engine/widget_engine.h"
#endif

namespace sandbox {

#ifdef QM_WITH_RENDERER
// The flat variant, for test helpers only, draws every page without
// compositing layers, as the reference the layered pictures must equal.
#ifdef QM_NO_LAYERS
constexpr bool kLayers = false;
#else
constexpr bool kLayers = true;
#endif
#endif

const ServeComponents& serve_components() {
  static const ServeComponents components{
#ifdef QM_WIDGET_RUNTIME
      make_widget_runtime(),
      validator_context_boot(),
#else
      nullptr,
      [](std::string, std::shared_ptr<HostPlatform>, std::shared_ptr<FailureSlot>, std::shared_ptr<const Stamps>,
         DiagnosticFn) -> std::variant<std::unique_ptr<ValidatorContext>, std::string> {
        return std::string(ends::kNoScriptEngine);
      },
#endif
#ifdef QM_WITH_RENDERER
      [](std::shared_ptr<const RendererFactory> record) {
        return make_renderer_factory(record, renderer::rendering_state_factory({record->layout->names, {}, kLayers}));
      }};
#else
      nullptr};
#endif
  return components;
}

}  // namespace sandbox
