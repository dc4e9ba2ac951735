// Under a sanitizer, memory and thread counts measure the sanitizer (shadow memory, the freed
// blocks it holds back, threads that take longer to end), not the program: tests that bound
// them check their bounds only in a plain build.
#pragma once

namespace tb::test {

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

} // namespace tb::test
