// The Windows functions that the native host plays for the module, with their Windows
// meaning: the file version of the host executable (chosen by the script) and the message
// box (recorded in the history). On Windows the module calls the system's own.
#include <cstdint>
#include <cstring>
#include <string>

#include "module_code.h"
#include "platform.h"
#include "session.h"

namespace {

using zephost::platform::ExecutablePath;

std::optional<std::array<uint16_t, 4>> FileVersion() {
  zephost::Session* session = zephost::CurrentSession();
  if (session == nullptr) return std::array<uint16_t, 4>{8, 0, 4, 0};
  return session->settings.fileVersion;
}

constexpr char kVersionMagic[8] = {'Z', 'H', 'V', 'E', 'R', 'S', '1', '\0'};
constexpr uint32_t kVersionInfoSize = 16 + 52;

}  // namespace

ZEPHOST_EXPORT uint32_t GetModuleFileNameA(void* module, char* buffer, uint32_t size) {
  const zephost::HostCodeScope hostCode;
  if (module != zephost::platform::ExecutableModule() && module != nullptr) return 0;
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
  const zephost::HostCodeScope hostCode;
  if (ignored != nullptr) *ignored = 0;
  if (file == nullptr || file != ExecutablePath() || !FileVersion()) return 0;
  return kVersionInfoSize;
}

ZEPHOST_EXPORT int32_t GetFileVersionInfoA(const char* file, uint32_t, uint32_t size, void* data) {
  const zephost::HostCodeScope hostCode;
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
  const zephost::HostCodeScope hostCode;
  zephost::Session* session = zephost::CurrentSession();
  if (session != nullptr) session->AddMessageBox(text ? text : "", caption ? caption : "", type);
  return 1;  // IDOK
}
