// Module export statements. Each answers 4 when control continues after it,
// otherwise the abrupt kind (0 throw, 1 return, 2 break, 3 continue).
#pragma once

#include <cstdint>

#include "kelvo-safe/azu/azu_ast/ast.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/references.h"

namespace kelvo {

inline constexpr std::uint8_t kExportContinues = 4;

// The exported function, class or expression, then the initialisation of
// its binding: the module's "*default*" binding for an expression or an
// anonymous function or class, which are named "default".
std::uint8_t compile_export_default_declaration(const azu::ExportDefaultDeclaration& node, CompileContext& ctx);
// The declaration of `export var|let|const|class`; exported functions and
// specifier lists need no code here.
std::uint8_t compile_export_named_declaration(const azu::ExportNamedDeclaration& node, CompileContext& ctx);

}  // namespace kelvo
