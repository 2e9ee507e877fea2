// %GeneratorPrototype%'s methods.
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/generator_objects/generator_objects.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo::behaviours {

namespace {

// next, return and throw: resume with the completion, asking for an
// iterator result object.
Completion<Value> resume_generator(Agent& agent, Value this_value, ArgumentsList arguments, GeneratorResumption how) {
  // The tag test must come before the handle is reused below: a handle means nothing without its
  // tag, so a receiver of another kind throws TypeError here instead of picking an unrelated
  // generator record.
  if (this_value.tag() != Tag::Generator) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Generator expected")};
  }
  // A missing argument resumes with undefined, so `g.throw()` throws undefined into the body.
  // Passing true for `wrap` makes a yield and the end alike come back as one finished result
  // object.
  GeneratorOutcome out = generator_resume(agent, Object::make(Tag::Generator, this_value.handle()), how,
                                          arguments.empty() ? Value::undefined() : arguments[0], true);
  switch (out.kind) {
    case GeneratorOutcome::Kind::Value:
      return out.value;
    case GeneratorOutcome::Kind::Thrown:
      return Thrown{out.value};
    // These two kinds belong to unwrapped resumptions. They are listed rather than caught by a
    // default, and fall to the fatal stop, because no result object exists to return for them.
    case GeneratorOutcome::Kind::Yielded:
    case GeneratorOutcome::Kind::Done:
      break;
  }
  fatal_unreachable("a wrapped resumption answers a result object or a throw");
}

}  // namespace

Completion<Value> GeneratorPrototype_next(Agent& agent, Value this_value, ArgumentsList arguments) {
  return resume_generator(agent, this_value, arguments, GeneratorResumption::Next);
}

Completion<Value> GeneratorPrototype_return(Agent& agent, Value this_value, ArgumentsList arguments) {
  return resume_generator(agent, this_value, arguments, GeneratorResumption::Return);
}

Completion<Value> GeneratorPrototype_throw(Agent& agent, Value this_value, ArgumentsList arguments) {
  return resume_generator(agent, this_value, arguments, GeneratorResumption::Throw);
}

}  // namespace kelvo::behaviours
