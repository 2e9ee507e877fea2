// Compiled scripts outside their agent: a compiled, not yet evaluated script
// exported into plain data, and imported again into another agent, so that
// a script compiled once runs in many agents without being parsed again.
//
// An `ExportedScript` names nothing of the agent that compiled it: strings,
// lookup caches, shapes, object constants and executables become owned data
// and indices into its own lists (every index is 0-based), and the two realm
// objects compiled code may refer to are named by kind. Only the instruction
// bytes and switch tables of each executable are shared, by atomic count.
// Nothing in it changes after the export, so threads may share it.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/execution/agent.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/executable.h"

namespace kelvo {

// The text of one heap string: UTF-8 when its bytes are valid UTF-8, else
// its WTF-8 bytes (it holds a lone surrogate).
struct ExportedStringData {
  std::string bytes;
  bool wtf8 = false;
};

// A string reference: inline (the seven payload bytes of a SmallString
// value word), indexed (into the strings), or "no name" (function
// expression names only).
struct ExportedString {
  enum class Kind : std::uint8_t { Inline = 0, Indexed = 1, NoName = 2 };
  Kind kind = Kind::NoName;
  std::uint64_t payload = 0;  // inline text bytes, or the index
};

// A property key: inline SmallString text, a string index, or an integer's
// 56-bit payload.
struct ExportedPropertyKey {
  enum class Kind : std::uint8_t { Inline = 0, Indexed = 1, Integer = 2 };
  Kind kind = Kind::Inline;
  std::uint64_t payload = 0;
};

// The shape reached from the empty shape of its prototype (null, or the
// realm's %Object.prototype%) by adding the keys in order.
struct ExportedShape {
  std::vector<ExportedPropertyKey> keys;
  bool null_prototype = false;
  bool extensible = true;
};

struct ExportedConstant {
  enum class Kind : std::uint8_t {
    BigInt,
    Undefined,
    Null,
    Boolean,
    String,
    Integer,
    SmallFloat,
    Number,
    SmallBigInt,
    ObjectConstant,
  };
  Kind kind = Kind::Undefined;
  // Boolean bit, 56-bit payload (Integer, SmallFloat, SmallBigInt), the
  // float's bits (Number), the sign byte (BigInt) or the object index.
  std::uint64_t payload = 0;
  ExportedString string;
  // A big integer's magnitude, least significant digit first.
  std::vector<std::uint64_t> digits;
};

struct ObjectConstant {
  enum class Kind : std::uint8_t { RegExpLiteral, TemplateObject, ObjectPrototype, FunctionPrototype };
  Kind kind = Kind::ObjectPrototype;
  std::uint8_t flags = 0;
  ExportedString source;
  // Each cooked entry a string or undefined; each raw entry a string.
  std::vector<ExportedConstant> cooked;
  std::vector<ExportedConstant> raw;
};

// Function data with the executable as an index (none when absent).
struct ExportedFunctionData {
  std::uint32_t span_start = 0, span_end = 0, expected_argument_count = 0;
  std::optional<std::uint32_t> executable;
  std::uint8_t kind = 0, strict = 0;
};

struct ExportedFunctionToInitialize {
  std::string name;
  std::uint8_t kind_flags = 0;
  ExportedFunctionData data;
};

struct ExportedFunctionExpression {
  ExportedFunctionData data;
  ExportedString name;
  std::uint8_t name_state = 0, node_flag = 0;
};

struct ExportedArrowFunction {
  ExportedFunctionData data;
  std::uint8_t name_state = 0;
};

struct ExportedClass {
  std::optional<std::uint32_t> executable;
  std::uint8_t derived = 0;
};

struct ExportedExecutable {
  std::optional<std::uint32_t> companion;
  SharedBytes instructions;
  std::shared_ptr<const SourcePositions> positions;
  std::vector<std::uint32_t> caches;
  std::vector<ExportedConstant> constants;
  std::vector<ExportedConstant> wide_constants;
  std::vector<std::uint32_t> shapes;
  std::vector<ExportedFunctionExpression> functions;
  std::vector<ExportedArrowFunction> arrows;
  std::vector<ExportedClass> classes;
  // Per binding site, the position in constants of a string equal to its
  // name; 0xFFFF for none.
  std::vector<std::uint16_t> site_names;
  std::shared_ptr<const SwitchTables> switch_tables;
  std::uint16_t direct_arguments = 0, direct_argument_count = 0;
  std::uint8_t environment_need = 0;
};

struct ExportedLexicalDeclaration {
  std::optional<std::string> name;
  bool constant = false;
};

struct ExportedScript {
  std::string source_text;
  std::vector<ExportedStringData> strings;
  std::vector<ExportedPropertyKey> cache_keys;
  std::vector<ExportedShape> shapes;
  std::vector<ObjectConstant> object_constants;
  // Every executable after the ones it refers to; the body's is the last.
  std::vector<ExportedExecutable> executables;
  std::vector<std::string> lexically_declared_names;
  std::vector<std::string> var_declared_names;
  std::vector<ExportedFunctionToInitialize> functions_to_initialize;
  std::vector<std::string> var_declaration_names;
  std::vector<ExportedLexicalDeclaration> lexical_declarations;
  bool strict = false;
};

// A failed export: a static message ("the compiled script holds " + it
// reads well), or none when the script was already evaluated.
struct ExportFailure {
  std::optional<std::string_view> message;
};

// --- Export -------------------------------------------------------------------
// The walk's state for one export.
struct ExportState;

// Exports a compiled, not yet evaluated script. The agent is not changed.
std::variant<ExportedScript, ExportFailure> copy_compiled_script(Agent& agent, BaseIndex<ScriptRecord> script);
// Exports one executable with everything it refers to; answers its index.
std::variant<std::uint32_t, std::string_view> copy_script_executable(ExportState& state, std::uint32_t executable);
std::variant<ExportedString, std::string_view> export_string(ExportState& state, Value string);
std::variant<ExportedConstant, std::string_view> export_constant(ExportState& state, Value value);
std::variant<ObjectConstant, std::string_view> export_template_object(ExportState& state, Object array);
std::variant<ObjectConstant, std::string_view> export_regexp_literal(ExportState& state, Object regexp);

// --- Import -------------------------------------------------------------------
// A new heap string holding a copy of the text (fatal past the string
// length limit); answers its handle.
std::uint32_t heap_push_string_copy(Heap& heap, std::string_view bytes);

// The importing agent's strings and object constants, by exported index.
struct ImportState {
  Agent* agent = nullptr;
  std::vector<Value> strings;
  std::vector<Value> object_constants;
};
Value import_constant_value(ImportState& state, const ExportedConstant& constant);

// Rebuilds the script in `realm` of `agent`: a compiled script record, not
// yet evaluated, as compiling the source text there would give. Broken
// invariants of the exported data are fatal stops.
BaseIndex<ScriptRecord> import_compiled_script(Agent& agent, BaseIndex<RealmRecord> realm,
                                               const ExportedScript& script);

}  // namespace kelvo
