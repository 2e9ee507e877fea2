#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/split_functions.h"

#include <algorithm>
#include <type_traits>
#include <vector>

#include "kelvo-safe/azu/azu_ast/visit.h"
#include "kelvo-safe/azu/azu_parser/parser.h"

namespace kelvo {

namespace {

namespace sem = azu::semantic;

bool simple_parameters(const azu::FormalParameters& params) {
  if (params.rest != nullptr) return false;
  for (const azu::FormalParameter& p : params.items) {
    if (p.pattern.tag != azu::misc_tag::BindingIdentifier || p.initializer) return false;
  }
  return true;
}

// No parameter, the rest included, carries decorators.
bool undecorated(const azu::FormalParameters& params) {
  if (params.rest != nullptr && !params.rest->decorators.empty()) return false;
  for (const azu::FormalParameter& p : params.items) {
    if (!p.decorators.empty()) return false;
  }
  return true;
}

// Parameters of a function's own kinds (patterns, initialisers and a rest
// too), without decorators.
bool plain_parameters(const azu::FormalParameters* params) {
  if (params == nullptr || (params->kind != azu::FormalParameterKind::FormalParameter &&
                            params->kind != azu::FormalParameterKind::UniqueFormalParameters)) {
    return false;
  }
  return undecorated(*params);
}

bool is_plain(const azu::Function& f) {
  return f.body != nullptr && !f.generator && !f.is_async && !f.declare && plain_parameters(f.params);
}

bool is_plain_arrow(const azu::ArrowFunction& a) {
  if (a.body == nullptr || a.is_async || a.params == nullptr ||
      a.params->kind != azu::FormalParameterKind::ArrowFormalParameters) {
    return false;
  }
  return undecorated(*a.params) && simple_parameters(*a.params);
}

// What an arrow's body takes from the function around it besides names:
// its `this`, and `super` or `new.target`, which keep the arrow with that
// function (the analysis of an arrow alone cannot place them). A nested
// function has its own; a class inside counts as the arrow's (its fields
// and computed keys may read them).
struct LexicalUse {
  bool reads_this = false;
  bool super_or_new_target = false;

