// The pre-analysis walks called directly: the field-initialiser scan, the
// budget stop, the in-place eval filter and the selection over many
// references.
#include <gtest/gtest.h>

#include <string>

#include "kelvo-safe/azu/azu_semantic/diagnostics.h"
#include "kelvo-safe/azu/azu_semantic/tests/semantic_util.h"
#include "kelvo-safe/kelvo_vm/ecmascript/syntax_directed_operations/contains.h"
#include "kelvo-safe/kelvo_vm/ecmascript/syntax_directed_operations/eval_early_errors.h"
#include "kelvo-safe/kelvo_vm/ecmascript/syntax_directed_operations/scope_analysis.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/function_environment_use.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/kept_captures.h"

namespace kelvo {
namespace {

using namespace azu;
using azu::semantic::test::analyse;

// Runs the syntax walks on parsed snippets and checks their answers: which parts of a function
// environment an expression uses, whether a node kind occurs, how a spent budget ends a walk,
// which early errors an eval keeps, and which captured symbols a function keeps. The tests parse
// with `analyse` and hold its result in a local while they use the tree, node table and scoping
// taken from it. `CountingBudget` is the shared probe, passed by pointer into a walk so the test
// can read afterwards how far it got.
const Class& first_class(const AstProgram& p) { return *p.body[0].as<Class>(); }

// The class compiler's scan: one fresh record per instance-field initialiser.
TEST(FunctionEnvironmentUse, InstanceFieldInitialisers) {
  struct Case {
    const char* field;
    bool this_environment, arguments;
  };
  // `this` read directly in the initialiser sets neither flag, while `this` inside an arrow sets
  // the first. `super.y` and `new.target` set it even without an arrow, and a direct `eval` call
  // sets the arguments flag alone.
  const Case cases[] = {
      {"x = () => this", true, false}, {"x = super.y", true, false}, {"x = eval('1')", false, true},
      {"x = this.y", false, false},    {"x = new.target", true, false},
  };
  for (const Case& c : cases) {
    auto a = analyse(std::string("class A extends B { ") + c.field + "; }");
    const auto* field = first_class(*a.parsed.result.program).body->body[0].as<FieldDefinition>();
    // The walk adds to the record it is given, so a flag left true by one case would spoil the
    // false expectations of the next.
    bc::FunctionEnvironmentUse use;
    bc::function_environment_use_visit_expression(use, field->value);
    EXPECT_EQ(use.uses_this_environment, c.this_environment) << c.field;
    EXPECT_EQ(use.uses_arguments, c.arguments) << c.field;
    // The first case enters an arrow, so the depth has to be back at zero once the walk returns.
    EXPECT_EQ(use.arrow_depth, 0u) << c.field;
  }
}

// Answers true once `limit` nodes are charged, or on the first stack check.
class CountingBudget final : public sdo::WalkBudget {
 public:
  CountingBudget(uint64_t limit, bool stack_out) : limit_(limit), stack_out_(stack_out) {}
  // The refused node is counted too. With a limit of 3, calls one to three return false and leave
  // `charged` at 1, 2 and 3; the fourth returns true with `charged` at 4.
  bool charge_node() override { return ++charged > limit_; }
  bool stack_exhausted() override { return stack_out_; }
  uint64_t charged = 0;

