#include "files.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace zephost {

namespace {

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// How much more a text grows by while it is read past the size the file was said to have.
constexpr size_t kReadStep = size_t{1} << 16;

}  // namespace

std::string ReadWholeFile(const std::string& path) {
  std::error_code ec;
  // A folder opens as an empty stream on some systems: refuse it before reading nothing.
  if (std::filesystem::is_directory(path, ec))
    throw FileFailure("cannot read " + Quoted(path) + ": it is a folder");
  if (!std::filesystem::exists(path, ec))
    throw FileFailure("cannot read " + Quoted(path) + ": no such file");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FileFailure("cannot read " + Quoted(path));
  // The file's bytes go straight into the text it becomes, sized once from what the system
  // says the file holds: a copy through a growing buffer would need several times the file
  // in memory, and a stream that fails to grow its buffer keeps what it has without an error.
  std::uintmax_t expected = std::filesystem::file_size(path, ec);
  if (ec) expected = 0;
  std::string bytes;
  try {
    bytes.resize(static_cast<size_t>(expected));
  } catch (const std::exception&) {  // std::bad_alloc, or std::length_error past the most
    throw FileFailure("cannot read " + Quoted(path) + ": not enough memory for its " +
                      std::to_string(expected) + " bytes");
  }
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  auto filled = static_cast<size_t>(in.gcount());
  // What the file holds beyond its size (those that say 0, as devices and /proc do, or one
  // that grew since) is read in steps.
  try {
    while (in && in.peek() != std::ifstream::traits_type::eof()) {
      bytes.resize(filled + kReadStep);
      in.read(bytes.data() + filled, static_cast<std::streamsize>(kReadStep));
      filled += static_cast<size_t>(in.gcount());
    }
  } catch (const std::exception&) {
    throw FileFailure("cannot read " + Quoted(path) + ": not enough memory for more than " +
                      std::to_string(filled) + " bytes");
  }
  // Only the end of the file may stop the reading; a read error leaves it short.
  if (in.bad() || !in.eof())
    throw FileFailure("cannot read " + Quoted(path) + ": reading stopped after " +
                      std::to_string(filled) + " bytes");
  bytes.resize(filled);
  return bytes;
}

void WriteWholeFile(const std::string& path, const std::string& bytes) {
  std::error_code ec;
  if (std::filesystem::is_directory(path, ec))
    throw FileFailure("cannot write " + Quoted(path) + ": it is a folder");
  std::filesystem::path parent = std::filesystem::path(path).parent_path();
  // A bare file name has an empty parent and means the current folder, so there is nothing to
  // check.
  if (!parent.empty() && !std::filesystem::is_directory(parent, ec))
    throw FileFailure("cannot write " + Quoted(path) + ": no folder " + Quoted(parent.string()));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (out) out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Closing flushes the buffer, so a late write error is seen by the test below.
  out.close();
  if (!out) throw FileFailure("cannot write " + Quoted(path));
}

}  // namespace zephost
