#include <windows.h>

#include <atomic>

#include "platform/logical_compare.h"

namespace quarnel {

namespace {

using StrCmpLogicalWFunction = int(WINAPI*)(PCWSTR, PCWSTR);

std::atomic<StrCmpLogicalWFunction> str_cmp_logical{nullptr};

}  // namespace

void prepare_logical_compare() {
  // Looked up at run time: a system without the shell's utility library still lists its
  // spec files, only in the natural order instead.
  HMODULE library = LoadLibraryW(L"shlwapi.dll");
  if (library == nullptr) return;
  FARPROC address = GetProcAddress(library, "StrCmpLogicalW");
  if (address == nullptr) return;
  str_cmp_logical.store(
      reinterpret_cast<StrCmpLogicalWFunction>(reinterpret_cast<void (*)()>(address)));
}

std::optional<LogicalCompare> logical_string_compare() {
  StrCmpLogicalWFunction function = str_cmp_logical.load();
  if (function == nullptr) return std::nullopt;
  return LogicalCompare([function](const std::u16string& a, const std::u16string& b) {
    return function(reinterpret_cast<PCWSTR>(a.c_str()), reinterpret_cast<PCWSTR>(b.c_str()));
  });
}

}  // namespace quarnel
