// The thirteen operations as the host learns them: command template, output variables,
// record size and runner, in registration order (the order of the operation-name resource).
#pragma once

#include <array>
#include <cstdint>

#include "abi/host_abi.h"

namespace zep {

struct OperationEntry {
  const char* commandTemplate;
  const char* numericVariables;
  const char* stringVariables;
  int32_t recordSize;
  OperationRunnerEntry runner;
};

// The options word passed with every registration.
inline constexpr int32_t kOperationOptions = 2;

const std::array<OperationEntry, 13>& OperationTable();

}  // namespace zep
