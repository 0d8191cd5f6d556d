// The MD4 and MD5 engines against the RFC test suites, at the block
// boundaries of the message frame, and through HashStream's arguments.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/errors.h"
#include "scan/digest/id_hash_message_digest.h"

namespace morvalin {
namespace {

TIdBytes Bytes(const std::string& text) { return TIdBytes(text.begin(), text.end()); }

// The bytes the reference digests below were computed over with md5sum and
// `openssl md4`: byte i is (7 i + 3) mod 256.
TIdBytes Pattern(size_t size) {
  TIdBytes bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>((i * 7 + 3) % 256);
  return bytes;
}

struct SuiteCase {
  const char* message;
  const char* md4;
  const char* md5;
};

// RFC 1320 appendix A.5 and RFC 1321 appendix A.5.
const SuiteCase kRfcSuites[] = {
    {"", "31D6CFE0D16AE931B73C59D7E0C089C0", "D41D8CD98F00B204E9800998ECF8427E"},
    {"a", "BDE52CB31DE33E46245E05FBDBD6FB24", "0CC175B9C0F1B6A831C399E269772661"},
    {"abc", "A448017AAF21D8525FC10AE87AA6729D", "900150983CD24FB0D6963F7D28E17F72"},
    {"message digest", "D9130A8164549FE818874806E1C7014B", "F96B697D7CB7938D525A2F31AAF161D0"},
    {"abcdefghijklmnopqrstuvwxyz", "D79E1C308AA5BBCDEEA8ED63DF412DA9",
     "C3FCD3D76192E4007DFB496CCA67E13B"},
    {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
     "043F8582F241DB351CE627E153E7F0E4", "D174AB98D277D9F5A5611C2C9F419D9F"},
    {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
     "E33B4DDC9C38F2199C3E7B164FCC0536", "57EDF4A22BE3C955AC49DA2E2107B67A"},
};

TEST(MdDigest, MatchesTheRfcTestSuites) {
  TIdHashMessageDigest4 md4;
  TIdHashMessageDigest5 md5;
  for (const SuiteCase& c : kRfcSuites) {
    EXPECT_EQ(md4.HashStringAsHex(c.message), c.md4) << '"' << c.message << '"';
    EXPECT_EQ(md5.HashStringAsHex(c.message), c.md5) << '"' << c.message << '"';
  }
}

struct BoundaryCase {
  size_t size;
  const char* md4;
  const char* md5;
};

// 55 bytes end in one final block, 56 to 63 in two, 64 and 128 in a block of
// padding alone; 1000 crosses several blocks.
const BoundaryCase kBoundaries[] = {
    {0, "31D6CFE0D16AE931B73C59D7E0C089C0", "D41D8CD98F00B204E9800998ECF8427E"},
    {55, "04D44DC3DBDCF7604F259009DE6E352F", "52C0E574E1198DE5FE3F8F11440DCB1B"},
    {56, "CDBC435E37E7A468D04702CF9EBA65BB", "46C9907FC908EE68B1E7B8E71286A518"},
    {63, "45A8744E99878276C47927B0164921F4", "A62F6D59E837867693F042F5B8F5A236"},
    {64, "87733DBE6C3FC125EE30897C751BD9D6", "7160B8FB5E9E4023D549C3971FBAEEAD"},
    {65, "82DD3042D4378EF1B420F15C61975B8B", "70BD662E7AEFBDA85A0F7244167B7897"},
    {128, "15CB31F3AF813097FD7A706B860C5E2E", "10B2DA1A82F16D99A81A7203FE9F02CB"},
    {1000, "9A27D966BF4984D8597862B1C33BFBBA", "10046F077F2082AC19676B8079F1CB1A"},
};

TEST(MdDigest, BlockBoundaries) {
  TIdHashMessageDigest4 md4;
  TIdHashMessageDigest5 md5;
  for (const BoundaryCase& c : kBoundaries) {
    EXPECT_EQ(md4.HashBytesAsHex(Pattern(c.size)), c.md4) << c.size << " bytes";
    EXPECT_EQ(md5.HashBytesAsHex(Pattern(c.size)), c.md5) << c.size << " bytes";
  }
}

// A stream that only offers ReadBuffer, in requests of whatever size the
// engine asks, like a file does.
class CopyingStream final : public TIdStream {
 public:
  explicit CopyingStream(TIdBytes bytes, int64_t failAt = -1)
      : bytes_(std::move(bytes)), failAt_(failAt) {}
  int64_t Size() const override { return static_cast<int64_t>(bytes_.size()); }
  int64_t Position() const override { return position_; }
  void SetPosition(int64_t position) override { position_ = position; }
  void ReadBuffer(void* buffer, size_t count) override {
    if (failAt_ >= 0 && position_ + static_cast<int64_t>(count) > failAt_) {
      throw EReadError("/data/broken.dds", "Input/output error");
    }
    std::copy_n(bytes_.begin() + position_, count, static_cast<uint8_t*>(buffer));
    position_ += static_cast<int64_t>(count);
    ++requests_;
  }
  int requests() const { return requests_; }

