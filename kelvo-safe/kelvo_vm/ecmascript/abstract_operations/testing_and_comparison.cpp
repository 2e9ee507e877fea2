/*
 * Orders two values by turning objects into primitives first and leaving the comparison to
 * is_less_than_primitive. The four operators reduce to one less-than question: some swap their
 * operands, and the answer is matched against True or False. Conversion order is passed separately
 * from operand order, so a swap does not change whose user code runs first.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/testing_and_comparison.h"

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"

namespace kelvo {

namespace {

Completion<Ordering3> is_less_than(Agent& agent, Value x, Value y, bool left_first) {
  if (!x.is_object() && !y.is_object()) return is_less_than_primitive(agent, x, y);
  Value px, py;
  {
    RootScope scope(agent);
    RootWord roots[2] = {scoped_root_value_word(agent, x), scoped_root_value_word(agent, y)};
    // The operand at `i` becomes its primitive; the other stays rooted.
    auto convert = [&](int i) -> Completion<bool> {
      // Read back from its root, since converting the other operand may have run user code and
      // collected.
      Value v = scoped_value_get(agent, roots[i]);
      if (!v.is_object()) return true;
      QW_TRY(p, value_to_primitive(agent, v, PreferredType::Number));
      roots[i] = scoped_root_value_word(agent, p);
      return true;
    };
    int first = left_first ? 0 : 1;
    QW_TRY(a, convert(first));
    QW_TRY(b, convert(1 - first));
    (void)a;
    (void)b;
    px = scoped_value_get(agent, roots[0]);
    py = scoped_value_get(agent, roots[1]);
  }
  return is_less_than_primitive(agent, px, py);
}

}  // namespace

Completion<Ordering3> is_less_than_x_first(Agent& agent, Value x, Value y) { return is_less_than(agent, x, y, true); }
Completion<Ordering3> is_less_than_y_first(Agent& agent, Value x, Value y) { return is_less_than(agent, x, y, false); }

Completion<bool> relational_operator(Agent& agent, RelationalOp op, Value left, Value right) {
  // a > b is asked as b < a, with y (here a) converted first.
  bool swapped = op == RelationalOp::GreaterThan || op == RelationalOp::LessThanEquals;
  QW_TRY(c, swapped ? is_less_than_y_first(agent, right, left) : is_less_than_x_first(agent, left, right));
  bool inclusive = op == RelationalOp::LessThanEquals || op == RelationalOp::GreaterThanEquals;
  // 3 <= 5 asks 5 < 3, gets False and so holds; an undefined answer, as with NaN, matches neither
  // case.
  return inclusive ? c == Ordering3::False : c == Ordering3::True;
}

}  // namespace kelvo
