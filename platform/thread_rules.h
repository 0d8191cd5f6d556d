// Rules of the program's threads that a check can hold. Debug builds, and
// the ThreadSanitizer build that runs the tests of threads, stop at the
// first rule broken and name it on standard error; other builds check
// nothing and pay nothing.
#pragma once

#include <cstdio>
#include <cstdlib>

namespace morvalin {

#if !defined(NDEBUG) || defined(__SANITIZE_THREAD__)
inline constexpr bool kThreadRulesChecked = true;
#else
inline constexpr bool kThreadRulesChecked = false;
#endif

// Stops the program when `holds()` is false, in the builds that check.
// `holds` is not called in the others.
template <typename Holds>
void CheckThreadRule(Holds holds, const char* rule) {
  if constexpr (kThreadRulesChecked) {
    if (!holds()) {
      std::fprintf(stderr, "Thread rule broken: %s\n", rule);
      std::abort();
    }
  }
}

}  // namespace morvalin
