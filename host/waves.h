// The host's waves and data folders. A wave is reached through a handle (a pointer to the
// master pointer of its record); the record carries the type at 24, the layout word at 34, four
// 64-bit dimension sizes at 80 and the element data from 400.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "wave_types.h"

namespace zephost {

inline constexpr int64_t kWaveTypeOffset = 24;
inline constexpr int64_t kWaveLayoutOffset = 34;
inline constexpr int64_t kWaveDimsOffset = 80;
inline constexpr int64_t kWaveDataOffset = 400;
inline constexpr uint16_t kFastLayoutWord = 1;
inline constexpr uint16_t kOtherLayoutWord = 0x7777;
// With the other layout the fields a fast reader would use hold nonsense and the data lies
// elsewhere, so that a module that reads the record anyway is caught.
inline constexpr int64_t kOtherDataOffset = 512;

class Wave;

struct Folder {
  std::string name;
  Folder* parent = nullptr;
  std::map<std::string, std::unique_ptr<Folder>> children;  // key: lower-case name
  std::map<std::string, Wave*> waves;                       // key: lower-case name
  std::string Path() const;                                 // "root:sub:"
};

// The most memory the host gives one wave. A real host refuses a wave it cannot allocate with
// "out of memory" rather than dying; the stand-in host refuses above this size, so that a
// module or a script asking for an absurd wave gets that answer and not the process killed.
inline constexpr int64_t kMaxWaveBytes = int64_t{1} << 30;
// What one element of a text wave costs the host (a string object), for that limit.
inline constexpr int64_t kTextElementBytes = 32;

// Whether the host can hold a wave of this type and these sizes (no negative size, no overflow,
// at most kMaxWaveBytes). The one size rule of `make` and of waves made for the module.
bool WaveSizeAcceptable(int32_t type, const std::array<int64_t, 4>& dims);

class Wave {
 public:
  Wave(std::string name, Folder* folder, int32_t type, std::array<int64_t, 4> dims,
       uint16_t layoutWord);
  ~Wave();
  Wave(const Wave&) = delete;
  Wave& operator=(const Wave&) = delete;

  // Gives the wave a new record of the type and sizes (contents zero / empty), keeping the handle.
  void Reshape(int32_t type, std::array<int64_t, 4> dims);

  void** Handle() { return &master_; }
  unsigned char* Record() { return static_cast<unsigned char*>(master_); }
  unsigned char* Data() { return Record() + DataOffset(); }
  int64_t DataOffset() const;
  int32_t Type() const { return type_; }
  const std::array<int64_t, 4>& Dims() const { return dims_; }
  int DimensionCount() const;
  int64_t Points() const;     // product of the leading non-zero sizes (0 when none)
  int64_t DataBytes() const;  // bytes of the data region
  std::string Path() const;   // "root:sub:w" or the free wave's name
  bool IsText() const { return type_ == 0; }
  void SetLayoutWord(uint16_t word);

  std::string name;
  Folder* folder = nullptr;        // null for a free wave
  std::vector<std::string> texts;  // elements of a text wave
  bool modified = false;           // request 1 arrived

 private:
  void BuildRecord(const unsigned char* oldData);
  void* master_ = nullptr;
  int32_t type_ = 0;
  std::array<int64_t, 4> dims_{};
  uint16_t layoutWord_ = kFastLayoutWord;
};

class WaveStore {
 public:
  WaveStore();
  Folder* Root() { return &root_; }
  // "root:a:b" (or "root") -> folder; null when missing. With create, makes missing folders.
  Folder* FolderAt(const std::string& path, bool create);
  // Splits "root:a:w" into folder and name; "w" lies in root. False when the folder is missing.
  bool Resolve(const std::string& path, Folder*& folder, std::string& name);
  Wave* Find(const std::string& path);
  Wave* Find(Folder* folder, const std::string& name);
  Wave* FromHandle(void** handle);
  bool IsFolder(const void* folder) const;
  Wave* Make(Folder* folder, const std::string& name, int32_t type, std::array<int64_t, 4> dims);
  Wave* MakeFree(int32_t type, std::array<int64_t, 4> dims);
  bool Kill(const std::string& path);
  std::vector<Wave*> All();
  void SetLayoutWord(uint16_t word);
  uint16_t layoutWord = kFastLayoutWord;

 private:
  void CollectFolders(Folder* f, std::vector<Folder*>& out) const;
  Folder root_;
  std::vector<std::unique_ptr<Wave>> waves_;
  int freeCount_ = 0;
};

}  // namespace zephost
