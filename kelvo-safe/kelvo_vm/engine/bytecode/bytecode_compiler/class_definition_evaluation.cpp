/*
 * Emits the bytecode that evaluates a class declaration or expression and leaves the constructor F
 * in the result register. compile_class_definition drives the work: it builds the prototype,
 * collects private names, defines F, then walks the elements, emitting public methods at once and
 * deferring fields and static blocks into ClassState. Deferred instance fields go into the
 * constructor's executable or a separate initialiser, while static ones run inline in the
 * surrounding code. Order matters: private names are collected before fields look up their
 * indices, and the constructor compiles after the walk has filled the deferred records. During the
 * walk the prototype and F are the top two stack values.
 */
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/class_definition_evaluation.h"

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "kelvo-safe/azu/azu_semantic/builder.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/ecmascript/syntax_directed_operations/scope_analysis.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/binding_classification.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/binding_initialization.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/block_declaration_instantiation.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/compile_messages.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/expressions.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/finaliser_stack.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/function_declaration_instantiation.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/function_environment_use.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/literals.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/statements.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/executable.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"

namespace kelvo {

namespace {

namespace tag = azu::expr_tag;
namespace misc = azu::misc_tag;
namespace sem = azu::semantic;
namespace msg = compile_messages;

constexpr std::string_view kAutoAccessorsUnsupported = "Class auto-accessors are not supported";
constexpr std::string_view kHeritageNotConstructor = "class heritage is not a constructor";
constexpr std::string_view kHeritageNotObject = "class heritage is not an object or null";

// Accessor does not come from a single element: add_private_member sets it once a getter and a
// setter of the same name have met.
enum class PrivateFieldKind : std::uint8_t { Field = 0, Method = 1, Get = 2, Set = 3, Accessor = 4 };

struct PrivateName {
  PrivateFieldKind kind = PrivateFieldKind::Field;
  // Position in the member's own list (instance or static, fields or methods), not yet the private
  // index that instructions use for statics. An accessor pair keeps the position of whichever half
  // came first.
  std::uint32_t index = 0;
};

// A member of one private category: a field or a method with a body.
struct PrivateMember {
  // Refers into the AST, as the two pointers do. Exactly one of `field` and `method` is set by
  // collect_private_names.
  std::string_view name;
  const azu::FieldDefinition* field = nullptr;
  const azu::MethodDefinition* method = nullptr;
};

// A deferred element: 0 a field with a static name, 1 a private field, 2 a
// field whose key sits in a hidden class-scope binding, 3 a static block.
struct ClassElementRecord {
  std::uint8_t kind = 0;
  std::string_view name;
  std::uint32_t index = 0;
  // Set for kind 2: the name of the binding that holds the key, not the key itself.
  Value hidden;
  // Empty for a field without an initializer, which field_value turns into undefined.
  azu::Expression initializer;
  const azu::ClassStaticBlock* block = nullptr;
};

struct ClassState {
  explicit ClassState(const azu::Class& n) : node(n) {}
  const azu::Class& node;
  // Stays false for a literal `extends null`, which puts no parent on the stack. A heritage that
  // merely evaluates to null still sets it, because that is known only at run time and
  // emit_heritage pushes a parent either way.
  bool derived = false;
  // Tells the exit paths whether there is a private environment to leave.
  bool private_environment = false;
  // Keyed by the name text; only looked up.
  std::unordered_map<std::string_view, PrivateName> private_names;
  // One slot per member, so `get #a` and `set #a` take two slots in a method list but one entry in
  // private_names. A private field is listed here to declare its name and again in the element
  // lists below to run its initializer.
  std::vector<PrivateMember> instance_fields, instance_methods, static_fields, static_methods;
  std::vector<ClassElementRecord> instance_elements, static_elements;
  // Numbers the hidden key bindings across instance and static fields together, so two keys of one
  // class cannot share a binding.
  std::uint32_t hidden_keys = 0;
};

// Answers nothing for a public key. The text comes without its `#`, which
// define_class_private_field puts back when it names a function.
std::optional<std::string_view> private_key(const azu::PropertyName& key) {
  if (key.tag != tag::PropertyPrivate) return std::nullopt;
  return key.as<azu::PrivateIdentifier>()->name;
}

// The code of a class compiles strict; the flag is restored on every exit.
struct StrictScope {
  CompileContext& ctx;
  bool saved;
  explicit StrictScope(CompileContext& c) : ctx(c), saved(c.strict) { c.strict = true; }
  ~StrictScope() { ctx.strict = saved; }
};

// Looked up in the realm that is current while compiling; emit_heritage embeds the object as a
// constant, the parent of a class whose heritage turns out to be null.
Value realm_function_prototype(Agent& agent) {
  return realm_intrinsic_default_prototype(realm_intrinsics(agent, agent_current_realm(agent)),
                                           PrototypeIntrinsicId::FunctionPrototype)
      .value();
}

// A fresh strict context for code of the class that runs as its own
// executable (field initialiser, constructor).
std::unique_ptr<CompileContext> class_code_context(CompileContext& outer, EntryKind entry) {
  auto c = compile_context_new(*outer.agent, outer.budget);
  c->tables = outer.tables;
  c->global_rooted = outer.global_rooted;
  c->free_names = outer.free_names;
  c->strict = true;
  c->entry = entry;
  return c;
}

FunctionCompileRecord constructor_record(const CompileContext& ctx, const azu::Function& function) {
  FunctionCompileRecord record;
  record.kind = FunctionKind::ClassConstructor;
  record.node = &function;
  record.tables = ctx.tables;
  record.global_rooted = ctx.global_rooted;
  record.free_names = ctx.free_names;
  record.strict = true;
  return record;
}

// A class-scope binding of the class name is needed when code inside the
// class can reach it: a direct eval in the class scope, or a reference to
// the class's symbol from inside the class.
bool needs_inner_binding(const azu::Class& node, const CompileContext& ctx) {
  // Without scoping tables an inside reference cannot be ruled out, so the binding is made.
  if (ctx.tables == nullptr) return true;
  const sem::ScopingTables& s = ctx.tables->scoping;
  if ((s.scope_flags(node.scope_id) & sem::scope_bits::HasDirectEval) != 0) return true;
  // Each reference climbs from its own scope towards the root. One in a method goes method scope,
  // class scope, and answers true; one in a statement after the class never meets the class scope
  // and does not count. The caller must have checked that the class has an id.
  for (azu::ReferenceId id : s.symbol_references(node.id->symbol_id)) {
    azu::ScopeId scope = ctx.tables->nodes.scope(s.reference(id).node);
    while (scope.has()) {
      if (scope == node.scope_id) return true;
      azu::ScopeId parent = s.scope_parent(scope);
      if (parent == scope) break;
      scope = parent;
    }
  }
  return false;
}

// --- Private names -----------------------------------------------------------

void add_private_member(ClassState& state, std::vector<PrivateMember>& list, PrivateMember member,
                        PrivateFieldKind kind) {
  // Taken before the push, so the first member of a list gets 0. The member is appended even when
  // its name already exists, because both halves of an accessor pair need their own definition.
  auto index = static_cast<std::uint32_t>(list.size());
  list.push_back(member);
  auto [it, inserted] = state.private_names.try_emplace(member.name, PrivateName{kind, index});
  if (inserted) return;
  PrivateFieldKind first = it->second.kind;
  // A getter and a setter may share a name in either order. Any other repeat is fatal here, so a
  // third accessor of the same name also stops: by then the kind is Accessor.
  bool pair = (first == PrivateFieldKind::Get && kind == PrivateFieldKind::Set) ||
              (first == PrivateFieldKind::Set && kind == PrivateFieldKind::Get);
  if (!pair) fatal_unreachable("duplicate private name");
  it->second.kind = PrivateFieldKind::Accessor;
}

// Sorts the private members into the four lists in source order without emitting code. It must see
// the whole class before the first field is deferred, since defer_field reads the index from
// private_names.
void collect_private_names(ClassState& state, CompileContext& ctx) {
  for (const azu::ClassElement& element : state.node.body->body) {
    if (element.tag == misc::MethodDefinition) {
      const auto* m = element.as<azu::MethodDefinition>();
      std::optional<std::string_view> name = private_key(m->key);
      // A method without a body is only a signature; counting it would reserve a private name that
      // has no definition.
      if (!name || m->value == nullptr || m->value->body == nullptr) continue;
      PrivateFieldKind kind = PrivateFieldKind::Method;
      switch (m->kind) {
        case azu::MethodKind::Constructor: fatal_unreachable("private constructor");
        case azu::MethodKind::Method: kind = PrivateFieldKind::Method; break;
        case azu::MethodKind::Get: kind = PrivateFieldKind::Get; break;
        case azu::MethodKind::Set: kind = PrivateFieldKind::Set; break;
      }
      add_private_member(state, m->is_static ? state.static_methods : state.instance_methods, {*name, nullptr, m},
                         kind);
    } else if (element.tag == misc::FieldDefinition) {
      const auto* f = element.as<azu::FieldDefinition>();
      std::optional<std::string_view> name = private_key(f->key);
      if (!name) continue;
      add_private_member(state, f->is_static ? state.static_fields : state.instance_fields, {*name, f, nullptr},
                         PrivateFieldKind::Field);
    } else if (element.tag == misc::AutoAccessorDefinition) {
      if (private_key(element.as<azu::AutoAccessorDefinition>()->key)) {
        record_unsupported_syntax(ctx, kAutoAccessorsUnsupported);
      }
    }
  }
}

void define_class_private_name(CompileContext& ctx, std::string_view name, bool is_static) {
  // Nothing is added to the constant pool or the code once compilation has stopped.
  if (ctx.stopped()) return;
  std::uint16_t k = limit_field(ctx, constant_pool_add(ctx, binding_name_value(ctx, name)), msg::kTooManyConstants);
  emit_raw(ctx, Op::ClassDefinePrivateProperty, k, is_static ? 1 : 0);
}

void define_class_private_method(CompileContext& ctx, const PrivateMember& member, bool is_static) {
  const azu::MethodDefinition& m = *member.method;
  // The operand holds the kind in its low values and adds 4 for a static member: an instance
  // getter is 1, a static setter is 2 + 4 = 6.
  std::uint16_t code = 0;
  switch (m.kind) {
    case azu::MethodKind::Constructor: fatal_unreachable("private constructor");
    case azu::MethodKind::Method: code = 0; break;
    case azu::MethodKind::Get: code = 1; break;
    case azu::MethodKind::Set: code = 2; break;
  }
  // The method's name travels in the result register, so this has to come directly before the
  // define instruction.
  emit_instruction_with_constant(ctx, Op::StoreConstant, binding_name_value(ctx, member.name));
  emit_define_method(ctx, Op::ClassDefinePrivateMethod, m.value, 0, is_static ? code + 4 : code,
                     method_definition_start(ctx, m.span.start, is_static));
}

// In the fixed order instance fields, instance methods, static fields,
// static methods: the ordinal of a field's definition is its private index.
void define_private_names(const ClassState& state, CompileContext& ctx) {
  // For `#a; #m() {} static #b` the ordinals are 0, 1 and 2. static_private_index computes that
  // same 2 for `#b`, so changing this order means changing that function too.
  for (const PrivateMember& f : state.instance_fields) define_class_private_name(ctx, f.name, false);
  for (const PrivateMember& m : state.instance_methods) define_class_private_method(ctx, m, false);
  for (const PrivateMember& f : state.static_fields) define_class_private_name(ctx, f.name, true);
  for (const PrivateMember& m : state.static_methods) define_class_private_method(ctx, m, true);
}

void exit_private_environment(CompileContext& ctx) {
  // The compile-time entry is popped even where the code is unreachable, to keep the control stack
  // balanced; the instruction itself is needed only if control can get here.
  pop_control(ctx, ControlKind::PrivateEnvironment);
  if (ctx.terminal == 0) emit_instruction(ctx, Op::ExitPrivateEnvironment);
}

// --- Fields ------------------------------------------------------------------

// The field's value into the result register: its initializer (an anonymous
// function takes the field's name) or undefined. False when it always throws.
bool field_value(CompileContext& ctx, const azu::Expression& initializer, std::uint8_t naming) {
  if (!initializer) {
    emit_instruction_with_constant(ctx, Op::StoreConstant, Value::undefined());
    return true;
  }
  // The naming mode says where an anonymous function or class finds its name: 0 in the result
  // register, 1 on the stack top, 2 nowhere. It is set only for such initializers and put back to
  // 2 afterwards, so that it cannot leak into the next expression.
  if (is_anonymous_function_definition(initializer)) ctx.naming = naming;
  bool ok = compile_expression_value(initializer, ctx);
  ctx.naming = 2;
  return ok;
}

// The key is on the stack top, the object below it.
bool define_keyed_field(CompileContext& ctx, const azu::Expression& initializer) {
  // The key is tracked only while the initializer compiles. Forgetting it emits no pop:
  // ObjectDefineProperty still finds the key on the stack, with the value in the result register.
  track_stack_value(ctx);
  bool ok = field_value(ctx, initializer, 1);
  forget_stack_value(ctx);
  if (ok) emit_instruction(ctx, Op::ObjectDefineProperty);
  return ok;
}

bool define_class_field(CompileContext& ctx, std::string_view name, const azu::Expression& initializer) {
  emit_instruction_with_constant(ctx, Op::LoadConstant, binding_name_value(ctx, name));
  return define_keyed_field(ctx, initializer);
}

bool define_class_computed_field(CompileContext& ctx, Value hidden, const azu::Expression& initializer) {
  // Reads the key that defer_field stored when the class was evaluated. The key expression
  // therefore runs once per class, however many instances are made.
  emit_instruction_with_identifier(ctx, Op::ResolveBinding, PropertyKey::from_value_unchecked(hidden));
  emit_instruction(ctx, Op::GetValue);
  emit_instruction(ctx, Op::Load);
  return define_keyed_field(ctx, initializer);
}

bool define_class_private_field(CompileContext& ctx, std::string_view name, std::uint32_t index,
                                const azu::Expression& initializer) {
  // Naming mode 0 expects the name in the result register, so `#x = () => 1` first stores "#x"
  // there. Unlike the public forms, no key is pushed; the field is found by its index.
  if (initializer && is_anonymous_function_definition(initializer)) {
    std::string text = "#" + std::string(name);
    emit_instruction_with_constant(ctx, Op::StoreConstant, string_from_text(ctx.agent->heap, text));
  }
  if (!field_value(ctx, initializer, 0)) return false;
  emit_instruction_with_index(ctx, Op::ClassInitializePrivateValue, limit_field(ctx, index, msg::kTooManyValues));
  return true;
}

// The private index of a static field: after the names of every instance
// field and instance method (the two halves of an accessor pair share one).
std::uint32_t static_private_index(const ClassState& state, std::uint32_t index) {
  // With `#a; get #b; set #b; static #c`, one instance field plus one distinct method name gives
  // 2, so `#c`, at position 0 of its list, gets index 2. Adding the plain size of the method list
  // would count `#b` twice and give 3.
  std::uint32_t names = static_cast<std::uint32_t>(state.instance_fields.size());
  for (std::size_t i = 0; i < state.instance_methods.size(); ++i) {
    bool first = true;
    // `first` turns false when an earlier method has the same name, which also ends the inner
    // loop.
    for (std::size_t j = 0; j < i && first; ++j) first = state.instance_methods[j].name != state.instance_methods[i].name;
    if (first) ++names;
  }
  return index + names;
}

bool define_field(const ClassState& state, CompileContext& ctx, const ClassElementRecord& r, bool is_static) {
  switch (r.kind) {
    case 0: return define_class_field(ctx, r.name, r.initializer);
    case 1:
      // Instance fields are defined before all other private names, so their list position already
      // is their private index.
      return define_class_private_field(ctx, r.name, is_static ? static_private_index(state, r.index) : r.index,
                                        r.initializer);
    case 2: return define_class_computed_field(ctx, r.hidden, r.initializer);
    default: fatal_unreachable();
  }
}

// Defers a field; a key that is neither a static name nor private is
// evaluated (and a computed one converted) now into a hidden binding. False when the key always throws.
bool defer_field(ClassState& state, CompileContext& ctx, const azu::FieldDefinition& f) {
  ClassElementRecord r;
  r.initializer = f.value;
  if (!f.computed && f.key.tag == tag::PropertyIdentifier) {
    r.kind = 0;
    r.name = f.key.as<azu::IdentifierName>()->name;
  } else if (std::optional<std::string_view> name = private_key(f.key)) {
    r.kind = 1;
    r.name = *name;
    // Relies on collect_private_names having run; `at` would throw for a name it had not recorded.
    r.index = state.private_names.at(*name).index;
  } else {
    r.kind = 2;
    // Names run "^0", "^1" and so on. No identifier can start with `^`, so script code cannot name
    // or shadow such a binding, and a nested class may start again at "^0" in its own environment.
    r.hidden = string_from_text(ctx.agent->heap, "^" + std::to_string(state.hidden_keys++));
    PropertyKey hidden = PropertyKey::from_value_unchecked(r.hidden);
    emit_instruction_with_identifier(ctx, Op::CreateImmutableBinding, hidden);
    // On failure no record is pushed, and the caller gives up on the whole class. Literal keys
    // that are not identifiers, such as strings and numbers, also pass through here.
    if (!compile_expression_value(azu::retag<azu::Expression>(f.key), ctx)) return false;
    // A computed key converts once, here, in element order; the stored
    // string or symbol then defines each instance's field without script code.
    if (f.computed) emit_instruction(ctx, Op::ToPropertyKey);
    emit_instruction_with_identifier(ctx, Op::ResolveBinding, hidden);
    emit_instruction(ctx, Op::InitializeReferencedBinding);
  }
  (f.is_static ? state.static_elements : state.instance_elements).push_back(r);
  return true;
}

// --- Static blocks -------------------------------------------------------------

bool needs_environment_binding(CompileContext& ctx, const azu::BindingIdentifier& id) {
  // Reads ctx.tables directly, so static blocks can be compiled only in a context that has scoping
  // tables.
  return scoping_find_symbol_binding(*ctx.tables, id.symbol_id, &ctx);
}

// Visits the top level of the list alone: declarations in nested blocks belong to those blocks.
// Function declarations are left out because the static block binds them like vars. Destructuring
// patterns report each name they bind.
template <class F>
void for_each_lexical_name(const azu::List<azu::Statement>& body, F&& action) {
  for (const azu::Statement& s : body) {
    if (s.tag == azu::stmt_tag::VariableDeclaration) {
      const auto* d = s.as<azu::VariableDeclaration>();
      if (d->kind == azu::VariableDeclarationKind::Var) continue;
      bool constant = d->kind == azu::VariableDeclarationKind::Const;
      for (const azu::VariableDeclarator& v : d->declarations) {
        sdo::bound_names(v.id, [&](const azu::BindingIdentifier& id) { action(id, constant); });
      }
    } else if (s.tag == azu::stmt_tag::ClassDeclaration) {
      const auto* k = s.as<azu::Class>();
      // A class declaration's outer name can be reassigned, so it is reported as not constant.
      if (k->id) action(*k->id, false);
    }
  }
}

bool compile_static_block(CompileContext& ctx, const azu::ClassStaticBlock& block) {
  // Collects what the bindings below set up, so that one call after the body can undo it all.
  BlockScopeRecords records;
  std::vector<std::string_view> seen;
  std::vector<const azu::Function*> functions = function_declarations_in(block.body);
  for (const azu::Statement& s : block.body) {
    sdo::for_each_var_declared_name(
        s, [&](const azu::BindingIdentifier& id) { bind_static_block_var_name(ctx, records, seen, id); });
  }
  // Function declarations are var-scoped in the block: bound like its vars.
  for (const azu::Function* f : functions) bind_static_block_var_name(ctx, records, seen, *f->id);
  // Each block's lexical bindings live in an environment of the block, so
  // that two blocks declaring the same name do not share one.
  bool entered = std::find(records.begin(), records.end(), kRecordEnvironment) != records.end();
  // The block enters at most one environment. If binding the vars already entered one, it is
  // reused; otherwise the first lexical name that needs an environment enters it, and a block with
  // no such name enters none.
  for_each_lexical_name(block.body, [&](const azu::BindingIdentifier& id, bool constant) {
    if (!entered && needs_environment_binding(ctx, id)) {
      enter_declarative_environment(ctx);
      records.push_back(kRecordEnvironment);
      entered = true;
    }
    bind_static_block_lexical_name(ctx, records, id, constant);
  });
  // Functions get their values before the first statement compiles, so a call placed above the
  // declaration works.
  for (const azu::Function* f : functions) {
    ctx.naming = 2;
    instantiate_function_expression(ctx, *f);
    emit_put_value(semantic_symbol_reference_resolve(*f->id, ctx), ctx);
  }
  StatementResult result = compile_statement_list(block.body, ctx);
  // Runs for an abrupt body as well, so the block's records never outlive it at compile time.
  drop_block_scope_records(ctx, records);
  return result.kind != StatementResult::Kind::Abrupt;
}

void exit_class_static_element_environment(CompileContext& ctx) {
  // Reverse of the order in which compile_static_elements pushes the two entries. Both are popped
  // even in unreachable code, where only the instructions are left out.
  pop_control(ctx, ControlKind::VariableEnvironment);
  pop_control(ctx, ControlKind::DeclarativeEnvironment);
  if (ctx.terminal != 0) return;
  emit_instruction(ctx, Op::ExitVariableEnvironment);
  emit_instruction(ctx, Op::ExitDeclarativeEnvironment);
}

// Static fields and blocks in element order, F on the stack top.
bool compile_static_elements(const ClassState& state, CompileContext& ctx) {
  // One instruction enters two environments, hence the two control entries after it and the two
  // exit instructions at the end.
  emit_instruction(ctx, Op::EnterClassStaticElementEnvironment);
  ControlStackEntry declarative;
  declarative.kind = ControlKind::DeclarativeEnvironment;
  push_control(ctx, declarative);
  ControlStackEntry variable;
  variable.kind = ControlKind::VariableEnvironment;
  push_control(ctx, variable);
  bool ok = true;
  for (const ClassElementRecord& r : state.static_elements) {
    // Stops at the first element that always throws, since nothing after it can run. The
    // environments are still left below before the failure is reported.
    ok = r.kind == 3 ? compile_static_block(ctx, *r.block) : define_field(state, ctx, r, true);
    if (!ok) break;
  }
  exit_class_static_element_environment(ctx);
  return ok;
}

// --- Instance fields and the constructor --------------------------------------

// The instance field code on `this`; answers whether an initializer reaches
// the this environment or `arguments`.
bool emit_instance_fields(const ClassState& state, CompileContext& ctx) {
  // The initializers are scanned before any code is emitted, because compile_constructor uses the
  // answer to choose between inlined and separate field code.
  bc::FunctionEnvironmentUse use;
  for (const ClassElementRecord& r : state.instance_elements) {
    if (r.initializer) bc::function_environment_use_visit_expression(use, r.initializer);
  }
  emit_instruction(ctx, Op::ResolveThisBinding);
  // `this` stays on the stack as the object each field is defined on, and goes back to the result
  // register at the end.
  push_result_value(ctx);
  // Comes before all field initializers, so that one of them can already call a private method of
  // the same object. A class with private methods but no fields needs it too.
  if (!state.instance_fields.empty() || !state.instance_methods.empty()) {
    emit_instruction(ctx, Op::ClassInitializePrivateElements);
  }
  for (const ClassElementRecord& r : state.instance_elements) {
    if (!define_field(state, ctx, r, false)) break;
  }
  pop_stack_into_result(ctx);
  return use.uses_this_environment || use.uses_arguments;
}

void end_function(CompileContext& ctx) {
  // Skipped when control cannot reach the end of the code.
  if (!ctx.statement_body && !ctx.terminal) emit_instruction(ctx, Op::Return);
}

// Compiles the constructor (explicit or default) with the instance fields;
// answers the explicit constructor's executable (0 for a default one, whose
// class record is filled in).
std::uint32_t compile_constructor(const ClassState& state, CompileContext& ctx, const azu::MethodDefinition* ctor,
                                  std::uint32_t class_record) {
  // Private methods count even though they are never deferred: each instance must still receive
  // them through ClassInitializePrivateElements.
  bool instance_elements =
      !state.instance_elements.empty() || !state.instance_fields.empty() || !state.instance_methods.empty();
  if (!instance_elements) {
    if (ctor != nullptr) return compile_function_executable(ctx, constructor_record(ctx, *ctor->value));
    return 0;
  }
  auto fields = class_code_context(ctx, EntryKind::FieldInitialiser);
  // If the budget refuses, the context is finished as it stands and neither field code nor a
  // constructor body is compiled into it.
  if (!compile_budget_enter(*fields)) return compile_context_finish(std::move(fields));
  bool environment_use = emit_instance_fields(state, *fields);
  if (ctor == nullptr) {
    std::uint32_t initialiser = compile_context_finish(std::move(fields));
    // A default constructor has no body to hold the field code, so its class record points to the
    // initialiser instead.
    if (class_record < ctx.classes.size()) ctx.classes[class_record].executable = initialiser;
    return 0;
  }
  FunctionCompileRecord record = constructor_record(ctx, *ctor->value);
  if (state.derived || environment_use) {
    // The initialiser runs as code of its own: once super(...) has bound
    // this, or, in a base class whose field code reaches the this
    // environment or a direct eval, before the parameters are bound.
    std::uint32_t initialiser = compile_context_finish(std::move(fields));
    auto body = class_code_context(ctx, EntryKind::Function);
    body->derived_constructor_initialiser = initialiser;
    if (compile_budget_enter(*body)) {
      compile_function_body(*body, record);
      end_function(*body);
    }
    return compile_context_finish(std::move(body));
  }
  // A base class binds its parameters after the fields are defined.
  fields->entry = EntryKind::Function;
  fields->environment_need = static_cast<std::uint8_t>(compile_function_body(*fields, record));
  end_function(*fields);
  return compile_context_finish(std::move(fields));
}

// --- The class -------------------------------------------------------------------

// Pushes the key of a public method: a static name or string as a constant,
// any other key by value. False when the key always throws.
bool push_method_key(CompileContext& ctx, const azu::MethodDefinition& m) {
  if (!m.computed && m.key.tag == tag::PropertyIdentifier) {
    emit_instruction_with_constant(ctx, Op::LoadConstant,
                                   binding_name_value(ctx, m.key.as<azu::IdentifierName>()->name));
    return true;
  }
  if (!m.computed && m.key.tag == tag::StringLiteral) {
    const auto* s = m.key.as<azu::StringLiteral>();
    emit_instruction_with_constant(ctx, Op::LoadConstant,
                                   string_from_source_literal(*ctx.agent, s->value, s->lone_surrogates));
    return true;
  }
  // The key's code may be any expression. Its value is pushed above the prototype and F, where the
  // define instruction expects it.
  if (!compile_expression_value(azu::retag<azu::Expression>(m.key), ctx)) return false;
  emit_instruction(ctx, Op::Load);
  return true;
}

// The heritage value in the result register becomes [prototype, parent].
void emit_heritage(CompileContext& ctx) {
  Heap& heap = ctx.agent->heap;
  // Keeps the heritage on the stack while the result register is overwritten by the test.
  emit_instruction(ctx, Op::LoadCopy);
  emit_instruction(ctx, Op::IsNull);
  std::uint32_t not_null = emit_jump(ctx, Op::JumpIfNot);
  // Null heritage, stack from the bottom: [null] becomes [null, object], is swapped, and Store
  // leaves [object] with null in the result register as the prototype to set.
  emit_instruction(ctx, Op::ObjectCreate);
  emit_instruction(ctx, Op::Swap);
  emit_instruction(ctx, Op::Store);
  emit_instruction(ctx, Op::ObjectSetPrototype);
  // Function.prototype stands in for the parent, so both paths meet with the same two values on
  // the stack.
  emit_instruction_with_constant(ctx, Op::LoadConstant, realm_function_prototype(*ctx.agent));
  std::uint32_t end = emit_jump(ctx, Op::Jump);
  bind_jump_here(ctx, not_null);
  emit_instruction(ctx, Op::StoreCopy);
  emit_instruction(ctx, Op::IsConstructor);
  std::uint32_t constructor = emit_jump(ctx, Op::JumpIfTrue);
  // Takes the heritage off the stack before the error is thrown; the message goes through the
  // result register.
  emit_instruction(ctx, Op::Store);
  emit_instruction_with_constant(ctx, Op::StoreConstant, string_from_text(heap, kHeritageNotConstructor));
  emit_instruction_with_index(ctx, Op::ThrowError, static_cast<std::uint32_t>(ErrorKind::TypeError));
  bind_jump_here(ctx, constructor);
  emit_instruction(ctx, Op::StoreCopy);
  (void)emit_get_value(emit_static_property_reference("prototype", ctx), ctx);
  // The parent's `prototype` may be an object or null. Null skips the check with the value still
  // on the stack; anything else is popped, verified and pushed again, so both paths reach the join
  // at equal depth.
  emit_instruction(ctx, Op::LoadCopy);
  emit_instruction(ctx, Op::IsNull);
  std::uint32_t null_prototype = emit_jump(ctx, Op::JumpIfTrue);
  emit_instruction(ctx, Op::Store);
  emit_instruction_with_identifier(ctx, Op::VerifyIsObject,
                                   PropertyKey::from_value_unchecked(string_from_text(heap, kHeritageNotObject)));
  emit_instruction(ctx, Op::Load);
  bind_jump_here(ctx, null_prototype);
  // From [parent, its prototype] the steps leave [parent, object] with the parent's prototype in
  // the result register; the last Swap gives [object, parent], matching the null path.
  emit_instruction(ctx, Op::ObjectCreate);
  emit_instruction(ctx, Op::Swap);
  emit_instruction(ctx, Op::Store);
  emit_instruction(ctx, Op::ObjectSetPrototype);
  emit_instruction(ctx, Op::Swap);
  bind_jump_here(ctx, end);
}

const azu::MethodDefinition* constructor_element(const azu::Class& node) {
  for (const azu::ClassElement& element : node.body->body) {
    if (element.tag != misc::MethodDefinition) continue;
    const auto* m = element.as<azu::MethodDefinition>();
    if (m->kind == azu::MethodKind::Constructor) return m;
  }
  return nullptr;
}

// Leaves the environments of a class whose code stops at an element that
// always throws (the prototype and F, or F alone, still tracked).
Outcome class_throws(const ClassState& state, CompileContext& ctx, std::uint32_t stack_values) {
  while (stack_values-- > 0) pop_stack_discard(ctx);
  // Reverse of entry: the private environment was entered inside the class's declarative one, so
  // it is left first.
  if (state.private_environment) exit_private_environment(ctx);
  exit_declarative_environment(ctx);
  return Outcome::AlwaysThrows;
}

}  // namespace

Outcome compile_class_definition(const azu::Class& node, CompileContext& ctx) {
  StrictScope strict(ctx);
  ClassState state(node);
  // The naming mode is read once and cleared before any inner expression compiles; otherwise an
  // anonymous function in the heritage or a key could take the name meant for this class.
  std::uint8_t saved_naming = ctx.naming;
  ctx.naming = 2;
  enter_declarative_environment(ctx);

  // The name: a static one, or the contextual name pushed now.
  std::optional<Value> static_name;
  bool inner_binding = false;
  bool dynamic_name = false;
  if (node.id) {
    static_name = binding_name_value(ctx, node.id->name);
    if (needs_inner_binding(node, ctx)) {
      // Created before the heritage and keys are evaluated but initialised only after the element
      // walk. Code that reads the class name in between finds an uninitialised binding, while
      // static fields and blocks see the finished class.
      emit_instruction_with_identifier(ctx, Op::CreateImmutableBinding, binding_name_key(ctx, node.id->name));
      inner_binding = true;
    }
  } else if (saved_naming != 2) {
    // In mode 1 the name on the stack belongs to the caller, so it is copied and the class pushes
    // one of its own. In mode 0 it is already in the result register.
    if (saved_naming == 1) emit_instruction(ctx, Op::StoreCopy);
    emit_instruction(ctx, Op::Load);
    track_stack_value(ctx);
    dynamic_name = true;
  }

  // The prototype object and, for a heritage, the constructor's parent.
  if (!node.super_class) {
    if (dynamic_name) forget_stack_value(ctx);
    emit_instruction(ctx, Op::ObjectCreate);
  } else if (node.super_class.tag == tag::NullLiteral) {
    if (dynamic_name) forget_stack_value(ctx);
    emit_instruction(ctx, Op::ObjectCreate);
    emit_instruction_with_constant(ctx, Op::StoreConstant, Value::null());
    emit_instruction(ctx, Op::ObjectSetPrototype);
  } else {
    // The pushed name lies below whatever the heritage expression puts on the stack, so it stays
    // tracked until that expression is compiled.
    bool ok = compile_expression_value(node.super_class, ctx);
    if (dynamic_name) forget_stack_value(ctx);
    if (!ok) {
      exit_declarative_environment(ctx);
      return Outcome::AlwaysThrows;
    }
    emit_heritage(ctx);
    state.derived = true;
  }

  const azu::MethodDefinition* ctor = constructor_element(node);
  collect_private_names(state, ctx);
  if (!state.private_names.empty()) {
    // Sized by distinct names, so an accessor pair counts once.
    emit_instruction_with_index(ctx, Op::EnterPrivateEnvironment,
                                limit_field(ctx, state.private_names.size(), msg::kTooManyValues));
    ControlStackEntry entry;
    entry.kind = ControlKind::PrivateEnvironment;
    push_control(ctx, entry);
    state.private_environment = true;
  }

  // [prototype, parent?, name]
  if (!dynamic_name) {
    emit_instruction_with_constant(ctx, Op::LoadConstant, static_name ? *static_name : binding_name_value(ctx, ""));
  } else if (state.derived) {
    // The name was pushed first, giving [name, prototype, parent]. The parent waits in the result
    // register while the lower two swap, then goes back and swaps once more: [prototype, parent,
    // name].
    emit_instruction(ctx, Op::Store);
    emit_instruction(ctx, Op::Swap);
    emit_instruction(ctx, Op::Load);
    emit_instruction(ctx, Op::Swap);
  } else {
    emit_instruction(ctx, Op::Swap);
  }

  // The constructor: F into the result register, the prototype stays.
  std::uint32_t ctor_entry = 0xFFFFFFFFu;
  std::uint32_t class_record = 0xFFFFFFFFu;
  if (ctor != nullptr) {
    if (ctor->value == nullptr || ctor->value->body == nullptr) {
      engine_fatal("ECMAScriptFunction cannot refer to a TypeScript function declaration");
    }
    FunctionDefinition d = instantiate_ordinary_function_object(FunctionKind::ClassConstructor, *ctor->value, 0, true);
    FunctionTableEntry entry;
    entry.kind = d.kind;
    entry.strict = 1;
    // A class's source text is the whole class.
    entry.span_start = node.span.start;
    entry.span_end = node.span.end;
    entry.expected_arguments = d.expected_argument_count;
    entry.name_state = 2;
    entry.node_flag = static_cast<std::uint8_t>(static_cast<std::uint8_t>(ctor->value->kind) & 1);
    // The index the new entry will get, so it has to be read before the entry is appended. If
    // compilation has stopped it keeps the sentinel, and the late write of the executable below is
    // skipped.
    if (!ctx.stopped()) ctor_entry = static_cast<std::uint32_t>(ctx.functions.size());
    emit_instruction_with_function(ctx, Op::ClassDefineConstructor, entry, state.derived ? 1 : 0);
  } else {
    // The record is reserved now: classes nested in keys or static code
    // append theirs before this one is complete.
    class_record = static_cast<std::uint32_t>(ctx.classes.size());
    ctx.classes.push_back(ClassRecord{0, static_cast<std::uint8_t>(state.derived ? 1 : 0)});
    emit_instruction_with_index(ctx, Op::ClassDefineDefaultConstructor,
                                limit_field(ctx, class_record, msg::kTooManyClasses));
  }
  // The prototype was left on the stack by the define instruction; F goes above it. The next steps
  // and class_throws rely on this pair.
  track_stack_value(ctx);
  push_result_value(ctx);

  define_private_names(state, ctx);

  // Methods and accessors in source order; fields and blocks deferred.
  bool prototype_on_top = false;
  for (const azu::ClassElement& element : node.body->body) {
    switch (element.tag) {
      case misc::MethodDefinition: {
        const auto* m = element.as<azu::MethodDefinition>();
        // The constructor is already defined, and private methods were handled by
        // define_private_names.
        if (m->kind == azu::MethodKind::Constructor || private_key(m->key)) break;
        // Static methods need F on top, others the prototype. With F on top at first, `static a()
        // {}` emits no swap, a following `b() {}` emits one, and a further instance method none.
        if (m->is_static == prototype_on_top) emit_instruction(ctx, Op::Swap);
        if (!push_method_key(ctx, *m)) return class_throws(state, ctx, 2);
        Op op = m->kind == azu::MethodKind::Get   ? Op::ObjectDefineGetter
                : m->kind == azu::MethodKind::Set ? Op::ObjectDefineSetter
                                                  : Op::ObjectDefineMethod;
        emit_define_method(ctx, op, m->value, 0, 0, method_definition_start(ctx, m->span.start, m->is_static));
        prototype_on_top = !m->is_static;
        break;
      }
      case misc::FieldDefinition:
        // Only the key is evaluated here, in its place among the method keys; the initializer
        // waits for the constructor or the static code.
        if (!defer_field(state, ctx, *element.as<azu::FieldDefinition>())) return class_throws(state, ctx, 2);
        break;
      case misc::ClassStaticBlock: {
        ClassElementRecord r;
        r.kind = 3;
        r.block = element.as<azu::ClassStaticBlock>();
        state.static_elements.push_back(r);
        break;
      }
      case misc::AutoAccessorDefinition: record_unsupported_syntax(ctx, kAutoAccessorsUnsupported); break;
      default: fatal_unreachable();
    }
  }
  // Brings the prototype to the top whichever object the last method left there, so that the
  // discard removes it and F remains.
  if (!prototype_on_top) emit_instruction(ctx, Op::Swap);
  pop_stack_discard(ctx);

  if (static_name && inner_binding) {
    emit_instruction(ctx, Op::StoreCopy);
    emit_instruction_with_identifier(ctx, Op::ResolveBinding, binding_name_key(ctx, node.id->name));
    emit_instruction(ctx, Op::InitializeReferencedBinding);
  }
  // Has to follow the walk, which completes the list of instance elements. The executable is then
  // written into the function entry reserved earlier; a default constructor has no such entry.
  std::uint32_t ctor_executable = compile_constructor(state, ctx, ctor, class_record);
  if (ctor_entry < ctx.functions.size()) ctx.functions[ctor_entry].executable = ctor_executable;

  // The prototype is already gone, so only F is left to discard.
  if (!state.static_elements.empty() && !compile_static_elements(state, ctx)) return class_throws(state, ctx, 1);

  pop_stack_into_result(ctx);
  if (state.private_environment) exit_private_environment(ctx);
  exit_declarative_environment(ctx);

  // Done after the class's own environment is left, so the name resolves to the surrounding
  // declaration and not to the inner binding. F is saved on the stack meanwhile and ends in the
  // result register again.
  if (node.kind == azu::ClassKind::Declaration && node.id) {
    push_result_copy(ctx);
    emit_initialize_binding(semantic_symbol_reference_resolve(*node.id, ctx), ctx);
    pop_stack_into_result(ctx);
  }
  return Outcome::Normal;
}

}  // namespace kelvo
