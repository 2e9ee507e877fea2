// The operator and comparison table (operators_golden.txt, written by
// make_operator_golden.py) through the plain instructions with and without
// hot paths, and through the fused and compare-and-jump forms; the Number
// encodings of the results; the operator edge fixtures; the Number
// arithmetic fixtures from script source.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/assembler.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/vm/vm_execute.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/records.h"
#include "kelvo-safe/kelvo_vm/tests/test_support.h"
#include "kelvo-safe/kelvo_vm/tests/vm/fixture_runs.h"
#include "kelvo-safe/kelvo_vm/tools/kelvo_bc/run.h"

namespace kelvo {
namespace {

using tools::RunOptions;
using tools::run_program;

// One row of the golden table. The operands are constant literals in the assembler's syntax,
// pasted unparsed into the program text, and expect is compared with the whole first line a run
// prints. It therefore has to carry the outcome word too, in the style of "Return: true" in the
// tests below.
struct Case {
  std::string op, left, right, expect;
};

// Reads the table into memory in file order. A file that cannot be opened gives an empty vector
// rather than an error, so the caller has to check the size. The order matters because a case's
// index selects both its shard and its fused form.
std::vector<Case> golden_cases() {
  std::ifstream in(std::string(QM_SOURCE_DIR) + "/kelvo-safe/kelvo_vm/tests/vm/operators_golden.txt", std::ios::binary);
  std::vector<Case> cases;
  std::string line;
  while (std::getline(in, line)) {
    // The empty test comes first because line[0] on an empty string is the terminator, not a
    // character of the line.
    if (line.empty() || line[0] == '#') continue;
    Case c;
    std::stringstream s(line);
    std::getline(s, c.op, '\t');
    std::getline(s, c.left, '\t');
    std::getline(s, c.right, '\t');
    // No tab delimiter here, so the last field takes the rest of the line, including tabs inside
    // an expected string. A line with too few tabs leaves its later fields empty.
    std::getline(s, c.expect);
    cases.push_back(c);
  }
  return cases;
}

// Comparisons are recognised by name: the two equality operators exactly, the four relations by
// the "Than" they share. Everything else counts as arithmetic, so a misspelt operator reaches the
// name lookup in plain_instruction and is reported there.
bool is_arithmetic(const std::string& op) {
  return op != "IsLooselyEqual" && op != "IsStrictlyEqual" && op.find("Than") == std::string::npos;
}

// A comparison in the table is already an instruction name and passes through unchanged. An
// arithmetic operator is mapped to its operator instruction: "Add" finds "Addition" and gives
// ApplyAdditionBinaryOperator. The fused forms take that same string as an operand, so both kinds
// of program depend on this mapping.
std::string plain_instruction(const std::string& op) {
  if (!is_arithmetic(op)) return op;
  static const char* const kNames[][2] = {
      {"Add", "Addition"},        {"Subtract", "Subtraction"}, {"Multiply", "Multiplication"},
      {"Divide", "Division"},     {"Remainder", "Remainder"},  {"Exponent", "Exponential"},
      {"ShiftLeft", "ShiftLeft"}, {"ShiftRight", "ShiftRight"}, {"ShiftRightZeroFill", "ShiftRightZeroFill"},
      {"BitwiseOR", "BitwiseOR"}, {"BitwiseXOR", "BitwiseXOR"}, {"BitwiseAnd", "BitwiseAnd"},
  };
  for (const auto& n : kNames) {
    if (op == n[0]) return std::string("Apply") + n[1] + "BinaryOperator";
  }
  // A non-fatal failure: the test is marked failed and the unmapped name still goes into the
  // program text.
  ADD_FAILURE() << "unknown operator " << op;
  return op;
}

// Adds the header and the closing Return, so a body passed here leaves its answer as the result
// value and needs no Return of its own.
std::string program(const std::string& body) { return "### executable 1: script\n" + body + "Return\n"; }

// The left operand goes on the stack with LoadConstant and the right one into the result register
// with StoreConstant, which is where the two-operand instructions look for them. Swapping the two
// would turn 7 - 2 into 2 - 7.
std::string plain_program(const Case& c) {
  return program("LoadConstant(" + c.left + ")\nStoreConstant(" + c.right + ")\n" + plain_instruction(c.op) + "\n");
}

// A Boolean from a jump: `jump` taken gives `taken`.
std::string boolean_by_jump(const std::string& prefix, const std::string& jump, bool taken) {
  // Falling through stores f and skips over @t, while a taken jump stores t. Negated jumps pass
  // taken = false so that the program still prints the truth of the plain relation. For 3 < 5,
  // JumpIfNotLessThan does not jump, and the fall-through stores f, which is then "true".
  std::string t = taken ? "true" : "false", f = taken ? "false" : "true";
  return program(prefix + jump + "\nStoreConstant(" + f + ")\nJump(@end)\n@t:\nStoreConstant(" + t + ")\n@end:\n");
}

// The same case through one of the fused forms, chosen by `variant`.
std::string fused_program(const Case& c, std::size_t variant) {
  const std::string& l = c.left;
  const std::string& r = c.right;
  // Puts left in slot 0 and right in slot 1, as the Index forms expect. The result-based jumps add
  // a Store, which takes right off the stack into the result and leaves left on top.
  std::string load_both = "LoadConstant(" + l + ")\nLoadConstant(" + r + ")\n";
  std::string slot_left = "LoadConstant(" + l + ")\n";
  if (is_arithmetic(c.op)) {
    std::string op = plain_instruction(c.op);
    // The four forms differ in where the operands come from and where the answer goes: left in the
    // result with a constant right, left in slot 0 with a constant right, left in slot 0 with
    // right in the result, and left on the stack with right in the result. The last two do not
    // leave the answer in the result, so a further instruction fetches it before Return.
    switch (variant % 4) {
      case 0: return program("StoreConstant(" + l + ")\nApplyBinaryOperatorWithConstant(" + r + ", " + op + ")\n");
      case 1: return program(slot_left + "ApplyBinaryOperatorToIndexWithConstant(0, " + r + ", " + op + ")\n");
      case 2:
        return program(slot_left + "StoreConstant(" + r + ")\nApplyBinaryOperatorToIndexWithResult(0, " + op +
                       ", pushed)\nStore\n");
      default:
        // The undefined fills slot 0 as the destination, which puts left in slot 1. Reading slot 0
        // back proves the move, since an answer that was never written there would print as
        // undefined.
        return program("LoadConstant(undefined)\n" + slot_left + "StoreConstant(" + r +
                       ")\nApplyBinaryOperatorAndMove(" + op + ", to 0)\nGetValueFromIndex(0)\n");
    }
  }
  if (c.op == "IsStrictlyEqual" || c.op == "IsLooselyEqual") {
    bool strict = c.op == "IsStrictlyEqual";
    std::string name = strict ? "StrictlyEqual" : "LooselyEqual";
    // Loose equality is reduced modulo 2 and so reaches only the first two forms. The constant and
    // Index forms from case 2 on spell out StrictlyEqual and are correct for strict equality
    // alone.
    switch (variant % (strict ? 6 : 2)) {
      case 0: return boolean_by_jump(load_both + "Store\n", "JumpIf" + name + "(@t)", true);
      case 1: return boolean_by_jump(load_both + "Store\n", "JumpIfNot" + name + "(@t)", false);
      // The one comparison form here that yields its Boolean directly, so it needs no jump and no
      // labels.
      case 2: return program("StoreConstant(" + l + ")\nIsStrictlyEqualConstant(" + r + ")\n");
      case 3: return boolean_by_jump(slot_left, "JumpIfIndexStrictlyEqualConstant(0, " + r + ", @t)", true);
      case 4: return boolean_by_jump(load_both, "JumpIfIndexNotStrictlyEqualIndex(0, 1, @t)", false);
      default: return boolean_by_jump(load_both, "JumpIfIndexStrictlyEqualIndex(0, 1, @t)", true);
    }
  }
  std::string name = c.op;  // LessThan, LessThanEquals, GreaterThan, GreaterThanEquals
  // Even variants use the plain relation and odd ones its negation. The negation is not the
  // opposite relation: with a NaN operand both LessThan and GreaterThanEquals are false, so
  // JumpIfNotLessThan has to jump, and taken = false then prints "false".
  switch (variant % 6) {
    case 0: return boolean_by_jump(load_both + "Store\n", "JumpIf" + name + "(@t)", true);
    case 1: return boolean_by_jump(load_both + "Store\n", "JumpIfNot" + name + "(@t)", false);
    case 2: return boolean_by_jump(slot_left, "JumpIfIndex" + name + "Constant(0, " + r + ", @t)", true);
    case 3: return boolean_by_jump(slot_left, "JumpIfIndexNot" + name + "Constant(0, " + r + ", @t)", false);
    case 4: return boolean_by_jump(load_both, "JumpIfIndex" + name + "Index(0, 1, @t)", true);
    default: return boolean_by_jump(load_both, "JumpIfIndexNot" + name + "Index(0, 1, @t)", false);
  }
}

// Without a newline, find returns npos and substr gives back the whole string.
std::string first_line(const std::string& s) { return s.substr(0, s.find('\n')); }

// Every case prints its expected line through the plain instruction with and
// without hot paths, and through a fused or jump form (each case takes two
// of the forms, so every form meets every kind of operand). Unoptimised
// builds run every seventh case. In eight shards (the cases in turn), which
// run side by side.
class VmOperatorGolden : public ::testing::TestWithParam<int> {};
TEST_P(VmOperatorGolden, GoldenTableInEveryForm) {
  std::vector<Case> cases = golden_cases();
  // Fatal on purpose. With an empty or short table the loop below would run few or no cases and
  // the test would still pass.
  ASSERT_GT(cases.size(), 20000u) << "operators_golden.txt is missing or cut short";
#ifdef NDEBUG
  const std::size_t stride = 1;
#else
  const std::size_t stride = 7;
#endif
  constexpr std::size_t kShards = 8;
  std::size_t failures = 0;
  // A shard starts at its own number times the stride and steps over the other seven. With stride
  // 1, shard 3 takes cases 3, 11, 19; with stride 7 it takes 21, 77, 133. Together the shards
  // visit each selected case once. The failure cap is tested between cases, and one case can add
  // four failures, so a shard stops with at most 23.
  for (std::size_t i = static_cast<std::size_t>(GetParam()) * stride; i < cases.size() && failures < 20;
       i += stride * kShards) {
    const Case& c = cases[i];
    RunOptions hot, general;
    general.general = true;
    // Four runs per case. The two fused runs take their variant from i and from i / 7 + 1. With
    // stride 7, i is 7k and the variants are 7k and k + 1, which differ modulo 2, 4 and 6, so the
    // hot and general runs use different forms. Case 21 of an arithmetic operator takes form 1 hot
    // and form 0 general.
    struct Way {
      const char* name;
      std::string text;
      const RunOptions* options;
    } ways[] = {
        {"hot", plain_program(c), &hot},
        {"general", plain_program(c), &general},
        {"fused", fused_program(c, i), &hot},
        {"fused general", fused_program(c, i / 7 + 1), &general},
    };
    for (const Way& w : ways) {
      std::string got = first_line(run_program("case.kbc", w.text, *w.options).out);
      if (got != c.expect) {
        ++failures;
        ADD_FAILURE() << c.op << " " << c.left << " " << c.right << " (" << w.name << "): " << got << " instead of "
                      << c.expect << "\n" << w.text;
      }
    }
  }
}
// The upper end is exclusive, giving shards 0 to 7. It has to match kShards in the test body: a
// smaller range would silently leave cases unrun, and a larger one would run some twice.
INSTANTIATE_TEST_SUITE_P(Shards, VmOperatorGolden, ::testing::Range(0, 8));

// Number results carry their one canonical encoding on the hot path, the
// general path and the fused form alike.
struct OperatorVm : ::testing::Test {
  // Declaration order matters from here on. The agent is built with the address of hooks and the
  // realm from the agent, and members are destroyed in reverse order, so hooks outlives the agent
  // that was given its address.
  testing_support::SeededHashKeys seeded;
  testing_support::TestHostHooks hooks;
  std::unique_ptr<Agent> agent = testing_support::make_test_agent(&hooks);
  testing_support::TestRealm realm = testing_support::make_test_realm(*agent);

