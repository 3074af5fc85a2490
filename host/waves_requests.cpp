// The host's answers to the wave requests, and the wave built-ins of the script language.
#include <cstring>

#include "host_impl.h"
#include "text_util.h"

namespace zephost {

int64_t HostImpl::WaveRequest(int32_t code, const uint64_t*) {
  Fault("request " + std::to_string(code) + " is not served yet");
  return kBadArguments;
}

void HostImpl::CheckDestinations(const RunningOperation&) {}

int32_t HostImpl::RunWaveBuiltin(const std::string&, const std::string&, bool& handled) {
  handled = false;
  return 0;
}

std::string DescribeWave(Wave& wave) {
  return "wave " + wave.Path() + " type " + TypeName(wave.Type()) + "\n";
}

}  // namespace zephost
