// Classes: the class code creates the prototype and the constructor, defines
// methods and accessors on them in source order, declares private names,
// then runs static fields and static blocks inline. Methods, accessors and
// the constructor compile at once into executables of their own; instance
// fields become a field-initialiser executable or the prologue of a base
// class's explicit constructor. All of a class compiles as strict code.
#pragma once

#include "kelvo-safe/azu/azu_ast/ast.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/references.h"

namespace kelvo {

// A class declaration or expression; F is in the result register afterwards
// and a named declaration has initialised its outer binding.
Outcome compile_class_definition(const azu::Class& node, CompileContext& ctx);

}  // namespace kelvo
