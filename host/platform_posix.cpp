// Native host: the module is loaded with dlopen and its error texts come from the section
// ".zep_rsrc" of the module file. The host executable also plays the Windows version and
// message-box functions, so that scripts can choose its file version and see the boxes.
#include <dlfcn.h>
#include <elf.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "platform.h"

namespace zephost::platform {

namespace {
int gExecutableToken;  // the host executable's "module handle"

// Reads `size` bytes at `offset` of the file; false when the file is shorter.
bool ReadAt(std::ifstream& in, uint64_t offset, void* into, uint64_t size) {
  in.clear();
  in.seekg(static_cast<std::streamoff>(offset));
  in.read(static_cast<char*>(into), static_cast<std::streamsize>(size));
  return in.good() || (in.eof() && static_cast<uint64_t>(in.gcount()) == size);
}

// The bytes of the named section of an ELF file, or nothing. Only the headers, the section
// name table and the section itself are read: a module built with sanitizers and debug
// information is tens of megabytes.
std::string ElfSection(const std::string& path, const char* wanted) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  in.seekg(0, std::ios::end);
  const auto fileSize = static_cast<uint64_t>(in.tellg());
  Elf64_Ehdr header;
  if (fileSize < sizeof header || !ReadAt(in, 0, &header, sizeof header)) return {};
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum)
    return {};
  auto section = [&](size_t i, Elf64_Shdr& out) {
    const uint64_t at = header.e_shoff + i * sizeof out;
    if (at + sizeof out > fileSize || !ReadAt(in, at, &out, sizeof out)) return false;
    return out.sh_type == SHT_NOBITS || out.sh_offset + out.sh_size <= fileSize;
  };
  Elf64_Shdr namesHeader;
  if (!section(header.e_shstrndx, namesHeader) || namesHeader.sh_type == SHT_NOBITS) return {};
  std::string names(namesHeader.sh_size, '\0');
  if (!ReadAt(in, namesHeader.sh_offset, names.data(), names.size())) return {};
  for (size_t i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr s;
    if (!section(i, s) || s.sh_type == SHT_NOBITS || s.sh_name >= names.size()) continue;
    if (std::strncmp(names.data() + s.sh_name, wanted, names.size() - s.sh_name) != 0) continue;
    std::string bytes(s.sh_size, '\0');
    if (!ReadAt(in, s.sh_offset, bytes.data(), bytes.size())) return {};
    return bytes;
  }
  return {};
}
}  // namespace

void* OpenLibrary(const std::string& path, std::string& error) {
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (library == nullptr) {
    const char* e = dlerror();
    error = e ? e : "dlopen failed";
  }
  return library;
}

void* LibrarySymbol(void* library, const char* name) { return dlsym(library, name); }

void CloseLibrary(void* library) { dlclose(library); }

std::string ExecutablePath() {
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string("zephost");
}

void* ExecutableModule() { return &gExecutableToken; }

std::vector<std::string> ModuleErrorTexts(void*, const std::string& path) {
  return SplitErrorTexts(ElfSection(path, ".zep_rsrc"));
}

}  // namespace zephost::platform
