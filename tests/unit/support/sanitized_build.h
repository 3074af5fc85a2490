// Whether the tests run under a sanitizer, which makes every memory access many times dearer.
// Tests that prove a property over a million inputs take a tenth of them there: the default
// build walks them all, and a sanitizer finds a bad access in the first inputs that reach it.
#pragma once

namespace zeptest {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool kSanitizedBuild = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
inline constexpr bool kSanitizedBuild = true;
#else
inline constexpr bool kSanitizedBuild = false;
#endif
#else
inline constexpr bool kSanitizedBuild = false;
#endif

// `count` in the default build, a tenth of it under a sanitizer.
constexpr int InputsToWalk(int count) { return kSanitizedBuild ? count / 10 : count; }

}  // namespace zeptest
