// A tiny module written against the protocol alone, to drive zephost in its own tests.
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>

namespace fake_module {

// One state per program, filled by the module's entry point. record must be set before the first
// Call.
struct State {
  void** record = nullptr;
  bool records = false;  // call blocks in use
  int32_t version = 0;   // from request 238
};

inline State& Get() {
  static State s;
  return s;
}

inline int64_t Call(int32_t code, std::initializer_list<uint64_t> args) {
  State& s = Get();
  // Fields are copied with memcpy because offsets such as 18 and 50 are not aligned for their
  // types.
  auto* r = static_cast<unsigned char*>(*s.record);
  void (*entry)(void*);
  std::memcpy(&entry, r + 18, sizeof entry);
  if (s.records) {
    // Room for eight arguments; a caller must not pass more.
    uint64_t slots[8] = {};
    int i = 0;
    for (uint64_t a : args) slots[i++] = a;
    unsigned char block[68] = {};
    int32_t version = 1000, count = static_cast<int32_t>(args.size());
    uint64_t address = reinterpret_cast<uint64_t>(slots);
    std::memcpy(block, &version, 4);
    std::memcpy(block + 4, &s.record, 8);
    std::memcpy(block + 12, &code, 4);
    std::memcpy(block + 16, &count, 4);
    std::memcpy(block + 20, &address, 8);
    entry(block);
    int64_t result;
    std::memcpy(&result, block + 60, 8);
    return result;
  }
  int16_t code16 = static_cast<int16_t>(code), count16 = static_cast<int16_t>(args.size());
  int64_t i = 0;
  // Without call blocks the arguments go into the shared record itself, the first at 60 and the
  // second at 68, so two such calls must not overlap.
  for (uint64_t a : args) std::memcpy(r + 60 + 8 * i++, &a, 8);
  std::memcpy(r + 58, &count16, 2);
  // Clears the result field, so an earlier call's result cannot be taken for this one's.
  int64_t zero = 0;
  std::memcpy(r + 6, &zero, 8);
  std::memcpy(r + 50, &code16, 2);
  entry(s.record);
  int64_t result;
  // Goes through s.record again instead of r, in case the record was moved during the call.
  std::memcpy(&result, static_cast<unsigned char*>(*s.record) + 6, 8);
  return result;
}

template <typename T>
uint64_t Slot(T* p) {
  return reinterpret_cast<uint64_t>(p);
}

inline void Print(const std::string& text, int64_t flags = 1) {
  Call(213, {Slot(text.c_str()), static_cast<uint64_t>(flags)});
}

inline int64_t SetNumber(const char* name, double value) {
  // Passes the address of the parameter, which is valid only until the call returns.
  return Call(188, {Slot(name), Slot(&value)});
}

inline int64_t SetText(const char* name, const std::string& value) {
  return Call(189, {Slot(name), Slot(value.c_str())});
}

}  // namespace fake_module
