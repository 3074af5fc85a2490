/*
 * Keeps a per-thread mark that each scope sets and then puts back, so that scopes can nest.
 */
#include "module_code.h"

namespace zephost {

namespace {
thread_local bool tInModuleCode = false;
}  // namespace

bool InModuleCode() { return tInModuleCode; }

ModuleCodeScope::ModuleCodeScope(bool moduleCode) : outer_(tInModuleCode) {
  tInModuleCode = moduleCode;
}

ModuleCodeScope::~ModuleCodeScope() { tInModuleCode = outer_; }

}  // namespace zephost
