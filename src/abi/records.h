// Runtime parameter records: what the host fills, from each operation's command template,
// before it calls the operation's runner. One group per flag in template order, one per
// main parameter, then a 16-byte trailer; packed with no gaps, 8-byte values at offsets
// that are multiples of 4. The offsets are part of the host interface and are checked
// below at compile time.
#pragma once

#include <cstddef>
#include <cstdint>

#include "abi/host_abi.h"

namespace zep {

#pragma pack(push, 4)

// A flag written alone, such as /O.
struct FlagOnly {
  int32_t given;
};

// A flag with a value or a main parameter: given word, value, word after the value. The
// last word tells, for an optional value, whether the value itself was written; for a
// destination wave it is the host's reference to the destination.
template <typename Value>
struct Param {
  int32_t given;
  Value value;
  int32_t word;

  bool Given() const { return given != 0; }
  // An optional value or optional main parameter counts only when both words are set.
  bool ValueGiven() const { return given != 0 && word != 0; }
};

struct DataFolderAndName {
  DataFolderHandle folder;
  char name[256];
};

using NumberParam = Param<double>;
using StringParam = Param<Handle>;
using WaveParam = Param<WaveHandle>;
using DestParam = Param<DataFolderAndName>;

struct Trailer {
  int32_t words[4];
};

struct AddValueRecord {
  NumberParam z, q;
  FlagOnly o;
  NumberParam join, obj;
  WaveParam wave, waveI64;
  NumberParam boolIn, intIn;
  FlagOnly n;
  NumberParam sig;
  StringParam text;
  NumberParam num;
  NumberParam jsonId;
  StringParam jsonPath;
  Trailer trailer;
};

struct GetValueRecord {
  NumberParam z, q;
  FlagOnly free, v, t;
  DestParam twav, wave, l;
  NumberParam jsonId;
  StringParam jsonPath;
  Trailer trailer;
};

struct GetKeysRecord {
  NumberParam esc, z, q;
  FlagOnly free;
  NumberParam jsonId;
  StringParam jsonPath;
  DestParam dest;
  Trailer trailer;
};

struct NewRecord {
  NumberParam z, q;
  Trailer trailer;
};

struct ReleaseRecord {
  NumberParam z, q;
  FlagOnly all;
  NumberParam jsonId;
  Trailer trailer;
};

// Remove, GetType and GetArraySize share one layout.
struct PathRecord {
  NumberParam z, q;
  NumberParam jsonId;
  StringParam jsonPath;
  Trailer trailer;
};

struct GetMaxArraySizeRecord {
  NumberParam z, q;
  FlagOnly free;
  NumberParam jsonId;
  StringParam jsonPath;
  DestParam dest;
  Trailer trailer;
};

struct DumpRecord {
  NumberParam z, q;
  NumberParam ind;
  NumberParam jsonId;
  Trailer trailer;
};

struct ParseRecord {
  NumberParam z, q;
  StringParam jsonStr;
  Trailer trailer;
};

struct AddTreeRecord {
  NumberParam z, q;
  NumberParam type;
  NumberParam jsonId;
  StringParam jsonPath;
  Trailer trailer;
};

struct VersionRecord {
  NumberParam z;
  Trailer trailer;
};

#pragma pack(pop)

// The checks spell out the host's table: group start (given word), value, word after.
// The member arguments name fields, so they cannot be parenthesised.
// NOLINTBEGIN(bugprone-macro-parentheses)
#define ZEP_CHECK_GROUP(Record, member, g, v, w)                          \
  static_assert(offsetof(Record, member.given) == (g), #member " given"); \
  static_assert(offsetof(Record, member.value) == (v), #member " value"); \
  static_assert(offsetof(Record, member.word) == (w), #member " word")
#define ZEP_CHECK_FLAG(Record, member, g) static_assert(offsetof(Record, member) == (g), #member)
#define ZEP_CHECK_TRAILER(Record, t)                          \
  static_assert(offsetof(Record, trailer) == (t), "trailer"); \
  static_assert(sizeof(Record) == (t) + 16, "record size")

ZEP_CHECK_GROUP(AddValueRecord, z, 0, 4, 12);
ZEP_CHECK_GROUP(AddValueRecord, q, 16, 20, 28);
ZEP_CHECK_FLAG(AddValueRecord, o, 32);
ZEP_CHECK_GROUP(AddValueRecord, join, 36, 40, 48);
ZEP_CHECK_GROUP(AddValueRecord, obj, 52, 56, 64);
ZEP_CHECK_GROUP(AddValueRecord, wave, 68, 72, 80);
ZEP_CHECK_GROUP(AddValueRecord, waveI64, 84, 88, 96);
ZEP_CHECK_GROUP(AddValueRecord, boolIn, 100, 104, 112);
ZEP_CHECK_GROUP(AddValueRecord, intIn, 116, 120, 128);
ZEP_CHECK_FLAG(AddValueRecord, n, 132);
ZEP_CHECK_GROUP(AddValueRecord, sig, 136, 140, 148);
ZEP_CHECK_GROUP(AddValueRecord, text, 152, 156, 164);
ZEP_CHECK_GROUP(AddValueRecord, num, 168, 172, 180);
ZEP_CHECK_GROUP(AddValueRecord, jsonId, 184, 188, 196);
ZEP_CHECK_GROUP(AddValueRecord, jsonPath, 200, 204, 212);
ZEP_CHECK_TRAILER(AddValueRecord, 216);

ZEP_CHECK_GROUP(GetValueRecord, z, 0, 4, 12);
ZEP_CHECK_GROUP(GetValueRecord, q, 16, 20, 28);
ZEP_CHECK_FLAG(GetValueRecord, free, 32);
ZEP_CHECK_FLAG(GetValueRecord, v, 36);
ZEP_CHECK_FLAG(GetValueRecord, t, 40);
ZEP_CHECK_GROUP(GetValueRecord, twav, 44, 48, 312);
ZEP_CHECK_GROUP(GetValueRecord, wave, 316, 320, 584);
ZEP_CHECK_GROUP(GetValueRecord, l, 588, 592, 856);
ZEP_CHECK_GROUP(GetValueRecord, jsonId, 860, 864, 872);
ZEP_CHECK_GROUP(GetValueRecord, jsonPath, 876, 880, 888);
ZEP_CHECK_TRAILER(GetValueRecord, 892);

ZEP_CHECK_GROUP(GetKeysRecord, esc, 0, 4, 12);
ZEP_CHECK_GROUP(GetKeysRecord, z, 16, 20, 28);
ZEP_CHECK_GROUP(GetKeysRecord, q, 32, 36, 44);
ZEP_CHECK_FLAG(GetKeysRecord, free, 48);
ZEP_CHECK_GROUP(GetKeysRecord, jsonId, 52, 56, 64);
ZEP_CHECK_GROUP(GetKeysRecord, jsonPath, 68, 72, 80);
ZEP_CHECK_GROUP(GetKeysRecord, dest, 84, 88, 352);
ZEP_CHECK_TRAILER(GetKeysRecord, 356);

ZEP_CHECK_GROUP(NewRecord, z, 0, 4, 12);
ZEP_CHECK_GROUP(NewRecord, q, 16, 20, 28);
ZEP_CHECK_TRAILER(NewRecord, 32);

ZEP_CHECK_GROUP(ReleaseRecord, z, 0, 4, 12);
ZEP_CHECK_GROUP(ReleaseRecord, q, 16, 20, 28);
ZEP_CHECK_FLAG(ReleaseRecord, all, 32);
ZEP_CHECK_GROUP(ReleaseRecord, jsonId, 36, 40, 48);
ZEP_CHECK_TRAILER(ReleaseRecord, 52);

ZEP_CHECK_GROUP(PathRecord, z, 0, 4, 12);
ZEP_CHECK_GROUP(PathRecord, q, 16, 20, 28);
ZEP_CHECK_GROUP(PathRecord, jsonId, 32, 36, 44);
ZEP_CHECK_GROUP(PathRecord, jsonPath, 48, 52, 60);
ZEP_CHECK_TRAILER(PathRecord, 64);

ZEP_CHECK_GROUP(GetMaxArraySizeRecord, z, 0, 4, 12);
ZEP_CHECK_GROUP(GetMaxArraySizeRecord, q, 16, 20, 28);
ZEP_CHECK_FLAG(GetMaxArraySizeRecord, free, 32);
ZEP_CHECK_GROUP(GetMaxArraySizeRecord, jsonId, 36, 40, 48);
ZEP_CHECK_GROUP(GetMaxArraySizeRecord, jsonPath, 52, 56, 64);
ZEP_CHECK_GROUP(GetMaxArraySizeRecord, dest, 68, 72, 336);
ZEP_CHECK_TRAILER(GetMaxArraySizeRecord, 340);

ZEP_CHECK_GROUP(DumpRecord, z, 0, 4, 12);
ZEP_CHECK_GROUP(DumpRecord, q, 16, 20, 28);
ZEP_CHECK_GROUP(DumpRecord, ind, 32, 36, 44);
ZEP_CHECK_GROUP(DumpRecord, jsonId, 48, 52, 60);
ZEP_CHECK_TRAILER(DumpRecord, 64);

ZEP_CHECK_GROUP(ParseRecord, z, 0, 4, 12);
ZEP_CHECK_GROUP(ParseRecord, q, 16, 20, 28);
ZEP_CHECK_GROUP(ParseRecord, jsonStr, 32, 36, 44);
ZEP_CHECK_TRAILER(ParseRecord, 48);

ZEP_CHECK_GROUP(AddTreeRecord, z, 0, 4, 12);
ZEP_CHECK_GROUP(AddTreeRecord, q, 16, 20, 28);
ZEP_CHECK_GROUP(AddTreeRecord, type, 32, 36, 44);
ZEP_CHECK_GROUP(AddTreeRecord, jsonId, 48, 52, 60);
ZEP_CHECK_GROUP(AddTreeRecord, jsonPath, 64, 68, 76);
ZEP_CHECK_TRAILER(AddTreeRecord, 80);

ZEP_CHECK_GROUP(VersionRecord, z, 0, 4, 12);
ZEP_CHECK_TRAILER(VersionRecord, 16);

// NOLINTEND(bugprone-macro-parentheses)

#undef ZEP_CHECK_GROUP
#undef ZEP_CHECK_FLAG
#undef ZEP_CHECK_TRAILER

}  // namespace zep