 private:
  uint64_t limit_;
  bool stack_out_;
};

TEST(WalkBudget, StopsTheWalk) {
  // `arguments` is the last node of the statement: a budget spent before it
  // hides it, and the walk charges nothing more once stopped.
  auto a = analyse("f(1, 2, 3, [4, 5], arguments);");
  Statement s = a.parsed.result.program->body[0];
  CountingBudget plenty(1000, false);
  EXPECT_TRUE(sdo::statement_contains(s, sdo::ContainsTarget::ContainsArguments, &plenty));
  uint64_t nodes = plenty.charged;
  CountingBudget short_budget(3, false);
  // A stopped walk answers false, just as it does for an absent node, so the result alone cannot
  // tell the two apart.
  EXPECT_FALSE(sdo::statement_contains(s, sdo::ContainsTarget::ContainsArguments, &short_budget));
  EXPECT_EQ(short_budget.charged, 4u);
  CountingBudget no_stack(1000, true);
  EXPECT_FALSE(sdo::statement_contains(s, sdo::ContainsTarget::ContainsArguments, &no_stack));
  // The walk charges its first node before it asks about the stack, hence one charge and not zero.
  EXPECT_EQ(no_stack.charged, 1u);
  // Guards the premise of the short budget: if three charges covered the whole statement, the
  // false answer above would prove nothing about stopping.
  EXPECT_GT(nodes, 8u);

  bc::FunctionEnvironmentUse use;
  // The environment scan takes the same budget type. Two nodes do not reach `arguments`, so its
  // flag stays unset.
  CountingBudget env_budget(2, false);
  bc::function_environment_use_visit_statement(use, s, &env_budget);
  EXPECT_FALSE(use.uses_arguments);
}

TEST(ContainsWalk, ExpressionEntry) {
  auto a = analyse("(class { [super.x] = 1 }), (() => await_), class extends f(new.target) {};");
  Expression e = a.parsed.result.program->body[0].as<ExpressionStatement>()->expression;
  // `super.x` sits in a computed key and `new.target` in a heritage expression. Both lie outside
  // the members' own bodies, so the walk has to look into them although it meets a class first.
  EXPECT_TRUE(sdo::expression_contains(e, sdo::ContainsTarget::ContainsSuperProperty));
  EXPECT_TRUE(sdo::expression_contains(e, sdo::ContainsTarget::ContainsNewTarget));
  // `await_` is an ordinary identifier, so the name must not be taken for an await expression.
  EXPECT_FALSE(sdo::expression_contains(e, sdo::ContainsTarget::ContainsAwait));
  EXPECT_FALSE(sdo::expression_contains(e, sdo::ContainsTarget::ContainsSuperCall));
}

// The three context-dependent messages, built by the analysis' own
// constructors at the construct's start (the n-th occurrence of `at` in the
// source).
enum class Message { NewTarget, SuperCall, SuperReference, Other };

DiagPtr diagnostic_at(Message m, uint32_t offset) {
  // The end does not fit every construct: `new.target` is ten characters long, yet its cases are
  // still matched with a span of five. The start is what has to be right.
  Span span{offset, offset + 5};
  switch (m) {
    case Message::NewTarget: return semantic::diagnostic_unexpected_new_target(span);
    case Message::SuperCall: return semantic::diagnostic_super_call_outside_constructor(span);
    case Message::SuperReference: return semantic::diagnostic_unexpected_super(span);
    case Message::Other: return semantic::diagnostic_with_statement(span);
  }
  // Each enumerator returns inside the switch, so this is reached just for a value outside the
  // enumeration.
  return nullptr;
}

// Counts occurrences from 1 and resumes the search one character past the last hit. In "class C {
// x = super.y; [super.z] = 1; }" the first "super" is at 14 and the second at 24. A miss records a
// test failure but does not stop the test.
uint32_t offset_of(const std::string& source, const char* at, int nth) {
  size_t pos = source.find(at);
  for (int i = 1; i < nth && pos != std::string::npos; ++i) pos = source.find(at, pos + 1);
  EXPECT_NE(pos, std::string::npos) << at;
  return static_cast<uint32_t>(pos);
}

TEST(EvalEarlyErrors, KeptOnlyWhenMisplacedInsideTheEvalText) {
  struct Case {
    const char* source;
    Message message;
    const char* at;
    int nth;
    bool kept;
  };
  // Arrows, field initialisers, computed keys and class heritage between the construct and the top
  // of the text do not keep the error. An ordinary function, a constructor, a method or a static
  // block does.
  const Case cases[] = {
      {"new.target", Message::NewTarget, "new", 1, false},
      {"() => new.target", Message::NewTarget, "new", 1, false},
      {"function g() { new.target; super.x; }", Message::SuperReference, "super", 1, true},
      {"() => super.x", Message::SuperReference, "super", 1, false},
      {"() => { super(); }", Message::SuperCall, "super", 1, false},
      {"class C extends B { constructor() { super(); } }", Message::SuperCall, "super", 1, true},
      {"({ m() { super.x; } })", Message::SuperReference, "super", 1, true},
      {"class C { static { super.x; } }", Message::SuperReference, "super", 1, true},
      {"class C { x = super.y; [super.z] = 1; }", Message::SuperReference, "super", 1, false},
      {"class C { x = super.y; [super.z] = 1; }", Message::SuperReference, "super", 2, false},
      {"class C extends (() => super.x) {}", Message::SuperReference, "super", 1, false},
      // No node of the message's kinds at the label: kept.
      {"new.target", Message::NewTarget, "target", 1, true},
      {"super.x", Message::NewTarget, "super", 1, true},
      {"new.target", Message::Other, "new", 1, true},
  };
  for (const Case& c : cases) {
    auto a = analyse(c.source);
    sdo::EvalEarlyErrorIndex index(a.tables().nodes);
    DiagPtr d = diagnostic_at(c.message, offset_of(c.source, c.at, c.nth));
    EXPECT_EQ(sdo::keep_eval_early_error(index, *d), c.kept) << c.source << " at " << c.at << " #" << c.nth;
  }
  // Without a label the diagnostic stays.
  auto a = analyse("new.target");
  sdo::EvalEarlyErrorIndex index(a.tables().nodes);
  ParseDiagnostic bare;
  bare.message = DiagText::constant("Unexpected new.target expression");
  EXPECT_TRUE(sdo::keep_eval_early_error(index, bare));
}

TEST(EvalEarlyErrors, RemovesDroppedInPlaceKeepingOrder) {
  std::string source = "new.target; function f() { super.x; } x; () => new.target;";
  auto a = analyse(source);
  DiagList list;
  list.push_back(diagnostic_at(Message::NewTarget, offset_of(source, "new", 1)));
  list.push_back(diagnostic_at(Message::SuperReference, offset_of(source, "super", 1)));
  list.push_back(diagnostic_at(Message::Other, offset_of(source, "x;", 1)));
  list.push_back(diagnostic_at(Message::NewTarget, offset_of(source, "new", 2)));
  DiagList copy;
  // The filter edits the list it is handed, so the budget run gets clones and the original four
  // remain for the full run.
  for (const auto& d : list) copy.push_back(d->clone());
  // A budget spent while indexing keeps everything.
  CountingBudget spent(3, false);
  sdo::remove_dropped_eval_early_errors(a.tables().nodes, copy, &spent);
  EXPECT_EQ(copy.size(), 4u);
  sdo::remove_dropped_eval_early_errors(a.tables().nodes, list);
  std::vector<std::string> after;
  for (const auto& d : list) after.emplace_back(d->text());
  // Both `new.target` errors go, the one at the top and the one inside the arrow. The `super`
  // error stays because a function encloses it, and the last message is not of a kind the filter
  // drops.
  EXPECT_EQ(after, (std::vector<std::string>{
                       "'super' can only be referenced in members of derived classes or object literal expressions.",
                       "'with' statements are not allowed"}));
}

// A captured symbol refused once stays refused however often it is read,
// and does not hide a later good one.
TEST(KeptCaptures, RefusedSymbolReadManyTimes) {
  std::string reads;
  for (int i = 0; i < 2000; ++i) reads += "x;";
  // `x` is assigned again after its initialiser while `k` is just read, which is what separates
  // the refused symbol from the kept one. The 2000 reads of `x` come before the read of `k`.
  auto a = analyse("function outer(k) { var x = 0; x = 1; return function () { while (1) { " + reads + " k; } }; }");
  const auto& program = *a.parsed.result.program;
  const auto* outer = program.body[0].as<Function>();
  // Index 2 is the return statement, after the declaration of `x` and its second assignment.
  // Changing the source above means changing this index.
  const auto* ret = outer->body->statements[2].as<ReturnStatement>();
  const auto* inner = ret->argument.as<Function>();
  auto kept = bc::kept_captures_of_function(inner->body, false, false, inner->scope_id, a.tables().scoping,
                                            a.tables().nodes);
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_EQ(a.tables().scoping.symbol_name(kept[0]), "k");
}

}  // namespace
}  // namespace kelvo
