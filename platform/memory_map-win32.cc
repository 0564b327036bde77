#include <string.h>

#include "platform/memory_map.h"
#include "platform/windows-win32.h"

namespace kestrane {

namespace platform {
namespace {

// A copy out of a view runs with its source range and the register state of
// its start recorded here. An in-page error inside that range resumes the
// thread from the recorded state with |faulted| set, as a jump back would.
struct ViewCopy {
  CONTEXT start;
  const std::uint8_t* begin;
  const std::uint8_t* end;
  volatile bool active;
  volatile bool faulted;
};

thread_local ViewCopy* current_copy = nullptr;

LONG CALLBACK OnException(EXCEPTION_POINTERS* pointers) {
  const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
  ViewCopy* copy = current_copy;
  if (copy == nullptr || !copy->active || record->ExceptionCode != EXCEPTION_IN_PAGE_ERROR ||
      record->NumberParameters < 2) {
    return EXCEPTION_CONTINUE_SEARCH;
  }
  const auto* address = reinterpret_cast<const std::uint8_t*>(record->ExceptionInformation[1]);
  if (address < copy->begin || address >= copy->end) return EXCEPTION_CONTINUE_SEARCH;
  copy->active = false;
  copy->faulted = true;
  *pointers->ContextRecord = copy->start;
  return EXCEPTION_CONTINUE_EXECUTION;
}

void InstallHandler() {
  // First in line, and for the life of the process.
  static const PVOID handler = ::AddVectoredExceptionHandler(1, OnException);
  (void)handler;
}

}  // namespace

bool MapWholeFile(OsFile file, const std::uint8_t** view, std::uint64_t* size) {
  HANDLE handle = win32::ToHandle(file);
  LARGE_INTEGER length;
  if (!::GetFileSizeEx(handle, &length) || length.QuadPart <= 0) return false;
  HANDLE mapping = ::CreateFileMappingW(handle, nullptr, PAGE_READONLY, 0, 0, nullptr);
  if (mapping == nullptr) return false;
  void* address = ::MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
  // The view keeps the mapping alive.
  ::CloseHandle(mapping);
  if (address == nullptr) return false;
  InstallHandler();
  *view = static_cast<const std::uint8_t*>(address);
  *size = static_cast<std::uint64_t>(length.QuadPart);
  return true;
}

void UnmapWholeFile(const std::uint8_t* view, std::uint64_t /*size*/) {
  if (view != nullptr) ::UnmapViewOfFile(view);
}

// Unlocking pages that were never locked takes them out of the working set,
// which is what is wanted; the call then reports that they were not locked.
void DropViewPages(const std::uint8_t* view, std::uint64_t size) {
  if (view != nullptr) ::VirtualUnlock(const_cast<std::uint8_t*>(view), static_cast<SIZE_T>(size));
}

bool CopyFromView(void* destination, const std::uint8_t* source, std::size_t count) {
  alignas(16) ViewCopy copy;
  copy.begin = source;
  copy.end = source + count;
  copy.active = false;
  copy.faulted = false;
  current_copy = &copy;
  // Resumed here, a second time, after an in-page error in the copy.
  ::RtlCaptureContext(&copy.start);
  if (copy.faulted) {
    current_copy = nullptr;
    return false;
  }
  copy.active = true;
  ::memcpy(destination, source, count);
  copy.active = false;
  current_copy = nullptr;
  return true;
}

}  // namespace platform

}  // namespace kestrane