  template <class T>
  void operator()(const T& n) {
    if (super_or_new_target) return;
    if constexpr (std::is_same_v<T, azu::Function>) {
      return;
    } else if constexpr (std::is_same_v<T, azu::ThisExpression>) {
      reads_this = true;
    } else if constexpr (std::is_same_v<T, azu::Super>) {
      super_or_new_target = true;
    } else if constexpr (std::is_same_v<T, azu::MetaProperty>) {
      if (n.meta.name != "import") super_or_new_target = true;
    } else {
      azu::for_each_child(n, *this);
    }
  }
};
// A copy of simple parameters, so that an analysis apart writes its ids
// into nodes of its own. Others are analysed in place: the ids an analysis
// apart writes there are written again by the next analysis that reads
// them (the whole script's, or the enclosing function's apart).
azu::FormalParameters* copy_parameters(const azu::FormalParameters& params, azu::NodeArena& arena) {
  if (!simple_parameters(params)) return const_cast<azu::FormalParameters*>(&params);
  auto* out = arena.make<azu::FormalParameters>(params);
  auto* items = arena.make_array<azu::FormalParameter>(params.items.size);
  for (std::uint32_t i = 0; i < params.items.size; ++i) {
    items[i] = params.items[i];
    items[i].pattern.node = arena.make<azu::BindingIdentifier>(*params.items[i].pattern.as<azu::BindingIdentifier>());
  }
  out->items.data = items;
  return out;
}

// The private names a body uses (`o.#x`, `#x in o`), which only the class
// around it declares: each use in order, each name once, and whether a
// class inside the body uses one (whose own names the class around would
// not see).
struct PrivateNameUses {
  std::vector<azu::PrivateIdentifier> uses;
  std::vector<std::string_view> names;
  std::uint32_t class_depth = 0;
  bool in_inner_class = false;
  void add(const azu::PrivateIdentifier& id) {
    if (class_depth != 0) {
      in_inner_class = true;
      return;
    }
    uses.push_back(id);
    if (std::find(names.begin(), names.end(), id.name) == names.end()) names.push_back(id.name);
  }
  template <class T>
  void operator()(const T& n) {
    if constexpr (std::is_same_v<T, azu::PrivateMemberExpression>) {
      add(n.field);
    } else if constexpr (std::is_same_v<T, azu::PrivateInExpression>) {
      add(n.left);
    }
    if constexpr (std::is_same_v<T, azu::Class>) ++class_depth;
    azu::for_each_child(n, *this);
    if constexpr (std::is_same_v<T, azu::Class>) --class_depth;
  }
};

PrivateNameUses private_names_used(const azu::FunctionBody& body) {
  PrivateNameUses use;
  azu::for_each_child(body, use);
  return use;
}

// The names body of a method that uses private names also reads each of
// them as `this.#x` at the place of its use, so that the class around it
// checks that it declares them, reporting what it would of the body's own.
void add_private_uses(azu::FunctionBody& names, const std::vector<azu::PrivateIdentifier>& uses,
                      azu::NodeArena& arena) {
  if (uses.empty()) return;
  auto count = static_cast<std::uint32_t>(names.statements.size + uses.size());
  auto* statements = arena.make_array<azu::Statement>(count);
  for (std::uint32_t i = 0; i < names.statements.size; ++i) statements[i] = names.statements[i];
  for (std::uint32_t i = names.statements.size, u = 0; i < count; ++i, ++u) {
    auto* self = arena.make<azu::ThisExpression>();
    self->span = uses[u].span;
    auto* member = arena.make<azu::PrivateMemberExpression>();
    member->span = uses[u].span;
    member->object.tag = azu::expr_tag::ThisExpression;
    member->object.node = self;
    member->field = uses[u];
    auto* statement = arena.make<azu::ExpressionStatement>();
    statement->span = uses[u].span;
    statement->expression.tag = azu::expr_tag::PrivateMemberExpression;
    statement->expression.node = member;
    statements[i].tag = azu::stmt_tag::ExpressionStatement;
    statements[i].node = statement;
  }
  names.statements.data = statements;
  names.statements.size = count;
}

// `function` as the one method of a class that declares `names` (fields of
// those names), so that the method reads its own `super` properties and
// resolves its private names as in the class around it, by name.
azu::Expression method_of_class(azu::Function* function, const std::vector<std::string_view>& names,
                                azu::NodeArena& arena) {
  azu::Span at{function->span.start, function->span.start};
  auto count = static_cast<std::uint32_t>(names.size() + 1);
  auto* elements = arena.make_array<azu::ClassElement>(count);
  for (std::uint32_t i = 0; i + 1 < count; ++i) {
    auto* key = arena.make<azu::PrivateIdentifier>();
    key->span = at;
    key->name = names[i];
    auto* field = arena.make<azu::FieldDefinition>();
    field->span = at;
    field->key.tag = azu::expr_tag::PropertyPrivate;
    field->key.node = key;
    elements[i].tag = azu::misc_tag::FieldDefinition;
    elements[i].node = field;
  }
  auto* key = arena.make<azu::IdentifierName>();
  key->span = at;
  key->name = "m";
  auto* method = arena.make<azu::MethodDefinition>();
  method->span = function->span;
  method->key.tag = azu::expr_tag::PropertyIdentifier;
  method->key.node = key;
  method->value = function;
  elements[count - 1].tag = azu::misc_tag::MethodDefinition;
  elements[count - 1].node = method;
  auto* body = arena.make<azu::ClassBody>();
  body->span = function->span;
  body->body.data = elements;
  body->body.size = count;
  auto* c = arena.make<azu::Class>();
  c->span = function->span;
  c->kind = azu::ClassKind::Expression;
  c->body = body;
  azu::Expression out;
  out.tag = azu::expr_tag::ClassExpression;
  out.node = c;
  return out;
}

// `function` as the one method of an object literal, whose body reads its
// own `super` properties as any method's does.
azu::Expression method_of_literal(azu::Function* function, azu::NodeArena& arena) {
  auto* key = arena.make<azu::IdentifierName>();
  key->span = azu::Span{function->span.start, function->span.start};
  key->name = "m";
  auto* property = arena.make<azu::PropertyDefinition>();
  property->span = function->span;
  property->method = true;
  property->key.tag = azu::expr_tag::PropertyIdentifier;
  property->key.node = key;
  property->value.tag = azu::expr_tag::FunctionExpression;
  property->value.node = function;
  auto* literal = arena.make<azu::ObjectLiteral>();
  literal->span = function->span;
  literal->properties.data = arena.make_array<azu::ObjectMember>(1);
  literal->properties.size = 1;
  literal->properties[0].tag = azu::misc_tag::ObjectProperty;
  literal->properties[0].node = property;
  azu::Expression out;
  out.tag = azu::expr_tag::ObjectLiteral;
  out.node = literal;
  return out;
}

// The analysis of a program whose one statement is `node`, an expression
// of kind `tag`.
sem::SemanticResult analyse_expression_alone(azu::Span span, decltype(azu::Expression{}.tag) tag, azu::Node* node,
                                             bool strict_context, std::string_view source_text, azu::NodeArena& arena,
                                             azu::InterruptHook hook) {
  auto* statement = arena.make<azu::ExpressionStatement>();
  statement->span = span;
  statement->expression.tag = tag;
  statement->expression.node = node;
  azu::Statement* list = arena.make_array<azu::Statement>(1);
  list->tag = azu::stmt_tag::ExpressionStatement;
  list->node = statement;
  azu::AstProgram program;
  program.span = span;
  program.source_text = source_text;
  program.body.data = list;
  program.body.size = 1;
  sem::SemanticOptions options;
  options.strict_from_start = strict_context;
  return sem::semantic_build(program, hook, options);
}

// The analysis of a copy of the function or arrow, with `body` and
// parameters of its own, as a program of it alone (a method's as the one
// method of an object literal, or of a class declaring the private names it
// uses: `private_names` when the caller has found them, else found here).
template <class F>
sem::SemanticResult analyse_copy_apart(const F& function, azu::FunctionBody* body, bool strict_context,
                                       std::string_view source_text, azu::NodeArena& arena, azu::InterruptHook hook,
                                       std::type_identity_t<const F>** copy_out, SplitForm form,
                                       const std::vector<std::string_view>* private_names = nullptr) {
  auto* copy = arena.make<F>(function);
  copy->body = body;
  copy->params = copy_parameters(*function.params, arena);
  auto tag = azu::expr_tag::ArrowFunction;
  if constexpr (std::is_same_v<F, azu::Function>) {
    tag = azu::expr_tag::FunctionExpression;
    if (copy->kind == azu::FunctionForm::Declaration) {
      copy->kind = azu::FunctionForm::Expression;
      copy->id.reset();
    }
  }
  if (copy_out != nullptr) *copy_out = copy;
  if constexpr (std::is_same_v<F, azu::Function>) {
    if (form == SplitForm::Method) {
      // A method that uses private names is in class code, strict as the
      // class that declares them.
      std::vector<std::string_view> found;
      if (private_names == nullptr) {
        found = private_names_used(*body).names;
        private_names = &found;
      }
      const std::vector<std::string_view>& names = *private_names;
      azu::Expression e = names.empty() ? method_of_literal(copy, arena) : method_of_class(copy, names, arena);
      return analyse_expression_alone(function.span, e.tag, e.node, strict_context, source_text, arena, hook);
    }
  }
  return analyse_expression_alone(function.span, tag, copy, strict_context, source_text, arena, hook);
}

template <class Arena>
azu::IdentifierReference* name_reference(Arena& arena, azu::Span span, std::string_view name) {
  auto* ref = arena.template make<azu::IdentifierReference>();
  ref->span = span;
  ref->name = name;
  return ref;
}

struct FreeName {
  std::string_view name;
  bool written = false;
};

template <class Arena>
azu::Statement expression_statement(azu::Span span, decltype(azu::Expression{}.tag) tag, azu::Node* node,
                                    Arena& arena) {
  auto* statement = arena.template make<azu::ExpressionStatement>();
  statement->span = span;
  statement->expression.tag = tag;
  statement->expression.node = node;
  azu::Statement out;
  out.tag = azu::stmt_tag::ExpressionStatement;
  out.node = statement;
  return out;
}

// The body the code around the function sees: one statement of a sequence
// with `name` for each name the body only reads, `name = name` for one it
// writes, then, for an arrow that reads the `this` around it, a statement
// `this`.
template <class Arena>
azu::FunctionBody* build_names_body(azu::Span span, azu::List<azu::Directive> directives,
                                    const std::vector<FreeName>& names, bool lexical_this, Arena& arena) {
  auto* out = arena.template make<azu::FunctionBody>();
  out->span = span;
  out->directives.data = arena.template make_array<azu::Directive>(directives.size);
  out->directives.size = directives.size;
  for (std::uint32_t i = 0; i < directives.size; ++i) out->directives.data[i] = directives[i];
  std::uint32_t statements = (names.empty() ? 0u : 1u) + (lexical_this ? 1u : 0u);
  if (statements == 0) return out;
  out->statements.data = arena.template make_array<azu::Statement>(statements);
  out->statements.size = statements;
  if (lexical_this) {
    auto* self = arena.template make<azu::ThisExpression>();
    self->span = span;
    out->statements[statements - 1] = expression_statement(span, azu::expr_tag::ThisExpression, self, arena);
  }
  if (names.empty()) return out;
  auto count = static_cast<std::uint32_t>(names.size());
  auto* sequence = arena.template make<azu::SequenceExpression>();
  sequence->span = span;
  sequence->expressions.data = arena.template make_array<azu::Expression>(count);
  sequence->expressions.size = count;
  for (std::uint32_t i = 0; i < count; ++i) {
    azu::Expression& e = sequence->expressions[i];
    azu::IdentifierReference* read = name_reference(arena, span, names[i].name);
    if (names[i].written) {
      auto* assignment = arena.template make<azu::AssignmentExpression>();
      assignment->span = span;
      assignment->left.tag = azu::target_tag::IdentifierReference;
      assignment->left.node = name_reference(arena, span, names[i].name);
      assignment->right.tag = azu::expr_tag::IdentifierReference;
      assignment->right.node = read;
      e.tag = azu::expr_tag::AssignmentExpression;
      e.node = assignment;
    } else {
      e.tag = azu::expr_tag::IdentifierReference;
      e.node = read;
    }
  }
  out->statements[0] = expression_statement(span, azu::expr_tag::SequenceExpression, sequence, arena);
  return out;
}

// The names body's sequence of names (null: none).
const azu::SequenceExpression* names_sequence(const azu::FunctionBody& names) {
  if (names.statements.empty()) return nullptr;
  const auto* statement = names.statements[0].as<azu::ExpressionStatement>();
  return statement->expression.tag == azu::expr_tag::SequenceExpression
             ? statement->expression.as<azu::SequenceExpression>()
             : nullptr;
}

azu::FunctionBody* names_body(const azu::FunctionBody& body, const sem::SemanticResult& analysis, SplitForm form,
                              bool lexical_this, azu::NodeArena& arena) {
  const sem::ScopingTables& s = analysis.tables.scoping;
  std::vector<FreeName> names;
  for (const auto& [name, references] : s.unresolved_names) {
    // A plain function's arguments object is its own; an arrow's is the
    // function's around it, a name it reads like any other.
    if (name == "arguments" && form != SplitForm::Arrow) continue;
    bool written = false;
    for (azu::ReferenceId r : references) written = written || (s.reference(r).flags & sem::access::Write) != 0;
    names.push_back(FreeName{name, written});
  }
  // The body's own nodes are given back: the directives are copied.
  return build_names_body(body.span, body.directives, names, lexical_this, arena);
}

bool has_direct_eval(const sem::SemanticResult& analysis) {
  bool direct_eval = false;
  for (std::uint16_t bits : analysis.tables.scoping.scope_bits) {
    direct_eval = direct_eval || (bits & sem::scope_bits::HasDirectEval) != 0;
  }
  return direct_eval;
}

// Analyses the plain function, arrow or method apart and, unless its code
// has a direct eval (or, outside a method, a private name), gives its
// body's nodes back for its names body (an arrow's holds the `this` it
// reads, when it does). False when the analysis reported a diagnostic or
// was interrupted.
template <class F>
bool split_apart(F& f, bool strict, SplitForm form, bool lexical_this, azu::NodeArena& tree, SplitFunctions& out) {
  // A private name is resolved through the class's private environment:
  // a method is analysed apart in a class that declares the names it uses,
  // but a function or arrow that uses one stays with the code around it.
  PrivateNameUses privates = private_names_used(*f.body);
  if (privates.in_inner_class || (form != SplitForm::Method && !privates.uses.empty())) return true;
  // The copy the analysis reads lives only as long as the analysis.
  azu::NodeArena scratch;
  sem::SemanticResult analysis =
      analyse_copy_apart(f, f.body, strict, out.source_text, scratch, out.hook, nullptr, form, &privates.names);
  if (analysis.interrupted || !analysis.diagnostics.empty()) return false;
  if (has_direct_eval(analysis)) return true;
  SplitFunction record;
  record.names = names_body(*f.body, analysis, form, lexical_this, out.names);
  add_private_uses(*record.names, privates.uses, out.names);
  record.strict_context = strict;
  record.form = form;
  record.lexical_this = lexical_this;
  azu::NodeArena::Region region = f.body->region;
  f.body = record.names;
  out.functions.emplace(record.names->span.start, record);
  analysis = {};
  tree.release_region(region);
  return true;
}

bool split_function(azu::Function& f, bool strict, azu::NodeArena& tree, SplitFunctions& out,
                    SplitForm form = SplitForm::Plain) {
  return split_apart(f, strict, form, false, tree, out);
}

// An arrow likewise, unless its body uses `super` or `new.target`.
bool split_arrow(azu::ArrowFunction& a, bool strict, azu::NodeArena& tree, SplitFunctions& out) {
  LexicalUse use;
  azu::for_each_child(*a.body, use);
  if (use.super_or_new_target) return true;
  return split_apart(a, strict, SplitForm::Arrow, use.reads_this, tree, out);
}

template <class F>
bool split_already(const F& f, const SplitFunctions& out) {
  if (f.body == nullptr) return false;
  auto it = out.functions.find(f.body->span.start);
  return it != out.functions.end() && it->second.names == f.body;
}

struct Splitter {
  azu::NodeArena& tree;
  SplitFunctions& out;
  bool strict = false;
  bool failed = false;
  // For heads entered, where `in` may not be an operator.
  std::uint32_t no_in = 0;
  // The arrow a call calls where it stands, which runs once, at once.
  const azu::ArrowFunction* called_here = nullptr;

