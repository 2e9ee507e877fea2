// JSON.parse where a thread stack or a stack allowance must be set.
#include <pthread.h>

#include <functional>
#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/structured_data/json_object/json_parser.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/tests/full_realm_fixture.h"

namespace kelvo::testing_support {
namespace {

namespace b = behaviours;

// Runs fn on a thread with a stack of `bytes`.
void run_on_small_stack(std::size_t bytes, const std::function<void()>& fn) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, bytes);
  pthread_t thread;
  auto body = [](void* p) -> void* {
    (*static_cast<const std::function<void()>*>(p))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attr, body, const_cast<std::function<void()>*>(&fn)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attr);
}

Completion<Value> return_value(Agent&, Value, ArgumentsList arguments) { return arguments[1]; }

class JsonTest : public FullRealmTest {
 protected:
  JsonTest() { enter_realm(a, realm); }

  Completion<Value> parse(const std::string& text, Value reviver = Value::undefined()) {
    Value args[2] = {str(text), reviver};
    return b::JSON_parse(a, Value::undefined(), ArgumentsList(args, 2));
  }
  static std::string nested(std::size_t depth, const std::string& inner) {
    return std::string(depth, '[') + inner + std::string(depth, ']');
  }
};

TEST_F(JsonTest, DeepTextsFailWithoutNativeRecursion) {
  std::string results[2];
  run_on_small_stack(128 * 1024, [&] {
    std::string deep(100000, '[');
    results[0] = thrown(json_parse_text(a, deep));
    results[1] = thrown(json_parse_text(a, nested(5000, "1")));
  });
  EXPECT_EQ(results[0], "3:JSON text is nested deeper than 5000 levels");
  EXPECT_EQ(results[1], "ok");
}

TEST_F(JsonTest, ReviverOverADeepResultThrowsRangeError) {
  agent_record_native_stack_base(a);
  a.native_stack_allowance = 64 * 1024;
  FunctionValue reviver = native(&return_value);
  EXPECT_EQ(thrown(parse(nested(5000, "1"), reviver)), "3:Maximum call stack size exceeded");
  // A shallow text under the same allowance is walked to the end.
  Completion<Value> shallow = parse(nested(20, "1"), native(&return_value));
  ASSERT_FALSE(shallow.is_throw());
  EXPECT_EQ(shallow.value().tag(), Tag::Array);
}

}  // namespace
}  // namespace kelvo::testing_support
