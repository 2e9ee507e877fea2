#include "kelvo-safe/azu/azu_ast/dump.h"

#include <cstdio>

namespace kelvo::azu {

std::string quote_text(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\x%02x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  return out + "\"";
}

namespace {

class Dumper {
 public:
  explicit Dumper(DumpOptions o) : opt_(o) {}
  std::string out;

  void open(const char* kind, const Node* n) {
    if (!out.empty() && out.back() != '(') out += ' ';
    out += '(';
    out += kind;
    if (opt_.spans && n) out += "@" + std::to_string(n->span.start) + ".." + std::to_string(n->span.end);
  }
  void close() { out += ')'; }
  void atom(std::string_view a) {
    out += ' ';
    out += a;
  }
  void text(std::string_view t) { atom(quote_text(t)); }
  void flag(bool v, const char* name) {
    if (v) atom(name);
  }
  void none() { atom("_"); }

  void leaf(const char* kind, const Node* n) {
    open(kind, n);
    close();
  }
  void named(const char* kind, const Node* n, std::string_view name) {
    open(kind, n);
    text(name);
    close();
  }

  template <class T, class F>
  void list(const char* label, const List<T>& l, F&& each) {
    out += " [";
    out += label;
    for (const T& item : l) each(item);
    out += ']';
  }

  void string_lit(const StringLiteral& s) {
    open("StringLiteral", &s);
    text(s.value);
    flag(s.lone_surrogates, "lone");
    close();
  }

  void template_lit(const TemplateLiteral& t) {
    open("TemplateLiteral", &t);
    for (uint32_t i = 0; i < t.quasis.size; ++i) {
      const TemplateElement& q = t.quasis[i];
      open("TemplateElement", &q);
      text(q.raw);
      if (q.cooked) {
        text(*q.cooked);
      } else {
        none();
      }
      flag(q.tail, "tail");
      flag(q.lone_surrogates, "lone");
      close();
      if (i < t.expressions.size) expr(t.expressions[i]);
    }
    close();
  }

  void args(const List<Argument>& a) {
    list("args", a, [&](const Argument& x) {
      if (x.tag == expr_tag::SpreadElement) return spread(x.as<SpreadElement>());
      expr(retag<Expression>(x));
    });
  }

