// The early-error checks the walk calls at fixed points, each only while
// checks are on. They read the builder and append diagnostics; the rules of
// the language they enforce are not built yet, so every hook is empty.
#pragma once

#include "kelvo-safe/azu/azu_ast/ast.h"
#include "kelvo-safe/azu/azu_semantic/node/nodes.h"

namespace kelvo::azu::semantic {

class SemanticBuildState;

namespace checker {

// Literals and prologues.
inline void verify_string_literal(SemanticBuildState&, const StringLiteral&) {}
inline void verify_numeric_literal(SemanticBuildState&, const NumericLiteral&) {}
inline void verify_use_strict_directive(SemanticBuildState&, const Directive&) {}
// Identifiers: every reference, binding and label right after its node.
inline void verify_identifier(SemanticBuildState&, const Node&, std::string_view) {}
inline void verify_binding_identifier(SemanticBuildState&, const BindingIdentifier&) {}
inline void verify_identifier_reference(SemanticBuildState&, const IdentifierReference&) {}
// Expressions, after their children.
inline void verify_await_expression(SemanticBuildState&, const AwaitExpression&) {}
inline void verify_yield_expression(SemanticBuildState&, const YieldExpression&) {}
inline void verify_unary_expression(SemanticBuildState&, const UnaryExpression&) {}
inline void verify_assignment_target(SemanticBuildState&, const AssignmentExpression&) {}
inline void verify_private_member(SemanticBuildState&, const PrivateMemberExpression&) {}
inline void verify_meta_property(SemanticBuildState&, const MetaProperty&) {}
inline void verify_super(SemanticBuildState&, const Super&) {}
// Statements, after their children.
inline void verify_statement(SemanticBuildState&, NodeKind, const Node&) {}
inline void verify_jump(SemanticBuildState&, NodeKind, const Node&, const LabelIdentifier*) {}
inline void verify_labeled_statement(SemanticBuildState&, const LabelledStatement&) {}
inline void verify_using_declaration(SemanticBuildState&, const VariableDeclaration&) {}
inline void verify_module_declaration(SemanticBuildState&, NodeKind, const Node&) {}
// Classes, at the end of the class after the class-table checks.
inline void verify_class(SemanticBuildState&, const Class&) {}

}  // namespace checker
}  // namespace kelvo::azu::semantic
