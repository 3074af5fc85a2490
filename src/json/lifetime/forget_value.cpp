#include "json/lifetime/forget_value.h"

#include <new>

namespace zep {

void ForgetValue(Json& value) noexcept {  // NOLINT(bugprone-exception-escape): as declared
  new (&value) Json(nullptr);
}

}  // namespace zep
