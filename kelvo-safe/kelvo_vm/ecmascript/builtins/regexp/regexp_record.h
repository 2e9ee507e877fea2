// RegExp records: the push, literal creation and the per-evaluation clone
// that shares the compiled program, and the lazy compilation.
#pragma once

#include <cstdint>
#include <string_view>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/heap/heap.h"
#include "kelvo-safe/rexil/parse.h"

namespace kelvo {

// Appends a RegExp record (88 bytes counted) and answers its object.
Object heap_create_regexp(Heap& heap, RegExpRecord record);
// A RegExp for a literal's pattern (a String value) and flags, not compiled
// yet; its cost (64 per source byte) is added to the external bytes. The
// compiler makes its literals' templates through it.
Object regexp_record_from_literal(Agent& agent, Value source, std::uint8_t flags);
// A fresh RegExp for one evaluation of a literal: the template's source and
// flags, its compiled program shared (or its error text copied), lastIndex
// 0 and nothing else. Only its record is charged: the program's cost was
// the template's.
Object regexp_clone_from_template(Agent& agent, Object template_regexp);
// The same with other flags, which must differ from the template's in the
// ones a match reads alone (g, y, d), never in those the program is
// compiled with: the program is shared.
Object regexp_copy_with_flags(Agent& agent, Object template_regexp, std::uint8_t flags);
// Compiles the pattern once: afterwards the slot holds the program or the
// compile error's message, which the first match reports.
const RegExpMatcher& compile_regexp(Heap& heap, RegExpRecord& record);
// The same, with the compile charged and polled as `regexp_compile_watched`
// does; a compile the limits stop leaves the slot not compiled (the agent is
// then interrupted or out of memory).
const RegExpMatcher& compile_regexp(Agent& agent, RegExpRecord& record);
// A pattern compiled as the script compiler works: its steps count toward the
// agent's countdown (a step per 16 of the compile's), and once per 4,096 of
// them the host is asked to interrupt and the heap limit is tested with what
// the compile holds counted as live. A stop is an error with `stopped` set.
rexil::ParseResult regexp_compile_watched(Agent& agent, std::string_view text, std::uint8_t flags);

}  // namespace kelvo
