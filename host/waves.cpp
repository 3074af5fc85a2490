/*
 * Keeps the folder tree, the waves in it and the memory record of each wave. The store owns the
 * waves in one list, while folders refer to them by plain pointers under lower-case names, so the
 * list and the folder maps must change together. A path is resolved to a folder and a name, and
 * the name is then looked up in that folder. A wave's record has one of two layouts, chosen by its
 * layout word, and a change of shape or layout builds a new record and frees the old one.
 */
#include "waves.h"

#include <cstdlib>
#include <cstring>

#include "text_util.h"

namespace zephost {

// Ends in a colon at each level, so a wave's path is this text plus its name: "root:" + "a:" +
// "w".
std::string Folder::Path() const {
  return parent == nullptr ? name + ":" : parent->Path() + name + ":";
}

// Accepts up to 2^30 bytes of elements: a complex f64 point takes 16 bytes, so 2^26 points pass
// and one more is refused.
bool WaveSizeAcceptable(int32_t type, const std::array<int64_t, 4>& dims) {
  // Kinds without elements the host can reach (the module must refuse them) count as 8 bytes.
  int64_t bytes = type == kTextWaveType
                      ? kTextElementBytes
                      : int64_t{ElementBytes(type)} * (IsComplexType(type) ? 2 : 1);
  if (bytes == 0) bytes = 8;
  for (int64_t n : dims) {
    if (n < 0) return false;
    if (n == 0) break;
    // Without the overflow check, large sizes could wrap to a small product and pass the limit.
    if (__builtin_mul_overflow(bytes, n, &bytes)) return false;
  }
  return bytes <= (int64_t{1} << 30);
}

// layoutWord_ has to be set before the body runs, because Reshape builds the record from it.
Wave::Wave(std::string n, Folder* f, int32_t type, std::array<int64_t, 4> dims, uint16_t layoutWord)
    : name(std::move(n)), folder(f), layoutWord_(layoutWord) {
  Reshape(type, dims);
}

Wave::~Wave() { std::free(master_); }

// The first zero ends the shape, whatever follows it: {3, 0, 2, 0} has one dimension.
int Wave::DimensionCount() const {
  int n = 0;
  while (n < 4 && dims_[static_cast<size_t>(n)] != 0) ++n;
  return n;
}

int64_t Wave::Points() const {
  int n = DimensionCount();
  // The product over no dimensions would be 1, so the empty wave needs its own answer.
  if (n == 0) return 0;
  int64_t p = 1;
  for (int d = 0; d < n; ++d) p *= dims_[static_cast<size_t>(d)];
  return p;
}

int64_t Wave::DataBytes() const {
  // Text elements live in `texts`; the record holds a slot of 8 bytes for each.
  int bytes = type_ == kTextWaveType ? 8 : ElementBytes(type_);
  // An unknown kind has element size 0, so its record ends at the data offset.
  return Points() * bytes * (IsComplexType(type_) ? 2 : 1);
}

std::string Wave::Path() const { return folder == nullptr ? name : folder->Path() + name; }

int64_t Wave::DataOffset() const {
  return layoutWord_ == kFastLayoutWord ? kWaveDataOffset : kOtherDataOffset;
}

// Keeps no contents: the new record starts zeroed and the texts empty. type_ and dims_ are set
// first because Points and BuildRecord work from them.
void Wave::Reshape(int32_t type, std::array<int64_t, 4> dims) {
  type_ = type;
  dims_ = dims;
  // A new record at a new address (the old one is freed only afterwards), so that a module that
  // kept the old data address is caught.
  void* old = master_;
  // BuildRecord frees whatever master_ points to, so it is cleared here to keep the old block
  // allocated while the new one is obtained.
  master_ = nullptr;
  texts.assign(type == 0 ? static_cast<size_t>(Points()) : 0, std::string());
  BuildRecord(nullptr);
  std::free(old);
}

// Builds the record from the current type, dimensions and layout word. oldData, when given, must
// hold DataBytes() bytes.
void Wave::BuildRecord(const unsigned char* oldData) {
  size_t bytes = static_cast<size_t>(DataOffset() + DataBytes());
  auto* r = static_cast<unsigned char*>(std::calloc(1, bytes));
  if (layoutWord_ == kFastLayoutWord) {
    int16_t t16 = static_cast<int16_t>(type_);
    std::memcpy(r + kWaveTypeOffset, &t16, sizeof t16);
    std::memcpy(r + kWaveDimsOffset, dims_.data(), sizeof dims_);
  } else {
    // In the other layout the header is filled with nonsense and the sizes are -1, so a reader
    // that takes the fast layout's offsets without looking at the layout word gets unusable
    // values.
    std::memset(r, 0xA5, static_cast<size_t>(kOtherDataOffset));
    int64_t nonsense[4] = {-1, -1, -1, -1};
    std::memcpy(r + kWaveDimsOffset, nonsense, sizeof nonsense);
  }
  // Written after the fill, which therefore cannot overwrite it, and in both layouts at the same
  // offset.
  std::memcpy(r + kWaveLayoutOffset, &layoutWord_, sizeof layoutWord_);
  if (oldData != nullptr) std::memcpy(r + DataOffset(), oldData, static_cast<size_t>(DataBytes()));
  std::free(master_);
  master_ = r;
}

void Wave::SetLayoutWord(uint16_t word) {
  if (word == layoutWord_) return;
  // The elements are copied out before the word changes, because the data offset depends on it.
  // Type and sizes stay the same, so the copy fits the new record.
  std::vector<unsigned char> data(Data(), Data() + DataBytes());
  layoutWord_ = word;
  void* old = master_;
  master_ = nullptr;
  BuildRecord(data.data());
  std::free(old);
}

WaveStore::WaveStore() { root_.name = "root"; }

// A trailing colon makes no difference: "root:a" and "root:a:" name the same folder. An empty part
// within the path, as in "root::a", gives null. Lookup ignores case, while a new folder keeps the
// spelling it was created with.
Folder* WaveStore::FolderAt(const std::string& path, bool create) {
  std::vector<std::string> parts;
  std::string current;
  for (char c : path) {
    if (c == ':') {
      parts.push_back(current);
      current.clear();
    } else {
      current += c;
    }
  }
  if (!current.empty()) parts.push_back(current);
  if (parts.empty() || !EqualsNoCase(parts[0], "root")) return nullptr;
  Folder* f = &root_;
  for (size_t i = 1; i < parts.size(); ++i) {
    if (parts[i].empty()) return nullptr;
    auto key = ToLower(parts[i]);
    auto it = f->children.find(key);
    if (it == f->children.end()) {
      if (!create) return nullptr;
      auto child = std::make_unique<Folder>();
      child->name = parts[i];
      child->parent = f;
      it = f->children.emplace(key, std::move(child)).first;
    }
    f = it->second.get();
  }
  return f;
}

// A name without a colon belongs to the root folder; "root:a:w" splits into folder "root:a" and
// name "w". On false, folder is null.
bool WaveStore::Resolve(const std::string& path, Folder*& folder, std::string& name) {
  size_t colon = path.rfind(':');
  if (colon == std::string::npos) {
    folder = &root_;
    name = path;
    return true;
  }
  name = path.substr(colon + 1);
  folder = FolderAt(path.substr(0, colon), false);
  return folder != nullptr;
}

Wave* WaveStore::Find(Folder* folder, const std::string& name) {
  if (folder == nullptr) return nullptr;
  auto it = folder->waves.find(ToLower(name));
  return it == folder->waves.end() ? nullptr : it->second;
}

Wave* WaveStore::Find(const std::string& path) {
  // Free waves are in no folder map, so they are searched by name first and win over a root wave
  // of the same name.
  for (auto& w : waves_)
    if (w->folder == nullptr && EqualsNoCase(w->name, path)) return w.get();
  Folder* folder;
  std::string name;
  if (!Resolve(path, folder, name)) return nullptr;
  return Find(folder, name);
}

Wave* WaveStore::FromHandle(void** handle) {
  for (auto& w : waves_)
    if (w->Handle() == handle) return w.get();
  return nullptr;
}

void WaveStore::CollectFolders(Folder* f, std::vector<Folder*>& out) const {
  out.push_back(f);
  for (auto& [k, child] : f->children) CollectFolders(child.get(), out);
}

// Compares addresses without reading through the pointer, so a value that is no folder can be
// tested.
bool WaveStore::IsFolder(const void* folder) const {
  std::vector<Folder*> all;
  CollectFolders(const_cast<Folder*>(&root_), all);
  for (Folder* f : all)
    if (f == folder) return true;
  return false;
}

// folder must not be null. An existing wave keeps its object, name spelling and place in the list,
// so pointers to the Wave stay valid while its record is replaced.
Wave* WaveStore::Make(Folder* folder, const std::string& name, int32_t type,
                      std::array<int64_t, 4> dims) {
  if (Wave* existing = Find(folder, name)) {
    existing->Reshape(type, dims);
    return existing;
  }
  waves_.push_back(std::make_unique<Wave>(name, folder, type, dims, layoutWord));
  folder->waves[ToLower(name)] = waves_.back().get();
  return waves_.back().get();
}

Wave* WaveStore::MakeFree(int32_t type, std::array<int64_t, 4> dims) {
  // The counter goes up with each call, which keeps the names of free waves apart.
  std::string name = "_free" + std::to_string(++freeCount_) + "_";
  waves_.push_back(std::make_unique<Wave>(name, nullptr, type, dims, layoutWord));
  return waves_.back().get();
}

bool WaveStore::Kill(const std::string& path) {
  Wave* w = Find(path);
  if (w == nullptr) return false;
  // The folder entry goes first: its key comes from the wave's name, and it would be left pointing
  // at freed memory.
  if (w->folder != nullptr) w->folder->waves.erase(ToLower(w->name));
  for (auto it = waves_.begin(); it != waves_.end(); ++it) {
    if (it->get() == w) {
      waves_.erase(it);
      break;
    }
  }
  return true;
}

std::vector<Wave*> WaveStore::All() {
  std::vector<Wave*> out;
  for (auto& w : waves_) out.push_back(w.get());
  return out;
}

// Sets the word for waves made later and converts those that exist, so the whole store uses one
// layout.
void WaveStore::SetLayoutWord(uint16_t word) {
  layoutWord = word;
  for (auto& w : waves_) w->SetLayoutWord(word);
}

}  // namespace zephost
