// What a call gives the procedure besides the documents: the output variables and every
// wave of the host, for harnesses that must show that a call reporting success under a
// fault gave exactly what the undisturbed call gave.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "wave_text.h"
#include "waves.h"
#include "zephost.h"

namespace zeptest {

struct OutputSnapshot {
  std::optional<double> flag;
  std::optional<double> value;
  std::optional<std::string> text;
  std::vector<std::string> waves;  // the printwave text of each, in the host's order

  static OutputSnapshot Take(zephost::Host& host) {
    OutputSnapshot s{
        host.GetNumber("V_flag"), host.GetNumber("V_Value"), host.GetString("S_Value"), {}};
    for (zephost::Wave* wave : host.Waves()) {
      s.waves.push_back(zephost::DescribeWave(*wave));
    }
    return s;
  }

  // V_flag aside: the fault may be the very request that sets it.
  bool SameApartFromFlag(const OutputSnapshot& other) const {
    return SameNumber(value, other.value) && text == other.text && waves == other.waves;
  }
  bool operator==(const OutputSnapshot& other) const {
    return SameNumber(flag, other.flag) && SameApartFromFlag(other);
  }

  std::string DifferenceFrom(const OutputSnapshot& after) const {
    if (!SameNumber(flag, after.flag)) return "V_flag " + Show(flag) + " -> " + Show(after.flag);
    if (!SameNumber(value, after.value))
      return "V_Value " + Show(value) + " -> " + Show(after.value);
    if (text != after.text)
      return "S_Value \"" + text.value_or("") + "\" -> \"" + after.text.value_or("") + "\"";
    if (waves.size() != after.waves.size())
      return "wave count " + std::to_string(waves.size()) + " -> " +
             std::to_string(after.waves.size());
    for (std::size_t i = 0; i < waves.size(); ++i) {
      if (waves[i] != after.waves[i]) return "wave\n" + waves[i] + "->\n" + after.waves[i];
    }
    return "no difference";
  }

 private:
  // NaN in V_Value is an answer like any other.
  static bool SameNumber(const std::optional<double>& a, const std::optional<double>& b) {
    if (a.has_value() != b.has_value()) return false;
    if (!a) return true;
    return *a == *b || (*a != *a && *b != *b);
  }
  static std::string Show(const std::optional<double>& x) {
    return x ? std::to_string(*x) : std::string("unset");
  }
};

}  // namespace zeptest
