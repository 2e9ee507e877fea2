// The early-error checks the walk calls at fixed points, each only while
// checks are on. Every check reads the builder and its tables as far as the
// walk has filled them, never writes them, and appends the diagnostics of the
// rule it enforces; the walk goes on after every finding.
#pragma once

#include "kelvo-safe/azu/azu_ast/ast.h"
#include "kelvo-safe/azu/azu_semantic/node/nodes.h"

namespace kelvo::azu::semantic {

class SemanticBuildState;

namespace checker {

// Literals and prologues: octal forms and escapes in strict code, and a
// "use strict" body under a non-simple parameter list.
void verify_string_literal(SemanticBuildState& b, const StringLiteral& s);
void verify_numeric_literal(SemanticBuildState& b, const NumericLiteral& n);
void verify_use_strict_directive(SemanticBuildState& b, const Directive& d);
// Identifiers: every reference, binding and label right after its node.
void verify_identifier(SemanticBuildState& b, const Node& node, std::string_view name);
void verify_binding_identifier(SemanticBuildState& b, const BindingIdentifier& id);
void verify_identifier_reference(SemanticBuildState& b, const IdentifierReference& r);
// Expressions, after their children.
void verify_await_expression(SemanticBuildState& b, const AwaitExpression& a);
void verify_yield_expression(SemanticBuildState& b, const YieldExpression& y);
void verify_unary_expression(SemanticBuildState& b, const UnaryExpression& u);
void verify_assignment_target(SemanticBuildState& b, const AssignmentExpression& a);
void verify_private_member(SemanticBuildState& b, const PrivateMemberExpression& m);
void verify_meta_property(SemanticBuildState& b, const MetaProperty& m);
void verify_super(SemanticBuildState& b, const Super& s);
// Statements, after their children; `kind` is the node kind of `n`.
void verify_statement(SemanticBuildState& b, NodeKind kind, const Node& n);
void verify_jump(SemanticBuildState& b, NodeKind kind, const Node& statement, const LabelIdentifier* label);
void verify_labeled_statement(SemanticBuildState& b, const LabelledStatement& l);
void verify_using_declaration(SemanticBuildState& b, const VariableDeclaration& d);
void verify_module_declaration(SemanticBuildState& b, NodeKind kind, const Node& n);
// Classes, at the end of the class after the class-table checks; the class
// rules themselves run with the class table (class/builder.cpp), so nothing
// is left for this hook.
inline void verify_class(SemanticBuildState&, const Class&) {}

}  // namespace checker
}  // namespace kelvo::azu::semantic
