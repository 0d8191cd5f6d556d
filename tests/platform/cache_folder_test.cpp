/*
 * Checks LocateCacheFolder against the XDG base directory rules, each block setting XDG_CACHE_HOME
 * through ScopedVariable under a fixed HOME.
 */
#include "platform/cache_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace morvalin {
namespace {

// Sets an environment variable for one test and puts the old value back.
class ScopedVariable {
 public:
  // Keeps any old value first; a null value unsets the variable rather than setting it empty.
  ScopedVariable(const char* name, const char* value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    if (value != nullptr) {
      setenv(name, value, 1);
    } else {
      unsetenv(name);
    }
  }
  // A variable that had no value before is unset again, not left empty.
  ~ScopedVariable() {
    if (old_) {
      setenv(name_, old_->c_str(), 1);
    } else {
      unsetenv(name_);
    }
  }

 private:
  const char* name_;
  std::optional<std::string> old_;
};

TEST(CacheFolder, FollowsTheBaseDirectoryRules) {
  const ScopedVariable home("HOME", "/home/someone");
  {
    // The trailing slash is not doubled: the folder joins the value with one slash.
    const ScopedVariable cache("XDG_CACHE_HOME", "/var/cache/someone/");
    EXPECT_EQ(LocateCacheFolder(), "/var/cache/someone/morvalin");
  }
  {
    const ScopedVariable cache("XDG_CACHE_HOME", "relative/cache");
    EXPECT_EQ(LocateCacheFolder(), "/home/someone/.cache/morvalin")
        << "a relative value is ignored";
  }
  {
    const ScopedVariable cache("XDG_CACHE_HOME", nullptr);
    EXPECT_EQ(LocateCacheFolder(), "/home/someone/.cache/morvalin");
  }
}

}  // namespace
}  // namespace morvalin
