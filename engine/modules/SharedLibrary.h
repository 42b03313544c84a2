#pragma once
// Internal to the code-module runtime: a shared library opened from bytes in memory.
//
// The bytes go into an anonymous memory file (memfd) that the dynamic loader opens through
// /proc/self/fd, so nothing is written to disk. The memory file is sealed before it is opened (no
// write, no change of size, no further seal), so the code that was checked is the code that runs,
// whoever opens the file for writing later. The memory file of a library that was opened stays
// open for the life of the process, so no later library can come by the same path. Before that
// the bytes must pass a check of the ELF header and of every loadable segment, so a truncated or
// foreign file is a clear error rather than a fault inside the loader.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/Outcome.h"

namespace engine::modules::detail {

// Fails with what is wrong when the bytes are no shared library this process can load.
Outcome<void> CheckSharedLibrary(std::string_view bytes);

// Opens the library (every symbol bound at once, none of them made global). The handle stays
// open for the life of the process unless Close is called.
Outcome<void*> OpenSharedLibrary(const std::string& name, std::string_view bytes);
void* FindSymbol(void* library, const char* symbol);
void CloseSharedLibrary(void* library);

}  // namespace engine::modules::detail
