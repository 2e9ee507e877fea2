// The operator and comparison table (operators_golden.txt, written by
// make_operator_golden.py) through the plain instructions with and without
// hot paths, and through the fused and compare-and-jump forms; the Number
// encodings of the results; the operator edge fixtures.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/tests/test_support.h"
#include "kelvo-safe/kelvo_vm/tools/kelvo_bc/run.h"

namespace kelvo {
namespace {

using tools::RunOptions;
using tools::run_program;

struct Case {
  std::string op, left, right, expect;
};

std::vector<Case> golden_cases() {
  std::ifstream in(std::string(QM_SOURCE_DIR) + "/kelvo-safe/kelvo_vm/tests/vm/operators_golden.txt", std::ios::binary);
  std::vector<Case> cases;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    Case c;
    std::stringstream s(line);
    std::getline(s, c.op, '\t');
    std::getline(s, c.left, '\t');
    std::getline(s, c.right, '\t');
    std::getline(s, c.expect);
    cases.push_back(c);
  }
  return cases;
}

bool is_arithmetic(const std::string& op) {
  return op != "IsLooselyEqual" && op != "IsStrictlyEqual" && op.find("Than") == std::string::npos;
}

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
  ADD_FAILURE() << "unknown operator " << op;
  return op;
}

std::string program(const std::string& body) { return "### executable 1: script\n" + body + "Return\n"; }

std::string plain_program(const Case& c) {
  return program("LoadConstant(" + c.left + ")\nStoreConstant(" + c.right + ")\n" + plain_instruction(c.op) + "\n");
}

// A Boolean from a jump: `jump` taken gives `taken`.
std::string boolean_by_jump(const std::string& prefix, const std::string& jump, bool taken) {
  std::string t = taken ? "true" : "false", f = taken ? "false" : "true";
  return program(prefix + jump + "\nStoreConstant(" + f + ")\nJump(@end)\n@t:\nStoreConstant(" + t + ")\n@end:\n");
}

// The same case through one of the fused forms, chosen by `variant`.
std::string fused_program(const Case& c, std::size_t variant) {
  const std::string& l = c.left;
  const std::string& r = c.right;
  std::string load_both = "LoadConstant(" + l + ")\nLoadConstant(" + r + ")\n";
  std::string slot_left = "LoadConstant(" + l + ")\n";
  if (is_arithmetic(c.op)) {
    std::string op = plain_instruction(c.op);
    switch (variant % 4) {
      case 0: return program("StoreConstant(" + l + ")\nApplyBinaryOperatorWithConstant(" + r + ", " + op + ")\n");
      case 1: return program(slot_left + "ApplyBinaryOperatorToIndexWithConstant(0, " + r + ", " + op + ")\n");
      case 2:
        return program(slot_left + "StoreConstant(" + r + ")\nApplyBinaryOperatorToIndexWithResult(0, " + op +
                       ", pushed)\nStore\n");
      default:
        return program("LoadConstant(undefined)\n" + slot_left + "StoreConstant(" + r +
                       ")\nApplyBinaryOperatorAndMove(" + op + ", to 0)\nGetValueFromIndex(0)\n");
    }
  }
  if (c.op == "IsStrictlyEqual" || c.op == "IsLooselyEqual") {
    bool strict = c.op == "IsStrictlyEqual";
    std::string name = strict ? "StrictlyEqual" : "LooselyEqual";
    switch (variant % (strict ? 6 : 2)) {
      case 0: return boolean_by_jump(load_both + "Store\n", "JumpIf" + name + "(@t)", true);
      case 1: return boolean_by_jump(load_both + "Store\n", "JumpIfNot" + name + "(@t)", false);
      case 2: return program("StoreConstant(" + l + ")\nIsStrictlyEqualConstant(" + r + ")\n");
      case 3: return boolean_by_jump(slot_left, "JumpIfIndexStrictlyEqualConstant(0, " + r + ", @t)", true);
      case 4: return boolean_by_jump(load_both, "JumpIfIndexNotStrictlyEqualIndex(0, 1, @t)", false);
      default: return boolean_by_jump(load_both, "JumpIfIndexStrictlyEqualIndex(0, 1, @t)", true);
    }
  }
  std::string name = c.op;  // LessThan, LessThanEquals, GreaterThan, GreaterThanEquals
  switch (variant % 6) {
    case 0: return boolean_by_jump(load_both + "Store\n", "JumpIf" + name + "(@t)", true);
    case 1: return boolean_by_jump(load_both + "Store\n", "JumpIfNot" + name + "(@t)", false);
    case 2: return boolean_by_jump(slot_left, "JumpIfIndex" + name + "Constant(0, " + r + ", @t)", true);
    case 3: return boolean_by_jump(slot_left, "JumpIfIndexNot" + name + "Constant(0, " + r + ", @t)", false);
    case 4: return boolean_by_jump(load_both, "JumpIfIndex" + name + "Index(0, 1, @t)", true);
    default: return boolean_by_jump(load_both, "JumpIfIndexNot" + name + "Index(0, 1, @t)", false);
  }
}

std::string first_line(const std::string& s) { return s.substr(0, s.find('\n')); }

// Every case prints its expected line through the plain instruction with and
// without hot paths, and through a fused or jump form (each case takes two
// of the forms, so every form meets every kind of operand).
TEST(VmOperators, GoldenTableInEveryForm) {
  std::vector<Case> cases = golden_cases();
  ASSERT_GT(cases.size(), 20000u) << "operators_golden.txt is missing or cut short";
  std::size_t failures = 0;
  for (std::size_t i = 0; i < cases.size() && failures < 20; ++i) {
    const Case& c = cases[i];
    RunOptions hot, general;
    general.general = true;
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

}  // namespace
}  // namespace kelvo
