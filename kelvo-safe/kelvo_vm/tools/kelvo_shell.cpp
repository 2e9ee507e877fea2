// kelvo_shell: the engine's shell.
//
//   kelvo_shell [--module] [--timeout-ms N] [--heap-limit BYTES] [--gc-stress=N] [--tz-offset SECONDS]
//               [--array-generic] [--string-generic] [--eager-prototypes] [--via-export] [--heap-census] FILE
//   kelvo_shell [options] --bench N [--per U] FILE
//   kelvo_shell --dump-realm | --dump-fast-ids | --list-stubs
//   kelvo_shell --embed [--binary] [--host-result KIND[:PAYLOAD]] [options] FILE
//
// Evaluates FILE (UTF-8) as a Script (with --module: as a module, its
// imports loaded from the files they name) in a fresh realm, runs the
// queued jobs and exits 0, or writes one `Uncaught ...` line to standard
// error and exits 1; a module whose evaluation is rejected reports the
// rejection that way. The realm's globals add `print` and `$262` (global, evalScript,
// createRealm, detachArrayBuffer, gc). An engine fatal stop is reported as
// "the engine panicked" and aborts, so that it counts as a crash. The dump
// options print a fresh realm, the fast-path ids of two realms and the
// builtin behaviours that are still stubs. With --bench, FILE runs N + 1
// times, each in a fresh agent and realm (only the last run's output is
// written), and a last line "ns/unit: X" gives the fastest of the N timed
// runs divided by U. --array-generic (for tests) keeps the Array methods off
// their direct storage paths. --string-generic (for tests) keeps string
// primitives off their shortcuts (Agent::string_shortcuts_disabled).
// --eager-prototypes (for tests) gives every
// function its "prototype" when it is made instead of on first need.
// --via-export (for tests) compiles FILE in an
// agent of its own, exports the compiled script and imports it into the
// realm that runs it; a refused export is reported as an uncaught
// InternalError. --heap-census collects once the run is done and writes to
// standard error what the heap estimate is made of, by kind, with the
// compiled code's parts apart, and, at the compile limit check that saw the
// most in all, what the compile held outside the heap and the heap's
// measure, and the same two where the compile held the most outside the
// heap. With --embed, FILE runs in an engine of the embedding layer (its
// hooks: no module loading) with `print` and one host function `__host`,
// which prints "host <- " and its arguments and answers the --host-result;
// an uncaught failure prints "failure KIND[: TEXT]".
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <sstream>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "kelvo-safe/azu/azu_parser/tools/t262_cases.h"
#include "kelvo-safe/azu/azu_semantic/scoping.h"
#include "kelvo-safe/kelvo_meter/fatal.h"
#include "kelvo-safe/kelvo_meter/meter.h"
#include "kelvo-safe/kelvo_vm/heap/heap_size.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/fast_paths.h"
#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/array_buffer/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/date/date_services.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/promise_objects/promise_abstract_operations/promise_jobs.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environments.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/limits.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/promise.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/module/module_request.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/module/module_semantics/cyclic_module_records.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/script.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/script/compiled_script.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/source_nesting.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/gc_stress.h"
#include "kelvo-safe/kelvo_vm/heap/heap_gc.h"
#include "kelvo-safe/wtf8/wtf8.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/hashing/hashing.h"
#if defined(QM_SHELL_EMBED)
#include "kelvo-safe/kelvo_embed/engine.h"
#include "kelvo-safe/kelvo_embed/failure.h"
#include "kelvo-safe/kelvo_embed/values.h"
#endif