  void expr(Expression e) {
    if (!e) return none();
    switch (e.tag) {
      case expr_tag::BooleanLiteral: {
        auto* n = e.as<BooleanLiteral>();
        open("BooleanLiteral", n);
        atom(n->value ? "true" : "false");
        return close();
      }
      case expr_tag::NullLiteral: return leaf("NullLiteral", e.node);
      case expr_tag::NumericLiteral: {
        auto* n = e.as<NumericLiteral>();
        open("NumericLiteral", n);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.17g", n->value);
        atom(buf);
        atom("base=" + std::to_string(static_cast<int>(n->base)));
        return close();
      }
      case expr_tag::BigIntLiteral: {
        auto* n = e.as<BigIntLiteral>();
        open("BigIntLiteral", n);
        text(n->value);
        text(n->raw);
        atom("base=" + std::to_string(static_cast<int>(n->base)));
        return close();
      }
      case expr_tag::RegularExpressionLiteral: {
        auto* n = e.as<RegularExpressionLiteral>();
        open("RegularExpressionLiteral", n);
        text(n->pattern);
        text(regexp_flags_text(n->flags).view());
        return close();
      }
      case expr_tag::StringLiteral: return string_lit(*e.as<StringLiteral>());
      case expr_tag::TemplateLiteral: return template_lit(*e.as<TemplateLiteral>());
      case expr_tag::IdentifierReference: return named("IdentifierReference", e.node, e.as<IdentifierReference>()->name);
      case expr_tag::MetaProperty: {
        auto* n = e.as<MetaProperty>();
        open("MetaProperty", n);
        text(n->meta.name);
        text(n->property.name);
        return close();
      }
      case expr_tag::Super: return leaf("Super", e.node);
      case expr_tag::ThisExpression: return leaf("ThisExpression", e.node);
      case expr_tag::ArrayLiteral: {
        auto* n = e.as<ArrayLiteral>();
        open("ArrayLiteral", n);
        for (const ArrayElement& el : n->elements) array_element(el);
        return close();
      }
      case expr_tag::ArrowFunction: {
        auto* n = e.as<ArrowFunction>();
        open("ArrowFunction", n);
        flag(n->is_async, "async");
        flag(n->expression, "expression");
        flag(n->pure, "pure");
        flag(n->parenthesized, "parenthesized");
        params(n->params);
        body(n->body);
        return close();
      }
      case expr_tag::AssignmentExpression: {
        auto* n = e.as<AssignmentExpression>();
        open("AssignmentExpression", n);
        atom(assignment_operator_text(n->op));
        target(n->left);
        expr(n->right);
        return close();
      }
      case expr_tag::AwaitExpression: {
        auto* n = e.as<AwaitExpression>();
        open("AwaitExpression", n);
        expr(n->argument);
        return close();
      }
      case expr_tag::BinaryExpression: {
        auto* n = e.as<BinaryExpression>();
        open("BinaryExpression", n);
        atom(binary_operator_text(n->op));
        expr(n->left);
        expr(n->right);
        return close();
      }
      case expr_tag::LogicalExpression: {
        auto* n = e.as<LogicalExpression>();
        open("LogicalExpression", n);
        atom(logical_operator_text(n->op));
        expr(n->left);
        expr(n->right);
        return close();
      }
      case expr_tag::CallExpression: {
        auto* n = e.as<CallExpression>();
        open("CallExpression", n);
        flag(n->optional, "optional");
        flag(n->pure, "pure");
        expr(n->callee);
        args(n->arguments);
        return close();
      }
      case expr_tag::NewExpression: {
        auto* n = e.as<NewExpression>();
        open("NewExpression", n);
        flag(n->pure, "pure");
        expr(n->callee);
        args(n->arguments);
        return close();
      }
      case expr_tag::OptionalExpression: {
        auto* n = e.as<OptionalExpression>();
        open("OptionalExpression", n);
        ChainElement c = n->expression;
        expr({c.tag == misc_tag::ChainCall ? uint8_t{expr_tag::CallExpression} : c.tag, c.node});
        return close();
      }
      case expr_tag::ClassExpression:
        return class_node(e.as<Class>());
      case expr_tag::ConditionalExpression: {
        auto* n = e.as<ConditionalExpression>();
        open("ConditionalExpression", n);
        expr(n->test);
        expr(n->consequent);
        expr(n->alternate);
        return close();
      }
      case expr_tag::FunctionExpression:
        return function(e.as<Function>());
      case expr_tag::ImportCall: {
        auto* n = e.as<ImportCall>();
        open("ImportCall", n);
        atom("phase=" + std::to_string(n->phase));
        expr(n->source);
        if (n->options) expr(n->options);
        return close();
      }
      case expr_tag::ObjectLiteral: {
        auto* n = e.as<ObjectLiteral>();
        open("ObjectLiteral", n);
        for (const ObjectMember& m : n->properties) {
          if (m.tag == misc_tag::ObjectSpread) {
            spread(m.as<SpreadElement>());
          } else {
            property(m.as<PropertyDefinition>());
          }
        }
        return close();
      }
      case expr_tag::ParenthesizedExpression: {
        auto* n = e.as<ParenthesizedExpression>();
        open("ParenthesizedExpression", n);
        expr(n->expression);
        return close();
      }
      case expr_tag::SequenceExpression: {
        auto* n = e.as<SequenceExpression>();
        open("SequenceExpression", n);
        for (Expression x : n->expressions) expr(x);
        return close();
      }
      case expr_tag::TaggedTemplate: {
        auto* n = e.as<TaggedTemplate>();
        open("TaggedTemplate", n);
        expr(n->tag);
        template_lit(n->quasi);
        return close();
      }
      case expr_tag::UnaryExpression: {
        auto* n = e.as<UnaryExpression>();
        open("UnaryExpression", n);
        atom(unary_operator_text(n->op));
        expr(n->argument);
        return close();
      }
      case expr_tag::UpdateExpression: {
        auto* n = e.as<UpdateExpression>();
        open("UpdateExpression", n);
        atom(update_operator_text(n->op));
        atom(n->prefix ? "prefix" : "postfix");
        target(retag<AssignmentTarget>(n->argument));
        return close();
      }
      case expr_tag::YieldExpression: {
        auto* n = e.as<YieldExpression>();
        open("YieldExpression", n);
        flag(n->delegate, "delegate");
        if (n->argument) expr(n->argument);
        return close();
      }
      case expr_tag::PrivateInExpression: {
        auto* n = e.as<PrivateInExpression>();
        open("PrivateInExpression", n);
        named("PrivateIdentifier", &n->left, n->left.name);
        expr(n->right);
        return close();
      }
      case expr_tag::ComputedMemberExpression: {
        auto* n = e.as<ComputedMemberExpression>();
        open("ComputedMemberExpression", n);
        flag(n->optional, "optional");
        expr(n->object);
        expr(n->expression);
        return close();
      }
      case expr_tag::StaticMemberExpression: {
        auto* n = e.as<StaticMemberExpression>();
        open("StaticMemberExpression", n);
        flag(n->optional, "optional");
        expr(n->object);
        named("IdentifierName", &n->property, n->property.name);
        return close();
      }
      case expr_tag::PrivateMemberExpression: {
        auto* n = e.as<PrivateMemberExpression>();
        open("PrivateMemberExpression", n);
        flag(n->optional, "optional");
        expr(n->object);
        named("PrivateIdentifier", &n->field, n->field.name);
        return close();
      }
      default:
        open("Reserved", e.node);
        atom(std::to_string(e.tag));
        return close();
    }
  }

