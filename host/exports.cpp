// The functions a module imports from the host executable: the nine host exports and the
// platform functions that stand in for the Windows ones.
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "host_impl.h"

using zephost::Handles;

namespace {

int gModuleToken;  // the host executable's "module handle"

std::string ExecutablePath() {
  char buffer[4096];
  ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string("zephost");
}

std::optional<std::array<uint16_t, 4>> FileVersion() {
  zephost::HostImpl* impl = zephost::CurrentImpl();
  if (impl == nullptr) return std::array<uint16_t, 4>{8, 0, 4, 0};
  return impl->settings.fileVersion;
}

constexpr char kVersionMagic[8] = {'Z', 'H', 'V', 'E', 'R', 'S', '1', '\0'};
constexpr uint32_t kVersionInfoSize = 16 + 52;

}  // namespace

#define ZEPHOST_EXPORT extern "C" __attribute__((visibility("default")))

ZEPHOST_EXPORT char** NewHandle(int64_t size) {
  zephost::CountExportCall("NewHandle");
  return Handles().New(size);
}

ZEPHOST_EXPORT int64_t GetHandleSize(char** h) {
  zephost::CountExportCall("GetHandleSize");
  return Handles().Size(h);
}

ZEPHOST_EXPORT void SetHandleSize(char** h, int64_t size) {
  zephost::CountExportCall("SetHandleSize");
  Handles().Resize(h, size);
}

ZEPHOST_EXPORT int32_t MemError(void) {
  zephost::CountExportCall("MemError");
  return Handles().LastError();
}

ZEPHOST_EXPORT void DisposeHandle(char** h) {
  zephost::CountExportCall("DisposeHandle");
  Handles().Dispose(h);
}

ZEPHOST_EXPORT void* NewPtr(int64_t size) {
  zephost::CountExportCall("NewPtr");
  return Handles().NewPtr(size);
}

ZEPHOST_EXPORT void DisposePtr(void* p) {
  zephost::CountExportCall("DisposePtr");
  Handles().DisposePtr(p);
}

ZEPHOST_EXPORT uint32_t TickCount(void) { return zephost::CurrentTicks(); }

ZEPHOST_EXPORT void* GetOrvanModule(void) { return &gModuleToken; }

ZEPHOST_EXPORT uint32_t GetModuleFileNameA(void* module, char* buffer, uint32_t size) {
  if (module != &gModuleToken && module != nullptr) return 0;
  if (buffer == nullptr || size == 0) return 0;
  std::string path = ExecutablePath();
  // As on Windows: a path that does not fit is cut, terminated, and the size is returned.
  if (path.size() >= size) {
    std::memcpy(buffer, path.data(), size - 1);
    buffer[size - 1] = '\0';
    return size;
  }
  std::memcpy(buffer, path.c_str(), path.size() + 1);
  return static_cast<uint32_t>(path.size());
}

ZEPHOST_EXPORT uint32_t GetFileVersionInfoSizeA(const char* file, uint32_t* ignored) {
  if (ignored != nullptr) *ignored = 0;
  if (file == nullptr || file != ExecutablePath() || !FileVersion()) return 0;
  return kVersionInfoSize;
}

ZEPHOST_EXPORT int32_t GetFileVersionInfoA(const char* file, uint32_t, uint32_t size, void* data) {
  auto version = FileVersion();
  if (file == nullptr || data == nullptr || file != ExecutablePath() || !version) return 0;
  if (size < kVersionInfoSize) return 0;
  auto* out = static_cast<unsigned char*>(data);
  std::memset(out, 0, kVersionInfoSize);
  std::memcpy(out, kVersionMagic, sizeof kVersionMagic);
  const auto& v = *version;
  uint32_t fixed[13] = {};
  fixed[0] = 0xFEEF04BD;
  fixed[1] = 0x00010000;
  fixed[2] = (uint32_t{v[0]} << 16) | v[1];
  fixed[3] = (uint32_t{v[2]} << 16) | v[3];
  fixed[4] = fixed[2];
  fixed[5] = fixed[3];
  std::memcpy(out + 16, fixed, sizeof fixed);
  return 1;
}

ZEPHOST_EXPORT int32_t VerQueryValueA(const void* block, const char* subBlock, void** value,
                                      uint32_t* length) {
  if (block == nullptr || subBlock == nullptr || value == nullptr) return 0;
  if (std::memcmp(block, kVersionMagic, sizeof kVersionMagic) != 0) return 0;
  if (std::strcmp(subBlock, "\\") != 0) return 0;
  *value = const_cast<unsigned char*>(static_cast<const unsigned char*>(block) + 16);
  if (length != nullptr) *length = 52;
  return 1;
}

ZEPHOST_EXPORT int32_t MessageBoxA(void*, const char* text, const char* caption, uint32_t type) {
  zephost::HostImpl* impl = zephost::CurrentImpl();
  if (impl != nullptr) impl->AddMessageBox(text ? text : "", caption ? caption : "", type);
  return 1;  // IDOK
}
