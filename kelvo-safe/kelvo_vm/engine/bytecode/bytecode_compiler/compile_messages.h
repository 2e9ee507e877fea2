// Every message the compiler records or embeds. Limit and budget messages
// become the first error of a context (and the agent's pending compile
// error); the others are texts of throwing code.
#pragma once

#include <string_view>

namespace kelvo::compile_messages {

inline constexpr std::string_view kTooManyConstants = "too many identifiers and constants in one function or script";
inline constexpr std::string_view kTooManyValues = "too many variables, arguments or values in one function or script";
inline constexpr std::string_view kTooManyPropertyNames = "too many property names in one function or script";
inline constexpr std::string_view kTooManyFunctions = "too many functions in one function or script";
inline constexpr std::string_view kTooManyObjectLiterals = "too many object literals in one function or script";
inline constexpr std::string_view kTooManyClasses = "too many classes in one function or script";

// The compile budget.
inline constexpr std::string_view kTooLargeToCompile = "function or script is too large to compile";
inline constexpr std::string_view kInterrupted = "Script terminated: interrupted";
inline constexpr std::string_view kOutOfMemory = "Script terminated: out of memory";
inline constexpr std::string_view kNestsTooDeeply = "function or script nests too deeply to compile";

inline constexpr std::string_view kConstructorNotCompiled = "Class constructor was not compiled";
inline constexpr std::string_view kIteratorReturnNotObject = "iterator.return() returned a non-object value";
inline constexpr std::string_view kIteratorWithoutThrow = "iterator does not have a throw method";
inline constexpr std::string_view kCallAssignmentTarget = "Invalid left-hand side in assignment";

// Prefix and suffix around a binding name.
inline constexpr std::string_view kConstAssignmentPrefix = "invalid assignment to const '";
inline constexpr std::string_view kConstAssignmentSuffix = "'";
inline constexpr std::string_view kBeforeInitializationPrefix = "can't access lexical declaration '";
inline constexpr std::string_view kBeforeInitializationSuffix = "' before initialization";

}  // namespace kelvo::compile_messages