  void spread(const SpreadElement* s) {
    open("SpreadElement", s);
    expr(s->argument);
    close();
  }

  void array_element(ArrayElement el) {
    if (el.tag == expr_tag::SpreadElement) return spread(el.as<SpreadElement>());
    if (el.tag == expr_tag::Elision) return leaf("Elision", el.node);
    expr(retag<Expression>(el));
  }

  void key(PropertyName k) {
    if (k.tag == expr_tag::PropertyIdentifier) return named("IdentifierName", k.node, k.as<IdentifierName>()->name);
    if (k.tag == expr_tag::PropertyPrivate) return named("PrivateIdentifier", k.node, k.as<PrivateIdentifier>()->name);
    expr(retag<Expression>(k));
  }

  void property(const PropertyDefinition* p) {
    open("PropertyDefinition", p);
    static const char* kinds[] = {"init", "get", "set"};
    atom(kinds[p->kind]);
    flag(p->method, "method");
    flag(p->shorthand, "shorthand");
    flag(p->computed, "computed");
    key(p->key);
    expr(p->value);
    close();
  }

  void target(AssignmentTarget t) {
    if (!t) return none();
    switch (t.tag) {
      case target_tag::ArrayAssignmentPattern: {
        auto* n = t.as<ArrayAssignmentPattern>();
        open("ArrayAssignmentPattern", n);
        for (AssignmentElement el : n->elements) element(el);
        if (n->rest) rest_target(n->rest);
        return close();
      }
      case target_tag::ObjectAssignmentPattern: {
        auto* n = t.as<ObjectAssignmentPattern>();
        open("ObjectAssignmentPattern", n);
        for (AssignmentProperty p : n->properties) {
          if (p.tag == target_tag::PropertyShorthand) {
            auto* s = p.as<AssignmentPropertyShorthand>();
            open("AssignmentPropertyShorthand", s);
            named("IdentifierReference", &s->target, s->target.name);
            if (s->init) expr(s->init);
            close();
          } else {
            auto* k = p.as<AssignmentPropertyKeyed>();
            open("AssignmentPropertyKeyed", k);
            flag(k->computed, "computed");
            key(k->key);
            element(k->target);
            close();
          }
        }
        if (n->rest) rest_target(n->rest);
        return close();
      }
      default:
        expr(retag<Expression>(t));
    }
  }

  void rest_target(const AssignmentRestElement* r) {
    open("AssignmentRestElement", r);
    target(r->target);
    close();
  }

  void element(AssignmentElement el) {
    if (!el) return leaf("Hole", nullptr);
    if (el.tag == target_tag::WithInitializer) {
      auto* n = el.as<AssignmentTargetWithInitializer>();
      open("AssignmentTargetWithInitializer", n);
      target(n->target);
      expr(n->init);
      return close();
    }
    target(retag<AssignmentTarget>(el));
  }

