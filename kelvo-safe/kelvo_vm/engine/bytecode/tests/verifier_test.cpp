#include <gtest/gtest.h>

#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/assembler.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/tests/emit_fixture.h"

namespace kelvo {
namespace {

// Assembles one executable and answers "ok" or the verifier's line.
std::string verify(const std::string& role, const std::string& body) {
  testing_support::EmitFixture f;
  AssembleResult r = assemble_executables(*f.agent, "### executable 1: " + role + "\n" + body, DumpOptions{});
  if (r.error) return "assembler: " + r.error->text;
  const ExecutableRecord& record = f.executable(r.executables[0].index);
  auto error = verify_executable(f.agent->heap, record, r.executables[0].entry);
  return error ? verify_error_text(*error, record) : "ok";
}

TEST(Verifier, DepthsAtHandlersJoinsAndEntries) {
  struct Case {
    const char *role, *body, *expected;
  };
  const Case cases[] = {
      // An exception target knows only a lower bound until TruncateStack.
      {"script",
       "LoadConstant(1)\nPushExceptionJumpTarget(@catch)\nLoadConstant(2)\nPopStack\nPopExceptionJumpTarget\nReturn\n"
       "@catch:\nTruncateStack(1)\nGetValueFromIndex(0)\nReturn\n",
       "ok"},
      {"script",
       "LoadConstant(1)\nPushExceptionJumpTarget(@catch)\nPopExceptionJumpTarget\nReturn\n@catch:\nPopStack\nPopStack\n"
       "Return\n",
       "verify error at 11 PopStack: value stack underflow"},
      // Depths must agree where paths join.
      {"script", "StoreConstant(true)\nJumpIfTrue(@join)\nLoadConstant(1)\n@join:\nReturn\n",
       "verify error at 8 LoadConstant: stack depth differs at 11 (0 and 1)"},
      // Handlers, iterators and environments may stay open at the end.
      {"script", "EnterDeclarativeEnvironment\nPushExceptionJumpTarget(@end)\n@end:\n", "ok"},
      {"script", "ExitDeclarativeEnvironment\nReturn\n", "verify error at 0 ExitDeclarativeEnvironment: environment underflow"},
      // A function starts with its argument iterator; a script has none.
      {"function f 0..1", "IteratorPop\nReturn\n", "ok"},
      {"script", "IteratorPop\nReturn\n", "verify error at 0 IteratorPop: iterator stack underflow"},
      {"script", "IteratorClose\nReturn\n", "verify error at 0 IteratorClose: no open iterator"},
      // Calls pop their arguments; a spread count makes the depth unknown.
      {"script", "LoadConstant(1)\nLoadConstant(2)\nEvaluateCall(2)\nReturn\n",
       "verify error at 6 EvaluateCall: value stack underflow"},
      {"script", "LoadConstant(1)\nLoadConstant(2)\nEvaluateCall(65535)\nPopStack\nPopStack\nPopStack\nTruncateStack(0)\nReturn\n",
       "ok"},
      // A spread loop leaves a run-time number of arguments; the call reads
      // the count from its slot and takes the slot and all above it.
      {"script",
       "LoadConstant(1)\nLoadConstant(0)\nStoreConstant(undefined)\nGetIteratorSync\nPushExceptionJumpTarget(@h)\n"
       "@head:\nIteratorStepValue(@done)\nLoad\nGetValueFromIndex(1)\nIncrement\nPutValueToIndex(1)\nJump(@head)\n"
       "@done:\nPopExceptionJumpTarget\nIteratorPop\nJump(@call)\n@h:\nIteratorPop\nThrow\n"
       "@call:\nGetValueFromIndex(1)\nEvaluateCall(65535)\nReturn\n",
       "ok"},
      {"script", "LoadConstant(1)\nLoadConstant(0)\nGetValueFromIndex(1)\nEvaluateCall(65535)\nPopStack\nReturn\n",
       "verify error at 12 PopStack: value stack underflow"},
      // A pair form's second slot may be the value its first half pushed.
      {"script", "LoadConstant(1)\nLoadFromIndexLoadFromIndex(0, 1)\nPopStack\nPopStack\nPopStack\nReturn\n", "ok"},
      {"script", "LoadConstant(1)\nLoadFromIndexGetFromIndex(0, 2)\nPopStack\nPopStack\nReturn\n",
       "assembler: verify error at 3 LoadFromIndexGetFromIndex: slot 2 is not below the stack depth 2"},
      // Direct eval takes its arguments only.
      {"script", "LoadConstant(1)\nDirectEvalCall(1)\nReturn\n", "ok"},
      // Adjacency contracts.
      {"function g 0..1", "StoreConstant(undefined)\nYield\nIteratorPop\nYieldValue\nJump(@next)\n@next:\nReturn\n", "ok"},
      {"function g 0..1", "StoreConstant(undefined)\nYield\nYieldValue\nReturn\n",
       "verify error at 4 YieldValue: not followed by Jump"},
      {"function g 0..1", "AsyncIteratorClose\nVerifyIsObject(\"not an object\")\nStore\nReturn\n",
       "ok"},
      // The error form's await pushes a handler that the PopExceptionJumpTarget
      // after it removes; the iterator's own handler is popped after Store.
      {"function g 0..1",
       "GetIteratorAsync\nPushExceptionJumpTarget(@h)\nAsyncIteratorCloseWithError\nPopExceptionJumpTarget\nStore\n"
       "PopExceptionJumpTarget\nIteratorPop\nReturn\n@h:\nIteratorPop\nThrow\n",
       "ok"},
      {"script", "BindingPatternSkip\nReturn\n",
       "verify error at 0 BindingPatternSkip: binding-pattern instruction outside a pattern"},
      {"script", "BeginSimpleObjectBindingPattern(0)\nBindingPatternSkip\nReturn\n",
       "verify error at 4 Return: instruction inside a binding pattern"},
      // Nested groups open after GetValue, GetValueNamed and GetRestValue;
      // a rest value's group ends the group around it, and the code after
      // the whole group is checked.
      {"function f 0..1",
       "BeginSimpleArrayBindingPattern({ length: 2, env: true })\nBindingPatternGetValue\n"
       "BeginSimpleObjectBindingPattern(1)\nBindingPatternBind(a)\nFinishBindingPattern\nBindingPatternGetRestValue\n"
       "BeginSimpleArrayBindingPattern({ length: 1, env: true })\nBindingPatternBind(b)\nFinishBindingPattern\n"
       "IteratorPop\nReturn\n",
       "ok"},
      {"function f 0..1",
       "BeginSimpleArrayBindingPattern({ length: 0, env: true })\nBindingPatternBindRest(r)\nGetValueFromIndex(0)\n"
       "Return\n",
       "assembler: verify error at 8 GetValueFromIndex: slot 0 is not below the stack depth 0"},
      {"function f 0..1", "BeginSimpleArrayBindingPattern({ length: 1, env: true })\nBindingPatternGetValue\nReturn\n",
       "verify error at 6 Return: a nested binding pattern expected"},
      {"function f 0..1",
       "BeginSimpleArrayBindingPattern({ length: 1, env: true })\nBindingPatternGetValue\n"
       "BeginSimpleObjectBindingPattern(1)\nFinishBindingPattern\n",
       "verify error at 9 FinishBindingPattern: binding pattern not finished"},
      // A variable environment takes its (value, name) pairs off the stack.
      {"function f 0..1",
       "LoadConstant(undefined)\nLoadConstant(\"v\")\nInitializeVariableEnvironment({ var count: 1, strict: true })\n"
       "PopStack\nReturn\n",
       "verify error at 11 PopStack: value stack underflow"},
      // The constructor-defining instructions take the prototype, the
      // parent (a class with a heritage) and the name, and leave the
      // prototype; the class record says whether a default one has a parent.
      {"script",
       ".function - exe=0 kind=4 strict=1 span=0..1 args=0 name_state=2 node_flag=0\n"
       "ObjectCreate\nLoadConstant(1)\nLoadConstant(\"C\")\nClassDefineConstructor(#0, constructor() { super() })\n"
       "PopStack\nReturn\n",
       "ok"},
      {"script",
       ".function - exe=0 kind=4 strict=1 span=0..1 args=0 name_state=2 node_flag=0\n"
       "ObjectCreate\nLoadConstant(\"C\")\nClassDefineConstructor(#0, constructor() { super() })\nReturn\n",
       "verify error at 4 ClassDefineConstructor: value stack underflow"},
      {"script", ".class exe=0 derived=1\nObjectCreate\nLoadConstant(\"C\")\nClassDefineDefaultConstructor({ super() })\n",
       "verify error at 4 ClassDefineDefaultConstructor: value stack underflow"},
      {"script", ".class exe=0 derived=0\nObjectCreate\nLoadConstant(\"C\")\nClassDefineDefaultConstructor({})\nPopStack\n"
       "PopStack\nReturn\n",
       "verify error at 8 PopStack: value stack underflow"},
      // The static element environment is left by two exits.
      {"script", "EnterClassStaticElementEnvironment\nExitVariableEnvironment\nExitDeclarativeEnvironment\nReturn\n", "ok"},
      // Operand ranges.
      {"script", "ThrowError(8)\n", "verify error at 0 ThrowError: error kind 8 out of range"},
      {"script", "BeginSimpleObjectBindingPattern(2)\nFinishBindingPattern\n",
       "verify error at 0 BeginSimpleObjectBindingPattern: flag 2 is not 0 or 1"},
      {"script",
       "LoadConstant(1)\nLoadConstant(1)\nApplyBinaryOperatorAndMove(ApplyExponentialBinaryOperator, to 0)\nReturn\n",
       "verify error at 6 ApplyBinaryOperatorAndMove: operator code 5 is not a fused operator"},
      {"script", "JumpIfResultComparesWithConstant(10, 8, @end)\n@end:\n",
       "verify error at 0 JumpIfResultComparesWithConstant: typeof code 8 out of range"},
      {"script", "InstantiateOrdinaryFunctionExpression(#0)\nReturn\n",
       "verify error at 0 InstantiateOrdinaryFunctionExpression: function index 0 out of range"},
  };
  for (const Case& c : cases) EXPECT_EQ(verify(c.role, c.body), c.expected) << c.body;
}

// A script block assembled through the load check: "ok" or the refusal.
struct LoadCase {
  const char *body, *expected;
};
std::string load_check(const char* body) {
  testing_support::EmitFixture f;
  AssembleResult r = assemble_executables(*f.agent, std::string("### executable 1: script\n") + body, DumpOptions{});
  return r.error ? r.error->text : "ok";
}

// Code from outside is refused when it is made if any instruction the
// interpreter can start at names a lookup cache past the table, since the
// interpreter's cached reads and writes index the table without a test.
TEST(Verifier, LoadCheckRefusesCacheOperandsPastTheTable) {
  const LoadCase cases[] = {
      {".cache \"x\"\nLoadConstant(1)\nGetPropertyWithCache(x, 0)\nReturn\n", "ok"},
      // GetPropertyWithCache with key constant 0 and cache 1 of one.
      {"Constants: [\"x\"]\n.cache \"x\"\nStoreConstant(\"x\")\n.byte 0x26 0x00 0x00 0x01 0x00\nReturn\n",
       "verify error at 3 GetPropertyWithCache: cache index 1 out of range"},
      // No table at all.
      {"Constants: [\"x\"]\nStoreConstant(\"x\")\n.byte 0x26 0x00 0x00 0x00 0x00\nReturn\n",
       "verify error at 3 GetPropertyWithCache: cache index 0 out of range"},
      // Reached only by a jump past a byte that is no instruction.
      {"Constants: [\"x\"]\nJump(@t)\n.byte 0xF7\n@t:\nStoreConstant(\"x\")\n.byte 0x26 0x00 0x00 0x02 0x00\nReturn\n",
       "verify error at 9 GetPropertyWithCache: cache index 2 out of range"},
      // A jump into the middle of LoadConstant, whose operand bytes read as
      // GetPropertyWithCache(0, cache 5) from there.
      {"Constants: [\"x\"]\n.byte 0x11 0x06 0x00 0x00 0x00\n.byte 0x66 0x26 0x00 0x00 0x05 0x00\nReturn\n",
       "verify error at 6 GetPropertyWithCache: cache index 5 out of range"},
      // Bytes after a Return that nothing jumps to are never run: not checked.
      {"StoreConstant(undefined)\nReturn\n.byte 0x26 0x00 0x00 0x07 0x00\n", "ok"},
  };
  for (const LoadCase& c : cases) EXPECT_EQ(load_check(c.body), c.expected) << c.body;
}

// Binding-site operands likewise: the interpreter's site reads and writes
// index the site table without a test.
TEST(Verifier, LoadCheckRefusesSiteOperandsPastTheTable) {
  const LoadCase cases[] = {
      {"GetGlobalAtSite(x, 0)\nReturn\n", "ok"},
      // PutGlobalAtSite(x, site 1) beside a table of one.
      {"GetGlobalAtSite(x, 0)\n.byte 0xB0 0x00 0x00 0x01 0x00\nReturn\n",
       "verify error at 5 PutGlobalAtSite: site index 1 out of range"},
      // GetBindingAtSite(x, site 0) with no table at all.
      {"Constants: [\"x\"]\n.byte 0xA9 0x00 0x00 0x00 0x00\nReturn\n",
       "verify error at 0 GetBindingAtSite: site index 0 out of range"},
  };
  for (const LoadCase& c : cases) EXPECT_EQ(load_check(c.body), c.expected) << c.body;
}

// Constant operands likewise: the interpreter's constant reads index the
// pool without a test. The comparison with a constant reads the pool in its
// relation kinds only; its typeof kinds name a type code.
TEST(Verifier, LoadCheckRefusesConstantOperandsPastThePool) {
  const LoadCase cases[] = {
      {"LoadConstant(1)\nStoreConstant(\"x\")\nReturn\n", "ok"},
      // LoadConstant(1) beside a pool of one.
      {"Constants: [\"x\"]\n.byte 0x66 0x01 0x00\nStoreConstant(\"x\")\nReturn\n",
       "verify error at 0 LoadConstant: constant index 1 out of range"},
      // A cached read's key, with the cache in range.
      {"Constants: [\"x\"]\n.cache \"x\"\nStoreConstant(\"x\")\n.byte 0x26 0x03 0x00 0x00 0x00\nReturn\n",
       "verify error at 3 GetPropertyWithCache: constant index 3 out of range"},
      // The constant in the second field, after a slot.
      {"Constants: [\"x\"]\nLoadConstant(\"x\")\n.byte 0x05 0x00 0x00 0x02 0x00\nReturn\n",
       "verify error at 3 LoadFromIndexStoreConstant: constant index 2 out of range"},
      // Kind 0 (less than) with constant 5; kind 10 (typeof is) with type 5.
      {"Constants: [\"x\"]\nStoreConstant(\"x\")\n.byte 0xE8 0x00 0x00 0x05 0x00 0x0C 0x00 0x00 0x00\nReturn\n",
       "verify error at 3 JumpIfResultComparesWithConstant: constant index 5 out of range"},
      {"Constants: [\"x\"]\nStoreConstant(\"x\")\n.byte 0xE8 0x0A 0x00 0x05 0x00 0x0C 0x00 0x00 0x00\nReturn\n", "ok"},
      // Reached only as a jump target.
      {"Constants: [\"x\"]\nJump(@t)\nReturn\n@t:\n.byte 0x0E 0x04 0x00\nReturn\n",
       "verify error at 6 StoreConstant: constant index 4 out of range"},
  };
  for (const LoadCase& c : cases) EXPECT_EQ(load_check(c.body), c.expected) << c.body;
}

// The same check refuses a slot operand that does not lie below the least
// value-stack depth the instruction can start with, since the interpreter
// reads such slots (a cached read's base, a slot read, a counted loop's)
// without a test.
TEST(Verifier, LoadCheckRefusesSlotOperandsPastTheDepth) {
  const LoadCase cases[] = {
      {".cache \"x\"\nLoadConstant(1)\nGetIndexPropertyWithCache(0, x, 0)\nReturn\n", "ok"},
      {"LoadConstant(1)\nGetValueFromIndex(1)\nReturn\n",
       "verify error at 3 GetValueFromIndex: slot 1 is not below the stack depth 1"},
      {".cache \"x\"\nLoadConstant(1)\nGetIndexPropertyWithCache(1, x, 0)\nReturn\n",
       "verify error at 3 GetIndexPropertyWithCache: slot 1 is not below the stack depth 1"},
      // Two ways in: the one that popped a value gives the bound.
      {".cache \"x\"\nLoadConstant(1)\nLoadConstant(1)\nStoreConstant(true)\nJumpIfTrue(@t)\nStore\n@t:\n"
       "GetIndexPropertyWithCache(1, x, 0)\nReturn\n",
       "verify error at 15 GetIndexPropertyWithCache: slot 1 is not below the stack depth 1"},
      // A function's direct arguments are in its slots from the start.
      {".direct_arguments 2\nGetValueFromIndex(1)\nReturn\n", "ok"},
      {".direct_arguments 2\nGetValueFromIndex(2)\nReturn\n",
       "verify error at 0 GetValueFromIndex: slot 2 is not below the stack depth 2"},
      // A body that keeps its arguments has their count in slot 0 and its
      // parameters above; the forwarded apply takes its three operands.
      {".kept_arguments 2\nGetValueFromIndex(2)\nReturn\n", "ok"},
      {".kept_arguments 2\nGetValueFromIndex(3)\nReturn\n",
       "verify error at 0 GetValueFromIndex: slot 3 is not below the stack depth 3"},
      {".kept_arguments 0\nLoad\nLoad\nLoad\nLoad\nEvaluateApplyOfArguments(1)\nReturn\n", "ok"},
      {".kept_arguments 0\nLoad\nLoad\nLoad\nEvaluateApplyOfArguments(1)\nReturn\n",
       "verify error at 3 EvaluateApplyOfArguments: slot 1 is not below the call's operands"},
      {".direct_arguments 1\nLoad\nLoad\nLoad\nEvaluateApplyOfArguments(0)\nReturn\n",
       "verify error at 3 EvaluateApplyOfArguments: not in a body that keeps its arguments"},
      // A rest array is made from kept arguments only.
      {".kept_arguments 1\nCreateRestArgumentsArray(1)\nReturn\n", "ok"},
      {".direct_arguments 1\nCreateRestArgumentsArray(1)\nReturn\n",
       "verify error at 0 CreateRestArgumentsArray: not in a body that keeps its arguments"},
      // A catch block starts with the values below its handler's install.
      {".cache \"x\"\nLoadConstant(1)\nPushExceptionJumpTarget(@c)\nLoadConstant(1)\nStoreConstant(\"e\")\nThrow\n"
       "@c:\nGetIndexPropertyWithCache(0, x, 0)\nReturn\n",
       "ok"},
      {".cache \"x\"\nPushExceptionJumpTarget(@c)\nLoadConstant(1)\nStoreConstant(\"e\")\nThrow\n"
       "@c:\nGetIndexPropertyWithCache(0, x, 0)\nReturn\n",
       "verify error at 12 GetIndexPropertyWithCache: slot 0 is not below the stack depth 0"},
      // Truncation lowers the bound; the second slot of a pair form counts
      // the value the first one pushed.
      {"LoadConstant(1)\nLoadConstant(1)\nTruncateStack(1)\nGetValueFromIndex(1)\nReturn\n", "verify error at 9 GetValueFromIndex: slot 1 is not below the stack depth 1"},
      {"LoadConstant(1)\nLoadFromIndexGetFromIndex(0, 1)\nReturn\n", "ok"},
      {"LoadConstant(1)\nLoadFromIndexLoadFromIndex(0, 2)\nReturn\n",
       "verify error at 3 LoadFromIndexLoadFromIndex: slot 2 is not below the stack depth 2"},
      // The moving form writes its slot after it pops: slot 1 of two is the
      // popped operand's (the op word is slot 1, addition, no push).
      {"LoadConstant(1)\nLoadConstant(1)\nStoreConstant(1)\n.byte 0x0A 0x00 0x00\nReturn\n", "ok"},
      {"LoadConstant(1)\nLoadConstant(1)\nStoreConstant(1)\n.byte 0x0A 0x01 0x00\nReturn\n",
       "verify error at 9 ApplyBinaryOperatorAndMove: slot 1 is not below the stack depth 1"},
      // The slot of a fused operator word (slot 1, addition).
      {"LoadConstant(1)\n.byte 0x09 0x01 0x00 0x00 0x00\nReturn\n",
       "verify error at 3 ApplyBinaryOperatorToIndexWithConstant: slot 1 is not below the stack depth 1"},
      // A counted loop's counter and its slot bound, which the interpreter
      // reads without a test too.
      {"LoadConstant(1)\nLoadConstant(1)\n@l:\nIncrementIndexJumpIfLessThanIndex(0, 1, @l)\nReturn\n", "ok"},
      {"LoadConstant(1)\n@l:\nIncrementIndexJumpIfLessThanConstant(1, 5, @l)\nReturn\n",
       "verify error at 3 IncrementIndexJumpIfLessThanConstant: slot 1 is not below the stack depth 1"},
      {"LoadConstant(1)\nLoadConstant(1)\n@l:\nDecrementIndexJumpIfGreaterThanIndex(0, 2, @l)\nReturn\n",
       "verify error at 6 DecrementIndexJumpIfGreaterThanIndex: slot 2 is not below the stack depth 2"},
      // A loop that leaves one value fewer each round ends at depth 0.
      {"LoadConstant(1)\nLoadConstant(1)\nLoadConstant(1)\n@l:\nStore\nStoreConstant(true)\nJumpIfTrue(@l)\n"
       "GetValueFromIndex(0)\nReturn\n",
       "verify error at 18 GetValueFromIndex: slot 0 is not below the stack depth 0"},
  };
  for (const LoadCase& c : cases) EXPECT_EQ(load_check(c.body), c.expected) << c.body;
}

}  // namespace
}  // namespace kelvo
