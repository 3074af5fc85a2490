/*
 * Reads and writes whole files in binary mode, turning each detected failure into a FileFailure
 * that names the path. Checks made before opening give the common mistakes a message of their own.
 */
#include "files.h"

#include <filesystem>
#include <fstream>
#include <sstream>

namespace zephost {

namespace {

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

}  // namespace

std::string ReadWholeFile(const std::string& path) {
  std::error_code ec;
  // A folder opens as an empty stream on some systems: refuse it before reading nothing.
  if (std::filesystem::is_directory(path, ec))
    throw FileFailure("cannot read " + Quoted(path) + ": it is a folder");
  if (!std::filesystem::exists(path, ec))
    throw FileFailure("cannot read " + Quoted(path) + ": no such file");
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  if (in) bytes << in.rdbuf();
  // An empty file passes: inserting nothing sets the fail bit of `bytes`, not of `in`, and the
  // result is an empty string.
  if (!in || in.bad()) throw FileFailure("cannot read " + Quoted(path));
  return bytes.str();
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