  void binding(BindingPattern b) {
    if (!b) return leaf("Hole", nullptr);
    switch (b.tag) {
      case misc_tag::BindingIdentifier:
        return named("BindingIdentifier", b.node, b.as<BindingIdentifier>()->name);
      case misc_tag::ObjectBindingPattern: {
        auto* n = b.as<ObjectBindingPattern>();
        open("ObjectBindingPattern", n);
        for (const BindingProperty& p : n->properties) {
          open("BindingProperty", &p);
          flag(p.shorthand, "shorthand");
          flag(p.computed, "computed");
          key(p.key);
          binding(p.value);
          close();
        }
        if (n->rest) binding_rest(n->rest);
        return close();
      }
      case misc_tag::ArrayBindingPattern: {
        auto* n = b.as<ArrayBindingPattern>();
        open("ArrayBindingPattern", n);
        for (BindingPattern el : n->elements) binding(el);
        if (n->rest) binding_rest(n->rest);
        return close();
      }
      default: {
        auto* n = b.as<DefaultedBinding>();
        open("DefaultedBinding", n);
        binding(n->left);
        expr(n->right);
        return close();
      }
    }
  }

  void binding_rest(const BindingRestElement* r) {
    open("BindingRestElement", r);
    binding(r->argument);
    close();
  }

  void decorators(const List<Decorator>& ds) {
    for (const Decorator& d : ds) {
      open("Decorator", &d);
      expr(d.expression);
      close();
    }
  }

  void params(const FormalParameters* p) {
    if (!p) return none();
    open("FormalParameters", p);
    for (const FormalParameter& f : p->items) {
      open("FormalParameter", &f);
      decorators(f.decorators);
      binding(f.pattern);
      if (f.initializer) expr(f.initializer);
      close();
    }
    if (p->rest) {
      open("FunctionRestParameter", p->rest);
      decorators(p->rest->decorators);
      binding_rest(&p->rest->rest);
      close();
    }
    close();
  }

  void directives(const List<Directive>& ds) {
    for (const Directive& d : ds) {
      open("Directive", &d);
      text(d.directive);
      close();
    }
  }

  void body(const FunctionBody* b) {
    if (!b) return none();
    open("FunctionBody", b);
    directives(b->directives);
    for (Statement s : b->statements) stmt(s);
    close();
  }

  void function(const Function* f) {
    open("Function", f);
    atom(f->kind == FunctionForm::Declaration ? "declaration" : "expression");
    flag(f->is_async, "async");
    flag(f->generator, "generator");
    flag(f->pure, "pure");
    flag(f->parenthesized, "parenthesized");
    if (f->id) named("BindingIdentifier", &*f->id, f->id->name);
    params(f->params);
    body(f->body);
    close();
  }

  void class_node(const Class* c) {
    open("Class", c);
    atom(c->kind == ClassKind::Declaration ? "declaration" : "expression");
    decorators(c->decorators);
    if (c->id) named("BindingIdentifier", &*c->id, c->id->name);
    if (c->super_class) {
      out += " extends";
      expr(c->super_class);
    }
    if (c->body) {
      open("ClassBody", c->body);
      for (ClassElement el : c->body->body) class_element(el);
      close();
    }
    close();
  }

  void class_element(ClassElement el) {
    switch (el.tag) {
      case misc_tag::ClassStaticBlock: {
        auto* n = el.as<ClassStaticBlock>();
        open("ClassStaticBlock", n);
        for (Statement s : n->body) stmt(s);
        return close();
      }
      case misc_tag::MethodDefinition: {
        auto* n = el.as<MethodDefinition>();
        open("MethodDefinition", n);
        static const char* kinds[] = {"constructor", "method", "get", "set"};
        atom(kinds[static_cast<int>(n->kind)]);
        flag(n->is_static, "static");
        flag(n->computed, "computed");
        decorators(n->decorators);
        key(n->key);
        function(n->value);
        return close();
      }
      default: {
        auto* n = el.as<FieldDefinition>();
        open(el.tag == misc_tag::AutoAccessorDefinition ? "AutoAccessorDefinition" : "FieldDefinition", n);
        flag(n->is_static, "static");
        flag(n->computed, "computed");
        decorators(n->decorators);
        key(n->key);
        if (n->value) expr(n->value);
        return close();
      }
    }
  }

  void export_name(ModuleExportName m) {
    if (!m) return none();
    if (m.tag == misc_tag::ExportString) return string_lit(*m.as<StringLiteral>());
    if (m.tag == misc_tag::ExportIdentifierReference)
      return named("IdentifierReference", m.node, m.as<IdentifierReference>()->name);
    named("IdentifierName", m.node, m.as<IdentifierName>()->name);
  }

