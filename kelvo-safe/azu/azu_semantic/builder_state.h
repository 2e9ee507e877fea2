// The state of one analysis while it walks, and every visitor of the walk.
// The visitors are split by concern: builder.cpp (entry, node and scope
// operations, interruption), binder.cpp (statements, declarations and
// expressions), class/builder.cpp (classes and private names) and
// unresolved_stack.cpp (reference resolution).
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "kelvo-safe/azu/azu_semantic/builder.h"

namespace kelvo::azu::semantic {

// A reference waiting to be resolved; its name is its node's.
struct UnresolvedReference {
  ReferenceId reference;
};

struct LabelEntry {
  std::string_view name;
  NodeId node;
  bool used = false;
};

class SemanticBuildState {
 public:
  SemanticBuildState(AstProgram& program, InterruptHook hook, const SemanticOptions& options);
  SemanticResult build();

  // ---- what the checks read ----
  NodeTable nodes;
  ScopingTables scoping;
  ClassTable classes;
  std::vector<NodeId> unreferenced_labels;
  NodeId current_node;
  ScopeId current_scope;
  uint8_t current_node_bits = 0;
  uint8_t pending_flags = 0;
  NodeId enclosing_function_node;
  std::vector<LabelEntry> labels;
  std::optional<ClassId> current_class;
  DiagList diagnostics;
  std::string_view source;
  bool module = false;
  bool checks_on = true;
  bool interrupted = false;

  bool strict() const { return scoping.scope_flags(current_scope) & scope_bits::StrictCode; }
  void push_diagnostic(DiagPtr d) { diagnostics.push_back(std::move(d)); }

  // ---- builder operations ----
  NodeId create_node(NodeKind kind, Node& item);
  void leave_node() { current_node = nodes.parent(current_node); }
  void open_scope(uint16_t bits, ScopeId& cell);
  void close_scope();
  bool builder_interrupt_poll();
  // Spends `n` steps of the countdown, polling when it runs out; answers
  // whether the walk is interrupted.
  bool charge(uint64_t n);
  // True once the walk must visit no further children: interrupted, or the
  // stack budget is used up (reported once).
  bool halted();

  // ---- the walk ----
  void traverse_directives(List<Directive>& directives);
  void traverse_statement(Statement s);
  void traverse_statements(List<Statement>& list);
  void traverse_block(BlockStatement& b);
  void traverse_variable_declaration(VariableDeclaration& d);
  void traverse_variable_declarator(VariableDeclarator& d, VariableDeclarationKind kind);
  void traverse_function(Function& f, uint16_t bits);
  void traverse_arrow_function(ArrowFunction& a);
  void traverse_function_rest(FormalParameters* params, FunctionBody* body);
  void traverse_formal_parameters(FormalParameters& p);
  void traverse_catch_clause(CatchClause& c);
  void traverse_import(ImportDeclaration& d);
  void traverse_export_named(ExportNamedDeclaration& d);
  void traverse_module_export_name(ModuleExportName n);
  void traverse_string_literal(StringLiteral& s);
  void traverse_with_clause(WithClause* w);
  void traverse_labeled_statement(LabelledStatement& l);
  void traverse_jump(Node& statement, std::optional<LabelIdentifier>& label, NodeKind kind);
  void traverse_expression(Expression e);
  void traverse_argument(Argument a);
  void traverse_array_element(ArrayElement e);
  void traverse_property_key(PropertyName k);
  void traverse_simple_target(SimpleAssignmentTarget t);
  void traverse_call_target(Node* call);
  void traverse_member_access(uint8_t tag, Node* n);
  void record_identifier_reference(IdentifierReference& r);
  void traverse_call(CallExpression& c);
  void traverse_object_literal(ObjectLiteral& o);
  void verify_duplicate_proto(ObjectLiteral& o);
  void traverse_template(TemplateLiteral& t);
  void traverse_decorators(List<Decorator>& decorators);
  void traverse_binding_pattern(BindingPattern p);
  void traverse_binding_rest(BindingRestElement& r);
  // The node of a binding identifier whose name is bound, with its checks.
  void record_binding_identifier(BindingIdentifier& id);
  void traverse_assignment_target(AssignmentTarget t);
  void traverse_target_maybe_default(AssignmentElement e);
  void traverse_for_left(ForInOfLeft l);
  void set_write_pending_for(uint8_t target_tag);

  // ---- declarations ----
  SymbolId find_conflicting_binding(ScopeId scope, Span span, std::string_view name, uint32_t conflicts);
  SymbolId declare_binding(Span span, std::string_view name, ScopeId scope, uint32_t set, uint32_t conflicts);
  void bind_lexical_pattern(BindingPattern p, uint32_t set, uint32_t conflicts);
  void bind_var_pattern(BindingPattern p);
  void bind_function_name(Function& f);
  // Gives each sloppy block function whose name a `var` could take there
  // its var-scope binding (an existing var or function, or one made here).
  void settle_block_functions();
  void verify_var_after_function(BindingPattern p, Span declarator);
  void function_post_check(Function& f);
  void import_check();
  ScopeId var_scope_of(ScopeId scope) const;
  std::vector<ScopeId> intermediate_scopes(ScopeId scope) const;
  void report_redeclaration(std::string_view name, Span first, Span second);

  // ---- classes ----
  void traverse_class(Class& c);
  void traverse_private_identifier(PrivateIdentifier& p);
  void end_of_class_checks(Class& c, ClassId id);
  void duplicate_private_members();

  // ---- resolution ----
  uint32_t begin_resolution_window();
  void resolve_scope_references();
  void end_resolution_window(uint32_t previous) { window_start_ = previous; }
  void resolve_remaining_references();
  bool resolve_in_scope_chain(const UnresolvedReference& e);
  // The name a reference reads (a view of the tree's text).
  std::string_view reference_name(ReferenceId reference) const;
  // The labels of the labeled statements around the current node, innermost
  // first: the candidates for an undefined label.
  std::vector<std::string_view> collect_enclosing_labels() const;
  void export_check();

 private:
  AstProgram& program_;
  InterruptHook hook_;
  SemanticOptions options_;
  uint32_t countdown_ = 4096;
  std::vector<UnresolvedReference> pending_;
  std::vector<UnresolvedReference> window_scratch_;
  uint32_t window_start_ = 0;
  // Per scope, the names a var passed through.
  IdMap<ScopeId, BindingMap> hoisted_names_;
  struct BlockFunction {
    SymbolId symbol;
    ScopeId block;
  };
  std::vector<BlockFunction> block_function_candidates_;
  uintptr_t stack_base_ = 0;
  size_t stack_budget_ = 0;
  bool too_deep_ = false;
  TableCounts reserved_;
};

}  // namespace kelvo::azu::semantic
