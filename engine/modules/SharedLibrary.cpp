#include "engine/modules/SharedLibrary.h"

#include <dlfcn.h>
#include <elf.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace engine::modules::detail {

namespace {

#if defined(__x86_64__)
constexpr std::uint16_t kMachine = EM_X86_64;
#elif defined(__aarch64__)
constexpr std::uint16_t kMachine = EM_AARCH64;
#elif defined(__i386__)
constexpr std::uint16_t kMachine = EM_386;
#elif defined(__arm__)
constexpr std::uint16_t kMachine = EM_ARM;
#else
#error "the code-module runtime does not know this processor's ELF machine number"
#endif

#if UINTPTR_MAX > 0xffffffffu
using Header = Elf64_Ehdr;
using ProgramHeader = Elf64_Phdr;
constexpr unsigned char kClass = ELFCLASS64;
#else
using Header = Elf32_Ehdr;
using ProgramHeader = Elf32_Phdr;
constexpr unsigned char kClass = ELFCLASS32;
#endif

#if __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
constexpr unsigned char kData = ELFDATA2LSB;
#else
constexpr unsigned char kData = ELFDATA2MSB;
#endif

using Result = Outcome<void>;

std::vector<int>& KeptDescriptors() {
  static std::vector<int>* kept = new std::vector<int>;
  return *kept;
}

bool Within(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
  return offset <= size && length <= size - offset;
}

}  // namespace

Outcome<void> CheckSharedLibrary(std::string_view bytes) {
  if (bytes.size() < sizeof(Header) || std::memcmp(bytes.data(), ELFMAG, SELFMAG) != 0)
    return Result::Fail("not an ELF file");
  Header header;
  std::memcpy(&header, bytes.data(), sizeof header);
  if (header.e_ident[EI_CLASS] != kClass || header.e_ident[EI_DATA] != kData)
    return Result::Fail("an ELF file of another word size or byte order");
  if (header.e_type != ET_DYN) return Result::Fail("an ELF file that is not a shared library");
  if (header.e_machine != kMachine) return Result::Fail("a shared library for another processor");
  if (header.e_phentsize != sizeof(ProgramHeader) || header.e_phnum == 0 ||
      !Within(header.e_phoff, std::uint64_t{header.e_phnum} * sizeof(ProgramHeader), bytes.size()))
    return Result::Fail("a shared library whose program headers are missing or cut off");
  for (std::uint16_t i = 0; i < header.e_phnum; ++i) {
    ProgramHeader segment;
    std::memcpy(&segment, bytes.data() + header.e_phoff + i * sizeof(ProgramHeader), sizeof segment);
    if (segment.p_type == PT_LOAD && !Within(segment.p_offset, segment.p_filesz, bytes.size()))
      return Result::Fail("a shared library that is cut off (a segment ends past its " +
                          std::to_string(bytes.size()) + " bytes)");
  }
  return Result::Ok();
}

Outcome<void*> OpenSharedLibrary(const std::string& name, std::string_view bytes) {
  using Opened = Outcome<void*>;
  // The name only labels the file in /proc; the kernel takes at most 249 bytes of it.
  std::string label = name.empty() ? std::string("module") : name.substr(0, 200);
  int fd = memfd_create(label.c_str(), MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd < 0) return Opened::Fail(std::string("cannot make a memory file: ") + std::strerror(errno));
  std::size_t written = 0;
  while (written < bytes.size()) {
    ssize_t n = ::write(fd, bytes.data() + written, bytes.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      int error = errno;
      ::close(fd);
      return Opened::Fail(std::string("cannot fill the memory file: ") + std::strerror(error));
    }
    written += static_cast<std::size_t>(n);
  }
  // The file stays open for the life of the process and is reachable through /proc by any process
  // of this user: sealed, its bytes are the checked bytes for good, whoever opens it for writing.
  if (::fcntl(fd, F_ADD_SEALS, F_SEAL_WRITE | F_SEAL_GROW | F_SEAL_SHRINK | F_SEAL_SEAL) != 0) {
    int error = errno;
    ::close(fd);
    return Opened::Fail(std::string("cannot seal the memory file: ") + std::strerror(error));
  }
  std::string path = "/proc/self/fd/" + std::to_string(fd);
  dlerror();
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  std::string error;
  if (library == nullptr)
    if (const char* text = dlerror()) error = text;
  if (library == nullptr) {
    ::close(fd);
    // The loader's text names the memory file's path; the module's name says more.
    if (auto at = error.find(path); at != std::string::npos) error.replace(at, path.size(), name);
    return Opened::Fail(error.empty() ? "the dynamic loader refused it" : error);
  }
  // The loader knows the library by its path. Were the descriptor closed, the next memory file
  // could get the same number, and opening it would hand back this library instead (the loader
  // matches paths before files). So the descriptor of every library opened stays open for the
  // life of the process, even after a close: a library may stay mapped after dlclose.
  KeptDescriptors().push_back(fd);
  return Opened::Ok(library);
}

void* FindSymbol(void* library, const char* symbol) { return dlsym(library, symbol); }

void CloseSharedLibrary(void* library) {
  if (library != nullptr) dlclose(library);
}

}  // namespace engine::modules::detail