namespace kelvo {
namespace {

// Indexed directly by a symbol's handle in key_text and value, so the order here must match the
// handles of the well-known symbols. Place 0 is a blank filler: handle 1 reads asyncIterator and
// handle 4 reads iterator.
constexpr std::string_view kSymbolNames[] = {"",        "asyncIterator", "hasInstance", "isConcatSpreadable",
                                             "iterator", "match",        "matchAll",    "replace",
                                             "search",  "species",      "split",       "toPrimitive",
                                             "toStringTag", "unscopables"};

std::string json_quote(std::string_view s) {
  std::string out = "\"";
  for (unsigned char c : s) {
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c < 0x20) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\u%04x", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out + "\"";
}

// ASCII letters, underscore, dollar and, after the first place, digits: a1 passes, 1a and the
// empty string do not. key_text uses the answer to choose between a bare and a quoted key, so a
// name with other letters is merely printed in quotes.
bool is_identifier(std::string_view s) {
  if (s.empty()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
    if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

// Prints a realm as text in a fixed order: the global object, the intrinsic tables by index, then
// whatever other plain objects were met on the way. References are written as table positions or
// discovery numbers rather than raw handles, so the lines do not depend on where the heap put the
// records.
class RealmDumper {
 public:
  RealmDumper(Agent& agent, BaseIndex<RealmRecord> realm) : heap_(agent.heap), realm_(realm) {
    in_ = heap_.get(realm).intrinsics;
  }

  void run() {
    Object global = heap_.get(realm_).global_object;
    BaseIndex<ObjectRecord> g = BaseIndex<ObjectRecord>::from_raw(global.handle());
    print_object_head("global", g);
    for (std::uint32_t k = 0; k < kRealmIntrinsicCounts.objects; ++k) {
      BaseIndex<ObjectRecord> o = intrinsic_object_index(in_, k);
      print_object_head("object " + std::to_string(k) + " " + std::string(kIntrinsicObjectNames[k].name), o);
    }
    for (std::uint32_t k = 0; k < kRealmIntrinsicCounts.primitive_objects; ++k) {
      const PrimitiveObjectRecord& p = heap_.get(intrinsic_primitive_index(in_, k));
      std::printf("primitive %u %s value=%s backing=%s\n", k, std::string(kIntrinsicPrimitiveNames[k].name).c_str(),
                  value(p.value).c_str(), backing(p.backing).c_str());
    }
    std::printf("array 0 %%Array.prototype%% backing=%s\n",
                backing(heap_.get(BaseIndex<ArrayRecord>::from_raw(in_.array.raw())).backing).c_str());
    for (std::uint32_t k = 0; k < kRealmIntrinsicCounts.builtin_functions; ++k) {
      const BuiltinFunctionRecord& f = heap_.get(intrinsic_function_index(in_, k));
      std::printf("function %u %s %s name=%s length=%u id=%u backing=%s\n", k,
                  std::string(kIntrinsicFunctionNames[k].name).c_str(), f.behaviour_kind == 1 ? "ctor" : "plain",
                  name_text(f.name).c_str(), f.length, f.fast_path_id, backing(f.backing).c_str());
    }
    // Printing one object can meet further ones, which object_index appends to this queue, so the
    // loop runs until nothing new turns up. The queue is first in, first out, which makes the
    // objects appear in the order of their numbers.
    while (!pending_.empty()) {
      std::uint32_t raw = pending_.front();
      pending_.pop_front();
      print_object_head("new-object #" + std::to_string(new_objects_[raw]), BaseIndex<ObjectRecord>::from_raw(raw));
    }
  }

 private:
  // Prints a header line, then one line per key in storage order. The word sealed here means just
  // that the object is not extensible; the flags of its properties are shown separately on their
  // own lines.
  void print_object_head(const std::string& head, BaseIndex<ObjectRecord> o) {
    ShapeWord w = heap_.get(o).shape;
    Object proto = ordinary_shape_prototype(heap_, o);
    std::printf("%s proto=%s %s\n", head.c_str(), proto.is_none() ? "null" : value(proto).c_str(),
                w.not_extensible() ? "sealed" : "extensible");
    PropertyStorageRef ref = shape_keys(heap_, o);
    for (std::size_t i = 0; i < ref.keys.size(); ++i) {
      // Descriptors are stored apart from the keys and may be missing, for the whole object or for
      // a single position. A position without one gets kNoElementDescriptor, which the code below
      // prints as a writable data property.
      std::optional<ElementDescriptor> d;
      if (ref.descriptors) d = ref.descriptors->find(static_cast<std::uint32_t>(i));
      std::uint8_t code = d ? d->kind : kNoElementDescriptor;
      std::string line = "  " + key_text(ref.keys[i]);
      bool e = descriptor_is_enumerable(code), c = descriptor_is_configurable(code);
      if (descriptor_is_accessor(code)) {
        line += std::string(" accessor ") + (e ? 'e' : '-') + (c ? 'c' : '-');
        line += " get=" + (descriptor_has_getter(code) ? value(d->first) : std::string("undefined"));
        // Where the stored function lies depends on the kind: from 20 up the getter is in first
        // and the setter in second, below that a setter is read from first. Reading second for a
        // lone setter would print the wrong value.
        Value setter = code >= 20 ? d->second : (descriptor_has_setter(code) ? d->first : Value());
        line += " set=" + (descriptor_has_setter(code) ? value(setter) : std::string("undefined"));
      } else {
        // This flag hides the ShapeWord of the same name declared above, which is no longer needed
        // at this point.
        bool w = code == kNoElementDescriptor || descriptor_is_writable_data(code);
        line += std::string(" data ") + (w ? 'w' : '-') + (e ? 'e' : '-') + (c ? 'c' : '-');
        line += " = " + value(ref.values[i]);
      }
      std::printf("%s\n", line.c_str());
    }
  }

  // Gives integer keys as decimal digits, symbols in square brackets and strings bare or quoted,
  // so that the key 1 and the string "1a" remain distinguishable in the dump.
  std::string key_text(PropertyKey k) {
    Value v = k.as_value();
    if (v.tag() == Tag::Integer) return std::to_string(k.integer_value());
    if (v.tag() == Tag::Symbol) return "[Symbol." + std::string(kSymbolNames[k.handle()]) + "]";
    std::string s = text(v);
    return is_identifier(s) ? s : json_quote(s);
  }

  // Short strings are carried inside the value itself and have no heap record, so the tag must be
  // looked at before the handle is used. Callers pass string values; name_text filters out the
  // empty value first.
  std::string text(Value v) {
    if (v.tag() == Tag::SmallString) return std::string(v.small_string_value().text());
    return std::string(heap_.string_record(v.handle()).bytes());
  }
  std::string name_text(Value v) { return v.is_empty() ? "\"\"" : json_quote(text(v)); }

  std::string backing(BackingSlot s) {
    if (s.is_none()) return "none";
    return object_index(s.get().raw());
  }

  // Intrinsic objects occupy one run of handles starting at objects_base, so the index is a
  // subtraction: with a base of 100, handle 103 is object 3. A handle outside the run is either
  // the global object or gets a discovery number.
  std::string object_index(std::uint32_t raw) {
    std::uint32_t base = in_.objects_base.raw();
    if (raw >= base && raw < base + kRealmIntrinsicCounts.objects) return "object " + std::to_string(raw - base);
    if (Object::make(Tag::Object, raw) == heap_.get(realm_).global_object) return "global";
    // The size is read before the insertion, so the first object found gets number 0. A handle
    // already in the map keeps its old number and is not queued again, which is what ends the walk
    // on objects that refer to one another.
    auto [it, fresh] = new_objects_.emplace(raw, static_cast<std::uint32_t>(new_objects_.size()));
    if (fresh) pending_.push_back(raw);
    return "new-object #" + std::to_string(it->second);
  }

  // Renders a value as a short reference without descending into it. It is not free of side
  // effects: an object outside the intrinsic table is numbered and queued through object_index, so
  // the order of calls decides the numbers in the output.
  std::string value(Value v) {
    switch (v.tag()) {
      case Tag::Undefined: return "undefined";
      case Tag::Null: return "null";
      case Tag::Boolean: return v == kTrue ? "true" : "false";
      case Tag::Integer:
      case Tag::SmallF64:
      case Tag::Number: return std::string(number_to_decimal_text(number_to_f64(heap_, v)).text());
      case Tag::String:
      case Tag::SmallString: return json_quote(text(v));
      case Tag::Symbol: return "Symbol." + std::string(kSymbolNames[v.handle()]);
      case Tag::Object: return object_index(v.handle());
      case Tag::PrimitiveObject: return "primitive " + std::to_string(v.handle() - in_.primitive_objects_base.raw());
      case Tag::Array: return "array 0";
      case Tag::BuiltinFunction: {
        std::uint32_t base = in_.builtin_functions_base.raw();
        if (v.handle() >= base && v.handle() < base + kRealmIntrinsicCounts.builtin_functions) {
          return "function " + std::to_string(v.handle() - base);
        }
        // A builtin function outside the intrinsic run has no table index, so it is described by
        // name, length and fast-path id instead.
        const BuiltinFunctionRecord& f = heap_.get(BaseIndex<BuiltinFunctionRecord>::from_raw(v.handle()));
        return "fn " + name_text(f.name) + " " + std::to_string(f.length) + " id " + std::to_string(f.fast_path_id);
      }
      default:
        if (v.tag() == static_cast<Tag>(0)) return "<empty>";
        return "<tag " + std::to_string(static_cast<int>(v.tag())) + ">";
    }
  }

  Heap& heap_;
  BaseIndex<RealmRecord> realm_;
  RealmIntrinsics in_;
  std::map<std::uint32_t, std::uint32_t> new_objects_;
  std::deque<std::uint32_t> pending_;
};

// Creates a realm and takes its execution context off the stack again, so a caller that goes on to
// run or compile something has to push a context itself, as import_through_export and the realm
// dump do. A throw during creation is a fatal stop, since there is no script to hand it to.
BaseIndex<RealmRecord> new_realm(Agent& agent) {
  auto r = create_realm(agent);
  if (r.is_throw()) engine_fatal("a default global binding threw");
  agent.execution_contexts.pop_back();
  return r.value().get();
}

// The script compiled in a throw-away agent, exported and imported into
// `realm`: none when it does not compile there (the direct compile then
// reports why), a text when the export is refused.
std::variant<std::monostate, ScriptHandle, std::string> import_through_export(Agent& agent, std::string_view text,
                                                                             BaseIndex<RealmRecord> realm) {
  // Declared outside the block so that the exported copy outlives the agent that compiled it. That
  // agent is gone by the time the import runs, so the imported script has to stand on the copy
  // alone.
  std::optional<ExportedScript> exported;
  {
    Agent compiler;
    BaseIndex<RealmRecord> compiler_realm = new_realm(compiler);
    compiler.execution_contexts.push_back(ExecutionContext{compiler_realm});
    auto compiled = compile_script_executable(compiler, string_from_text(compiler.heap, text), compiler_realm);
    if (auto* script = std::get_if<ScriptHandle>(&compiled)) {
      auto copied = copy_compiled_script(compiler, *script);
      if (auto* refused = std::get_if<ExportFailure>(&copied)) {
        // A failure without a message of its own is described as an evaluated script. The text
        // returned here ends up behind "Uncaught InternalError: " in run_file.
        return "the compiled script holds " + std::string(refused->message.value_or("an evaluated script"));
      }
      exported = std::move(std::get<ExportedScript>(copied));
    }
  }
  if (!exported) return std::monostate{};
  return import_compiled_script(agent, realm, *exported);
}

// Creates two realms in a single agent, so that the ids given to the second can be compared with
// those of the first. For each realm it prints the functions with their ids, then a count of those
// with id 44.
int dump_fast_ids() {
  Agent agent;
  for (int n = 1; n <= 2; ++n) {
    BaseIndex<RealmRecord> realm = new_realm(agent);
    std::vector<std::pair<int, std::string>> lines;
    std::size_t none = 0;
    for (std::size_t i = 0; i < agent.heap.builtin_functions.size(); ++i) {
      const BuiltinFunctionRecord& f = agent.heap.builtin_functions[i];
      // Both realms keep their functions in the same heap vector, so the second pass also sees the
      // first realm's functions and has to leave them out.
      if (f.realm != realm) continue;
      if (f.fast_path_id == 44) {
        ++none;
        continue;
      }
      const BehaviourInfo* info = builtin_behaviour_info(
          StoredBehaviour{static_cast<BehaviourKind>(f.behaviour_kind), f.behaviour});
      lines.emplace_back(f.fast_path_id, info ? std::string(info->qualified_name) : "?");
    }
    // Pairs compare by id and then by name, so the listing does not depend on the order in which
    // the functions were created, even where two share an id.
    std::sort(lines.begin(), lines.end());
    for (const auto& [id, name] : lines) std::printf("realm %d %d %s\n", n, id, name.c_str());
    std::printf("realm %d ids 44: %zu\n", n, none);
  }
  return 0;
}

int list_stubs() {
  std::vector<std::string_view> names;
  for (const BehaviourInfo& b : builtin_behaviour_list()) {
    if (b.stub) names.push_back(b.qualified_name);
  }
  std::sort(names.begin(), names.end());
  // A string_view need not end in a zero byte, so the length is passed along with the pointer.
  for (std::string_view n : names) std::printf("%.*s\n", static_cast<int>(n.size()), n.data());
  std::printf("%zu stub behaviours\n", names.size());
  return 0;
}

// --- Running scripts ------------------------------------------------------------

// A module's file, the host data the shell keeps on each module it loads.
class ShellModuleFile : public ModuleHostDefined {
 public:
  explicit ShellModuleFile(std::filesystem::path p) : path(std::move(p)) {}
  std::filesystem::path path;
};

// Opens in binary mode so that the bytes arrive without line-end translation. A file that cannot
// be opened gives false and leaves out untouched; an empty file gives true and an empty text.
bool read_text_file(const std::filesystem::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::stringstream buffer;
  buffer << in.rdbuf();
  out = buffer.str();
  return !in.bad();
}

std::string first_message(const azu::DiagList& diagnostics);

// The host of the shell: the wall-clock deadline of --timeout-ms, the
// promise-job queue, drained first in, first out after the script, and the
// module loader: a specifier names a file relative to the folder of the
// importing module's file (the main file's for scripts), and each file is
// loaded once. A file imported with { type: 'json' } is a module whose
// default export is the file's value.
class ShellHooks : public HostHooks {
 public:
  // Set by run_file, together with realm, before any source is compiled. It is made absolute
  // there, so the folders derived from it do not depend on the process's current directory later
  // on.
  std::filesystem::path main_file;
  BaseIndex<RealmRecord> realm = BaseIndex<RealmRecord>::from_raw(0);
  // Each file's module, held as a global (module indices move).
  std::map<std::string, std::uint32_t> modules;

  std::vector<std::string> get_supported_import_attributes() override { return {"type"}; }

  // Loads and reports back within the same call instead of answering later. This is why
  // run_main_module can look at the loading promise as soon as load_requested_modules returns,
  // without running the job queue first.
  void load_imported_module(Agent& agent, ScriptOrModule referrer, std::uint32_t request,
                            std::shared_ptr<ModuleHostDefined>, std::shared_ptr<ModuleLoadPayload> payload) override {
    ModuleLoadResult result = load_module_file(agent, referrer, request);
    finish_loading_imported_module(agent, referrer, request, payload, result);
  }

  // The file's module, compiled on first use.
  ModuleLoadResult load_module_file(Agent& agent, ScriptOrModule referrer, std::uint32_t request) {
    Heap& heap = agent.heap;
    const ModuleRequestRecord& r = module_request_record(heap, request);
    // Copied into a string of its own because it is needed again for the error text, after the
    // heap has been used for other work.
    std::string specifier(string_bytes(heap, r.specifier));
    bool json = false;
    for (const ImportAttributeEntry& a : r.attributes) {
      if (string_bytes(heap, a.key) == "type" && string_bytes(heap, a.value) == "json") json = true;
    }
    // Falls back to the main file's folder when the importer is a script or a module that carries
    // no ShellModuleFile. The cast gives null for absent host data too, so no separate test is
    // needed.
    std::filesystem::path folder = main_file.parent_path();
    if (referrer.kind == 2) {
      if (auto* file = dynamic_cast<ShellModuleFile*>(module_record(heap, referrer.index).host_defined.get())) {
        folder = file->path.parent_path();
      }
    }
    // Normalising makes different spellings of a path share one entry: from the folder /a/b both
    // ../c.js and ./../c.js become /a/c.js. A specifier that is itself an absolute path replaces
    // the folder.
    std::filesystem::path path = (folder / specifier).lexically_normal();
    // The prefix keeps the two readings of one file apart, so importing a file once as JSON and
    // once as code makes two modules.
    std::string key = (json ? "json:" : "js:") + path.string();
    ModuleLoadResult result;
    if (auto known = modules.find(key); known != modules.end()) {
      result.ok = true;
      // What is stored is the number of the hold, not the module index, so the current index is
      // asked for at each use.
      result.module = module_held(agent, known->second);
      return result;
    }
    std::string text;
    if (!read_text_file(path, text) || !utf8_is_valid(text)) {
      result.error = error_from_owned_message(agent, ErrorKind::TypeError, "cannot load module '" + specifier + "'");
      return result;
    }
    // The parentheses make a leading brace start an object rather than a block: {"a":1} becomes
    // export default ({"a":1}); and goes through the ordinary module compiler.
    if (json) text = "export default (" + text + ");";
    ModuleCompileOptions options;
    options.realm = realm;
    // Records where this module came from, so that its own relative imports start from its folder
    // when they are resolved above.
    options.host_defined = std::make_shared<ShellModuleFile>(path);
    auto compiled = compile_module_executable(agent, string_from_text(heap, text), std::move(options));
    if (auto* failed = std::get_if<azu::DiagList>(&compiled)) {
      // A compile cut short by the deadline or the heap limit also comes back as a list of
      // diagnostics. The agent's state is asked first so that such a stop is not reported as a
      // syntax error.
      result.error = agent.termination_state != TerminationState::Running
                         ? error_from_static_message(agent, ErrorKind::Error, kInterruptedDiagnostic)
                         : error_from_owned_message(agent, ErrorKind::SyntaxError, first_message(*failed));
      return result;
    }
    result.ok = true;
    result.module = std::get<ModuleIndex>(compiled);
    // Entered before load_imported_module reports the result, so when the module's own imports
    // lead back to this file they find this module instead of compiling a second one.
    modules[key] = module_hold(agent, result.module);
    return result;
  }

  std::optional<std::chrono::steady_clock::time_point> deadline;
  std::deque<PromiseJob> jobs;
  // --tz-offset: every offset question answers this; else the machine's
  // offset in force now.
  std::optional<std::int32_t> tz_offset;
  // Uses the steady clock, which does not jump when the system time is set, so adjusting the
  // machine's clock neither cuts a run short nor extends it. Without a deadline the answer is
  // false.
  bool should_interrupt() override { return deadline && std::chrono::steady_clock::now() >= *deadline; }
  // The instant passed in is ignored: with --tz-offset the fixed value is returned, otherwise the
  // offset in force at the moment of the call, even for a date in another season.
  std::int32_t local_time_zone_offset(std::int64_t) override {
    if (tz_offset) return *tz_offset;
    // The local and the UTC reading of the same instant, told apart in
    // seconds: standard C only, so that the shell reads it on every system.
    // The shell asks from its one script thread.
    std::time_t now = std::time(nullptr);
    const std::tm* l = std::localtime(&now);
    if (l == nullptr) return 0;
    // localtime and gmtime may return the same static buffer, so the local reading is copied
    // before gmtime is called. Without the copy both readings could be the UTC one and the
    // difference zero.
    const std::tm local = *l;
    const std::tm* u = std::gmtime(&now);
    if (u == nullptr) return 0;
    // Both readings are turned into seconds by the same rule, so what remains is the offset east
    // of UTC: 14:00 local against 12:00 UTC gives 7200.
    return static_cast<std::int32_t>(civil_seconds(local) - civil_seconds(*u));
  }
  // Seconds since 1970-01-01 of a broken-down time read as UTC.
  static std::int64_t civil_seconds(const std::tm& t) {
    // tm_year counts from 1900 while tm_mon already starts at 0, so the year alone is adjusted.
    // make_date works in milliseconds, hence the division: year 70, month 0, day 1 at 00:01:00
    // gives 60.
    const double day = make_day(t.tm_year + 1900.0, t.tm_mon, t.tm_mday);
    return static_cast<std::int64_t>(make_date(day, make_time(t.tm_hour, t.tm_min, t.tm_sec, 0)) / kMsPerSecond);
  }
  std::int64_t current_time_ms() override {
    auto since = std::chrono::system_clock::now().time_since_epoch();
    return std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  }
  void enqueue_promise_job(Agent&, PromiseJob job) override { jobs.push_back(std::move(job)); }
  // Runs the queue (and what its jobs queue) until it is empty or the
  // agent stops.
  void drain(Agent& agent) {
    while (!jobs.empty() && agent.termination_state == TerminationState::Running) {
      // The job is moved out and its place removed before it runs, because running it can append
      // to the same queue. Jobs added that way are run by this same loop, after those already
      // waiting.
      PromiseJob job = std::move(jobs.front());
      jobs.pop_front();
      run_promise_job(agent, std::move(job));
      clear_kept_objects(agent);
    }
  }
};

// Drops the jobs left in the queue while their agent is still alive.
struct JobQueueDrop {
  ShellHooks& hooks;
  ~JobQueueDrop() { hooks.jobs.clear(); }
};

// The parsed command line. The defaults describe a plain single run, with a heap limit of 1 GiB (2
// to the power 30 bytes).
struct ShellOptions {
  bool module = false;
  std::uint64_t timeout_ms = 0;  // 0: none
  std::uint64_t heap_limit = 1ull << 30;
  std::uint32_t gc_stress = 0;
  bool array_generic = false;  // tests: the Array methods' generic paths only
  bool string_generic = false;  // tests: string primitives without their shortcuts
  bool eager_prototypes = false;  // tests: every "prototype" made with its function
  bool via_export = false;     // tests: the script compiled elsewhere and imported
  bool heap_census = false;    // the estimate's parts written after the run
  std::uint64_t bench_runs = 0;  // 0: a single run
  std::uint64_t bench_per = 1;
  std::optional<std::int32_t> tz_offset;
  // --embed, --binary and the --host-result text.
  bool embed = false;
  bool binary = false;
  // In builds with the embedding layer this text is parsed on each ordinary run, with or without
  // --embed, so the default has to be a form parse_host_result accepts.
  std::string host_result = "0";
  std::string file;
};

// Set while a benchmark run whose output is dropped is going.
bool print_quiet = false;

Thrown error(Agent& agent, ErrorKind kind, std::string_view message) {
  return Thrown{error_from_static_message(agent, kind, message)};
}

Value arg(ArgumentsList args, std::size_t i) { return i < args.size() ? args[i] : Value::undefined(); }

// The text of String(value); a symbol as its descriptive string.
Completion<std::string> display_text(Agent& agent, Value v) {
  if (v.tag() == Tag::Symbol) {
    Value d = agent.heap.get(BaseIndex<SymbolHeapData>::from_raw(v.handle())).description;
    return "Symbol(" + (d.is_string() ? std::string(string_bytes(agent.heap, d)) : std::string()) + ")";
  }
  QW_TRY(s, to_string(agent, v));
  return std::string(string_bytes(agent.heap, s));
}

// Every argument's text, separated by single spaces, then a newline.
Completion<Value> shell_print(Agent& agent, Value, ArgumentsList args) {
  std::string text;
  for (std::size_t i = 0; i < args.size(); ++i) {
    QW_TRY(part, display_text(agent, args[i]));
    if (i > 0) text += ' ';
    text += part;
  }
  text += '\n';
  if (!print_quiet) std::fwrite(text.data(), 1, text.size(), stdout);
  return Value::undefined();
}

std::string first_message(const azu::DiagList& diagnostics) {
  return diagnostics.empty() ? std::string("the source text was refused") : std::string(diagnostics.front()->text());
}

// Compiles the first argument in the current realm and answers the script's completion value.
// Promise jobs the script queues are not run here; they wait in the host's queue until drain.
Completion<Value> shell_eval_script(Agent& agent, Value, ArgumentsList args) {
  QW_TRY(source, to_string(agent, arg(args, 0)));
  auto compiled = compile_script_executable(agent, source, agent_current_realm(agent));
  if (auto* failed = std::get_if<azu::DiagList>(&compiled)) {
    if (agent.termination_state != TerminationState::Running) return error(agent, ErrorKind::Error, kInterruptedDiagnostic);
    return Thrown{error_from_owned_message(agent, ErrorKind::SyntaxError, first_message(*failed))};
  }
  return script_evaluation(agent, std::get<ScriptHandle>(compiled));
}

Completion<Value> install_shell_globals(Agent& agent, BaseIndex<RealmRecord> realm);

Completion<Value> shell_create_realm(Agent& agent, Value, ArgumentsList) {
  if (agent.heap.realms.size() >= kMaxRealms) return error(agent, ErrorKind::Error, "too many realms");
  // create_realm leaves context behind, so the depth is noted first and the stack cut back to it
  // before the throw check. Both outcomes thus return to the calling script with its own context
  // on top.
  std::size_t contexts = agent.execution_contexts.size();
  auto created = create_realm(agent);
  while (agent.execution_contexts.size() > contexts) agent.execution_contexts.pop_back();
  if (created.is_throw()) return created.error();
  return install_shell_globals(agent, created.value().get());
}

// Anything but an ArrayBuffer, including a missing argument, is answered with a TypeError before
// the heap is touched.
Completion<Value> shell_detach_array_buffer(Agent& agent, Value, ArgumentsList args) {
  Value buffer = arg(args, 0);
  if (buffer.tag() != Tag::ArrayBuffer) return error(agent, ErrorKind::TypeError, "not an ArrayBuffer");
  array_buffer_detach(agent.heap, Object::make(Tag::ArrayBuffer, buffer.handle()));
  return Value::undefined();
}

// The steps charged to the limits so far: scripts compare the work of a
// call at several sizes.
Completion<Value> shell_charged_steps(Agent& agent, Value, ArgumentsList) {
  return number_from_f64(agent.heap, static_cast<double>(agent_charged_steps(agent)));
}

// The heap's measure of the memory in use (what the heap limit is held to):
// scripts compare it before and after making what they keep.
Completion<Value> shell_memory_in_use(Agent& agent, Value, ArgumentsList) {
  return number_from_f64(agent.heap, static_cast<double>(agent_memory_in_use(agent)));
}

Completion<Value> shell_gc(Agent& agent, Value, ArgumentsList) {
  gc_collect(agent);
  return Value::undefined();
}

// Defines a property that script can overwrite and delete but that does not show up in
// enumeration, unlike __host in the embedding mode, which is enumerable.
Completion<void> define_hidden(Agent& agent, Object object, std::string_view name, Value value) {
  return define_property_or_throw_rooted(agent, object, property_key_from_text(agent.heap, name),
                                         PropertyDescriptor::data(value, true, false, true));
}

Completion<Value> define_function(Agent& agent, BaseIndex<RealmRecord> realm, Object object, std::string_view name,
                                  PlainBehaviour behaviour, std::uint8_t length) {
  FunctionValue f = create_native_function(agent, behaviour, realm, string_from_text(agent.heap, name), length);
  QW_TRY_VOID(define_hidden(agent, object, name, f.value()));
  return f.value();
}

// `print` and `$262` on the realm's global object; answers the `$262`.
Completion<Value> install_shell_globals(Agent& agent, BaseIndex<RealmRecord> realm) {
  RootScope scope(agent);
  Object global = realm_global_object(agent, realm);
  // Creating functions, strings and objects can trigger a collection, so the global and the host
  // object are kept in scoped roots and fetched again for later uses. Local copies taken before
  // such a step should not be used after it.
  ScopedIndex global_root = scoped_root_object(agent, global);
  QW_TRY(print, define_function(agent, realm, global, "print", shell_print, 1));
  (void)print;
  Object object_prototype = intrinsic_object(realm_intrinsics(agent, realm), IntrinsicObject::ObjectPrototype);
  Object host = Object::make(Tag::Object, ordinary_object_create_empty(agent, object_prototype).raw());
  ScopedIndex host_root = scoped_root_object(agent, host);
  QW_TRY_VOID(define_hidden(agent, scoped_object_get(agent, host_root), "global", scoped_object_get(agent, global_root).value()));
  struct Entry {
    std::string_view name;
    PlainBehaviour behaviour;
    // The function's length property as script sees it. It does not limit the arguments, which the
    // behaviours read for themselves.
    std::uint8_t length;
  } entries[] = {{"evalScript", shell_eval_script, 1},
                 {"createRealm", shell_create_realm, 0},
                 {"detachArrayBuffer", shell_detach_array_buffer, 1},
                 {"gc", shell_gc, 0},
                 {"chargedSteps", shell_charged_steps, 0},
                 {"memoryInUse", shell_memory_in_use, 0}};
  for (const Entry& e : entries) {
    QW_TRY(f, define_function(agent, realm, scoped_object_get(agent, host_root), e.name, e.behaviour, e.length));
    (void)f;
  }
  // The loop above has allocated since this variable was set, so it is refreshed from its root
  // before being stored and returned.
  host = scoped_object_get(agent, host_root);
  QW_TRY_VOID(define_hidden(agent, scoped_object_get(agent, global_root), "$262", host.value()));
  return host.value();
}

// A property read where a throwing getter counts as absent.
std::optional<std::string> string_property(Agent& agent, Value object, std::string_view name) {
  Object o = object_try_from_value(object);
  if (o.is_none()) return std::nullopt;
  auto v = get(agent, o, property_key_from_text(agent.heap, name));
  if (v.is_throw() || !v.value().is_string()) return std::nullopt;
  return std::string(string_bytes(agent.heap, v.value()));
}

// The line reporting an uncaught value.
std::string uncaught_line(Agent& agent, Value thrown) {
  // The state is tested before the value because callers pass undefined for a stopped agent, and
  // because the property reads below could run script code in an agent that is no longer running.
  if (agent.termination_state == TerminationState::Interrupted) return "Uncaught Error: Script terminated: interrupted";
  if (agent.termination_state == TerminationState::OutOfMemory) return "Uncaught Error: Script terminated: out of memory";
  if (object_try_from_value(thrown).is_none()) {
    auto text = display_text(agent, thrown);
    return "Uncaught " + (text.is_throw() ? std::string("<unprintable value>") : text.value());
  }
  RootScope scope(agent);
  ScopedIndex root = scoped_root_object(agent, object_try_from_value(thrown));
  // The constructor's name comes first: an instance of class MyError extends Error usually still
  // has the name Error, while its constructor says MyError. The object's own name is the second
  // choice and Error the last.
  std::optional<std::string> name;
  {
    // Fetched from the root for each read, since a getter run by the previous one may have caused
    // a collection.
    Object o = scoped_object_get(agent, root);
    auto ctor = get(agent, o, property_key_from_text(agent.heap, "constructor"));
    if (!ctor.is_throw()) name = string_property(agent, ctor.value(), "name");
  }
  if (!name) name = string_property(agent, scoped_object_get(agent, root).value(), "name");
  std::optional<std::string> message = string_property(agent, scoped_object_get(agent, root).value(), "message");
  return "Uncaught " + name.value_or("Error") + ": " + message.value_or("");
}

// Math.random's state from the system's random source.
void seed_random_state(Agent& agent) {
  std::random_device seed;
  // Builds 64 bits from two draws. The first is widened before the shift, because shifting a
  // 32-bit value by 32 places is undefined.
  auto word = [&] { return (std::uint64_t(seed()) << 32) | seed(); };
  agent_seed_random(agent, word(), word());
}

// The value a settled promise was rejected with; none while it is pending
// or once fulfilled.
std::optional<Value> rejection_of(Agent& agent, std::uint32_t promise) {
  const PromiseRecord& r = promise_record(agent.heap, promise);
  if (const auto* rejected = std::get_if<PromiseRejected>(&r.state)) return rejected->reason;
  return std::nullopt;
}

// Loads, links and evaluates the main module, then runs the job queue; the
// value the module failed with, if any.
std::optional<Value> run_main_module(Agent& agent, ShellHooks& hooks, const std::string& text) {
  ModuleCompileOptions options;
  options.realm = hooks.realm;
  options.host_defined = std::make_shared<ShellModuleFile>(hooks.main_file);
  auto compiled = compile_module_executable(agent, string_from_text(agent.heap, text), options);
  if (auto* failed = std::get_if<azu::DiagList>(&compiled)) {
    if (agent.termination_state != TerminationState::Running) return Value::undefined();
    return error_from_owned_message(agent, ErrorKind::SyntaxError, first_message(*failed));
  }
  ModuleIndex main = std::get<ModuleIndex>(compiled);
  // Uses the same key form as load_module_file, so a module that imports the main file gets this
  // instance rather than a second copy evaluated on its own.
  hooks.modules["js:" + hooks.main_file.lexically_normal().string()] = module_hold(agent, main);
  RootScope scope(agent);
  // Loading comes before linking, and linking before evaluation; a failure in one step returns
  // before the next begins. The promise is already settled here for files this host loads, because
  // the hook finishes within its call.
  std::uint32_t loaded = load_requested_modules(agent, main, options.host_defined);
  if (std::optional<Value> failed = rejection_of(agent, loaded)) return failed;
  if (Completion<void> linked = module_link(agent, main); linked.is_throw()) return linked.error().value;
  // The promise is rooted because the jobs run by drain can cause collections, and its outcome is
  // read after them. A module with a top-level await settles during that drain.
  ScopedIndex evaluated = scoped_root_promise(agent, module_evaluate(agent, main));
  clear_kept_objects(agent);
  hooks.drain(agent);
  if (agent.termination_state != TerminationState::Running) return Value::undefined();
  // A promise still pending once the queue is empty has no rejection, so such a module counts as
  // having succeeded.
  return rejection_of(agent, scoped_get_single(agent, evaluated, static_cast<std::uint8_t>(Tag::Promise)));
}

// The estimate after a collection, part by part (bytes the estimate leaves
// out are marked).
void write_heap_census(Agent& agent) {
  gc_collect(agent);
  std::uint64_t total = 0, outside = 0;
  for (const HeapCensusLine& line : heap_size_census(agent)) {
    (line.estimated ? total : outside) += line.bytes;
    std::fprintf(stderr, "%-40s %9llu %11llu%s\n", line.name.c_str(), static_cast<unsigned long long>(line.count),
                 static_cast<unsigned long long>(line.bytes), line.estimated ? "" : "  (not estimated)");
  }
  std::fprintf(stderr, "%-40s %9s %11llu\n%-40s %9s %11llu\n", "estimate", "",
               static_cast<unsigned long long>(total), "outside the estimate", "",
               static_cast<unsigned long long>(outside));
  // Printed as a signed number, unlike the other figures, because the meter's counter is converted
  // to a signed type.
  std::fprintf(stderr, "%-40s %9s %11lld\n", "metered (the whole process)", "",
               static_cast<long long>(meter_counter(meter_current_slot())));
  std::fprintf(stderr, "%-40s %9s %11llu\n%-40s %9s %11llu\n", "compile peak: held outside the heap", "",
               static_cast<unsigned long long>(agent.compile_peak_held), "compile peak: the heap's measure then", "",
               static_cast<unsigned long long>(agent.compile_peak_heap));
  std::fprintf(stderr, "%-40s %9s %11llu\n%-40s %9s %11llu\n", "compile most held outside the heap", "",
               static_cast<unsigned long long>(agent.compile_most_held), "compile most held: the heap's measure then", "",
               static_cast<unsigned long long>(agent.compile_most_held_heap));
}

// Runs the file once; `elapsed`, when given, receives the time from the
// compilation to the drained job queue.
int run_file(const ShellOptions& options, const std::string& text, std::chrono::nanoseconds* elapsed = nullptr) {
  ShellHooks hooks;
  hooks.tz_offset = options.tz_offset;
  if (options.timeout_ms != 0) {
    // Counts from before the agent and realm are built, so their creation uses up part of the
    // timeout, although it is not part of elapsed.
    hooks.deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeout_ms);
  }
  Agent agent(&hooks);
  // Locals are destroyed in reverse order: this guard empties the queue, then the agent goes, then
  // the hooks. Without it the queued jobs would be released with the hooks, after the agent they
  // belong to.
  JobQueueDrop drop_jobs{hooks};
  agent_record_native_stack_base(agent);
  seed_random_state(agent);
  agent.heap_limit = options.heap_limit;
  if (options.gc_stress != 0) agent_set_gc_stress(agent, GcStressOptions{options.gc_stress, 0, true});
  // These switches and the collection stress are set before create_realm, so they are already in
  // force while the realm's own objects and functions are made.
  agent.array_direct_paths_disabled = options.array_generic;
  agent.string_shortcuts_disabled = options.string_generic;
  agent.eager_function_prototypes = options.eager_prototypes;
  // Unlike new_realm, this keeps the context that create_realm leaves on the stack, and the script
  // or module below runs on top of it.
  auto created = create_realm(agent);
  auto report = [&](const std::string& line) {
    std::fprintf(stderr, "%s\n", line.c_str());
    return 1;
  };
  if (created.is_throw()) return report(uncaught_line(agent, created.error().value));
  BaseIndex<RealmRecord> realm = created.value().get();
  if (auto installed = install_shell_globals(agent, realm); installed.is_throw()) {
    return report(uncaught_line(agent, installed.error().value));
  }
  hooks.main_file = std::filesystem::absolute(options.file);
  hooks.realm = realm;
  // Tested before the text becomes an engine string, and reported as a syntax error although the
  // compiler never sees it.
  if (!utf8_is_valid(text)) return report("Uncaught SyntaxError: the source text is not valid UTF-8");
  auto started = std::chrono::steady_clock::now();
  // Takes the time in its destructor, so every return below records it, failures included. It is
  // declared after the agent and therefore stops before the agent is torn down, which keeps that
  // cost out of the figure.
  struct Stopwatch {
    std::chrono::steady_clock::time_point started;
    std::chrono::nanoseconds* elapsed;
    ~Stopwatch() {
      if (elapsed != nullptr) *elapsed = std::chrono::steady_clock::now() - started;
    }
  } stopwatch{started, elapsed};
  if (options.module) {
    std::optional<Value> failed = run_main_module(agent, hooks, text);
    // Standard output is buffered, so it is flushed before the error line is written; otherwise
    // the script's output could appear after the error when both go to one place.
    std::fflush(stdout);
    if (failed) return report(uncaught_line(agent, *failed));
  } else {
    // Starts as monostate, which leads to the direct compile below. The same path is taken when
    // the throw-away agent could not compile the text, so the syntax error is reported by the one
    // place that does so.
    std::variant<std::monostate, ScriptHandle, std::string> imported;
    if (options.via_export) imported = import_through_export(agent, text, realm);
    if (auto* refused = std::get_if<std::string>(&imported)) return report("Uncaught InternalError: " + *refused);
    auto compiled = std::holds_alternative<ScriptHandle>(imported)
                        ? std::variant<ScriptHandle, azu::DiagList>(std::get<ScriptHandle>(imported))
                        : compile_script_executable(agent, string_from_text(agent.heap, text), realm);
    if (auto* failed = std::get_if<azu::DiagList>(&compiled)) {
      if (agent.termination_state != TerminationState::Running) return report(uncaught_line(agent, Value::undefined()));
      return report("Uncaught SyntaxError: " + first_message(*failed));
    }
    Completion<Value> result = script_evaluation(agent, std::get<ScriptHandle>(compiled));
    if (result.is_throw()) {
      // A script that throws ends the run here, before the queue is drained, so promise jobs it
      // had queued are dropped by the guard rather than run.
      std::fflush(stdout);
      return report(uncaught_line(agent, result.error().value));
    }
    clear_kept_objects(agent);
    hooks.drain(agent);
    std::fflush(stdout);
  }
  // Catches an agent that was stopped while the queue was draining: drain simply returns in that
  // case and reports nothing itself.
  if (agent.termination_state != TerminationState::Running) return report(uncaught_line(agent, Value::undefined()));
  if (options.heap_census) write_heap_census(agent);
  return 0;
}

// The keys are set per thread, so this has to run on the thread that will use the heap: the main
// thread for the dump options, the worker for a file.
void seed_hash_keys() {
  std::random_device seed;
  auto word = [&] { return (std::uint64_t(seed()) << 32) | seed(); };
  thread_hash_keys_seed(word(), word());
}

// Answers 2, so that a wrong command line can be told from a script failure, which exits with 1.
int usage() {
  std::fprintf(stderr,
               "kelvo_shell: usage: kelvo_shell [--module] [--timeout-ms N] [--heap-limit BYTES] [--gc-stress=N] "
               "[--tz-offset SECONDS] FILE\n"
               "       kelvo_shell [options] --bench N [--per U] FILE\n"
               "       kelvo_shell --dump-realm | --dump-fast-ids | --list-stubs\n"
               "       kelvo_shell --embed [--binary] [--host-result KIND[:PAYLOAD]] [options] FILE\n");
  return 2;
}

// Accepts a whole decimal number and nothing after it: 12 passes, 12x does not. A null pointer or
// an empty text gives none, so callers can pass a missing argument straight in.
std::optional<std::uint64_t> number_argument(const char* s) {
  if (s == nullptr || *s == 0) return std::nullopt;
  char* end = nullptr;
  // strtoull reports overflow through errno and does not clear an older value, so it is reset
  // first. A leading minus needs its own test, because strtoull would accept -1 and wrap it to the
  // largest value.
  errno = 0;
  unsigned long long v = std::strtoull(s, &end, 10);
  if (*end != 0 || errno != 0 || *s == '-') return std::nullopt;
  return v;
}

#if defined(QM_SHELL_EMBED)
// --- The embedding mode -------------------------------------------------------------

std::optional<std::string> hex_bytes(std::string_view hex) {
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string out;
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    unsigned value = 0;
    for (char c : hex.substr(i, 2)) {
      int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
      if (d < 0) return std::nullopt;
      value = value * 16 + static_cast<unsigned>(d);
    }
    out.push_back(static_cast<char>(value));
  }
  return out;
}

// KIND[:PAYLOAD]: kinds 2 and 6 (and above) take text, 3 and 5 hex, 4 a number.
std::optional<HostResult> parse_host_result(const std::string& text) {
  std::size_t colon = text.find(':');
  std::optional<std::uint64_t> kind = number_argument(text.substr(0, colon).c_str());
  if (!kind || *kind > 255) return std::nullopt;
  HostResult r;
  r.kind = static_cast<std::uint8_t>(*kind);
  std::string payload = colon == std::string::npos ? std::string() : text.substr(colon + 1);
  if (r.kind == 3 || r.kind == 5) {
    std::optional<std::string> bytes = hex_bytes(payload);
    if (!bytes) return std::nullopt;
    r.payload = std::move(*bytes);
  } else if (r.kind == 4) {
    char* end = nullptr;
    r.number = std::strtod(payload.c_str(), &end);
    // This kind needs its number: 4:1.5 is accepted, while 4, 4: and 4:1.5x are refused.
    if (payload.empty() || *end != 0) return std::nullopt;
  } else if (r.kind == 2 || r.kind >= 6) {
    r.payload = std::move(payload);
  } else if (colon != std::string::npos) {
    return std::nullopt;
  }
  return r;
}

// Renders an argument on one line for the host call log. In text, bytes outside printable ASCII
// become hex escapes, so a newline shows as \x0a; byte values are plain hex behind their element
// kind, as in bytes:1:ff00.
std::string host_argument_text(const HostValue& v) {
  char b[8];
  switch (v.kind) {
    case HostValue::Kind::Undefined: return "undefined";
    case HostValue::Kind::Number: return std::string(number_to_decimal_text(v.number).text());
    case HostValue::Kind::Text: {
      std::string out = "text:";
      for (unsigned char c : v.bytes) {
        if (c >= 0x20 && c < 0x7F) {
          out.push_back(static_cast<char>(c));
        } else {
          std::snprintf(b, sizeof b, "\\x%02x", c);
          out += b;
        }
      }
      return out;
    }
    case HostValue::Kind::Bytes: {
      std::string out = "bytes:" + std::to_string(v.element_kind) + ":";
      for (unsigned char c : v.bytes) {
        std::snprintf(b, sizeof b, "%02x", c);
        out += b;
      }
      return out;
    }
  }
  return "undefined";
}

// The shell's embedder: prints each host call and answers the fixed result.
class ShellEmbedder final : public Embedder {
 public:
  ShellEmbedder(HostResult result, const ShellOptions& options) : result_(std::move(result)), tz_offset_(options.tz_offset) {
    // The timeout starts when the embedder is constructed, so creating the engine counts towards
    // it.
    if (options.timeout_ms != 0) deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(options.timeout_ms);
  }
  // The function index is ignored because just one host function is registered. The arguments are
  // joined by a vertical bar, and the stored result is copied out, so repeated calls get the same
  // answer.
  HostResult call_host_function(std::uint32_t, MeterVec<HostValue> arguments) override {
    std::string line = "host <- ";
    for (std::size_t i = 0; i < arguments.size(); ++i) {
      if (i > 0) line += '|';
      line += host_argument_text(arguments[i]);
    }
    line += '\n';
    if (!print_quiet) std::fwrite(line.data(), 1, line.size(), stdout);
    return result_;
  }
  bool should_interrupt() override { return deadline_ && std::chrono::steady_clock::now() >= *deadline_; }
  // Without --tz-offset the answer is UTC, not the machine's offset as in ShellHooks, so embedded
  // runs do not vary with the machine's time zone.
  std::int32_t local_time_zone_offset(std::int64_t) override { return tz_offset_.value_or(0); }
  std::optional<std::uint64_t> heap_usage() override { return std::nullopt; }
  // Runs the callback at once on the calling thread, before returning to the engine.
  void run_host_callback(FunctionRef<void()> callback) override { callback(); }