  // These tests call the VM directly instead of going through run_program, so the fixture supplies
  // the running execution context itself. Both environment fields of its code state share one
  // empty declarative record. The context stays on the agent's stack for the whole test and serves
  // every run in it.
  OperatorVm() {
    ExecutionContext context(realm.realm);
    EnvironmentHandle env{1, agent->heap.push(DeclarativeEnvironmentRecord{}).raw()};
    context.code = ExecutionContext::CodeState{env, env, 0, false};
    agent->execution_contexts.push_back(std::move(context));
  }
  // Assembles body as a single executable and returns the raw Value, so that a test can inspect
  // its tag and not just its printed text. Only the header is added here, so unlike with program()
  // the body has to end in its own Return.
  Value run(const std::string& body, bool general) {
    AssembleResult r = assemble_executables(*agent, "### executable 1: script\n" + body, DumpOptions{});
    // This check does not stop the test. If assembly yields no executable, at(0) on the next line
    // throws instead of reading past the end.
    EXPECT_FALSE(r.error) << (r.error ? r.error->text : "");
    ScopedIndex exe = scoped_root_heap_record(*agent, r.executables.at(0).index);
    VmCounters counters;
    // Set before execution starts, because this flag is what makes the run decline the hot paths
    // and take the general ones.
    counters.decline_hot_paths = general;
    agent->vm_counters = &counters;
    Vm vm;
    ExecutionOutcome out = vm_execute_in_mode<VmMode::Counting>(vm, *agent, exe);
    // The counters live in this stack frame, so the agent's pointer to them has to be cleared
    // before returning or it would dangle.
    agent->vm_counters = nullptr;
    EXPECT_EQ(out.kind, ExecutionOutcome::Kind::Return) << body;
    return out.value;
  }
};

TEST_F(OperatorVm, NumberResultsAreCanonicallyEncoded) {
  // The rows sit where an encoding or a rounding could go wrong. 94906265 squared is
  // 9007199136250225, still a safe integer. 94906267 squared is exactly 9007199515875289, which no
  // double can hold, and rounds to the even neighbour ending in 288. The bitwise rows wrap to 32
  // bits: 4294967301 is 2^32 + 5, so OR with 0 gives 5, and a shift by 32 is a shift by 0.
  struct Row {
    const char *left, *right, *op;
    double expect;
  } rows[] = {
      {"9007199254740991", "1", "ApplyAdditionBinaryOperator", 9007199254740992.0},
      {"9007199254740991", "-9007199254740991", "ApplyAdditionBinaryOperator", 0.0},
      {"-0", "-0", "ApplyAdditionBinaryOperator", -0.0},
      {"-0", "0", "ApplyAdditionBinaryOperator", 0.0},
      {"0.5", "0.5", "ApplyAdditionBinaryOperator", 1.0},
      {"-9007199254740991", "1", "ApplySubtractionBinaryOperator", -9007199254740992.0},
      {"0", "-5", "ApplyMultiplicationBinaryOperator", -0.0},
      {"-5", "0", "ApplyMultiplicationBinaryOperator", -0.0},
      {"0", "5", "ApplyMultiplicationBinaryOperator", 0.0},
      {"94906265", "94906265", "ApplyMultiplicationBinaryOperator", 9007199136250225.0},
      {"94906267", "94906267", "ApplyMultiplicationBinaryOperator", 9007199515875288.0},
      {"0", "-5", "ApplyDivisionBinaryOperator", -0.0},
      {"6", "3", "ApplyDivisionBinaryOperator", 2.0},
      {"7", "2", "ApplyDivisionBinaryOperator", 3.5},
      {"1", "0", "ApplyDivisionBinaryOperator", HUGE_VAL},
      {"-7", "2", "ApplyRemainderBinaryOperator", -1.0},
      {"7", "-2", "ApplyRemainderBinaryOperator", 1.0},
      {"-4", "2", "ApplyRemainderBinaryOperator", -0.0},
      {"5", "0", "ApplyRemainderBinaryOperator", NAN},
      {"2", "10", "ApplyExponentialBinaryOperator", 1024.0},
      {"1", "32", "ApplyShiftLeftBinaryOperator", 1.0},
      {"-1", "0", "ApplyShiftRightZeroFillBinaryOperator", 4294967295.0},
      {"4294967301", "0", "ApplyBitwiseORBinaryOperator", 5.0},
      {"-2.5", "1", "ApplyBitwiseAndBinaryOperator", 0.0},
  };
  for (const Row& row : rows) {
    // number_from_f64 defines the canonical encoding to match. After the runs only the tag of this
    // Value is read, and the numeric comparison uses row.expect, so nothing depends on a heap
    // number surviving them.
    Value expect = number_from_f64(agent->heap, row.expect);
    std::string plain = std::string("LoadConstant(") + row.left + ")\nStoreConstant(" + row.right + ")\n" + row.op +
                        "\nReturn\n";
    std::string fused = std::string("StoreConstant(") + row.left + ")\nApplyBinaryOperatorWithConstant(" + row.right +
                        ", " + row.op + ")\nReturn\n";
    for (const std::string& body : {plain, fused}) {
      for (bool general : {false, true}) {
        Value got = run(body, general);
        // Comparing tags catches a right number in the wrong encoding, such as 0.5 + 0.5 kept as a
        // double where 1 has another form. It is fatal so that number_to_f64 is never given a
        // value of an unexpected kind.
        ASSERT_EQ(got.tag(), expect.tag()) << body << (general ? " (general)" : "");
        double g = number_to_f64(agent->heap, got);
        // NaN compares unequal to itself, so it needs its own test.
        if (std::isnan(row.expect)) {
          EXPECT_TRUE(std::isnan(g)) << body;
        } else {
          EXPECT_EQ(g, row.expect) << body;
          // 0.0 == -0.0 holds, so the comparison above cannot tell the zeros apart and the sign
          // bit has to be checked as well.
          EXPECT_EQ(std::signbit(g), std::signbit(row.expect)) << body;
        }
      }
    }
  }
}

// A counted loop that steps its counter past the safe-integer range stores
// the Number, never an Integer word outside the range (which would print the
// same digits), on the hot path as on the general one.
TEST_F(OperatorVm, CountedLoopPastTheSafeRangeStoresANumber) {
  // In each body the label @t directly follows the jump, so a taken jump and a fall-through reach
  // the same instruction. That isolates what is written to the counter slot from the outcome of
  // the comparison.
  struct Row {
    const char* body;
    double expect;
  } rows[] = {
      {"LoadConstant(9007199254740991)\nIncrementIndexJumpIfLessThanEqualsIndex(0, 0, @t)\n@t:\n", 9007199254740992.0},
      {"LoadConstant(-9007199254740991)\nDecrementIndexJumpIfGreaterThanEqualsIndex(0, 0, @t)\n@t:\n",
       -9007199254740992.0},
      {"LoadConstant(9007199254740991)\nIncrementIndexJumpIfLessThanConstant(0, 5, @t)\n@t:\n", 9007199254740992.0},
      {"LoadConstant(-9007199254740991)\nDecrementIndexJumpIfGreaterThanConstant(0, -9007199254740994, @t)\n@t:\n",
       -9007199254740992.0},
  };
  for (const Row& row : rows) {
    const Value expect = number_from_f64(agent->heap, row.expect);
    for (bool general : {false, true}) {
      // The counter is read back from its slot, since the stepped value under test is the one
      // stored there.
      const Value got = run(std::string(row.body) + "GetValueFromIndex(0)\nReturn\n", general);
      EXPECT_EQ(got.tag(), expect.tag()) << row.body << (general ? " (general)" : "");
      EXPECT_EQ(number_to_f64(agent->heap, got), row.expect) << row.body;
    }
  }
}

// The unary operators and conversions, hot and general.
TEST(VmOperators, UnaryOperatorsAndConversions) {
  // BitwiseNot gives -x - 1, so 36028797018963968n becomes -36028797018963969n. Numbers are first
  // reduced to 32 bits: 4294967297 becomes 1 and prints -2, while "x" becomes NaN, then 0, and
  // prints -1. BigInts pass through ToNumeric unchanged but make ToNumber throw.
  struct Row {
    const char *operand, *op, *expect;
  } rows[] = {
      {"\"\"", "LogicalNot", "Return: true"},
      {"0", "LogicalNot", "Return: true"},
      {"-0", "LogicalNot", "Return: true"},
      {"NaN", "LogicalNot", "Return: true"},
      {"0n", "LogicalNot", "Return: true"},
      {"null", "LogicalNot", "Return: true"},
      {"undefined", "LogicalNot", "Return: true"},
      {"\"0\"", "LogicalNot", "Return: false"},
      {"36028797018963968n", "LogicalNot", "Return: false"},
      {"0", "UnaryMinus", "Return: -Infinity"},  // through 1 / -0 below
      {"\"5\"", "UnaryMinus", "Return: -5"},
      {"1n", "UnaryMinus", "Return: -1n"},
      {"1n", "BitwiseNot", "Return: -2n"},
      {"-1n", "BitwiseNot", "Return: 0n"},
      {"36028797018963967n", "BitwiseNot", "Return: -36028797018963968n"},
      {"36028797018963968n", "BitwiseNot", "Return: -36028797018963969n"},
      {"-36028797018963969n", "BitwiseNot", "Return: 36028797018963968n"},
      {"4294967297", "BitwiseNot", "Return: -2"},
      {"\"x\"", "BitwiseNot", "Return: -1"},
      {"1n", "ToNumeric", "Return: 1n"},
      {"\" 0x10 \"", "ToNumeric", "Return: 16"},
      {"1n", "ToNumber", "Throw: TypeError: cannot convert bigint to number"},
      {"Symbol(Symbols(0))", "ToNumber", "Throw: TypeError: cannot convert symbol to number"},
      {"Symbol(Symbols(0))", "UnaryMinus", "Throw: TypeError: cannot convert symbol to number"},
      {"true", "ToNumber", "Return: 1"},
      {"9007199254740991", "Increment", "Return: 9007199254740992"},
      {"9007199254740990", "Increment", "Return: 9007199254740991"},
      {"-9007199254740991", "Increment", "Return: -9007199254740990"},
      {"-1", "Increment", "Return: 0"},
      {"-9007199254740991", "Decrement", "Return: -9007199254740992"},
      {"1n", "Increment", "Return: 2n"},
      {"-36028797018963968n", "Decrement", "Return: -36028797018963969n"},
      {"0.5", "Decrement", "Return: -0.5"},
  };
  for (const Row& row : rows) {
    std::string body = std::string("StoreConstant(") + row.operand + ")\n" + row.op + "\n";
    // -0 prints as 0: the unary minus of 0 is told apart by dividing 1 by it.
    if (std::string(row.op) == "UnaryMinus" && std::string(row.operand) == "0") {
      // The 1 is loaded before the body so that it is the left operand, with the negated zero in
      // the result as the divisor. A result of +0 would print Infinity instead of -Infinity.
      body = "LoadConstant(1)\n" + body + "ApplyDivisionBinaryOperator\n";
    }
    for (bool general : {false, true}) {
      RunOptions options;
      options.general = general;
      EXPECT_EQ(first_line(run_program("unary.kbc", program(body), options).out), row.expect)
          << row.op << " " << row.operand << (general ? " (general)" : "");
    }
  }
}

// Typeof, ToObject, the string conversions, ConcatStrings and the type tests.
TEST(VmOperators, ConversionAndStringInstructions) {
  // Two different letters, so a lost, repeated or swapped half changes the joined string. The rows
  // compare the long result inside the program, which keeps the expected output down to a Boolean.
  const std::string long_a(4097, 'a'), long_b(4097, 'b');
  struct Row {
    std::string body, expect;
  } rows[] = {
      {"StoreConstant(null)\nTypeof\n", "Return: \"object\""},
      {"StoreConstant(undefined)\nTypeof\n", "Return: \"undefined\""},
      {"StoreConstant(36028797018963968n)\nTypeof\n", "Return: \"bigint\""},
      {"StoreConstant(1.1)\nTypeof\n", "Return: \"number\""},
      {"StoreConstant(Symbol(Symbols(0)))\nTypeof\n", "Return: \"symbol\""},
      {"StoreConstant(\"\")\nTypeof\n", "Return: \"string\""},
      {"StoreConstant(false)\nTypeof\n", "Return: \"boolean\""},
      {"StoreConstant(undefined)\nToObject\n", "Throw: TypeError: Argument cannot be converted into an object"},
      {"StoreConstant(null)\nToObject\n", "Throw: TypeError: Argument cannot be converted into an object"},
      {"StoreConstant(1)\nToObject\nIsObject\n", "Return: true"},
      {"StoreConstant(1)\nToObject\nToObject\nTypeof\n", "Return: \"object\""},
      {"StoreConstant(Symbol(Symbols(0)))\nToStringSubstitution\n", "Throw: TypeError: Cannot turn Symbol into string"},
      {"StoreConstant(Symbol(Symbols(0)))\nToStringOperand\n", "Throw: TypeError: Cannot turn Symbol into string"},
      {"StoreConstant(-36028797018963969n)\nToStringOperand\n", "Return: \"-36028797018963969\""},
      {"StoreConstant(-0)\nToStringOperand\n", "Return: \"0\""},
      {"StoreConstant(1e+21)\nToStringSubstitution\n", "Return: \"1e+21\""},
      {"StoreConstant(null)\nToStringSubstitution\n", "Return: \"null\""},
      {"ConcatStrings(0)\n", "Return: \"\""},
      {"LoadConstant(\"a\")\nLoadConstant(\"bc\")\nLoadConstant(\"\")\nConcatStrings(3)\n", "Return: \"abc\""},
      {"LoadConstant(\"" + long_a + "\")\nLoadConstant(\"" + long_b + "\")\nConcatStrings(2)\nIsStrictlyEqualConstant(\"" +
           long_a + long_b + "\")\n",
       "Return: true"},
      {"LoadConstant(\"" + long_a + "\")\nStoreConstant(\"" + long_b + "\")\nApplyAdditionBinaryOperator\n"
       "IsStrictlyEqualConstant(\"" + long_a + long_b + "\")\n",
       "Return: true"},
      {"StoreConstant(undefined)\nIsNullOrUndefined\n", "Return: true"},
      {"StoreConstant(false)\nIsNullOrUndefined\n", "Return: false"},
      {"StoreConstant(null)\nIsNull\n", "Return: true"},
      {"StoreConstant(undefined)\nIsNull\n", "Return: false"},
      {"StoreConstant(undefined)\nIsUndefined\n", "Return: true"},
      {"StoreConstant(null)\nIsObject\n", "Return: false"},
  };
  for (const Row& row : rows) {
    for (bool general : {false, true}) {
      RunOptions options;
      options.general = general;
      // The failure message shows only the first 120 characters of the body, because the
      // concatenation rows contain thousands.
      EXPECT_EQ(first_line(run_program("convert.kbc", program(row.body), options).out), row.expect)
          << row.body.substr(0, 120) << (general ? " (general)" : "");
    }
  }
}

// JumpIfResultComparesWithConstant over its kinds (constant 0 is 5).
TEST(VmOperators, ResultComparesWithConstantKinds) {
  // As the rows show, kinds 0 to 3 are <, <=, > and >=, kinds 4 and 6 negate 0 and 2, and 8 and 9
  // are strict equality and its negation; for these, second is the constant's index. Kinds 10 and
  // 11 test the type and its negation, with second as a type number: 0 undefined, 1 Boolean, 2
  // string, 3 symbol, 4 Number, 5 BigInt, 6 null. A type number that matches nothing, such as 9,
  // makes kind 10 false and kind 11 true.
  struct Row {
    const char* value;
    int kind, second;
    // NaN shows why the negated kinds need rows of their own: NaN < 5 is false, so kind 0 does not
    // jump and kind 4 does.
    bool jumps;
  } rows[] = {
      {"3", 0, 0, true},       {"3", 1, 0, true},       {"3", 2, 0, false},      {"3", 3, 0, false},
      {"3", 4, 0, false},      {"3", 6, 0, true},       {"NaN", 0, 0, false},    {"NaN", 4, 0, true},
      {"\"6\"", 2, 0, true}, {"5", 8, 0, true},       {"5", 9, 0, false},      {"\"5\"", 8, 0, false},
      {"3", 10, 4, true},      {"3", 11, 4, false},     {"3", 10, 9, false},     {"3", 11, 9, true},
      {"3", 12, 4, false},     {"null", 10, 6, true},   {"null", 10, 0, false},  {"undefined", 10, 0, true},
      {"1n", 10, 5, true},     {"\"\"", 10, 2, true}, {"true", 10, 1, true},   {"Symbol(Symbols(0))", 10, 3, true},
      {"3", 10, 7, false},     {"1.1", 10, 6, false},
  };
  for (const Row& row : rows) {
    // The first use of 5 makes it constant 0.
    std::string text = std::string("### executable 1: script\nStoreConstant(5)\n") + "StoreConstant(" + row.value + ")\nJumpIfResultComparesWithConstant(" +
                       std::to_string(row.kind) + ", " + std::to_string(row.second) +
                       ", @t)\nStoreConstant(false)\nReturn\n@t:\nStoreConstant(true)\nReturn\n";
    for (bool general : {false, true}) {
      RunOptions options;
      options.general = general;
      EXPECT_EQ(first_line(run_program("kinds.kbc", text, options).out),
                std::string("Return: ") + (row.jumps ? "true" : "false"))
          << row.value << " kind " << row.kind << " " << row.second << (general ? " (general)" : "");
    }
  }
}

// The four orders (and their negations) between Integer pairs, decided on
// the words in the hot path: equal pairs, signs on either side, and the ends
// of the safe-integer range, each against the general path's answer.
TEST(VmOperators, ResultComparesWithIntegerConstantAtTheEdges) {
  // 64-bit integers hold both ends of the safe range exactly, so the C++ comparisons below can
  // serve as the expected answers.
  const std::pair<std::int64_t, std::int64_t> pairs[] = {
      {5, 5}, {-1, 0}, {0, -1}, {-3, -2}, {-2, -3}, {-9007199254740991, 9007199254740991},
      {9007199254740991, -9007199254740991}, {9007199254740991, 9007199254740990}, {9007199254740991, 9007199254740991},
  };
  for (const auto& [value, constant] : pairs) {
    for (int kind = 0; kind < 8; ++kind) {
      const bool holds[] = {value < constant, value <= constant, value > constant, value >= constant};
      // Kinds 4 to 7 are the negations of 0 to 3, so the jump is expected when the relation's
      // truth equals "not negated". For value -1 and constant 0, kind 0 jumps because -1 < 0
      // holds, kind 4 does not, and kind 7 jumps because -1 >= 0 is false. Integers include no
      // NaN, so exactly one of each pair jumps.
      const bool jumps = holds[kind % 4] == (kind < 4);
      std::string text = "### executable 1: script\nStoreConstant(" + std::to_string(constant) + ")\nStoreConstant(" +
                         std::to_string(value) + ")\nJumpIfResultComparesWithConstant(" + std::to_string(kind) +
                         ", 0, @t)\nStoreConstant(false)\nReturn\n@t:\nStoreConstant(true)\nReturn\n";
      for (bool general : {false, true}) {
        RunOptions options;
        options.general = general;
        EXPECT_EQ(first_line(run_program("orders.kbc", text, options).out),
                  std::string("Return: ") + (jumps ? "true" : "false"))
            << value << " kind " << kind << " " << constant << (general ? " (general)" : "");
      }
    }
  }
}

// Each counted-loop opcode, hot and general, at the edges of its relation
// and of the safe-integer range. Slot 0 is the counter, slot 1 the bound of
// the Index forms; a taken jump returns the counter, a fall-through returns
// it with "n" appended.
TEST(VmOperators, CountedLoopFormsAtTheirEdges) {
  // The counter is stepped and stored first, and the new value is then compared. With counter 4
  // and bound 5, < sees 5 < 5 and falls through, giving "5n". When the counter is its own bound,
  // the bound is read after the store: decrementing 4 with >= compares 3 with 3 and jumps, whereas
  // the old 4 would have made it fall through.
  struct Row {
    const char *op, *counter, *bound;
    int b;  // the B operand: -1 the bound as a constant, else a slot
    const char* expect;
  } rows[] = {
      {"IncrementIndexJumpIfLessThanConstant", "3", "5", -1, "4"},
      {"IncrementIndexJumpIfLessThanConstant", "4", "5", -1, "\"5n\""},
      {"IncrementIndexJumpIfLessThanIndex", "3", "5", 1, "4"},
      {"IncrementIndexJumpIfLessThanIndex", "4", "5", 1, "\"5n\""},
      {"IncrementIndexJumpIfLessThanEqualsConstant", "4", "5", -1, "5"},
      {"IncrementIndexJumpIfLessThanEqualsConstant", "5", "5", -1, "\"6n\""},
      {"IncrementIndexJumpIfLessThanEqualsIndex", "4", "5", 1, "5"},
      {"IncrementIndexJumpIfLessThanEqualsIndex", "5", "5", 1, "\"6n\""},
      {"DecrementIndexJumpIfGreaterThanConstant", "7", "5", -1, "6"},
      {"DecrementIndexJumpIfGreaterThanConstant", "6", "5", -1, "\"5n\""},
      {"DecrementIndexJumpIfGreaterThanIndex", "-3", "-5", 1, "-4"},
      {"DecrementIndexJumpIfGreaterThanIndex", "-4", "-5", 1, "\"-5n\""},
      {"DecrementIndexJumpIfGreaterThanEqualsConstant", "6", "5", -1, "5"},
      {"DecrementIndexJumpIfGreaterThanEqualsConstant", "5", "5", -1, "\"4n\""},
      {"DecrementIndexJumpIfGreaterThanEqualsIndex", "6", "5", 1, "5"},
      {"DecrementIndexJumpIfGreaterThanEqualsIndex", "5", "5", 1, "\"4n\""},
      // Steps out of the safe-integer range: the general path stores the Number.
      {"IncrementIndexJumpIfLessThanConstant", "9007199254740991", "5", -1, "\"9007199254740992n\""},
      {"DecrementIndexJumpIfGreaterThanConstant", "-9007199254740991", "-9007199254740994", -1,
       "-9007199254740992"},
      {"DecrementIndexJumpIfGreaterThanEqualsIndex", "-9007199254740991", "0", 1, "\"-9007199254740992n\""},
      // The counter as its own bound holds for <= and >= even past the range.
      {"IncrementIndexJumpIfLessThanEqualsIndex", "9007199254740991", "0", 0, "9007199254740992"},
      {"DecrementIndexJumpIfGreaterThanEqualsIndex", "-9007199254740991", "0", 0, "-9007199254740992"},
      {"IncrementIndexJumpIfLessThanIndex", "9007199254740991", "0", 0, "\"9007199254740992n\""},
      {"IncrementIndexJumpIfLessThanIndex", "4", "0", 0, "\"5n\""},
      {"DecrementIndexJumpIfGreaterThanEqualsIndex", "4", "0", 0, "3"},
      // Bounds and counters that are not Integers.
      {"IncrementIndexJumpIfLessThanIndex", "4", "5.5", 1, "5"},
      {"IncrementIndexJumpIfLessThanEqualsIndex", "4", "\"5\"", 1, "5"},
      {"DecrementIndexJumpIfGreaterThanIndex", "4", "NaN", 1, "\"3n\""},
      {"IncrementIndexJumpIfLessThanConstant", "1.5", "5", -1, "2.5"},
  };
  for (const Row& row : rows) {
    // The Constant forms take the bound's literal text as their operand and the Index forms take a
    // slot number, where 0 makes the counter its own bound. Slot 1 is loaded in either case, so
    // the stack layout is the same for all rows.
    const std::string b = row.b < 0 ? row.bound : std::to_string(row.b);
    // Adding "n" turns the counter into a string on the fall-through path only. The one printed
    // line thus shows both the stored counter and the branch taken: 4 for a jump, "5n" in quotes
    // for a fall-through.
    const std::string text = std::string("### executable 1: script\nLoadConstant(") + row.counter + ")\nLoadConstant(" +
                             row.bound + ")\n" + row.op + "(0, " + b + ", @t)\nLoadFromIndex(0)\n"
                             "StoreConstant(\"n\")\nApplyAdditionBinaryOperator\nReturn\n@t:\nGetValueFromIndex(0)\n"
                             "Return\n";
    for (bool general : {false, true}) {
      RunOptions options;
      options.general = general;
      EXPECT_EQ(first_line(run_program("counted.kbc", text, options).out), std::string("Return: ") + row.expect)
          << row.op << " " << row.counter << " " << row.bound << (general ? " (general)" : "");
    }
  }
}

// A counted loop whose bound slot holds a heap Number stays on the fast path
// (the program ends without a Return, which would take the general path).
TEST(VmOperators, HeapNumberBoundIsDecidedOnTheFastPath) {
  RunOptions options;
  options.stats = true;
  std::string out = run_program("bound.kbc", "### executable 1: script\nLoadConstant(0)\nLoadConstant(1.1)\n@l:\n"
                                             "IncrementIndexJumpIfLessThanIndex(0, 1, @l)\n", options).out;
  // Four instructions are the two loads plus two passes of the loop instruction. The trailing
  // newline in the searched text pins the general count to exactly 0.
  EXPECT_NE(out.find("instructions: 4\ngeneral: 0\n"), std::string::npos) << out;
}

// Arithmetic and relations on two Numbers from script source, in both loop
// modes, collecting at every safepoint (heap doubles move) and with the hot
// paths declined.
TEST(VmNumberFixtures, EveryPathAgrees) { testing_support::expect_fixtures_agree("numbers", 1); }

}  // namespace
}  // namespace kelvo
