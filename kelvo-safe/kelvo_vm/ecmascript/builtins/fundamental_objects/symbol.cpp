/*
 * Implements the Symbol functions over two stores: symbol records on the heap and the agent's
 * global symbol registry, a list searched from front to back. Symbol.for is the one function here
 * that adds to the registry; keyFor and symbol_is_registered search it by symbol. The prototype
 * methods first unwrap their receiver through this_symbol_value, so a wrong receiver throws before
 * a description is read.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/fundamental_objects/symbol.h"

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"

namespace kelvo {

namespace {

// thisSymbolValue: a Symbol, or the Symbol a wrapper holds.
Completion<Value> this_symbol_value(Agent& agent, Value v) {
  if (v.tag() == Tag::Symbol) return v;
  if (v.tag() == Tag::PrimitiveObject) {
    Value wrapped = agent.heap.get(BaseIndex<PrimitiveObjectRecord>::from_raw(v.handle())).value;
    if (wrapped.tag() == Tag::Symbol) return wrapped;
  }
  return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "this is not a symbol")};
}

// The description, or undefined when the symbol has none.
Value symbol_description(Agent& agent, Value symbol) {
  // Symbol_constructor stores a default Value when there is no description. That is not a string,
  // so it becomes undefined here, while an empty string is a string and is answered as it is.
  Value d = agent.heap.get(BaseIndex<SymbolHeapData>::from_raw(symbol.handle())).description;
  return d.is_string() ? d : Value::undefined();
}

}  // namespace

bool symbol_is_registered(const Agent& agent, Value symbol) {
  for (const GlobalSymbolEntry& e : agent.global_symbol_registry) {
    if (e.symbol == symbol) return true;
  }
  return false;
}

namespace behaviours {

Completion<Value> Symbol_constructor(Agent& agent, Value, ArgumentsList arguments, OptionalObject new_target) {
  if (!new_target.is_none()) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Symbol is not a constructor")};
  }
  Value description = arguments.empty() ? Value::undefined() : arguments[0];
  // Symbol() and Symbol(undefined) both give a symbol without a description. Symbol(null) goes on
  // to the conversion and is described as "null".
  if (description.is_undefined()) return agent.heap.create_symbol(Value());
  QW_TRY(text, to_string(agent, description));
  return agent.heap.create_symbol(text);
}

Completion<Value> Symbol_for(Agent& agent, Value, ArgumentsList arguments) {
  // The conversion can run user code, which may itself call Symbol.for, so it has to finish before
  // the registry is searched. With no argument the key is the text "undefined".
  QW_TRY(key, to_string(agent, arguments.empty() ? Value::undefined() : arguments[0]));
  // Equal texts meet in one entry whether each is inline or on the heap.
  std::string_view text = string_bytes(agent.heap, key);
  for (const GlobalSymbolEntry& e : agent.global_symbol_registry) {
    // Equal words settle the match at once; otherwise the bytes are compared.
    if (e.key == key || string_bytes(agent.heap, e.key) == text) return e.symbol;
  }
  Value symbol = agent.heap.create_symbol(key);
  agent.global_symbol_registry.push_back(GlobalSymbolEntry{key, symbol});
  return symbol;
}

Completion<Value> Symbol_keyFor(Agent& agent, Value, ArgumentsList arguments) {
  Value sym = arguments.empty() ? Value::undefined() : arguments[0];
  if (sym.tag() != Tag::Symbol) {
    return Thrown{error_from_static_message(agent, ErrorKind::TypeError, "Symbol.keyFor argument is not a symbol")};
  }
  for (const GlobalSymbolEntry& e : agent.global_symbol_registry) {
    if (e.symbol == sym) return e.key;
  }
  return Value::undefined();
}

Completion<Value> get_Symbol_prototype_description(Agent& agent, Value this_value, ArgumentsList) {
  QW_TRY(symbol, this_symbol_value(agent, this_value));
  return symbol_description(agent, symbol);
}

Completion<Value> Symbol_prototype_toString(Agent& agent, Value this_value, ArgumentsList) {
  QW_TRY(symbol, this_symbol_value(agent, this_value));
  return symbol_descriptive_string(agent, symbol);
}

Completion<Value> Symbol_prototype_valueOf(Agent& agent, Value this_value, ArgumentsList) {
  return this_symbol_value(agent, this_value);
}

}  // namespace behaviours

}  // namespace kelvo