  template <class T>
  void operator()(const T& n) {
    if (failed) return;
    if constexpr (std::is_same_v<T, azu::FormalParameters>) {
      // Parameter expressions stay with their function.
      return;
    } else if constexpr (std::is_same_v<T, azu::Class>) {
      walk_class(n);
    } else if constexpr (std::is_same_v<T, azu::PropertyDefinition>) {
      if (!n.method && n.kind == 0) return azu::for_each_child(n, *this);
      // What a method's computed key holds stays with the code around it.
      if (n.value.tag == azu::expr_tag::FunctionExpression) method(*n.value.template as<azu::Function>());
    } else if constexpr (std::is_same_v<T, azu::Function>) {
      // Split while the parse ran.
      if (split_already(n, out)) return;
      walk_body(n);
      if (!failed && is_plain(n)) split(const_cast<azu::Function&>(n));
    } else if constexpr (std::is_same_v<T, azu::ArrowFunction>) {
      if (split_already(n, out)) return;
      bool called = &n == called_here;
      bool saved = strict;
      if (n.body != nullptr) strict = strict || azu::directives_contain_use_strict(n.body->directives);
      azu::for_each_child(n, *this);
      strict = saved;
      // As the parse does: an expression body only where `in` is an
      // operator, and none called where it stands.
      if (!failed && (!n.expression || no_in == 0) && !called && is_plain_arrow(n)) {
        failed = !split_arrow(const_cast<azu::ArrowFunction&>(n), strict, tree, out);
      }
    } else if constexpr (std::is_same_v<T, azu::CallExpression>) {
      const azu::Expression* callee = &n.callee;
      while (callee->tag == azu::expr_tag::ParenthesizedExpression) {
        callee = &callee->template as<azu::ParenthesizedExpression>()->expression;
      }
      if (callee->tag == azu::expr_tag::ArrowFunction) called_here = callee->template as<azu::ArrowFunction>();
      azu::for_each_child(n, *this);
    } else if constexpr (std::is_same_v<T, azu::ForStatement>) {
      ++no_in;
      azu::visit_node(n.init, *this);
      --no_in;
      azu::visit_node(n.test, *this);
      azu::visit_node(n.update, *this);
      azu::visit_node(n.body, *this);
    } else if constexpr (std::is_same_v<T, azu::ForInStatement>) {
      ++no_in;
      azu::visit_node(n.left, *this);
      --no_in;
      azu::visit_node(n.right, *this);
      azu::visit_node(n.body, *this);
    } else {
      azu::for_each_child(n, *this);
    }
  }

