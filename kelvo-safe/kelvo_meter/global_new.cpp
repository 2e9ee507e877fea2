// Routes every C++ allocation of a program through the memory meter, so that
// containers and new need no allocator of their own. The header word the
// meter leaves unused (payload - 8) holds the payload size for the unsized
// forms of delete.
#include <cstddef>
#include <cstring>
#include <new>

#include "kelvo-safe/kelvo_meter/fatal.h"
#include "kelvo-safe/kelvo_meter/meter.h"

namespace {

void* metered_new(std::size_t size, std::size_t alignment) {
  void* p = kelvo::meter_alloc(alignment, size);
  // Returns before the header write, which would otherwise go through a null pointer.
  if (p == nullptr) return nullptr;
  // A request for 100 bytes stores 100 just below the payload. memcpy writes it without assuming a
  // size_t object lives there.
  std::memcpy(static_cast<char*>(p) - 8, &size, sizeof size);
  return p;
}

// The ordinary forms of new must not return null, so failure ends the process here instead of
// throwing std::bad_alloc. The nothrow forms call metered_new directly and hand the null back.
void* metered_new_or_die(std::size_t size, std::size_t alignment) {
  void* p = metered_new(size, alignment);
  if (p == nullptr) kelvo::fatal_allocation_failure(size);
  return p;
}

// Deleting null does nothing. The size is recovered from the header, but the alignment is not
// stored, so the caller must supply the one used at allocation.
void metered_delete(void* p, std::size_t alignment) noexcept {
  if (p == nullptr) return;
  std::size_t size;
  std::memcpy(&size, static_cast<char*>(p) - 8, sizeof size);
  kelvo::meter_dealloc(p, size, alignment);
}

// Shared by the plain forms of new and delete, so the meter is given the same alignment at both
// ends.
constexpr std::size_t kDefault = __STDCPP_DEFAULT_NEW_ALIGNMENT__;

}  // namespace

void* operator new(std::size_t size) { return metered_new_or_die(size, kDefault); }
void* operator new[](std::size_t size) { return metered_new_or_die(size, kDefault); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return metered_new(size, kDefault); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return metered_new(size, kDefault); }
// Types aligned beyond the default arrive here: a type with alignas(64) passes 64, and its delete
// passes 64 again.
void* operator new(std::size_t size, std::align_val_t a) { return metered_new_or_die(size, static_cast<std::size_t>(a)); }
void* operator new[](std::size_t size, std::align_val_t a) { return metered_new_or_die(size, static_cast<std::size_t>(a)); }
void* operator new(std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return metered_new(size, static_cast<std::size_t>(a));
}
void* operator new[](std::size_t size, std::align_val_t a, const std::nothrow_t&) noexcept {
  return metered_new(size, static_cast<std::size_t>(a));
}

void operator delete(void* p) noexcept { metered_delete(p, kDefault); }
void operator delete[](void* p) noexcept { metered_delete(p, kDefault); }
// The size argument is ignored in favour of the stored one, so sized and unsized deletes report
// the same amount to the meter.
void operator delete(void* p, std::size_t) noexcept { metered_delete(p, kDefault); }
void operator delete[](void* p, std::size_t) noexcept { metered_delete(p, kDefault); }
// The nothrow deletes are what a nothrow new expression calls when the constructor throws.
void operator delete(void* p, const std::nothrow_t&) noexcept { metered_delete(p, kDefault); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { metered_delete(p, kDefault); }
void operator delete(void* p, std::align_val_t a) noexcept { metered_delete(p, static_cast<std::size_t>(a)); }
void operator delete[](void* p, std::align_val_t a) noexcept { metered_delete(p, static_cast<std::size_t>(a)); }
void operator delete(void* p, std::size_t, std::align_val_t a) noexcept { metered_delete(p, static_cast<std::size_t>(a)); }
void operator delete[](void* p, std::size_t, std::align_val_t a) noexcept { metered_delete(p, static_cast<std::size_t>(a)); }
void operator delete(void* p, std::align_val_t a, const std::nothrow_t&) noexcept {
  metered_delete(p, static_cast<std::size_t>(a));
}
void operator delete[](void* p, std::align_val_t a, const std::nothrow_t&) noexcept {
  metered_delete(p, static_cast<std::size_t>(a));
}
