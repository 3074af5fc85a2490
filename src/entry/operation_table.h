// The operations as the host learns them: command template, output variables, record size
// and runner, in registration order (the order of the operation-name resource, from which
// kOperationNames is made).
#pragma once

#include <array>
#include <cstdint>

#include "abi/host_abi.h"
#include "entry/module_constants.h"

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

const std::array<OperationEntry, kOperationNames.size()>& OperationTable();

}  // namespace zep
