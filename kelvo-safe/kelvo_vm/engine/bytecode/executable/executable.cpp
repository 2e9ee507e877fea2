#include "kelvo-safe/kelvo_vm/engine/bytecode/executable/executable.h"

namespace kelvo {

void CodeRef::release() noexcept {
  if (code_ != nullptr && --code_->refcount == 0) delete code_;
  code_ = nullptr;
}

std::uint64_t estimate_extra(const ExecutableRecord& r) {
  std::uint64_t bytes = r.wide_constants.capacity() * 8 + r.shapes.capacity() * 4 +
                        r.functions.capacity() * sizeof(FunctionTableEntry) +
                        r.arrows.capacity() * sizeof(ArrowFunctionRecord) + r.classes.capacity() * sizeof(ClassRecord);
  if (const ExecutableCode* code = r.code.get()) {
    bytes += sizeof(ExecutableCode) + code->constants.capacity() * 8 + code->lookup_caches.capacity() * 4 +
             code->sites.capacity() * sizeof(BindingSiteCache);
  }
  return bytes;
}

}  // namespace kelvo
