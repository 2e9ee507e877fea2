/*
 * Evaluates import() and import.meta. An import() call makes its promise first, then converts the
 * specifier, reads and checks the attributes, builds a module request and hands it to the host
 * with a shared payload that carries the promise; a failure on the way rejects that promise.
 * Script and host code can run between these steps, so values are kept in scoped roots and read
 * back where they are needed. The import.meta object is built from the host's properties at its
 * first use and then kept in the module record.
 */
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/module/module.h"

#include <string>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/abstract_operations/type_conversion.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/control_abstraction_objects/promise_objects/promise_abstract_operations/promise_capability.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/promise.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/environments/environments.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/module/module_request.h"
#include "kelvo-safe/kelvo_vm/ecmascript/scripts_and_modules/module/module_semantics/cyclic_module_records.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/abstract_operations.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/backing.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/object/own_keys.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/property_key.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/string.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/engine/rootable/scoped.h"
#include "kelvo-safe/kelvo_vm/heap/globals.h"

namespace kelvo {

namespace {

constexpr std::uint8_t kPromiseKind = static_cast<std::uint8_t>(Tag::Promise);

// The type name is copied out of the heap before the error is allocated. Options of 5 give
// "import: expected object or undefined, got number".
Value expected_object_error(Agent& agent, Value got) {
  std::string text(string_bytes(agent.heap, typeof_value(agent.heap, got)));
  return error_from_owned_message(agent, ErrorKind::TypeError, "import: expected object or undefined, got " + text);
}

// The specifier string and the sorted attributes, or the error that rejects
// the call.
struct ImportArguments {
  // Stays false until the reading has succeeded, so an early return has to set just `error`.
  bool ok = false;
  Value error;
  // In the order the keys were enumerated; the request's creation sorts them. The entries are bare
  // values copied out of their roots, so a collection may leave them stale.
  std::vector<ImportAttributeEntry> attributes;
};

// Opens no root scope of its own: the roots made here belong to the caller's scope and last until
// the import call returns.
ImportArguments read_attributes(Agent& agent, RootWord options_root, RootWord specifier_root) {
  (void)specifier_root;
  ImportArguments out;
  Value options = scoped_value_get(agent, options_root);
  // import(x) and import(x, undefined) both end here, with no attributes.
  if (options.is_undefined()) {
    out.ok = true;
    return out;
  }
  if (!options.is_object()) {
    out.error = expected_object_error(agent, options);
    return out;
  }
  // The read can run a getter, which may throw or collect. `options` is not used again after it.
  Completion<Value> with = get(agent, object_try_from_value(options), property_key_from_text(agent.heap, "with"));
  if (with.is_throw()) {
    out.error = with.error().value;
    return out;
  }
  Value attributes = with.value();
  if (attributes.is_undefined()) {
    out.ok = true;
    return out;
  }
  if (!attributes.is_object()) {
    out.error = expected_object_error(agent, attributes);
    return out;
  }
  // Rooted since listing the keys and reading the values can run script, through a proxy or a
  // getter, and the object is needed again for each key.
  RootWord attributes_root = scoped_root_value_word(agent, attributes);
  Completion<KeyVector> keys = enumerable_own_properties(agent, object_try_from_value(attributes));
  if (keys.is_throw()) {
    out.error = keys.error().value;
    return out;
  }
  // The keys are rooted before the first value is read: a getter may collect while later keys are
  // still waiting.
  std::vector<RootWord> key_roots;
  for (PropertyKey k : keys.value()) key_roots.push_back(scoped_root_single_property_key(agent, k));
  std::vector<std::pair<RootWord, RootWord>> entries;
  for (RootWord k : key_roots) {
    Completion<Value> v =
        get(agent, object_try_from_value(scoped_value_get(agent, attributes_root)), scoped_key_read(agent, k));
    if (v.is_throw()) {
      out.error = v.error().value;
      return out;
    }
    Value key = property_key_into_value(agent.heap, scoped_key_read(agent, k));
    if (!key.is_string()) continue;
    // The value is not converted: { type: 5 } is an error, not "5".
    if (!v.value().is_string()) {
      out.error = error_from_static_message(agent, ErrorKind::TypeError, "Import attribute value must be a string");
      return out;
    }
    entries.emplace_back(scoped_root_value_word(agent, key), scoped_root_value_word(agent, v.value()));
  }
  // The host is asked just when there is an attribute to check. Without a host the list stays
  // empty, so any attribute is refused. Keys are compared byte for byte: "Type" does not match a
  // supported "type".
  if (!entries.empty()) {
    std::vector<std::string> supported;
    if (agent.host_hooks != nullptr) supported = agent.host_hooks->get_supported_import_attributes();
    for (const auto& [k, v] : entries) {
      Value key_value = scoped_value_get(agent, k);
      std::string_view key = string_bytes(agent.heap, key_value);
      bool known = false;
      for (const std::string& s : supported) known = known || s == key;
      if (!known) {
        out.error = error_from_static_message(agent, ErrorKind::TypeError, "Unsupported import attributes");
        return out;
      }
    }
  }
  // The values are taken out of their roots as the last step, after the calls that could have made
  // a bare copy stale.
  for (const auto& [k, v] : entries) {
    out.attributes.push_back(ImportAttributeEntry{scoped_value_get(agent, k), scoped_value_get(agent, v)});
  }
  out.ok = true;
  return out;
}

// Searches from the innermost context outwards and answers the first that belongs to a script or
// module; contexts of kind 0 are passed over. With a module's context below one of kind 0, the
// module is the answer. When none is found, the result has kind 0 and the handle of the innermost
// context's realm.
ScriptOrModule import_referrer(Agent& agent) {
  if (agent.execution_contexts.empty()) panic_agent_corrupted();
  for (std::size_t i = agent.execution_contexts.size(); i-- > 0;) {
    const ScriptOrModule& s = agent.execution_contexts[i].script_or_module;
    if (s.kind != 0) return s;
  }
  return ScriptOrModule{0, agent.execution_contexts.back().realm.raw()};
}

}  // namespace

Value evaluate_import_call(Agent& agent, Value specifier, Value options) {
  RootScope scope(agent);
  RootWord specifier_root = scoped_root_value_word(agent, specifier);
  RootWord options_root = scoped_root_value_word(agent, options.is_empty() ? Value::undefined() : options);
  // Made before anything can fail, so that each later failure has a promise to reject.
  ScopedIndex promise_root = scoped_root_promise(agent, push_pending_promise(agent).handle());
  // Reads the handle from its root at each use, since the steps between may collect.
  auto promise = [&] { return scoped_get_single(agent, promise_root, kPromiseKind); };
  auto rejected = [&](Value error) {
    promise_capability_reject(agent, PromiseCapability{promise(), true}, error);
    return Value::heap(Tag::Promise, promise());
  };
  // Converting may run the specifier's own toString. It comes before the options are read, an
  // order that a script can observe. The result takes the specifier's place in the same root.
  if (!specifier.is_string()) {
    Completion<Value> text = to_string(agent, specifier);
    if (text.is_throw()) return rejected(text.error().value);
    scoped_value_replace(agent, specifier_root, text.value());
  }
  ImportArguments arguments = read_attributes(agent, options_root, specifier_root);
  if (!arguments.ok) return rejected(arguments.error);
  std::uint32_t request =
      create_module_request_from_strings(agent, scoped_value_get(agent, specifier_root), std::move(arguments.attributes));
  auto payload = std::make_shared<ModuleLoadPayload>();
  payload->kind = ModuleLoadPayload::Kind::DynamicImport;
  payload->agent = &agent;
  // The scoped root ends when this function returns, but the load may finish later, so the payload
  // holds the promise through a global root.
  payload->promise = global_root_promise(agent, promise());
  ScriptOrModule referrer = import_referrer(agent);
  std::shared_ptr<ModuleHostDefined> host_defined;
  // Kind 2 is a module, and only then does the index name a module record. For another referrer
  // the host gets a null pointer.
  if (referrer.kind == 2) host_defined = module_record(agent.heap, referrer.index).host_defined;
  if (agent.host_hooks != nullptr) {
    agent.host_hooks->load_imported_module(agent, referrer, request, host_defined, payload);
  } else {
    // Without a host the load is finished at once with an error, by the function that finishes
    // loads, so the caller still gets a promise.
    ModuleLoadResult refused;
    refused.error = error_from_static_message(agent, ErrorKind::TypeError, "modules cannot be imported here");
    finish_loading_imported_module(agent, referrer, request, payload, refused);
  }
  // Gives up this call's share, so that the payload lives on just as long as someone else keeps
  // it.
  payload.reset();
  return Value::heap(Tag::Promise, promise());
}

Value evaluate_import_meta(Agent& agent) {
  if (agent.execution_contexts.empty()) panic_agent_corrupted();
  const ScriptOrModule s = agent.execution_contexts.back().script_or_module;
  if (s.kind != 2) engine_fatal("import.meta outside module code");
  ModuleIndex module = s.index;
  // Later uses answer the stored object, so the host is asked once per module and a script sees
  // the same object each time.
  if (!module_record(agent.heap, module).import_meta.is_undefined()) return module_record(agent.heap, module).import_meta;
  RootScope scope(agent);
  std::vector<std::pair<std::string, Value>> properties;
  if (agent.host_hooks != nullptr) properties = agent.host_hooks->get_import_meta_properties(agent, module);
  // The host's values are rooted before the meta object is allocated, because that may collect.
  std::vector<RootWord> value_roots;
  for (const auto& p : properties) value_roots.push_back(scoped_root_value_word(agent, p.second));
  // Object::none() as the prototype makes an object that inherits nothing.
  Object meta = Object::make(Tag::Object, ordinary_object_create_empty(agent, Object::none()).raw());
  ScopedIndex meta_root = scoped_root_object(agent, meta);
  // The results are dropped: the object is new, ordinary and extensible, so a definition has no
  // ground to be refused. If the host names a property twice, the later value wins.
  for (std::size_t i = 0; i < properties.size(); ++i) {
    (void)create_data_property_or_throw(agent, scoped_object_get(agent, meta_root),
                                        property_key_from_text(agent.heap, properties[i].first),
                                        PropertyDescriptor::data(scoped_value_get(agent, value_roots[i]), true, true, true));
  }
  if (agent.host_hooks != nullptr) agent.host_hooks->finalize_import_meta(agent, scoped_object_get(agent, meta_root), module);
  SourceTextModuleRecord& r = module_record(agent.heap, module);
  // The record is fetched again after the host calls. If a hook evaluated import.meta of this same
  // module, the object would be set by now, and the engine stops rather than have two.
  if (!r.import_meta.is_undefined()) engine_fatal("Attempted to set import.meta twice");
  r.import_meta = scoped_object_get(agent, meta_root).value();
  return r.import_meta;
}

}  // namespace kelvo
