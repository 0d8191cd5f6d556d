/*
 * Checks that ListPrefilter, built from a hash list and a lookup from digest to size and prefix
 * value, only passes over files whose size or prefix no listed content has. It also checks that
 * the filter turns itself off when a line cannot be used. A CachedReading test checks that a size
 * decides nothing on files whose size need not be their length.
 */
#include "cache/list_prefilter.h"

#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "cache/cache_test_support.h"
#include "cache/cached_reading.h"
#include "platform/env.h"
#include "scan/digest/md5_stream.h"
#include "store/line_lookup.h"
#include "support/temp_dir.h"

namespace morvalin {
namespace {

using testing::FixedClock;
using testing::TempDir;

std::string Md5Of(const std::string& content) {
  Md5Stream md5;
  md5.Update(reinterpret_cast<const uint8_t*>(content.data()), content.size());
  return md5.FinishHex();
}

// The size and prefix value a cache entry keeps for a digest; kShort, shorter than kPrefixBytes,
// gets its value from the bytes it has.
ContentFacts FactsOf(const std::string& content) {
  return {content.size(),
          PrefixValueOf(reinterpret_cast<const uint8_t*>(content.data()), content.size())};
}

std::string Upper(std::string text) {
  for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return text;
}

// Contents the list was made from, and files scanned against it.
const std::string kSmall(100, 's');
// kLarge runs 5000 bytes past the prefix, so kLargeTwin differs from it only after the prefix and
// kLargeOther only within it.
const std::string kLarge = std::string(kPrefixBytes, 'p') + std::string(5000, 'l');
const std::string kShort = "DDS |short";
const std::string kEmpty;
// Same size and first 4 KiB as kLarge, different after them.
const std::string kLargeTwin = std::string(kPrefixBytes, 'p') + std::string(5000, 't');
// Same size as kLarge, different first bytes.
const std::string kLargeOther = std::string(kPrefixBytes, 'q') + std::string(5000, 'l');

// What the scan does with one file: passes it by size or by prefix, or
// reads it in full and then decides by the whole digest as a full read
// would.
std::string Decide(const ListPrefilter& filter, const LineLookup& lookup,
                   const std::string& content) {
  const ContentFacts facts = FactsOf(content);
  // The duplicate answer comes from the whole digest, so any pass by size or prefix of a listed
  // content shows up as WRONG.
  const bool duplicate = lookup.Contains(Md5Of(content));
  if (!filter.SizeMayMatch(facts.size)) return duplicate ? "WRONG: passed a duplicate" : "size";
  if (!filter.PrefixMayMatch(facts.size, facts.prefix)) {
    return duplicate ? "WRONG: passed a duplicate" : "prefix";
  }
  return duplicate ? "read, duplicate" : "read, no duplicate";
}

struct Row {
  const char* what;
  std::vector<std::string> lines;
  std::string file;
  std::string expected;  // what Decide gives
  // False where a line makes the filter give up; it then lets every size and prefix through, so
  // each file is read in full.
  bool active = true;
};

TEST(ListPrefilter, PassesOnlyWhatCannotBeInTheList) {
  std::map<std::string, ContentFacts> known;
  for (const std::string* content : {&kSmall, &kLarge, &kShort, &kEmpty})
    known[Md5Of(*content)] = FactsOf(*content);
  // Only the four contents above are known; any other digest, like `unknown`, gives nothing, which
  // turns the filter off.
  const auto factsOf = [&](std::string_view digest) -> std::optional<ContentFacts> {
    const auto found = known.find(std::string(digest));
    if (found == known.end()) return std::nullopt;
    return found->second;
  };
  const std::string small = Md5Of(kSmall);
  const std::string large = Md5Of(kLarge);
  const std::string unknown = Md5Of("never read here");
  // An all-upper-case line is matched, and empty lines are skipped. A mixed-case line, a trailing
  // blank, an unknown digest or a line that is no digest each turn the filter off. In those rows
  // LineLookup alone decides whether the file is a duplicate.
  const std::vector<Row> rows = {
      {"size unmatched", {small, large}, std::string(300, 's'), "size"},
      {"prefix unmatched", {small, large}, kLargeOther, "prefix"},
      {"both matched, not a duplicate", {small, large}, kLargeTwin, "read, no duplicate"},
      {"a duplicate", {small, large}, kLarge, "read, duplicate"},
      {"empty file, in the list", {small, Md5Of(kEmpty)}, kEmpty, "read, duplicate"},
      {"empty file, not in the list", {small, large}, kEmpty, "size"},
      {"file shorter than the prefix", {Md5Of(kShort)}, kShort, "read, duplicate"},
      {"shorter than the prefix, other bytes", {Md5Of(kShort)}, "DDS |SHORT", "prefix"},
      {"upper-case list line", {Upper(large)}, kLarge, "read, duplicate"},
      {"upper-case line, other size", {Upper(large)}, kSmall, "size"},
      {"empty lines match nothing", {"", small, ""}, kLarge, "size"},
      {"line with a trailing blank", {large + " "}, kLarge, "read, no duplicate", false},
      {"mixed-case line", {large.substr(0, 31) + "A", small}, kSmall, "read, duplicate", false},
      {"unknown line forces full reads", {small, unknown}, kLarge, "read, no duplicate", false},
      {"a line that is no digest",
       {small, "C:\\Textures\\a.dds"},
       kLarge,
       "read, no duplicate",
       false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TStringList lines;
    for (const std::string& line : row.lines) lines.Add(line);
    const ListPrefilter filter(HashList(lines), factsOf);
    const LineLookup lookup(lines);
    // WhyInactive is empty exactly when the filter is active.
    EXPECT_EQ(filter.Active(), row.active) << filter.WhyInactive();
    EXPECT_EQ(filter.WhyInactive().empty(), row.active);
    EXPECT_EQ(Decide(filter, lookup, row.file), row.expected);
  }
}

TEST(ListPrefilter, SaysWhichLineForcesFullReads) {
  TStringList lines;
  lines.Add("");
  lines.Add("0123456789abcdef0123456789abcdef");
  const ListPrefilter filter(HashList(lines), [](std::string_view) { return std::nullopt; });
  EXPECT_EQ(filter.WhyInactive(), "the content of line 2 of the hash list is not known");
  // An inactive filter says any size and prefix may match, so nothing is passed over.
  EXPECT_TRUE(filter.SizeMayMatch(12345));
  EXPECT_TRUE(filter.PrefixMayMatch(12345, 678));
}

// A size decides only where it is the file's length: elsewhere (a file of
// /proc, of FUSE) the file is read in full.
TEST(CachedReading, ASizeThatNeedNotBeTheLengthPassesNothingOver) {
  TempDir dir;
  {
    CacheDatabase cache(dir / "cache", FixedClock());
    cache.RecordContent(Md5Of(kLarge), FactsOf(kLarge));
    ASSERT_TRUE(cache.Commit()) << cache.Problem();
  }
  CacheDatabase cache(dir / "cache", FixedClock());
  CachedReading reading(cache, [](const ReadableFile&) { return false; });
  TStringList lines;
  lines.Add(Md5Of(kLarge));
  reading.UseList(HashList(lines));
  class NotLength final : public ReadableFileWrapper {
   public:
    using ReadableFileWrapper::ReadableFileWrapper;
    bool SizeIsLength() const override { return false; }
  };
  const std::string path = dir.WriteFile("small.dds", kSmall);
  const std::unique_ptr<ReadableFile> plain = Env::Default().NewReadableFile(path);
  ASSERT_TRUE(plain->SizeIsLength()) << "a test folder on a file system whose sizes are lengths";
  FileDigest result;
  // kSmall's 100 bytes match no size of kLarge, the only listed content, so the file is decided
  // without reading it.
  EXPECT_EQ(reading.BeforeReading(*plain, result), ReadShortcuts::Plan::Decided);
  EXPECT_EQ(result.source, DigestSource::PassedBySize);
  // Asked once per file system, so of another reading.
  CachedReading onAnother(cache, [](const ReadableFile&) { return false; });
  onAnother.UseList(HashList(lines));
  const NotLength lying(Env::Default().NewReadableFile(path));
  // The same 100-byte file, now reporting that its size need not be its length, must be read in
  // full.
  EXPECT_EQ(onAnother.BeforeReading(lying, result), ReadShortcuts::Plan::ReadInFull);
}

TEST(ListPrefilter, EmptyListPassesEveryFile) {
  const TStringList lines;
  const ListPrefilter filter(HashList(lines), [](std::string_view) { return std::nullopt; });
  EXPECT_TRUE(filter.Active());
  // With no listed content, no size or prefix can match, zero included, so every file is passed
  // over while the filter stays active.
  EXPECT_FALSE(filter.SizeMayMatch(0));
  EXPECT_FALSE(filter.PrefixMayMatch(0, 0));
}

}  // namespace
}  // namespace morvalin
