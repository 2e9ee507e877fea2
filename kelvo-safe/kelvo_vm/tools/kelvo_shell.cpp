// kelvo_shell: the engine's shell. For now it prints a fresh realm
// (--dump-realm), the fast-path ids of two realms (--dump-fast-ids) and the
// builtin behaviours that are still stubs (--list-stubs).
#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "kelvo-safe/kelvo_vm/ecmascript/builtins/behaviour.h"
#include "kelvo-safe/kelvo_vm/ecmascript/builtins/ordinary/property_storage.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/intrinsics.h"
#include "kelvo-safe/kelvo_vm/ecmascript/execution/realm.h"
#include "kelvo-safe/kelvo_vm/ecmascript/types/language/number.h"
#include "kelvo-safe/kelvo_vm/engine/fatal.h"
#include "kelvo-safe/kelvo_vm/hashing/hashing.h"

namespace kelvo {
namespace {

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

bool is_identifier(std::string_view s) {
  if (s.empty()) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    char c = s[i];
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c == '$';
    if (!letter && !(i > 0 && c >= '0' && c <= '9')) return false;
  }
  return true;
}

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
    while (!pending_.empty()) {
      std::uint32_t raw = pending_.front();
      pending_.pop_front();
      print_object_head("new-object #" + std::to_string(new_objects_[raw]), BaseIndex<ObjectRecord>::from_raw(raw));
    }
  }

 private:
  void print_object_head(const std::string& head, BaseIndex<ObjectRecord> o) {
    ShapeWord w = heap_.get(o).shape;
    Object proto = ordinary_shape_prototype(heap_, o);
    std::printf("%s proto=%s %s\n", head.c_str(), proto.is_none() ? "null" : value(proto).c_str(),
                w.not_extensible() ? "sealed" : "extensible");
    PropertyStorageRef ref = shape_keys(heap_, o);
    for (std::size_t i = 0; i < ref.keys.size(); ++i) {
      std::optional<ElementDescriptor> d;
      if (ref.descriptors) d = ref.descriptors->find(static_cast<std::uint32_t>(i));
      std::uint8_t code = d ? d->kind : kNoElementDescriptor;
      std::string line = "  " + key_text(ref.keys[i]);
      bool e = descriptor_is_enumerable(code), c = descriptor_is_configurable(code);
      if (descriptor_is_accessor(code)) {
        line += std::string(" accessor ") + (e ? 'e' : '-') + (c ? 'c' : '-');
        line += " get=" + (descriptor_has_getter(code) ? value(d->first) : std::string("undefined"));
        Value setter = code >= 20 ? d->second : (descriptor_has_setter(code) ? d->first : Value());
        line += " set=" + (descriptor_has_setter(code) ? value(setter) : std::string("undefined"));
      } else {
        bool w = code == kNoElementDescriptor || descriptor_is_writable_data(code);
        line += std::string(" data ") + (w ? 'w' : '-') + (e ? 'e' : '-') + (c ? 'c' : '-');
        line += " = " + value(ref.values[i]);
      }
      std::printf("%s\n", line.c_str());
    }
  }

  std::string key_text(PropertyKey k) {
    Value v = k.as_value();
    if (v.tag() == Tag::Integer) return std::to_string(k.integer_value());
    if (v.tag() == Tag::Symbol) return "[Symbol." + std::string(kSymbolNames[k.handle()]) + "]";
    std::string s = text(v);
    return is_identifier(s) ? s : json_quote(s);
  }

  std::string text(Value v) {
    if (v.tag() == Tag::SmallString) return std::string(v.small_string_value().text());
    return std::string(heap_.string_record(v.handle()).bytes());
  }
  std::string name_text(Value v) { return v.is_empty() ? "\"\"" : json_quote(text(v)); }

  std::string backing(BackingSlot s) {
    if (s.is_none()) return "none";
    return object_index(s.get().raw());
  }

  std::string object_index(std::uint32_t raw) {
    std::uint32_t base = in_.objects_base.raw();
    if (raw >= base && raw < base + kRealmIntrinsicCounts.objects) return "object " + std::to_string(raw - base);
    if (Object::make(Tag::Object, raw) == heap_.get(realm_).global_object) return "global";
    auto [it, fresh] = new_objects_.emplace(raw, static_cast<std::uint32_t>(new_objects_.size()));
    if (fresh) pending_.push_back(raw);
    return "new-object #" + std::to_string(it->second);
  }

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

BaseIndex<RealmRecord> new_realm(Agent& agent) {
  auto r = create_realm(agent);
  if (r.is_throw()) engine_fatal("a default global binding threw");
  agent.execution_contexts.pop_back();
  return r.value().get();
}

int dump_fast_ids() {
  Agent agent;
  for (int n = 1; n <= 2; ++n) {
    BaseIndex<RealmRecord> realm = new_realm(agent);
    std::vector<std::pair<int, std::string>> lines;
    std::size_t none = 0;
    for (std::size_t i = 0; i < agent.heap.builtin_functions.size(); ++i) {
      const BuiltinFunctionRecord& f = agent.heap.builtin_functions[i];
      if (f.realm != realm) continue;
      if (f.fast_path_id == 44) {
        ++none;
        continue;
      }
      const BehaviourInfo* info = builtin_behaviour_info(
          StoredBehaviour{static_cast<BehaviourKind>(f.behaviour_kind), f.behaviour});
      lines.emplace_back(f.fast_path_id, info ? std::string(info->qualified_name) : "?");
    }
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
  for (std::string_view n : names) std::printf("%.*s\n", static_cast<int>(n.size()), n.data());
  std::printf("%zu stub behaviours\n", names.size());
  return 0;
}

int usage() {
  std::fprintf(stderr, "kelvo_shell: usage: kelvo_shell --dump-realm | --dump-fast-ids | --list-stubs\n");
  return 2;
}

}  // namespace
}  // namespace kelvo

int main(int argc, char** argv) {
  using namespace kelvo;
  if (argc != 2) return usage();
  std::random_device seed;
  thread_hash_keys_seed((std::uint64_t(seed()) << 32) | seed(), (std::uint64_t(seed()) << 32) | seed());
  std::string_view option = argv[1];
  if (option == "--dump-realm") {
    Agent agent;
    BaseIndex<RealmRecord> realm = new_realm(agent);
    agent.execution_contexts.push_back(ExecutionContext{realm});
    RealmDumper(agent, realm).run();
    return 0;
  }
  if (option == "--dump-fast-ids") return dump_fast_ids();
  if (option == "--list-stubs") return list_stubs();
  return usage();
}
