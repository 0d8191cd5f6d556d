// Every lane kernel this processor has, lane by lane, against the RFC 1321
// test suite and the one-stream engine. Needs no other MD5, so it runs in
// every build, the Windows ones included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "bench/buffer_digests.h"
#include "kernel_param.h"
#include "scan/batch/md5_lanes.h"
#include "scan/batch/multi_md5.h"
#include "scan/digest/md5_stream.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace morvalin {
namespace {

struct Message {
  std::vector<uint8_t> bytes;
  std::string digest;  // the expected one
};

std::string OneStreamMd5(const std::vector<uint8_t>& bytes) {
  Md5Stream stream;
  stream.Update(bytes.data(), bytes.size());
  return stream.FinishHex();
}

// RFC 1321 appendix A.5.
std::vector<Message> RfcSuite() {
  const struct {
    const char* text;
    const char* digest;
  } kSuite[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"a", "0cc175b9c0f1b6a831c399e269772661"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
      {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
      {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       "d174ab98d277d9f5a5611c2c9f419d9f"},
      {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       "57edf4a22be3c955ac49da2e2107b67a"},
  };
  std::vector<Message> messages;
  for (const auto& entry : kSuite) {
    const std::string text = entry.text;
    messages.push_back({std::vector<uint8_t>(text.begin(), text.end()), entry.digest});
  }
  return messages;
}

// Lengths where the final blocks change shape, then random ones, mostly
// short, now and then long: lanes end at different blocks and are refilled
// part-way through the others' messages. The reference is the one-stream
// engine, itself checked against the RFC suites in md_digest_test.
std::vector<Message> MixedMessages(size_t randomCount) {
  std::vector<size_t> lengths = {55, 56, 63, 64, 65, 119, 120, 127, 128, 4095, 4096, 70000};
  std::mt19937 random(20240611);
  for (size_t i = 0; i < randomCount; ++i)
    lengths.push_back(i % 9 == 0 ? random() % 150000 : random() % 3000);
  std::vector<Message> messages;
  for (size_t length : lengths) {
    std::vector<uint8_t> bytes(length);
    for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
    std::string digest = OneStreamMd5(bytes);
    messages.push_back({std::move(bytes), std::move(digest)});
  }
  return messages;
}

class LaneKernel : public EachMd5Kernel {
 protected:
  // Digests `messages` in one call to the kernel and checks each digest.
  static void ExpectDigests(const std::vector<Message>& messages, const std::string& round) {
    std::vector<std::span<const uint8_t>> buffers;
    buffers.reserve(messages.size());
    for (const Message& message : messages) buffers.emplace_back(message.bytes);
    const std::vector<std::string> digests = Md5MultiBufferHashBuffers(GetParam(), buffers);
    ASSERT_EQ(digests.size(), messages.size());
    for (size_t i = 0; i < messages.size(); ++i) {
      EXPECT_EQ(digests[i], messages[i].digest)
          << "message " << i << " of " << messages[i].bytes.size() << " bytes, " << round;
    }
  }
};

INSTANTIATE_TEST_SUITE_P(AllKernels, LaneKernel, ::testing::ValuesIn(kAllMd5Kernels),
                         KernelTestName);

// The suite first, so that each of its messages starts in a lane of its
// own; rotated once per lane, so that every lane digests every one of them
// and every lane is refilled from the mixed messages behind.
TEST_P(LaneKernel, EveryLaneGivesTheRfcDigestsAmongMixedLengths) {
  std::vector<Message> messages = RfcSuite();
  for (Message& message : MixedMessages(60)) messages.push_back(std::move(message));
  const size_t lanes = Md5KernelLanes(GetParam());
  for (size_t rotation = 0; rotation < lanes; ++rotation) {
    ExpectDigests(messages, "rotation " + std::to_string(rotation));
    if (HasFailure()) return;
    std::rotate(messages.rbegin(), messages.rbegin() + 1, messages.rend());
  }
}

// Fewer messages than lanes, the lanes exactly, one more, and many: idle
// lanes and a lone lane left running must not disturb the others.
TEST_P(LaneKernel, AnyNumberOfMessagesGivesTheOneStreamDigests) {
  const std::vector<Message> mixed = MixedMessages(200);
  const size_t lanes = Md5KernelLanes(GetParam());
  for (size_t count :
       {size_t{1}, size_t{2}, lanes - 1 + (lanes == 1), lanes, lanes + 1, mixed.size()}) {
    ExpectDigests(
        std::vector<Message>(mixed.begin(), mixed.begin() + static_cast<std::ptrdiff_t>(count)),
        std::to_string(count) + " messages");
    if (HasFailure()) return;
  }
}

#ifdef _WIN32
// Wine's ntdll exports its own version; that of Windows does not.
bool UnderWine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

struct KernelFeature {
  const char* name;
  DWORD systemFeature;
  Md5Kernel kernels[2];  // both need it and nothing more; the second is the faster
};

// In rising order of preference.
const KernelFeature kKernelFeatures[] = {
    {"AVX2", PF_AVX2_INSTRUCTIONS_AVAILABLE, {Md5Kernel::Avx2x8, Md5Kernel::Avx2x16}},
    {"AVX-512F", PF_AVX512F_INSTRUCTIONS_AVAILABLE, {Md5Kernel::Avx512x16, Md5Kernel::Avx512x32}},
};

// Under Windows the dispatcher asks the processor itself; the system's own
// account of the processor must agree, or a build whose detection is broken
// would quietly skip every kernel above. Wine's account leaves out features
// the processor has: there a feature the system reports must be usable to
// us, but one we find usable and Wine does not report cannot be decided
// (that our check is right then, the kernel tests above show by running the
// kernels), and the test says so as skipped.
TEST(Md5KernelDispatch, AgreesWithTheSystemsProcessorFeatures) {
  ASSERT_TRUE(MORVALIN_MD5_SIMD_LANES) << "the Windows program is built without its lane kernels";
  const bool wine = UnderWine();
  std::string unreported;
  Md5Kernel expected = Md5Kernel::OneStream;
  for (const KernelFeature& feature : kKernelFeatures) {
    const bool usable = Md5KernelSupported(feature.kernels[0]);
    EXPECT_EQ(Md5KernelSupported(feature.kernels[1]), usable) << feature.name;
    const bool reported = IsProcessorFeaturePresent(feature.systemFeature) != 0;
    if (wine && usable && !reported) {
      unreported += unreported.empty() ? feature.name : std::string(", ") + feature.name;
      continue;
    }
    EXPECT_EQ(usable, reported) << feature.name
                                << (reported ? ": the system reports it"
                                             : ": the system does not report it");
    if (reported) expected = feature.kernels[1];
  }
  if (!unreported.empty()) {
    GTEST_SKIP()
        << "Wine does not report " << unreported
        << ", which the processor check finds usable; only the features it reports were compared";
  }
  EXPECT_EQ(FastestMd5Kernel(), expected);
}
#endif

}  // namespace
}  // namespace morvalin
