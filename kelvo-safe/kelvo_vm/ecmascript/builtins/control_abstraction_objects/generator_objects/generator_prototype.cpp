// %GeneratorPrototype%'s methods.
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/generator_objects/generator_objects.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo::behaviours {

Completion<Value> GeneratorPrototype_next(Agent& agent, Value this_value, ArgumentsList arguments) {
  if (this_value.tag() != Tag::Generator) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Generator expected")};
  }
  GeneratorOutcome out = generator_resume(agent, Object::make(Tag::Generator, this_value.handle()),
                                          arguments.empty() ? Value::undefined() : arguments[0], true);
  switch (out.kind) {
    case GeneratorOutcome::Kind::Value:
      return out.value;
    case GeneratorOutcome::Kind::Thrown:
      return Thrown{out.value};
    case GeneratorOutcome::Kind::Yielded:
    case GeneratorOutcome::Kind::Done:
      break;
  }
  fatal_unreachable("a wrapped resumption answers a result object or a throw");
}

}  // namespace kelvo::behaviours