 private:
  TIdBytes bytes_;
  int64_t failAt_;
  int64_t position_ = 0;
  int requests_ = 0;
};

TEST(MdDigest, LargeInputReadInLargeRequests) {
  // 3 MiB + 17 bytes: several full read requests, then one that ends inside a
  // block. Reference digest from md5sum over the same bytes.
  const TIdBytes bytes = Pattern(3 * 1024 * 1024 + 17);
  TIdHashMessageDigest5 md5;
  EXPECT_EQ(md5.HashBytesAsHex(bytes), "A9A3D18CAC8C95D4BDEAE2D821BE2E00");
  CopyingStream stream(bytes);
  EXPECT_EQ(md5.HashStreamAsHex(stream), "A9A3D18CAC8C95D4BDEAE2D821BE2E00");
  EXPECT_EQ(stream.requests(), 4);
}

TEST(MdDigest, HashStreamStartAndSize) {
  const TIdBytes bytes = Bytes("0123456789abcdefghij");  // 20 bytes
  TIdHashMessageDigest5 md5;
  const std::string tail = md5.HashStringAsHex("abcdefghij");
  const std::string empty = md5.HashStringAsHex("");

  TIdBytesStream stream(bytes);
  EXPECT_EQ(md5.HashStreamAsHex(stream, 10, -1), tail) << "from byte 10 to the end";

  stream.SetPosition(10);
  EXPECT_EQ(md5.HashStreamAsHex(stream, -1, 1000), tail) << "ASize beyond the end";

  EXPECT_EQ(md5.HashStreamAsHex(stream, 0, 0), empty) << "ASize 0";
  EXPECT_EQ(md5.HashStreamAsHex(stream, 10, 3), md5.HashStringAsHex("abc"));
  EXPECT_EQ(md5.HashStreamAsHex(stream, 50, -1), empty) << "start past the end";

  stream.SetPosition(0);
  EXPECT_EQ(md5.HashStreamAsHex(stream), md5.HashBytesAsHex(bytes)) << "one-argument form";
  EXPECT_EQ(stream.Position(), 20);
}

TEST(MdDigest, OneEngineGivesTheSameDigestTwice) {
  TIdHashMessageDigest5 md5;
  const TIdBytes first = md5.HashBytes(Pattern(1000));
  md5.HashBytes(Pattern(63));  // leaves different words in the state and the block
  EXPECT_EQ(md5.HashBytes(Pattern(1000)), first);
  EXPECT_EQ(first.size(), 16u);
}

TEST(MdDigest, HexForms) {
  TIdHashMessageDigest5 md5;
  const TIdBytes digest = md5.HashString("abc");
  EXPECT_EQ(md5.DigestToHex(digest), "900150983CD24FB0D6963F7D28E17F72");
  // The MD engines convert at most the 16 digest bytes; the provider-side
  // form converts every byte.
  TIdBytes longer = digest;
  longer.push_back(0xAB);
  EXPECT_EQ(md5.DigestToHex(longer), "900150983CD24FB0D6963F7D28E17F72");
  EXPECT_EQ(md5.TIdHashIntF::DigestToHex(longer), "900150983CD24FB0D6963F7D28E17F72AB");
  EXPECT_EQ(md5.DigestToHex({}), "");
}

TEST(MdDigest, TextEncodings) {
  TIdHashMessageDigest5 md5;
  // References: `iconv -t UTF-16LE | md5sum`.
  EXPECT_EQ(md5.HashStringAsHex("abc", TIdTextEncoding::Utf16LE),
            "CE1473CF80C6B3FDA8E3DFC006ADC315");
  EXPECT_EQ(md5.HashStringAsHex("\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", TIdTextEncoding::Utf16LE),
            "F8B671BF839AA1161298330A497DD11A");
  EXPECT_EQ(EncodeText("a\xFF", TIdTextEncoding::Utf16LE), (TIdBytes{'a', 0, 0xFD, 0xFF}));
}

TEST(MdDigest, NoProviderSoTheNativePathServes) {
  EXPECT_FALSE(TIdHashIntF::IsIntfAvailable());
  EXPECT_FALSE(TIdHashMessageDigest4::IsIntfAvailable());
  EXPECT_FALSE(TIdHashMessageDigest5::IsIntfAvailable());
  EXPECT_TRUE(TIdHashMessageDigest5::IsAvailable());
  TIdHashMessageDigest5 md5;
  EXPECT_FALSE(md5.ClassIsIntfAvailable());
}

TEST(MdDigest, AReadThatFailsPartWayGivesNoDigest) {
  TIdHashMessageDigest5 md5;
  // Fails in the second read request.
  CopyingStream stream(Pattern(3 * 1024 * 1024), 2 * 1024 * 1024 - 5);
  try {
    md5.HashStreamAsHex(stream);
    ADD_FAILURE() << "no error raised";
  } catch (const EReadError& error) {
    EXPECT_STREQ(error.what(), "Cannot read file \"/data/broken.dds\". Input/output error");
  }
  // The engine is still sound afterwards.
  EXPECT_EQ(md5.HashStringAsHex("abc"), "900150983CD24FB0D6963F7D28E17F72");
}

}  // namespace
}  // namespace morvalin