  void with_clause(const WithClause* w) {
    if (!w) return;
    open("WithClause", w);
    atom(w->keyword ? "assert" : "with");
    for (const ImportAttribute& a : w->entries) {
      open("ImportAttribute", &a);
      if (a.key.tag == misc_tag::AttributeString) {
        string_lit(*a.key.as<StringLiteral>());
      } else {
        named("IdentifierName", a.key.node, a.key.as<IdentifierName>()->name);
      }
      string_lit(a.value);
      close();
    }
    close();
  }

  void variable_declaration(const VariableDeclaration* v) {
    static const char* kinds[] = {"var", "let", "const", "using", "await using"};
    open("VariableDeclaration", v);
    atom(kinds[static_cast<int>(v->kind)]);
    for (const VariableDeclarator& d : v->declarations) {
      open("VariableDeclarator", &d);
      binding(d.id);
      if (d.init) expr(d.init);
      close();
    }
    close();
  }

  void for_left(ForInOfLeft l) {
    if (l.tag == target_tag::ForInOfVariable) return variable_declaration(l.as<VariableDeclaration>());
    target(retag<AssignmentTarget>(l));
  }

  void block(const BlockStatement* b) {
    if (!b) return none();
    open("BlockStatement", b);
    for (Statement s : b->body) stmt(s);
    close();
  }

  void label(const std::optional<LabelIdentifier>& l) {
    if (l) named("LabelIdentifier", &*l, l->name);
  }

