/*
 * Compiles functions from strings at run time. The arguments are rooted, converted to strings and
 * joined into one source text, which is parsed, analysed and compiled before a function object is
 * made over the result. User code can run during the string conversions and the prototype lookup,
 * so values needed after them are read back from roots. Once the source record exists no
 * collection may run, and a failed compile removes that record again before the error is returned.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/fundamental_objects/function_constructor.h"

#include <string>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ecmascript_function.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/error.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environments.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/script.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/source_code.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/source_nesting.h"
#include "kelvo-safe/kelvo_vm/ecmascript/syntax_directed_operations/scope_analysis.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/compile_context.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/compile_messages.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/function_declaration_instantiation.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped_collections.h"

namespace kelvo {

namespace {

// What sets one kind apart: the text its source starts with, the default prototype, and the two
// flags the parsed function must match.
struct KindInfo {
  std::string_view prefix;
  PrototypeIntrinsicId fallback;
  bool generator, is_async;
};
KindInfo kind_info(DynamicFunctionKind kind) {
  switch (kind) {
    case DynamicFunctionKind::Normal: return {"function", PrototypeIntrinsicId::FunctionPrototype, false, false};
    case DynamicFunctionKind::Generator:
      return {"function*", PrototypeIntrinsicId::GeneratorFunctionPrototype, true, false};
    case DynamicFunctionKind::Async: return {"async function", PrototypeIntrinsicId::AsyncFunctionPrototype, false, true};
    case DynamicFunctionKind::AsyncGenerator:
      return {"async function*", PrototypeIntrinsicId::AsyncGeneratorFunctionPrototype, true, true};
  }
  // Reached only by a value outside the enumerators, since each of them returns above.
  fatal_unreachable();
}

// The failure of a parse, analysis or compile: the first message as is.
Thrown dynamic_failure(Agent& agent, const azu::DiagList& diagnostics) {
  return dynamic_code_failure(agent, diagnostics, "");
}

// Rewraps the tag and handle without a check, so the caller must already know that v is an object.
Object as_object(Value v) { return Object::make(v.tag(), v.handle()); }

}  // namespace

Completion<Value> function_constructor_create_dynamic(Agent& agent, Object new_target, DynamicFunctionKind kind,
                                                      ArgumentsList parameters, Value body) {
  Heap& heap = agent.heap;
  KindInfo info = kind_info(kind);
  BaseIndex<RealmRecord> realm = agent_current_realm(agent);
  RootScope scope(agent);
  // new_target is next used after the conversions, which can run user code and collect, so it is
  // kept by root and not by handle.
  ScopedIndex target_root = scoped_root_object(agent, new_target);
  // The inputs and their strings stay rooted while conversions run code.
  std::uint32_t inputs = scoped_collection_push(agent, agent.value_vector_pool.take());
  for (Value v : parameters) value_vec_push(agent, inputs, v);
  // The body goes in last, so the vector has at least one element and index count - 1 is the body
  // throughout.
  value_vec_push(agent, inputs, body);
  // The host is asked before any argument is converted, so a refusal comes before a user toString
  // can run.
  if (agent.host_hooks != nullptr) {
    if (std::optional<Value> refused = agent.host_hooks->ensure_can_compile_strings(agent, realm)) {
      return Thrown{*refused};
    }
  }
  std::uint32_t strings = scoped_collection_push(agent, agent.value_vector_pool.take());
  std::uint32_t count = value_vec_len(agent, inputs);
  for (std::uint32_t i = 0; i < count; ++i) {
    // Each input is read from the rooted vector on its own turn, because converting the one before
    // may have collected.
    Value v = *value_vec_get(agent, inputs, i);
    // Strings are taken as they are; anything else goes through to_string, which can throw and so
    // end the whole call before any source is built.
    if (!v.is_string()) {
      QW_TRY(text, to_string(agent, v));
      v = text;
    }
    value_vec_push(agent, strings, v);
  }

  // One buffer of the exact size.
  constexpr std::string_view kName = " anonymous(", kHead = "\n) {\n", kTail = "\n}";
  std::size_t size = info.prefix.size() + kName.size() + kHead.size() + kTail.size();
  for (std::uint32_t i = 0; i < count; ++i) size += string_bytes(heap, *value_vec_get(agent, strings, i)).size();
  // The parameters number count - 1 and so need count - 2 commas. For "a", "b" and "return a+b",
  // count is 3 and there is one comma: 8 + 11 + 5 + 2 fixed bytes, 12 of strings and 1 comma make
  // 39.
  if (count > 2) size += count - 2;
  std::string assembled;
  assembled.reserve(size);
  assembled += info.prefix;
  assembled += kName;
  // Stops one short of the end, leaving the body out of the parameter list; with only a body the
  // list stays empty.
  for (std::uint32_t i = 0; i + 1 < count; ++i) {
    if (i > 0) assembled += ',';
    assembled += string_bytes(heap, *value_vec_get(agent, strings, i));
  }
  // The line break before the parenthesis ends a line comment left open in the last parameter,
  // which would otherwise swallow the rest of the header. The one before the closing brace does
  // the same for the body.
  assembled += kHead;
  assembled += string_bytes(heap, *value_vec_get(agent, strings, count - 1));
  assembled += kTail;
  Value source_string = string_from_wtf8_bytes(heap, assembled);
  RootWord source_root = scoped_root_value_word(agent, source_string);
  // Swapping with a temporary frees the buffer now, where clear() would keep its capacity through
  // the parse and compile.
  std::string().swap(assembled);

  CompileWatch watch(agent);
  SourceText text = source_text_to_utf8(agent, scoped_value_get(agent, source_root));
  // The compile, charged as a step per 16 bytes of source before it runs
  // (the parser also asks the host to interrupt it as it goes).
  if (auto e = agent_charge_bulk(agent, text.text().size() / 16)) return Thrown{*e};
  // Rooted until the source record is made from it, as the prototype lookup in between can run
  // user code.
  RootWord kept_root = scoped_root_value_word(agent, text.source);
  azu::InterruptHook hook = watch.hook();
  // Declared ahead of the parse because the program, the function node and the tables are used
  // until the compile ends, so the store must outlive them.
  azu::AllocationContext store;
  ParseOutcome parsed = parse_source_text(store, text.text(), ParseKind::Script, false, hook);
  if (auto* failed = std::get_if<azu::DiagList>(&parsed)) return dynamic_failure(agent, *failed);
  azu::AstProgram& program = *std::get<azu::AstProgram*>(parsed);
  AnalysisOutcome analysed = analyse_program(program, ParseKind::Script, false, hook);
  if (auto* failed = std::get_if<azu::DiagList>(&analysed)) return dynamic_failure(agent, *failed);
  const azu::semantic::SemanticTables& tables = std::get<azu::semantic::SemanticResult>(analysed).tables;

  // Exactly one function declaration of the kind.
  const azu::Function* function = nullptr;
  // Text that closes the function early is caught here: the body "} function g() {" parses well
  // but gives two statements, so function stays null and the call ends in the SyntaxError below.
  if (program.directives.empty() && program.body.size == 1) {
    std::vector<sdo::ScopedDeclaration> declared = sdo::top_level_var_scoped_declarations(program.body);
    if (declared.size() == 1 && declared[0].kind == sdo::ScopedDeclarationKind::FunctionDeclaration) {
      function = static_cast<const azu::Function*>(declared[0].node);
    }
  }
  // The null test comes first, since the other tests read through the pointer.
  if (function == nullptr || function->generator != info.generator || function->is_async != info.is_async ||
      function->body == nullptr) {
    return Thrown{error_from_static_message(agent, ErrorKind::SyntaxError, "Invalid function source text.")};
  }

  // The prototype is read before anything refers to the new source code, so
  // that a getter that collects finds nothing unrooted.
  QW_TRY(prototype, get_prototype_from_constructor(agent, scoped_object_get(agent, target_root), info.fallback));
  // None: the running realm's default.
  std::optional<ScopedIndex> prototype_root;
  if (!prototype.is_none()) prototype_root = scoped_root_object(agent, prototype);

  // From here code and the compiled entry are held as bare handles that no root covers, so the
  // guard stays in force until the function object has been returned.
  NoGcGuard no_gc(heap);
  BaseIndex<SourceCodeRecord> code = heap_create_source_code(heap, scoped_value_get(agent, kept_root), false);
  CompileBudget budget;
  budget.memory = watch.memory;
  budget.tree = &store.nodes;
  auto ctx = compile_context_new(agent, &budget);
  ctx->tables = &tables;
  ctx->global_rooted = true;
  ctx->entry = EntryKind::Script;
  ctx->strict = false;
  compile_budget_enter(*ctx);
  FunctionTableEntry entry = compile_function_entry(*ctx, *function);
  // A stop by the budget takes precedence over an error the compiler left on the agent.
  std::optional<std::string_view> error = budget.stopped;
  if (!error && agent.pending_compile_error) error = agent.pending_compile_error;
  // Cleared on success and failure alike, so that a later compile does not pick up this one's
  // error.
  agent.pending_compile_error.reset();
  ctx.reset();
  if (error) {
    // The record was made before the compile could fail, so the failure path has to take it off
    // again.
    source_code_pop_newest(heap, code);
    return dynamic_failure(agent, single_diagnostic(*error == compile_messages::kInterrupted ? kInterruptedDiagnostic
                                                                                                : *error));
  }

  OrdinaryFunctionParams params;
  // Three cases: a prototype found through new_target is used, a generator or async kind falls
  // back to the realm's default for that kind, and a normal function leaves the field unset.
  if (prototype_root) {
    params.prototype = scoped_object_get(agent, *prototype_root);
  } else if (kind != DynamicFunctionKind::Normal) {
    params.prototype = realm_intrinsic_default_prototype(heap.get(realm).intrinsics, info.fallback);
  }
  // The scope is the global environment and not the caller's, so a local variable of the calling
  // function is not visible to the new code.
  params.environment = realm_global_environment_handle(agent, realm);
  // The span marks the function's slice of the source text, which Function.prototype.toString cuts
  // out again.
  params.source_start = entry.span_start;
  params.source_end = entry.span_end;
  params.expected_argument_count = entry.expected_arguments;
  params.executable = entry.executable;
  params.kind = static_cast<ECMAScriptFunctionKind>(entry.kind);
  params.strict = entry.strict != 0;
  params.source_code = code.raw();
  BaseIndex<ECMAScriptFunctionRecord> made = ordinary_function_create(agent, params);
  set_function_name(agent, made, property_key_from_text(heap, "anonymous"));
  return ecmascript_function_object(made).value();
}

Completion<Value> function_constructor_from_arguments(Agent& agent, ArgumentsList args, OptionalObject new_target,
                                                      DynamicFunctionKind kind) {
  // A plain call such as Function("return 1") has no new target. The running context's function is
  // the constructor itself, so it stands in, and both forms of call then continue alike.
  if (new_target.is_none()) {
    if (!agent_has_running_context(agent)) panic_agent_corrupted();
    Value active = agent.execution_contexts.back().function;
    if (!active.is_object()) engine_fatal("a function constructor without a new target or an active function");
    new_target = as_object(active);
  }
  Value body = args.empty() ? string_from_static(agent.heap, "") : args.back();
  // The empty test guards the subtraction: with no arguments size() - 1 would wrap. Given "a", "b"
  // and "return a", the first two are parameters and the last is the body.
  ArgumentsList parameters = args.empty() ? args : args.first(args.size() - 1);
  return function_constructor_create_dynamic(agent, new_target, kind, parameters, body);
}

namespace behaviours {

Completion<Value> Function_constructor(Agent& agent, Value, ArgumentsList args, OptionalObject new_target) {
  QW_TRY(f, function_constructor_from_arguments(agent, args, new_target, DynamicFunctionKind::Normal));
  // Reading the handle as an ECMAScriptFunctionRecord holds because the creation step returns only
  // that kind. The "prototype" step is done here and not in the shared code, which also serves
  // generator and async kinds.
  function_prototype_create(agent, BaseIndex<ECMAScriptFunctionRecord>::from_raw(f.handle()));
  return f;
}

}  // namespace behaviours

}  // namespace kelvo
