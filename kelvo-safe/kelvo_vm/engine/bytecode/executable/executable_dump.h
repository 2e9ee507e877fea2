// The developer listing of an executable: its constant pool and one line per
// instruction, decoded with the one decoder (a malformed stream stops with
// "Invalid bytecode instruction"). The tools also print the tables the
// listing does not show, as directives the assembler reads back.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/executable.h"

namespace kelvo {

class Agent;
class Heap;

struct DumpOptions {
  // Heap constants as their texts instead of their handles.
  bool stable = false;
  // The %Function.prototype% constant, printed by name in the stable form.
  Value function_prototype;
};

std::string executable_dump_text(Agent& agent, const ExecutableRecord& record, const DumpOptions& options = {});
// Writes the listing through the host's trace hook.
void executable_dump(Agent& agent, std::uint32_t executable);

// Operand texts: a constant as the listing shows it, a name (a string or
// integer key) as its plain text.
std::string constant_operand_text(Heap& heap, Value v);
std::string name_operand_text(Heap& heap, Value v);
// The constant-list entry of a value: its debug form, or in the stable form
// the text of a heap value.
std::string constant_list_text(Agent& agent, Value v, const DumpOptions& options);
// A string between double quotes; a quote, a backslash and line breaks are
// escaped so that the assembler reads the text back.
std::string quoted_text(std::string_view text);
// The RegExp flags byte as its letters.
std::string regexp_flags_text(std::uint8_t flags);

// The `--tables` directives of one executable; `number_of` maps an
// executable index to the number the listing gives it.
std::string executable_tables_text(Agent& agent, const ExecutableRecord& record, const DumpOptions& options,
                                   const std::function<std::uint32_t(std::uint32_t)>& number_of);

}  // namespace kelvo
