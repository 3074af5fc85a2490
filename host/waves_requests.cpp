// The host's answers to the wave requests.
#include <cmath>
#include <cstring>

#include "handles.h"
#include "protocol_server.h"
#include "request_codes.h"
#include "text_util.h"

namespace zephost {

namespace {

// Request arguments are 8-byte slots; pointers travel in them as integers.
template <typename T>
T* Address(uint64_t slot) {
  return reinterpret_cast<T*>(slot);  // NOLINT(performance-no-int-to-ptr)
}
// Keeps the low 32 bits with their sign, so a slot holding 0xFFFFFFFF reads as -1 whatever its
// upper half contains.
int32_t Int32(uint64_t slot) { return static_cast<int32_t>(static_cast<int64_t>(slot)); }

constexpr int32_t kNoWaveFound = 2;  // answer of a lookup-only request 223 without a wave
// The options of request 223.
constexpr int32_t kLookUp = 17;
constexpr int32_t kMakeOrReplace = 5;
constexpr int32_t kMakeFree = 8;

// A wave made for a module holds no defined values until the module writes them; on request the
// host fills it with a pattern, so that a module that relies on zeros or empty texts shows it.
void FillUndefined(Wave& w) {
  // Text elements become the single byte 0xA5. Numeric data gets that value in every byte, so a u8
  // element reads as 165.
  if (w.IsText()) {
    for (auto& t : w.texts) t = "\xA5";
  } else {
    std::memset(w.Data(), 0xA5, static_cast<size_t>(w.DataBytes()));
  }
}

}  // namespace

namespace {

// Turns one index per dimension into a storage position, first dimension fastest: [3,1] in a 14x2
// wave gives 3 + 1 * 14 = 17. The array must hold at least DimensionCount() entries. After an
// error the element is only partly summed, so callers use it only when the result is 0.
int32_t ElementIndex(Wave& wave, const int64_t* indices, int64_t& element) {
  element = 0;
  int64_t stride = 1;
  for (int d = 0; d < wave.DimensionCount(); ++d) {
    int64_t n = wave.Dims()[static_cast<size_t>(d)];
    if (indices[d] < 0 || indices[d] >= n) return kIndexOutOfRange;
    element += indices[d] * stride;
    stride *= n;
  }
  return 0;
}

}  // namespace

int64_t ProtocolServer::WaveRequest(int32_t code, const uint64_t* a) {
  return session_.WithWaves([&](WaveStore& waves) -> int64_t {
    // Must be handled before the lookup below, because the first slot of this request holds a data
    // folder and not a wave.
    if (code == request::kMakeDestWave) return MakeDestinationWave(waves, a);
    Wave* wave = waves.FromHandle(Address<void*>(a[0]));
    if (wave == nullptr) {
      RequestFault(code, a[0] == 0 ? "with a null wave" : "with an unknown wave");
      // Both cases are reported as faults, but a null wave has its own answer code, separate from
      // a pointer that the store does not recognise.
      return a[0] == 0 ? kNullWave : kBadArguments;
    }
    switch (code) {
      case request::kWaveModified:
      case request::kWaveType:
      case request::kWaveData:
      case request::kWaveMemorySize:
      case request::kWaveDimensions:
        return WaveQuery(code, *wave, a);
      case request::kSetOperationWaveRef:
        return SetWaveReference(*wave, a);
      case request::kSetTextWaveContents:
        return SetTextContents(*wave, a);
      default:
        return ElementRequest(code, *wave, a);
    }
  });
}

// The requests about a wave as a whole.
int64_t ProtocolServer::WaveQuery(int32_t code, Wave& wave, const uint64_t* a) {
  switch (code) {
    case request::kWaveModified:
      // Only sets a flag on the wave; no data is touched.
      wave.modified = true;
      return 0;
    case request::kWaveType:
      return wave.Type();
    case request::kWaveData:
      // The answer itself carries the address of the element data as a 64-bit integer.
      return static_cast<int64_t>(reinterpret_cast<uintptr_t>(wave.Data()));
    case request::kWaveMemorySize:
      if (Int32(a[1]) != 2) {
        RequestFault(code, "with selector " + std::to_string(Int32(a[1])));
        return kBadArguments;
      }
      return wave.DataBytes();
    default:
      break;
  }
  // Given the codes WaveRequest passes on, only the dimensions request gets past the switch. It
  // needs two output addresses, one for the count and one for the sizes.
  if (a[1] == 0 || a[2] == 0) {
    RequestFault(code, "with a null address");
    return kBadArguments;
  }
  int32_t count = wave.DimensionCount();
  std::memcpy(Address<void>(a[1]), &count, sizeof count);
  // All eleven 64-bit sizes are written, 88 bytes, whatever the dimension count, so the module's
  // array needs that much room. A 14x2 wave gives 14, 2 and nine zeros.
  int64_t sizes[11] = {};
  for (int d = 0; d < count; ++d) sizes[d] = wave.Dims()[static_cast<size_t>(d)];
  std::memcpy(Address<void>(a[2]), sizes, sizeof sizes);
  return 0;
}

// 209: the module names the wave it made for a destination reference the host gave.
int64_t ProtocolServer::SetWaveReference(Wave& wave, const uint64_t* a) {
  int32_t ref = Int32(a[1]);
  RunningOperation* running = CurrentRunning();
  // The null test comes first because the references belong to the running operation. Once count
  // has found the key, the [] below reads the entry without inserting one.
  if (running == nullptr || running->destinationRefs.count(ref) == 0) {
    RequestFault(request::kSetOperationWaveRef,
                 "with reference " + std::to_string(ref) + ", which the host did not give");
    return kBadArguments;
  }
  void** made = running->destinationRefs[ref];
  // A different wave is reported as a fault, yet the answer stays 0. A null entry means that no
  // handle has been recorded for this reference, so there is nothing to compare.
  if (made != nullptr && made != wave.Handle())
    RequestFault(request::kSetOperationWaveRef, "with reference " + std::to_string(ref) +
                                                    " for another wave than request 223 made");
  return 0;
}

// Checks the addresses that the element requests share, then passes on by element kind. Codes that
// WaveRequest does not recognise also arrive here and end in the fault at the bottom.
int64_t ProtocolServer::ElementRequest(int32_t code, Wave& wave, const uint64_t* a) {
  // A text write may come without a handle when the module could not make one.
  if (a[1] == 0 || (a[2] == 0 && code != request::kSetTextElement)) {
    RequestFault(code, "with a null address");
    return kBadArguments;
  }
  const int64_t* indices = Address<const int64_t>(a[1]);
  switch (code) {
    case request::kGetNumericElement:
    case request::kSetNumericElement:
    case request::kGetInt64Element:
    case request::kSetInt64Element:
    case request::kGetUInt64Element:
    case request::kSetUInt64Element:
      return NumericElementRequest(code, wave, indices, a[2]);
    case request::kGetTextElement:
    case request::kSetTextElement:
      return TextElementRequest(code, wave, indices, a[2]);
    default:
      break;
  }
  RequestFault(code, "is not a wave request");
  return kBadArguments;
}

// 87/88 read and write an element as doubles (pairs for complex), 293-296 as 64-bit integers.
int64_t ProtocolServer::NumericElementRequest(int32_t code, Wave& w, const int64_t* indices,
                                              uint64_t valueSlot) {
  const int32_t type = w.Type();
  // The order of these tests decides the answer. Text has no row in the type table, so after the
  // IsKnownNumericType test it would be reported as an unknown type; the two reference kinds
  // likewise get their own answer first.
  if (type == kTextWaveType) return kTextWaveNotAllowed;
  if (type == kFolderReferenceKind || type == kWaveReferenceKind) return kKindNotSupported;
  if (!IsKnownNumericType(type)) return kUnknownWaveType;
  // Compares the whole type code, complex bit included, so a complex i64 wave (128 + 1 = 129) is
  // refused as well.
  if ((code == request::kGetInt64Element || code == request::kSetInt64Element) &&
      type != FindWaveType("i64")->code)
    return kUnknownWaveType;
  // The same exact match for u64. Together these tests guarantee that the raw 8-byte copies below
  // work on a real element of 8 bytes.
  if ((code == request::kGetUInt64Element || code == request::kSetUInt64Element) &&
      type != FindWaveType("u64")->code)
    return kUnknownWaveType;
  int64_t element;
  if (int32_t e = ElementIndex(w, indices, element); e != 0) return e;
  const WaveType& row = *FindWaveType(type);
  bool complex = IsComplexType(type);
  // A complex element takes two values: element 3 of an i16 complex wave starts at 3 * 2 * 2 = 12
  // bytes.
  unsigned char* p = w.Data() + element * row.bytes * (complex ? 2 : 1);
  if (code == request::kGetNumericElement) {
    double pair[2];
    std::memcpy(pair, Address<void>(valueSlot), complex ? 16 : 8);
    pair[0] = row.read(p);
    if (complex) pair[1] = row.read(p + row.bytes);
    // Writes 16 bytes only for complex waves, so for a real wave the module needs room for just
    // one double.
    std::memcpy(Address<void>(valueSlot), pair, complex ? 16 : 8);
  } else if (code == request::kSetNumericElement) {
    double pair[2] = {};
    std::memcpy(pair, Address<void>(valueSlot), complex ? 16 : 8);
    // Uses the table conversion that script assignments use, so the same double leaves the same
    // bits either way.
    row.write(p, pair[0]);
    if (complex) row.write(p + row.bytes, pair[1]);
  } else if (code == request::kGetInt64Element || code == request::kGetUInt64Element) {
    // Copies the raw bits, because a double could not hold every 64-bit integer exactly.
    std::memcpy(Address<void>(valueSlot), p, 8);
  } else {
    std::memcpy(p, Address<void>(valueSlot), 8);
  }
  return 0;
}

// 91 copies a text element into the module's handle, 92 sets it from one.
int64_t ProtocolServer::TextElementRequest(int32_t code, Wave& w, const int64_t* indices,
                                           uint64_t handleSlot) {
  const int32_t type = w.Type();
  if (type != kTextWaveType) return kUnknownWaveType;
  int64_t element;
  if (int32_t e = ElementIndex(w, indices, element); e != 0) return e;
  // A reference, so that the assignment for a set request changes the wave's own element.
  std::string& text = w.texts[static_cast<size_t>(element)];
  HandleType h = Address<char*>(handleSlot);
  // ElementRequest lets a null handle through for this code only. It must be answered before the
  // Known test, which would otherwise decide the answer.
  if (code == request::kSetTextElement && h == nullptr) return kOutOfMemory;
  if (!Handles().Known(h)) {
    RequestFault(code, "with an unknown handle");
    return kBadArguments;
  }
  if (code == request::kGetTextElement) {
    // The handle takes the exact text length, with no terminator. *h is read only after the
    // resize, so the copy goes to the block the handle refers to by then.
    if (Handles().Resize(h, static_cast<int64_t>(text.size()), true) != 0) return kOutOfMemory;
    if (!text.empty()) std::memcpy(*h, text.data(), text.size());
  } else {
    // The handle's size sets the length, so zero bytes inside the text are kept.
    text.assign(*h, static_cast<size_t>(Handles().Size(h)));
  }
  return 0;
}

// Replaces all elements of a text wave from one handle: n + 1 offsets of 64 bits, then the text
// bytes. For "ab" and "c" the table takes 24 bytes, the offsets are 24, 26 and 27, and the handle
// has 27 bytes. Everything is checked before the first element changes, so a refused request
// leaves the texts as they were.
int64_t ProtocolServer::SetTextContents(Wave& wave, const uint64_t* a) {
  if (Int32(a[1]) != 2) {
    RequestFault(request::kSetTextWaveContents, "with mode " + std::to_string(Int32(a[1])));
    return kBadArguments;
  }
  if (!wave.IsText()) return kUnknownWaveType;
  HandleType h = Address<char*>(a[2]);
  if (!Handles().Known(h)) {
    RequestFault(request::kSetTextWaveContents, "with an unknown handle");
    return kBadArguments;
  }
  int64_t size = Handles().Size(h);
  size_t n = wave.texts.size();
  int64_t table = 8 * static_cast<int64_t>(n + 1);
  std::vector<uint64_t> offsets(n + 1);
  // Must precede the memcpy, which reads the whole table from the handle.
  if (size < table) {
    RequestFault(request::kSetTextWaveContents, ": contents handle of " + std::to_string(size) +
                                                    " bytes for " + std::to_string(n) +
                                                    " elements");
    return kBadArguments;
  }
  std::memcpy(offsets.data(), *h, static_cast<size_t>(table));
  // The last offset must equal the handle size and the first must not point into the table. With
  // the ordering test below, this keeps every element's range inside the text bytes.
  bool valid =
      offsets[n] == static_cast<uint64_t>(size) && offsets[0] >= static_cast<uint64_t>(table);
  for (size_t k = 0; valid && k < n; ++k) valid = offsets[k] <= offsets[k + 1];
  // A cleared wave has every offset 0.
  bool cleared = true;
  for (uint64_t o : offsets) cleared = cleared && o == 0;
  // An all-zero table fails the validity test, since its first offset lies below the table size,
  // so this case has to be accepted before that result is used.
  if (cleared && size == table) {
    for (auto& t : wave.texts) t.clear();
    return 0;
  }
  if (!valid) {
    RequestFault(request::kSetTextWaveContents, ": malformed offset table");
    return kBadArguments;
  }
  // Each length is the distance to the next offset; in the example above 26 - 24 = 2 bytes for
  // "ab".
  for (size_t k = 0; k < n; ++k)
    wave.texts[k].assign(*h + offsets[k], static_cast<size_t>(offsets[k + 1] - offsets[k]));
  return 0;
}

// 223: folder, name, reference, options, sizes, type, out wave, out created flag.
int64_t ProtocolServer::MakeDestinationWave(WaveStore& waves, const uint64_t* a) {
  int32_t ref = Int32(a[2]);
  int32_t options = Int32(a[3]);
  const int64_t* sizes = Address<const int64_t>(a[4]);
  int32_t type = Int32(a[5]);
  void*** out = Address<void**>(a[6]);
  if (out == nullptr || sizes == nullptr) {
    RequestFault(request::kMakeDestWave, "with a null address");
    return kBadArguments;
  }
  RunningOperation* running = CurrentRunning();
  // Reference 0 stands for no reference. An unknown one is reported, but the request still goes
  // on.
  if (ref != 0 && (running == nullptr || running->destinationRefs.count(ref) == 0))
    RequestFault(request::kMakeDestWave,
                 "with reference " + std::to_string(ref) + ", which the host did not give");
  std::array<int64_t, 4> dims{};
  int count = 0;
  while (count < 11 && sizes[count] != 0) ++count;
  // Sizes 3, 0, 2 give count 1 and are refused here, because the 2 follows the first zero.
  for (int d = count; d < 11; ++d) {
    if (sizes[d] != 0) {
      RequestFault(request::kMakeDestWave, "with sizes after the first zero");
      return kBadArguments;
    }
  }
  // Must come before the copy below, as dims has only four places.
  if (count > 4) {
    RequestFault(request::kMakeDestWave, "with " + std::to_string(count) + " dimensions");
    return kBadArguments;
  }
  for (int d = 0; d < count; ++d) {
    // Negative sizes are non-zero and so were counted as dimensions; they are refused here for
    // lookups too.
    if (sizes[d] < 0) return kInvalidHandleOrSize;
    dims[static_cast<size_t>(d)] = sizes[d];
  }
  // A lookup allocates nothing, so only creation can run out of memory.
  if (options != kLookUp && !WaveSizeAcceptable(type, dims)) return kOutOfMemory;
  // A free wave belongs to no folder, so the folder and name slots are not read for it.
  if (options == kMakeFree)
    return MakeFreeWave(waves, type, dims, ref, out, Address<int32_t>(a[7]));
  return MakeNamedWave(waves, a, type, dims);
}

int64_t ProtocolServer::MakeFreeWave(WaveStore& waves, int32_t type,
                                     const std::array<int64_t, 4>& dims, int32_t ref, void*** out,
                                     int32_t* created) {
  // Type 0 is text, which has no row in the numeric table and so needs its own test.
  if (type != 0 && !IsKnownNumericType(type)) return kUnknownWaveType;
  Wave* w = waves.MakeFree(type, dims);
  if (session_.settings.patternNewWaves) FillUndefined(*w);
  *out = w->Handle();
  // The created flag is optional; a null address skips it.
  if (created != nullptr) *created = 1;
  RunningOperation* running = CurrentRunning();
  // Remembers the handle under the reference, so that SetWaveReference can later compare it with
  // the wave the module names.
  if (running != nullptr && ref != 0) running->destinationRefs[ref] = w->Handle();
  session_.AddLine("  [free wave " + w->name + ": " + TypeName(type) + "]");
  return 0;
}

// Options 17 (look up) and 5 (make or replace) of a wave in a data folder.
int64_t ProtocolServer::MakeNamedWave(WaveStore& waves, const uint64_t* a, int32_t type,
                                      const std::array<int64_t, 4>& dims) {
  void* folderHandle = Address<void>(a[0]);
  const char* name = Address<const char>(a[1]);
  int32_t ref = Int32(a[2]);
  int32_t options = Int32(a[3]);
  void*** out = Address<void**>(a[6]);
  int32_t* created = Address<int32_t>(a[7]);
  // A null folder means root. Any other pointer is only compared by IsFolder before it is used as
  // a folder.
  Folder* folder = folderHandle == nullptr ? waves.Root() : static_cast<Folder*>(folderHandle);
  if (!waves.IsFolder(folder)) {
    RequestFault(request::kMakeDestWave, "with an unknown data folder");
    return kNoSuchFolder;
  }
  if (name == nullptr || *name == '\0') return kExpectedWaveName;
  // A lookup leaves before the type check, and it neither changes a wave nor records a handle for
  // the reference. Its type and sizes play no part in the search.
  if (options == kLookUp) {
    Wave* w = waves.Find(folder, name);
    if (w == nullptr) return kNoWaveFound;
    *out = w->Handle();
    if (created != nullptr) *created = 0;
    return 0;
  }
  if (options != kMakeOrReplace) {
    RequestFault(request::kMakeDestWave, "with options " + std::to_string(options));
    return kBadArguments;
  }
  if (type != 0 && !IsKnownNumericType(type)) return kUnknownWaveType;
  // Has to be asked before Make, because afterwards a wave of this name exists in either case.
  bool existed = waves.Find(folder, name) != nullptr;
  Wave* w = waves.Make(folder, name, type, dims);
  // The pattern also goes into a replaced wave, so its values are just as undefined as those of a
  // new one.
  if (session_.settings.patternNewWaves) FillUndefined(*w);
  *out = w->Handle();
  if (created != nullptr) *created = existed ? 0 : 1;
  RunningOperation* running = CurrentRunning();
  if (running != nullptr && ref != 0) running->destinationRefs[ref] = w->Handle();
  return 0;
}

}  // namespace zephost
