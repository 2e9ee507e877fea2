// The fakebed's components: the fake widget runtime, validator and renderer.
#include "tools/fakes/fake_engine.h"
#include "tools/fakes/fakes.h"
#include "widget-sandbox/host/components.h"

namespace sandbox {

const ServeComponents& serve_components() {
  static const ServeComponents components{
      testing::fake_runtime_factory(std::make_shared<testing::Journal>()), testing::fake_validator_boot(),
      [](std::shared_ptr<const RendererFactory> record) { return testing::fake_renderer_factory(std::move(record)); }};
  return components;
}

}  // namespace sandbox
