// The components a helper program is built with, chosen when it is linked:
// the widget script runtime, the validator's boot and the renderer. Each
// program defines serve_components() exactly once.
#pragma once

#include <functional>
#include <memory>

#include "widget-sandbox/host/serve.h"
#include "widget-sandbox/js/engine_handle.h"
#include "widget-sandbox/js/validator.h"
#include "widget-sandbox/stream/renderer_seams.h"

namespace sandbox {

struct ServeComponents {
  // None when the program has no script engine.
  std::shared_ptr<const RuntimeStateFactory> script_runtime;
  ValidatorBoot validator_boot;
  // The renderer factory over the serve routine's record; empty for none.
  std::function<RendererFactoryFn(std::shared_ptr<const RendererFactory>)> renderer;
};

const ServeComponents& serve_components();

}  // namespace sandbox
