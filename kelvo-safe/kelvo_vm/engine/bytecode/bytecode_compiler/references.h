// What compiling an expression yields: a reference that still has to be
// read or written, a value in the result register (with what is known of
// it at compile time), or code that always throws; and the operations that
// turn references into instructions.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "kelvo-safe/kelvo_vm/engine/bytecode/bytecode_compiler/compile_context.h"

namespace kelvo {

enum class ResultKind : std::uint8_t {
  IndexReference = 0, StackReference = 1, SiteBindingReference = 2, SiteGlobalReference = 3,
  SiteResolvedReference = 4, CachedBindingReference = 5, CachedPropertyReference = 6,
  UninitializedBindingReference = 7, ResultValue = 8, AlwaysThrows = 9,
};

// What is known of a value in the result register.
struct KnownConstant {
  enum class Kind : std::uint8_t { None, Value, AlwaysThrows } kind = Kind::None;
  Value value;
  static KnownConstant none() { return {}; }
  static KnownConstant of(Value v) { return {Kind::Value, v}; }
  static KnownConstant always_throws() { return {Kind::AlwaysThrows, Value()}; }
  friend bool operator==(const KnownConstant&, const KnownConstant&) = default;
};

struct ExpressionResult {
  ResultKind kind = ResultKind::ResultValue;
  // The binding's name (a String value) or, for a property, its key (none:
  // no cacheable key).
  Value name;
  std::optional<PropertyKey> key;
  std::uint32_t slot = 0;
  bool mutable_binding = true;
  std::uint16_t site = 0;
  std::uint16_t kept_flag = 0;
  std::uint16_t kept_slot = 0;
  bool lexical = false;
  // UninitializedBindingReference: the name's text.
  std::string_view name_text;
  KnownConstant constant;

  static ExpressionResult index(std::uint32_t slot, bool is_mutable, Value name);
  static ExpressionResult stack(Value name);
  static ExpressionResult site_binding(Value name, std::uint16_t site, bool kept, std::uint16_t kept_slot);
  static ExpressionResult site_global(Value name, std::uint16_t site, bool lexical);
  static ExpressionResult site_resolved(Value name, std::uint16_t site);
  static ExpressionResult cached_binding(Value name);
  static ExpressionResult cached_property(std::optional<PropertyKey> key);
  static ExpressionResult uninitialized(std::string_view name_text);
  static ExpressionResult value(KnownConstant constant = KnownConstant::none());
  static ExpressionResult always_throws();
};

enum class Outcome : std::uint8_t { Normal, AlwaysThrows };

enum class AbruptKind : std::uint8_t { Throw = 0, Return = 1, Break = 2, Continue = 3 };
struct StatementResult {
  enum class Kind : std::uint8_t { Normal, Abrupt } kind = Kind::Normal;
  AbruptKind abrupt = AbruptKind::Throw;
  static StatementResult normal() { return {}; }
  static StatementResult abrupt_with(AbruptKind k) { return {Kind::Abrupt, k}; }
};

Outcome emit_get_value(const ExpressionResult& result, CompileContext& ctx);
Outcome emit_get_value_keep_reference(const ExpressionResult& result, CompileContext& ctx);
Outcome emit_put_value(const ExpressionResult& result, CompileContext& ctx);
// Stores a built message and throws it with the error kind.
Outcome emit_throw_message(CompileContext& ctx, std::string message, std::uint16_t kind);
void emit_get_binding_at_site(CompileContext& ctx, Value name, std::uint16_t site, std::uint16_t kept_flag,
                              std::uint16_t kept_slot);
KnownConstant join_known_constants(const KnownConstant& a, const KnownConstant& b);

}  // namespace kelvo
