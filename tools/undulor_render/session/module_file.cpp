#include "tools/undulor_render/session/module_file.h"

#include <elf.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <vector>

#include "tools/undulor_render/common/tool_error.h"

namespace undulor_render {

namespace {

#if defined(__LP64__)
using Ehdr = Elf64_Ehdr;
using Phdr = Elf64_Phdr;
constexpr unsigned char kClass = ELFCLASS64;
#else
using Ehdr = Elf32_Ehdr;
using Phdr = Elf32_Phdr;
constexpr unsigned char kClass = ELFCLASS32;
#endif

[[noreturn]] void NotLoadable(const std::string& path, const std::string& why) {
  throw Failure(path + ": cannot load the module: " + why);
}

bool ReadAt(std::ifstream& in, uint64_t offset, void* buf, size_t size) {
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(static_cast<char*>(buf), static_cast<std::streamsize>(size));
  return static_cast<size_t>(in.gcount()) == size;
}

// This process's own machine, as its executable records it.
uint16_t OwnMachine() {
  std::ifstream self("/proc/self/exe", std::ios::binary);
  Ehdr e{};
  return ReadAt(self, 0, &e, sizeof e) ? e.e_machine : 0;
}

}  // namespace

void CheckModuleFile(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) NotLoadable(path, std::strerror(errno));
  if (S_ISDIR(st.st_mode)) NotLoadable(path, "it is a folder");
  if (!S_ISREG(st.st_mode)) NotLoadable(path, "it is not a regular file");
  std::ifstream in(path, std::ios::binary);
  if (!in) NotLoadable(path, std::strerror(errno));
  const uint64_t size = static_cast<uint64_t>(st.st_size);

  Ehdr e{};
  if (!ReadAt(in, 0, &e, sizeof e) || std::memcmp(e.e_ident, ELFMAG, SELFMAG) != 0) {
    if (size >= 2 && std::memcmp(&e, "MZ", 2) == 0) {
      NotLoadable(path, "it is a Windows module; this build loads Linux shared objects");
    }
    NotLoadable(path, "it is not a shared object (no ELF header)");
  }
  if (e.e_ident[EI_CLASS] != kClass || e.e_ident[EI_DATA] != ELFDATA2LSB ||
      (OwnMachine() != 0 && e.e_machine != OwnMachine())) {
    NotLoadable(path, "it is a shared object for another machine");
  }
  if (e.e_type != ET_DYN) NotLoadable(path, "it is not a shared object");

  // Every part the loader maps or reads must lie within the file.
  uint64_t end = uint64_t(e.e_phoff) + uint64_t(e.e_phnum) * e.e_phentsize;
  if (e.e_shoff != 0) {
    end = std::max<uint64_t>(end, uint64_t(e.e_shoff) + uint64_t(e.e_shnum) * e.e_shentsize);
  }
  std::vector<Phdr> segments(e.e_phentsize == sizeof(Phdr) ? e.e_phnum : 0);
  if (end <= size && !segments.empty() &&
      ReadAt(in, e.e_phoff, segments.data(), segments.size() * sizeof(Phdr))) {
    for (const Phdr& p : segments) end = std::max<uint64_t>(end, uint64_t(p.p_offset) + p.p_filesz);
  }
  if (e.e_phentsize != sizeof(Phdr) || end > size) {
    NotLoadable(path, "the file is cut short: " + std::to_string(size) + " bytes of at least " +
                          std::to_string(end));
  }
}

}  // namespace undulor_render
