// Tests that run once for each lane kernel, skipped where the processor
// lacks the kernel's instructions.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "scan/batch/multi_md5.h"

namespace morvalin {

class EachMd5Kernel : public ::testing::TestWithParam<Md5Kernel> {
 protected:
  void SetUp() override {
    if (!Md5KernelSupported(GetParam()))
      GTEST_SKIP() << Md5KernelName(GetParam()) << " not on this processor";
  }
};

// The kernel's name without spaces and signs, as a test name.
inline std::string KernelTestName(const ::testing::TestParamInfo<Md5Kernel>& info) {
  std::string name;
  for (const char* c = Md5KernelName(info.param); *c != 0; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c))) name += *c;
  }
  return name;
}

}  // namespace morvalin
