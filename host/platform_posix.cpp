// Native host: the module is loaded with dlopen and its error texts come from the section
// ".zep_rsrc" of the module file. The host executable also plays the Windows version and
// message-box functions, so that scripts can choose its file version and see the boxes.
#include <dlfcn.h>
#include <elf.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "platform.h"

namespace zephost::platform {

namespace {
int gExecutableToken;  // the host executable's "module handle"

// The bytes of the named section of an ELF file, or nothing.
std::string ElfSection(const std::string& path, const char* wanted) {
  std::ifstream in(path, std::ios::binary);
  const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  Elf64_Ehdr header;
  if (file.size() < sizeof header) return {};
  std::memcpy(&header, file.data(), sizeof header);
  if (std::memcmp(header.e_ident, ELFMAG, SELFMAG) != 0 || header.e_ident[EI_CLASS] != ELFCLASS64 ||
      header.e_shentsize != sizeof(Elf64_Shdr) || header.e_shstrndx >= header.e_shnum)
    return {};
  auto section = [&](size_t i, Elf64_Shdr& out) {
    const size_t at = header.e_shoff + i * sizeof out;
    if (at + sizeof out > file.size()) return false;
    std::memcpy(&out, file.data() + at, sizeof out);
    return out.sh_type == SHT_NOBITS || out.sh_offset + out.sh_size <= file.size();
  };
  Elf64_Shdr names;
  if (!section(header.e_shstrndx, names)) return {};
  for (size_t i = 0; i < header.e_shnum; ++i) {
    Elf64_Shdr s;
    if (!section(i, s) || s.sh_type == SHT_NOBITS || s.sh_name >= names.sh_size) continue;
    const char* name = file.data() + names.sh_offset + s.sh_name;
    if (std::strncmp(name, wanted, names.sh_size - s.sh_name) == 0)
      return file.substr(s.sh_offset, s.sh_size);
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
