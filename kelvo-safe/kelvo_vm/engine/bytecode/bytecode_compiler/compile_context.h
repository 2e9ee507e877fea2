// The state of one compile call: the executable context followed by the
// control stack and the function-compile fields. Contexts live on the heap
// (nested functions compile recursively, one context per level) and are
// consumed by finishing.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "kelvo-safe/azu/azu_index/index.h"
#include "kelvo-safe/azu/azu_span/span.h"
#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/executable_context.h"

namespace kelvo::azu::semantic {
struct SemanticTables;
}

namespace kelvo {

struct FreeNameClasses;

// Control-stack entry kinds (the exit code of each is in finaliser_stack.cpp).
enum class ControlKind : std::uint8_t {
  Label = 0, DeclarativeEnvironment = 1, VariableEnvironment = 2, PrivateEnvironment = 3, StackValue = 4,
  HeldStackValue = 5, ExceptionHandler = 6, IfBranch = 7, SavedResult = 8, Finally = 9, Loop = 10, Switch = 11,
  Iterator = 12, IteratorToClose = 13, ForOfLoop = 14, ForAwaitOfLoop = 15,
};

using JumpList = std::vector<std::uint32_t>;

// The labels of the chain of labelled statements directly around a loop
// or switch.
using LabelSet = std::vector<std::string_view>;

struct LoopJumps {
  JumpList continues;
  JumpList breaks;
};

// An exit waiting in a finally block: its jump slot and its label (none for
// an unlabelled break or continue).
struct PendingJump {
  std::uint32_t slot = 0;
  std::optional<std::string_view> label;
};

struct FinallyRecord {
  std::vector<PendingJump> continues;
  std::vector<PendingJump> breaks;
  JumpList returns;
};

// A part only some control entries have, held apart so that the common ones
// (a stack value per slot binding, an environment) stay a few words: a
// function of many locals keeps one entry per slot for its whole body.
template <class T>
class ControlPart {
 public:
  ControlPart() = default;
  ControlPart(ControlPart&&) noexcept = default;
  ControlPart& operator=(ControlPart&&) noexcept = default;
  ControlPart(const ControlPart& o) : part_(o.part_ ? std::make_unique<T>(*o.part_) : nullptr) {}
  ControlPart& operator=(const ControlPart& o) {
    part_ = o.part_ ? std::make_unique<T>(*o.part_) : nullptr;
    return *this;
  }
  ControlPart& operator=(std::optional<T> v) {
    part_ = v ? std::make_unique<T>(std::move(*v)) : nullptr;
    return *this;
  }
  ControlPart& operator=(T v) {
    part_ = std::make_unique<T>(std::move(v));
    return *this;
  }
  T& emplace() {
    part_ = std::make_unique<T>();
    return *part_;
  }
  explicit operator bool() const { return part_ != nullptr; }
  T& operator*() const { return *part_; }
  T* operator->() const { return part_.get(); }

 private:
  std::unique_ptr<T> part_;
};

struct ControlStackEntry {
  ControlKind kind = ControlKind::StackValue;
  // Finally: the slot of its exception handler.
  std::uint32_t handler_slot = 0;
  // Label: its name; its break jumps (also a Switch's).
  ControlPart<std::string_view> label;
  ControlPart<JumpList> break_jumps;
  // Loops: the jump record, created on the first break or continue.
  ControlPart<LoopJumps> loop;
  // Loops and switch: the labels directly around them (none: unlabelled).
  ControlPart<LabelSet> label_set;
  // Finally: its record.
  ControlPart<FinallyRecord> finally;
};

// A binding kept in a value-stack slot.
struct LocalBinding {
  Value name;
  std::uint32_t slot = 0;
  std::uint8_t kind = 0;
  bool arguments_object = false;
  // The symbol the slot holds (kind 0 and 2).
  azu::SymbolId symbol;
};

// Kinds of LocalBinding.
inline constexpr std::uint8_t kLocalSlotBinding = 0;
inline constexpr std::uint8_t kArgumentsObjectBinding = 1;
inline constexpr std::uint8_t kKeptCaptureBinding = 2;

// How the executable is entered (the verifier's initial state).
enum class EntryKind : std::uint8_t { Script, Module, Eval, Function, DirectArgumentsFunction, FieldInitialiser };

// The first entry of each (symbol, kind) among a context's many locals, so
// that a body of hundreds of locals finds one without a walk of them all:
// an open-addressed table of entry numbers (plus one; 0 is empty), hashed by
// the entry's symbol and kind and filled to at most half. It follows the
// locals lazily: `covered` entries are in it, later pushes are added at the
// next lookup, and a pop of a covered entry must be told (`local_index_pop`).
struct LocalBindingIndex {
  std::vector<std::uint32_t> slots;
  std::uint32_t covered = 0;
};

struct CompileContext : ExecutableContext {
  using ExecutableContext::ExecutableContext;

  std::vector<ControlStackEntry> control_stack;
  std::vector<LocalBinding> locals;
  mutable LocalBindingIndex local_index;
  std::optional<std::uint32_t> arguments_register;
  bool strict = false;
  // Function bodies: completion values are not needed.
  bool statement_body = false;
  bool async_generator = false;
  // The caller of a body compile appends `Await` before the closing
  // `Return` (false in a fresh context; module bodies end without one).
  bool final_await = false;
  // Named evaluation: 0 the name is in the result register, 1 on the stack
  // top, 2 none.
  std::uint8_t naming = 2;
  EntryKind entry = EntryKind::Script;
  // The first unsupported-syntax error.
  std::optional<std::string_view> unsupported_error;
  // The semantic tables of the source being compiled (null in emitter tests).
  const azu::semantic::SemanticTables* tables = nullptr;
  // The source code's global-rooted flag: scripts and Function-constructor
  // bodies, where nothing but the global environment lies outside the code.
  bool global_rooted = false;
  // Inside a function analysed apart: what the code around it made of each
  // name its analysis leaves unresolved (null elsewhere).
  const FreeNameClasses* free_names = nullptr;
  // Declarations initialise their bindings (let, const) rather than assign
  // them (var).
  bool initialize_bindings = false;
  // The scope of the function whose arguments object sits in
  // `arguments_register`.
  azu::ScopeId arguments_scope;
  // The object is made only when first needed: every use of it is a call
  // `E.apply(T, arguments)` (EvaluateApplyOfArguments), and the register
  // holds undefined until then.
  bool arguments_made_lazily = false;
  // Per symbol (index), the sorted source spans of its writes; built on
  // first use, looked up only.
  std::unordered_map<std::uint32_t, std::vector<azu::Span>> write_spans;
  // The short-circuit jumps of the optional chain being compiled (none
  // outside a chain, and while an argument list or a computed key is).
  std::optional<JumpList> chain_jumps;
  // A call's callee is a chain: its last member access keeps its reference
  // so that the call gets its this value.
  bool keep_chain_reference = false;
  // A `+` node told not to collect its chain of `+` nodes again.
  const void* concat_marker = nullptr;
};

// Before the last local is popped: takes it out of the lookup index.
void local_index_pop(CompileContext& ctx);
// A fresh context; `budget` is the compile entry's (null: no limits, as in
// emitter tests).
std::unique_ptr<CompileContext> compile_context_new(Agent& agent, CompileBudget* budget = nullptr);

void record_unsupported_syntax(CompileContext& ctx, std::string_view message);

}  // namespace kelvo