  void walk_body(const azu::Function& f) {
    if (f.body == nullptr) return;
    bool saved = strict;
    strict = strict || azu::directives_contain_use_strict(f.body->directives);
    azu::for_each_child(*f.body, *this);
    strict = saved;
  }

  void split(azu::Function& f) { failed = !split_function(f, strict, tree, out); }

  // A method, getter or setter: what its body holds, then itself.
  void method(const azu::Function& f) {
    if (split_already(f, out)) return;
    walk_body(f);
    if (!failed && is_plain(f)) failed = !split_function(const_cast<azu::Function&>(f), strict, tree, out, SplitForm::Method);
  }

  // Class code is strict. Its methods are split as the parse splits them:
  // the heritage, computed keys, field initialisers and static blocks stay
  // whole, and the constructor with the class (what it holds may be
  // split).
  void walk_class(const azu::Class& c) {
    if (c.body == nullptr) return;
    bool saved = strict;
    strict = true;
    for (const azu::ClassElement& element : c.body->body) {
      if (failed || element.tag != azu::misc_tag::MethodDefinition) continue;
      const auto* m = element.template as<azu::MethodDefinition>();
      if (m->value == nullptr) continue;
      if (m->kind == azu::MethodKind::Constructor) {
        walk_body(*m->value);
      } else {
        method(*m->value);
      }
    }
    strict = saved;
  }
};

}  // namespace

bool split_plain_functions(azu::AstProgram& program, azu::NodeArena& tree, SplitFunctions& out) {
  if (out.failed_while_parsing) return false;
  out.source_text = program.source_text;
  Splitter splitter{tree, out};
  splitter.strict = azu::directives_contain_use_strict(program.directives);
  azu::for_each_child(program, splitter);
  return !splitter.failed;
}

void split_closed_function(void* ctx, azu::Function* f, bool strict_context) {
  auto* split = static_cast<SplitWhileParsing*>(ctx);
  SplitFunctions& out = *split->out;
  if (out.failed_while_parsing || !is_plain(*f)) return;
  out.failed_while_parsing = !split_function(*f, strict_context, *split->tree, out);
}

void split_closed_arrow(void* ctx, azu::ArrowFunction* a, bool strict_context) {
  auto* split = static_cast<SplitWhileParsing*>(ctx);
  SplitFunctions& out = *split->out;
  if (out.failed_while_parsing || !is_plain_arrow(*a)) return;
  out.failed_while_parsing = !split_arrow(*a, strict_context, *split->tree, out);
}

void split_closed_method(void* ctx, azu::Function* f, bool strict_context) {
  auto* split = static_cast<SplitWhileParsing*>(ctx);
  SplitFunctions& out = *split->out;
  if (out.failed_while_parsing || !is_plain(*f)) return;
  out.failed_while_parsing = !split_function(*f, strict_context, *split->tree, out, SplitForm::Method);
}

const SplitTable::Entry* SplitTable::find(std::uint32_t open) const {
  auto it = std::lower_bound(entries.begin(), entries.end(), open,
                             [](const Entry& e, std::uint32_t at) { return e.open < at; });
  return it == entries.end() || it->open != open ? nullptr : &*it;
}

const SplitFunction* SplitFunctions::at(std::uint32_t open) const {
  auto it = functions.find(open);
  if (it != functions.end()) return &it->second;
  const SplitTable::Entry* entry = table == nullptr ? nullptr : table->find(open);
  if (entry == nullptr) return nullptr;
  std::vector<FreeName> free;
  free.reserve(entry->name_count);
  for (std::uint32_t i = 0; i < entry->name_count; ++i) {
    const SplitTable::Name& n = table->names[entry->first_name + i];
    free.push_back(FreeName{table->name(n, source_text), (n.bits & 1) != 0});
  }
  // The body's nodes are a run of their own, given back once the
  // function's stub is made (`release`).
  azu::RunArena::Run run = table_names.begin_run();
  azu::List<azu::Directive> directives;
  if ((entry->flags & SplitTable::kUseStrict) != 0) {
    // The only directive the code around the function reads.
    auto* strict = table_names.make<azu::Directive>();
    strict->span = azu::Span{open, open};
    strict->expression.span = strict->span;
    strict->expression.value = "use strict";
    strict->directive = "use strict";
    directives.data = strict;
    directives.size = 1;
  }
  SplitFunction record;
  record.lexical_this = (entry->flags & SplitTable::kLexicalThis) != 0;
  record.form = static_cast<SplitForm>(entry->form);
  record.names =
      build_names_body(azu::Span{entry->open, entry->close}, directives, free, record.lexical_this, table_names);
  table_names.end_run(run);
  record.names->region = run;
  record.strict_context = (entry->flags & SplitTable::kStrictContext) != 0;
  return &functions.emplace(open, record).first->second;
}

void SplitFunctions::release(std::uint32_t open) const {
  // Only a body made from the table can be made again.
  if (table == nullptr) return;
  auto it = functions.find(open);
  if (it == functions.end()) return;
  table_names.release_run(it->second.names->region);
  functions.erase(it);
}

SplitTable make_split_table(const SplitFunctions& split, std::string_view text) {
  SplitTable table;
  table.entries.reserve(split.functions.size());
  for (const auto& [open, function] : split.functions) {
    SplitTable::Entry entry;
    entry.open = open;
    entry.close = function.names->span.end;
    entry.flags = static_cast<std::uint8_t>((function.strict_context ? SplitTable::kStrictContext : 0) |
                                            (azu::directives_contain_use_strict(function.names->directives)
                                                 ? SplitTable::kUseStrict : 0) |
                                            (function.lexical_this ? SplitTable::kLexicalThis : 0));
    entry.form = static_cast<std::uint8_t>(function.form);
    table.entries.push_back(entry);
  }
  std::sort(table.entries.begin(), table.entries.end(),
            [](const SplitTable::Entry& a, const SplitTable::Entry& b) { return a.open < b.open; });
  const char* base = text.data();
  for (SplitTable::Entry& entry : table.entries) {
    const SplitFunction& function = split.functions.at(entry.open);
    entry.first_name = static_cast<std::uint32_t>(table.names.size());
    if (const azu::SequenceExpression* sequence = names_sequence(*function.names)) {
      for (const azu::Expression& e : sequence->expressions) {
        bool written = e.tag == azu::expr_tag::AssignmentExpression;
        std::string_view name = written ? e.as<azu::AssignmentExpression>()->right.as<azu::IdentifierReference>()->name
                                        : e.as<azu::IdentifierReference>()->name;
        SplitTable::Name n;
        auto length = static_cast<std::uint32_t>(name.size());
        if (name.data() >= base && name.data() + name.size() <= base + text.size()) {
          n.at = static_cast<std::uint32_t>(name.data() - base);
          n.bits = length << 2 | (written ? 1u : 0u);
        } else {
          n.at = static_cast<std::uint32_t>(table.spelled.size());
          n.bits = length << 2 | 2u | (written ? 1u : 0u);
          table.spelled.append(name);
        }
        table.names.push_back(n);
      }
    }
    entry.name_count = static_cast<std::uint32_t>(table.names.size()) - entry.first_name;
  }
  table.entries.shrink_to_fit();
  table.names.shrink_to_fit();
  table.spelled.shrink_to_fit();
  return table;
}

namespace {

// The one expression of a parse of the split function or arrow that starts
// at `start` (a method's function from its parameter list's `(`; none when
// the parse was interrupted).
azu::Expression reparse_split_at(std::uint32_t start, const SplitFunctions& all, azu::AllocationContext& store,
                                 SplitForm form) {
  // The function's own body is the one known body left unread; it is found
  // once the function's parse reaches it.
  struct Own {
    const SplitFunctions* all;
    bool open_seen = false;
  };
  Own own{&all};
  auto own_body = [](void* ctx, std::uint32_t open) -> azu::FunctionBody* {
    auto* o = static_cast<Own*>(ctx);
    if (!o->open_seen) {
      // The first known body the parse meets is the function's own: those
      // of the functions in its parameter list, which it meets before,
      // are never split.
      o->open_seen = o->all->at(open) != nullptr;
      return nullptr;
    }
    const SplitFunction* known = o->all->at(open);
    return known == nullptr ? nullptr : known->names;
  };
  azu::ParserArguments args;
  args.interrupt_ctx = all.hook.ctx;
  args.interrupt_ops = all.hook.ops;
  args.source = all.source_text.data();
  args.length = all.source_text.size();
  args.alloc = &store;
  args.options = azu::SourceType::script();
  args.options.check_regexp_patterns = 1;
  args.block_if_functions = true;
  args.known_body = own_body;
  args.known_body_ctx = &own;
  args.function_only = true;
  args.function_start = start;
  args.method_only = form == SplitForm::Method;
  azu::ParseResult parsed = azu::run_parser(args);
  if (parsed.interrupted || parsed.program == nullptr || parsed.program->body.size != 1) return {};
  const auto* statement = parsed.program->body[0].as<azu::ExpressionStatement>();
  return statement == nullptr ? azu::Expression{} : statement->expression;
}

}  // namespace

azu::Function* reparse_split_function_at(std::uint32_t start, const SplitFunctions& all,
                                         azu::AllocationContext& store, SplitForm form) {
  azu::Expression e = reparse_split_at(start, all, store, form);
  return e.node == nullptr || e.tag != azu::expr_tag::FunctionExpression ? nullptr : e.as<azu::Function>();
}

azu::ArrowFunction* reparse_split_arrow_at(std::uint32_t start, const SplitFunctions& all,
                                           azu::AllocationContext& store) {
  azu::Expression e = reparse_split_at(start, all, store, SplitForm::Arrow);
  return e.node == nullptr || e.tag != azu::expr_tag::ArrowFunction ? nullptr : e.as<azu::ArrowFunction>();
}

azu::FunctionBody* reparse_split_function(const azu::Function& function, const SplitFunctions& all,
                                          azu::AllocationContext& store) {
  azu::Function* f = reparse_split_function_at(function.span.start, all, store);
  return f == nullptr ? nullptr : f->body;
}

sem::SemanticResult analyse_split_function(const azu::Function& function, azu::FunctionBody* body,
                                           bool strict_context, const SplitFunctions& all,
                                           azu::NodeArena& scratch, const azu::Function** copy, SplitForm form) {
  return analyse_copy_apart(function, body, strict_context, all.source_text, scratch, all.hook, copy, form);
}

sem::SemanticResult analyse_split_arrow(const azu::ArrowFunction& arrow, bool strict_context,
                                        const SplitFunctions& all, azu::NodeArena& scratch,
                                        const azu::ArrowFunction** copy) {
  return analyse_copy_apart(arrow, arrow.body, strict_context, all.source_text, scratch, all.hook, copy,
                            SplitForm::Arrow);
}

std::vector<const azu::IdentifierReference*> split_function_names(const SplitFunction& split) {
  std::vector<const azu::IdentifierReference*> out;
  const azu::SequenceExpression* sequence = names_sequence(*split.names);
  if (sequence == nullptr) return out;
  for (const azu::Expression& e : sequence->expressions) {
    out.push_back(e.tag == azu::expr_tag::AssignmentExpression
                      ? e.as<azu::AssignmentExpression>()->right.as<azu::IdentifierReference>()
                      : e.as<azu::IdentifierReference>());
  }
  return out;
}

}  // namespace kelvo
