// The product's components: no script engine is built in yet, so every
// validator boot fails and no renderer is ever asked for.
#include "widget-sandbox/host/components.h"

#include "ends/engine_end.h"

namespace sandbox {

const ServeComponents& serve_components() {
  static const ServeComponents components{
      nullptr,
      [](std::string, std::shared_ptr<HostPlatform>, std::shared_ptr<FailureSlot>, std::shared_ptr<const Stamps>,
         DiagnosticFn) -> std::variant<std::unique_ptr<ValidatorContext>, std::string> {
        return std::string(ends::kNoScriptEngine);
      },
      nullptr};
  return components;
}

}  // namespace sandbox