 private:
  HostResult result_;
  std::optional<std::int32_t> tz_offset_;
  std::optional<std::chrono::steady_clock::time_point> deadline_;
};

// Writes the text for thrown failures alone; other kinds are reported by number. Standard output
// is flushed first, so what the script printed precedes the failure line.
int report_failure(const FailureRecord& f) {
  std::fflush(stdout);
  if (f.kind == kFailureThrown) {
    std::fprintf(stderr, "failure %u: %s\n", f.kind, f.text.c_str());
  } else {
    std::fprintf(stderr, "failure %u\n", f.kind);
  }
  return 1;
}

// `print` and `__host` (trampoline 0, host function 0) on the global object.
Completion<void> install_embed_globals(Agent& agent, EmbedRecord& record, bool binary) {
  BaseIndex<RealmRecord> realm = engine_realm(agent);
  EngineRealmScope entered(agent);
  QW_TRY(print, define_function(agent, realm, realm_global_object(agent, realm), "print", shell_print, 1));
  (void)print;
  std::optional<std::uint32_t> index =
      embed_add_host_function(record, HostFunctionEntry{0, binary ? kHostFunctionBinary : std::uint8_t{0}});
  if (!index) engine_fatal("the host-function table is full");
  PropertyKey key = property_key_from_text(agent.heap, "__host");
  FunctionValue host = create_native_function(agent, kHostTrampolines[*index], realm, string_from_text(agent.heap, "__host"));
  return define_property_or_throw_rooted(agent, realm_global_object(agent, realm), key,
                                         PropertyDescriptor::data(host.value(), true, true, true));
}

// Of the options, the heap limit, timeout, time-zone offset, collection stress and --binary have
// an effect here; the test switches for generic paths, prototypes and export are read by run_file
// alone.
int run_embedded(const ShellOptions& options, const std::string& text, const HostResult& host_result) {
  auto created = create_engine(options.heap_limit, 0, std::make_unique<ShellEmbedder>(host_result, options));
  if (auto* failed = std::get_if<MeterString>(&created)) {
    std::fprintf(stderr, "kelvo_shell: %.*s\n", static_cast<int>(failed->view().size()), failed->view().data());
    return 1;
  }
  EngineState& state = std::get<EngineState>(created);
  Agent& agent = *state.agent();
  seed_random_state(agent);
  if (options.gc_stress != 0) agent_set_gc_stress(agent, GcStressOptions{options.gc_stress, 0, true});
  EmbedScope scope(state.record());
  if (Completion<void> installed = install_embed_globals(agent, *state.record(), options.binary); installed.is_throw()) {
    return report_failure(thrown_value_text(agent, installed.error().value));
  }
  if (!utf8_is_valid(text)) return report_failure({kFailureThrown, "SyntaxError: the source text is not valid UTF-8", {}});
  agent_begin_outermost_run(agent);
  auto compiled = compile_script_executable(agent, string_from_text(agent.heap, text), engine_realm(agent));
  if (auto* diagnostics = std::get_if<azu::DiagList>(&compiled)) {
    if (agent.termination_state != TerminationState::Running) return report_failure(thrown_value_text(agent, Value::undefined()));
    return report_failure(parse_failure_text(*diagnostics));
  }
  Completion<Value> result = script_evaluation(agent, std::get<ScriptHandle>(compiled));
  if (result.is_throw()) return report_failure(thrown_value_text(agent, result.error().value));
  clear_kept_objects(agent);
  // Plays the part of ShellHooks::drain, but takes the jobs from the embedding record's queue. The
  // state is tested before each job, so a stop leaves the remaining jobs unrun and is reported
  // after the loop.
  while (agent.termination_state == TerminationState::Running) {
    std::optional<PromiseJob> job = embed_take_job(*state.record());
    if (!job) break;
    run_promise_job(agent, std::move(*job));
    clear_kept_objects(agent);
  }
  std::fflush(stdout);
  if (agent.termination_state != TerminationState::Running) return report_failure(thrown_value_text(agent, Value::undefined()));
  return 0;
}
#endif

int shell_main(int argc, char** argv) {
  // The dump options count when they are the sole argument. Next to anything else they reach the
  // option loop, which does not know them and answers with the usage text.
  if (argc == 2) {
    std::string_view option = argv[1];
    if (option == "--dump-realm") {
      seed_hash_keys();
      Agent agent;
      BaseIndex<RealmRecord> realm = new_realm(agent);
      // new_realm removed the realm's context, so one is put back before the dumper works on the
      // realm.
      agent.execution_contexts.push_back(ExecutionContext{realm});
      RealmDumper(agent, realm).run();
      return 0;
    }
    if (option == "--dump-fast-ids") {
      seed_hash_keys();
      return dump_fast_ids();
    }
    if (option == "--list-stubs") return list_stubs();
  }
  ShellOptions options;
  for (int i = 1; i < argc; ++i) {
    std::string_view a = argv[i];
    if (a == "--module") {
      options.module = true;
    } else if (a == "--array-generic") {
      options.array_generic = true;
    } else if (a == "--string-generic") {
      options.string_generic = true;
    } else if (a == "--eager-prototypes") {
      options.eager_prototypes = true;
    } else if (a == "--via-export") {
      options.via_export = true;
    } else if (a == "--heap-census") {
      options.heap_census = true;
    } else if (a == "--embed") {
      options.embed = true;
    } else if (a == "--binary") {
      options.binary = true;
    } else if (a == "--host-result") {
      if (i + 1 >= argc) return usage();
      options.host_result = argv[++i];
    } else if (a == "--bench" || a == "--per") {
      std::optional<std::uint64_t> n = number_argument(i + 1 < argc ? argv[i + 1] : nullptr);
      // Zero is refused for both: bench_runs uses 0 to mean a single run, and bench_per is a
      // divisor.
      if (!n || *n == 0) return usage();
      (a == "--bench" ? options.bench_runs : options.bench_per) = *n;
      ++i;
    } else if (a == "--timeout-ms" || a == "--heap-limit") {
      std::optional<std::uint64_t> n = number_argument(i + 1 < argc ? argv[i + 1] : nullptr);
      // Zero is allowed here, unlike for --bench, and as a timeout it means none.
      if (!n) return usage();
      (a == "--timeout-ms" ? options.timeout_ms : options.heap_limit) = *n;
      ++i;
    } else if (a == "--tz-offset") {
      // A signed decimal count of seconds east of UTC, at most one day.
      const char* text = i + 1 < argc ? argv[i + 1] : nullptr;
      if (text == nullptr || *text == 0) return usage();
      char* end = nullptr;
      errno = 0;
      // Parsed as a signed number, since offsets west of UTC are negative; number_argument refuses
      // a minus sign. -18000, for example, is five hours west.
      long long v = std::strtoll(text, &end, 10);
      if (*end != 0 || errno != 0 || v < -86400 || v > 86400) return usage();
      options.tz_offset = static_cast<std::int32_t>(v);
      ++i;
    } else if (a.rfind("--gc-stress=", 0) == 0) {
      // The number starts right after the option's 12 characters. The check against 32 bits must
      // come before the cast, which would otherwise cut a larger value down silently.
      std::optional<std::uint64_t> n = number_argument(argv[i] + 12);
      if (!n || *n > 0xFFFFFFFFull) return usage();
      options.gc_stress = static_cast<std::uint32_t>(*n);
    } else if (a.size() > 1 && a[0] == '-') {
      return usage();
    } else if (options.file.empty()) {
      options.file = std::string(a);
    } else {
      return usage();
    }
  }
  // --per has a meaning only together with --bench, so a divisor other than 1 without it is
  // refused.
  if (options.file.empty() || (options.bench_per != 1 && options.bench_runs == 0)) return usage();
  if (options.module && options.embed) return usage();
#if defined(QM_SHELL_EMBED)
  std::optional<HostResult> host_result = parse_host_result(options.host_result);
  if (!host_result) return usage();
#else
  if (options.embed) {
    std::fprintf(stderr, "kelvo_shell: built without the embedding layer\n");
    return 2;
  }
#endif
  // The file is read once, before the worker starts, so benchmark runs share the text and do not
  // time the reading. A file that cannot be read exits with 2, like a usage mistake.
  std::ifstream in(options.file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "kelvo_shell: cannot read %s\n", options.file.c_str());
    return 2;
  }
  std::stringstream buffer;
  buffer << in.rdbuf();
  std::string text = buffer.str();
  int status = 0;
  // One thread with the script thread's 8 MiB stack, as in the helper.
  azu::t262::run_workers(1, [&] {
    seed_hash_keys();
    // The name hash is seeded once for the process and not per run, so benchmark runs in this
    // worker share the same seed.
    static bool name_hash_seeded = false;
    if (!name_hash_seeded) {
      std::random_device seed;
      azu::semantic::semantic_seed_name_hash((std::uint64_t(seed()) << 32) | seed(), (std::uint64_t(seed()) << 32) | seed());
      name_hash_seeded = true;
    }
    FatalBoundary boundary;
    try {
      if (options.embed) {
#if defined(QM_SHELL_EMBED)
        status = run_embedded(options, text, *host_result);
#endif
      } else if (options.bench_runs == 0) {
        status = run_file(options, text);
      } else {
        std::chrono::nanoseconds fastest = std::chrono::nanoseconds::max();
        // Counts from 0 up to and including N, giving N + 1 runs. With N = 3, run 0 warms up and
        // is not timed, runs 1 to 3 compete for the fastest time, and run 3 alone prints.
        for (std::uint64_t run = 0; run <= options.bench_runs; ++run) {
          print_quiet = run < options.bench_runs;
          std::chrono::nanoseconds elapsed{0};
          // Overwritten by each run, so the exit status is that of the last one.
          status = run_file(options, text, &elapsed);
          if (run > 0) fastest = std::min(fastest, elapsed);
        }
        print_quiet = false;
        std::fflush(stdout);
        // A fastest run of 5000 ns with --per 100 prints 50.0.
        std::printf("ns/unit: %.1f\n", static_cast<double>(fastest.count()) / static_cast<double>(options.bench_per));
      }
    } catch (const FatalError& e) {
      // abort need not write out buffered output, so it is flushed here to keep what the script
      // printed before the stop.
      std::fflush(stdout);
      std::fprintf(stderr, "kelvo_shell: the engine panicked: %s\n", e.message.c_str());
      std::abort();
    }
  });
  std::fflush(stdout);
  return status;
}

}  // namespace
}  // namespace kelvo

int main(int argc, char** argv) { return kelvo::shell_main(argc, argv); }