  void stmt(Statement s) {
    if (!s) return none();
    switch (s.tag) {
      case stmt_tag::BlockStatement: return block(s.as<BlockStatement>());
      case stmt_tag::BreakStatement: {
        auto* n = s.as<BreakStatement>();
        open("BreakStatement", n);
        label(n->label);
        return close();
      }
      case stmt_tag::ContinueStatement: {
        auto* n = s.as<ContinueStatement>();
        open("ContinueStatement", n);
        label(n->label);
        return close();
      }
      case stmt_tag::DebuggerStatement: return leaf("DebuggerStatement", s.node);
      case stmt_tag::EmptyStatement: return leaf("EmptyStatement", s.node);
      case stmt_tag::DoWhileStatement: {
        auto* n = s.as<DoWhileStatement>();
        open("DoWhileStatement", n);
        stmt(n->body);
        expr(n->test);
        return close();
      }
      case stmt_tag::ExpressionStatement: {
        auto* n = s.as<ExpressionStatement>();
        open("ExpressionStatement", n);
        expr(n->expression);
        return close();
      }
      case stmt_tag::ForInStatement: {
        auto* n = s.as<ForInStatement>();
        open("ForInStatement", n);
        for_left(n->left);
        expr(n->right);
        stmt(n->body);
        return close();
      }
      case stmt_tag::ForOfStatement: {
        auto* n = s.as<ForOfStatement>();
        open("ForOfStatement", n);
        flag(n->is_await, "await");
        for_left(n->left);
        expr(n->right);
        stmt(n->body);
        return close();
      }
      case stmt_tag::ForStatement: {
        auto* n = s.as<ForStatement>();
        open("ForStatement", n);
        if (!n->init) {
          none();
        } else if (n->init.tag == expr_tag::ForInitVariable) {
          variable_declaration(n->init.as<VariableDeclaration>());
        } else {
          expr(retag<Expression>(n->init));
        }
        expr(n->test);
        expr(n->update);
        stmt(n->body);
        return close();
      }
      case stmt_tag::IfStatement: {
        auto* n = s.as<IfStatement>();
        open("IfStatement", n);
        expr(n->test);
        stmt(n->consequent);
        if (n->alternate) stmt(n->alternate);
        return close();
      }
      case stmt_tag::LabelledStatement: {
        auto* n = s.as<LabelledStatement>();
        open("LabelledStatement", n);
        named("LabelIdentifier", &n->label, n->label.name);
        stmt(n->body);
        return close();
      }
      case stmt_tag::ReturnStatement: {
        auto* n = s.as<ReturnStatement>();
        open("ReturnStatement", n);
        if (n->argument) expr(n->argument);
        return close();
      }
      case stmt_tag::SwitchStatement: {
        auto* n = s.as<SwitchStatement>();
        open("SwitchStatement", n);
        expr(n->discriminant);
        for (const CaseClause& c : n->cases) {
          open("CaseClause", &c);
          expr(c.test);
          for (Statement x : c.consequent) stmt(x);
          close();
        }
        return close();
      }
      case stmt_tag::ThrowStatement: {
        auto* n = s.as<ThrowStatement>();
        open("ThrowStatement", n);
        expr(n->argument);
        return close();
      }
      case stmt_tag::TryStatement: {
        auto* n = s.as<TryStatement>();
        open("TryStatement", n);
        block(n->block);
        if (n->handler) {
          open("CatchClause", n->handler);
          if (n->handler->param) binding(n->handler->param->pattern);
          block(n->handler->body);
          close();
        }
        if (n->finalizer) block(n->finalizer);
        return close();
      }
      case stmt_tag::WhileStatement: {
        auto* n = s.as<WhileStatement>();
        open("WhileStatement", n);
        expr(n->test);
        stmt(n->body);
        return close();
      }
      case stmt_tag::WithStatement: {
        auto* n = s.as<WithStatement>();
        open("WithStatement", n);
        expr(n->object);
        stmt(n->body);
        return close();
      }
      case stmt_tag::VariableDeclaration: return variable_declaration(s.as<VariableDeclaration>());
      case stmt_tag::FunctionDeclaration: return function(s.as<Function>());
      case stmt_tag::ClassDeclaration: return class_node(s.as<Class>());
      case stmt_tag::ImportDeclaration: {
        auto* n = s.as<ImportDeclaration>();
        open("ImportDeclaration", n);
        if (n->phase) atom(*n->phase ? "defer" : "source");
        if (n->specifiers.present) {
          list("specifiers", n->specifiers.list, [&](const ImportBinding& b) {
            if (b.tag == misc_tag::ImportSpecifier) {
              auto* sp = b.as<ImportSpecifier>();
              open("ImportSpecifier", sp);
              export_name(sp->imported);
              named("BindingIdentifier", &sp->local, sp->local.name);
              close();
            } else {
              auto* d = b.as<ImportedDefaultBinding>();  // same layout for namespace imports
              open(b.tag == misc_tag::ImportDefault ? "ImportedDefaultBinding" : "NameSpaceImport", d);
              named("BindingIdentifier", &d->local, d->local.name);
              close();
            }
          });
        }
        string_lit(n->source);
        with_clause(n->with_clause);
        return close();
      }
      case stmt_tag::ExportAllDeclaration: {
        auto* n = s.as<ExportAllDeclaration>();
        open("ExportAllDeclaration", n);
        if (n->exported) export_name(n->exported);
        string_lit(n->source);
        with_clause(n->with_clause);
        return close();
      }
      case stmt_tag::ExportDefaultDeclaration: {
        auto* n = s.as<ExportDefaultDeclaration>();
        open("ExportDefaultDeclaration", n);
        ExportDefaultValue v = n->declaration;
        if (v.tag == expr_tag::DefaultFunction) {
          function(v.as<Function>());
        } else if (v.tag == expr_tag::DefaultClass) {
          class_node(v.as<Class>());
        } else if (v.tag == expr_tag::DefaultInterface) {
          leaf("InterfaceDeclaration", v.node);
        } else {
          expr(retag<Expression>(v));
        }
        return close();
      }
      case stmt_tag::ExportNamedDeclaration: {
        auto* n = s.as<ExportNamedDeclaration>();
        open("ExportNamedDeclaration", n);
        if (n->declaration) stmt(n->declaration);
        list("specifiers", n->specifiers, [&](const ExportSpecifier& sp) {
          open("ExportSpecifier", &sp);
          export_name(sp.local);
          export_name(sp.exported);
          close();
        });
        if (n->source) string_lit(*n->source);
        with_clause(n->with_clause);
        return close();
      }
      default:
        open("Reserved", s.node);
        atom(std::to_string(s.tag));
        return close();
    }
  }

  void program(const AstProgram& p) {
    open("Program", &p);
    if (p.hashbang) named("Hashbang", &*p.hashbang, p.hashbang->value);
    directives(p.directives);
    for (Statement s : p.body) stmt(s);
    close();
  }

 private:
  DumpOptions opt_;
};

}  // namespace

std::string dump_program(const AstProgram& program, DumpOptions options) {
  Dumper d(options);
  d.program(program);
  return d.out;
}
std::string dump_expression(Expression expression, DumpOptions options) {
  Dumper d(options);
  d.expr(expression);
  return d.out.substr(d.out[0] == ' ' ? 1 : 0);
}
std::string dump_statement(Statement statement, DumpOptions options) {
  Dumper d(options);
  d.stmt(statement);
  return d.out.substr(d.out[0] == ' ' ? 1 : 0);
}

}  // namespace kelvo::azu
