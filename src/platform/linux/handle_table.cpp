/*
 * Maps handle numbers to untyped objects and their kinds. The numbers come from a counter that
 * only moves forward, and the table never releases an object itself.
 */
#include "platform/linux/handle_table.h"

#include <cstdint>
#include <new>
#include <unordered_map>

namespace {

struct HandleEntry {
  HandleKind kind;
  void* object;
};

// Distinct from null and from INVALID_HANDLE_VALUE, and far from the small
// numbers a file descriptor mistaken for a handle would have.
constexpr std::uintptr_t kFirstHandle = 0x10000;
constexpr std::uintptr_t kHandleStep = 4;

std::unordered_map<std::uintptr_t, HandleEntry> handles;
std::uintptr_t nextHandle = kFirstHandle;

}  // namespace

HANDLE AddHandle(HandleKind kind, void* object) {
  const std::uintptr_t value = nextHandle;
  try {
    handles.emplace(value, HandleEntry{kind, object});
  } catch (const std::bad_alloc&) {
    return nullptr;
  }
  // Moved on only after the entry is stored, so a failed attempt uses up no number. The first
  // handle is 0x10000, the next 0x10004.
  nextHandle += kHandleStep;
  return reinterpret_cast<HANDLE>(value);
}

void* FindHandle(HANDLE handle, HandleKind kind) {
  const auto found = handles.find(reinterpret_cast<std::uintptr_t>(handle));
  // The kind check is what makes the callers' static_cast from void* valid.
  if (found == handles.end() || found->second.kind != kind) return nullptr;
  return found->second.object;
}

bool KindOfHandle(HANDLE handle, HandleKind* kind) {
  const auto found = handles.find(reinterpret_cast<std::uintptr_t>(handle));
  if (found == handles.end()) return false;
  *kind = found->second.kind;
  return true;
}

void RemoveHandle(HANDLE handle) { handles.erase(reinterpret_cast<std::uintptr_t>(handle)); }
