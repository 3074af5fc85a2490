// The wave element types the host knows: one table row per type gives its code, its name in
// scripts, its size, and how an element is read as a double, written from a double and shown.
// Every place in the host that needs a property of an element type asks this table.
#pragma once

#include <cstdint>
#include <string>

namespace zephost {

inline constexpr int32_t kTextWaveType = 0;
inline constexpr int32_t kComplexBit = 1;

struct WaveType {
  int32_t code;  // without the complex bit
  int bytes;
  const char* name;
  double (*read)(const unsigned char* element);
  // The one conversion from a double into an element: what the module's own writes store, so
  // that a script and a module writing the same value leave the same bits.
  void (*write)(unsigned char* element, double value);
  std::string (*show)(const unsigned char* element);  // integers exactly, floats shortest
};

// The row of a numeric type code (complex bit ignored); null for text and unknown kinds.
const WaveType* FindWaveType(int32_t type);
// The row of a script name ("f64", "u8"; without the "c" of complex); null when unknown.
const WaveType* FindWaveType(const std::string& name);

// Bytes per element of a type code without its complex bit; 0 for text and unknown kinds.
int ElementBytes(int32_t type);
bool IsKnownNumericType(int32_t type);  // in the table, complex bit allowed
bool IsComplexType(int32_t type);       // a numeric type with the complex bit
std::string TypeName(int32_t type);     // "f64", "u8c", "text", or the code
// The names a script may give /T=, in the table's order after "text", separated by blanks.
std::string ScriptTypeNames();

}  // namespace zephost
