// How large the cache grows and how fast it answers: records N files of N
// distinct contents (the worst case, each file one stamp and one content
// row) in one command's transaction, then reads every one back in a second
// run (a digest by identity, then the facts of that digest, for each file),
// and prints the file's size and the times.
//   bench_cache_size [files, default 1000000] [folder, default a new one under /tmp]
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "cache/cache_database.h"

namespace {

using morvalin::CacheDatabase;
using morvalin::FileIdentity;
using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

// SplitMix64: cheap, so the figures are the cache's and not the inputs'.
class Mix {
 public:
  explicit Mix(uint64_t seed) : state_(seed) {}
  uint64_t operator()() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

 private:
  uint64_t state_;
};

std::string DigestOf(uint64_t n) {
  static constexpr char kDigits[] = "0123456789abcdef";
  Mix mix(n);
  std::string text(32, '0');
  for (size_t i = 0; i < text.size(); i += 16) {
    uint64_t bits = mix();
    for (size_t j = 0; j < 16; ++j, bits >>= 4) text[i + j] = kDigits[bits & 0xF];
  }
  return text;
}

// A file as a real tree has them: inodes spread over a large range, sizes
// of textures, times of the last few years in nanoseconds.
FileIdentity FileOf(uint64_t n, int64_t now) {
  Mix mix(n * 7919 + 1);
  FileIdentity file;
  file.device = 66306;
  file.inode = 1'000'000 + n * 37;
  file.size = 4096 + mix() % (6 << 20);
  file.modifiedNs = now - static_cast<int64_t>(mix() % (3ull * 365 * 86400 * 1'000'000'000));
  file.statusChangedNs = file.modifiedNs + static_cast<int64_t>(mix() % 1'000'000'000);
  return file;
}

uint64_t SizeOf(const std::string& path) {
  struct stat info {};
  return stat(path.c_str(), &info) == 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

}  // namespace

int main(int argc, char** argv) {
  const uint64_t files = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1'000'000;
  std::string folder;
  if (argc > 2) {
    folder = argv[2];
  } else {
    char pattern[] = "/tmp/morvalin-cache-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    folder = pattern;
  }
  const int64_t now = std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count();
  {
    const auto start = Clock::now();
    CacheDatabase cache(folder);
    if (!cache.Usable()) {
      std::fprintf(stderr, "cache not usable: %s\n", cache.Problem().c_str());
      return 1;
    }
    for (uint64_t n = 0; n < files; ++n) {
      const std::string digest = DigestOf(n);
      cache.RecordDigest(FileOf(n, now), digest);
      cache.RecordContent(digest, {FileOf(n, now).size, n * 0x9E3779B97F4A7C15ull});
    }
    if (!cache.Commit()) {
      std::fprintf(stderr, "commit failed: %s\n", cache.Problem().c_str());
      return 1;
    }
    std::printf("first run: %llu files recorded in %.2f s\n",
                static_cast<unsigned long long>(files), SecondsSince(start));
  }
  const std::string file = folder + "/" + CacheDatabase::kFileName;
  const uint64_t bytes = SizeOf(file) + SizeOf(file + "-wal");
  std::printf("cache file: %.1f MB (%.1f bytes per file)\n", static_cast<double>(bytes) / 1e6,
              static_cast<double>(bytes) / static_cast<double>(files));
  std::vector<FileIdentity> identities;
  identities.reserve(files);
  for (uint64_t n = 0; n < files; ++n) identities.push_back(FileOf(n, now));
  {
    const auto start = Clock::now();
    CacheDatabase cache(folder);
    uint64_t found = 0;
    for (const FileIdentity& identity : identities) {
      const auto digest = cache.FindDigest(identity);
      if (digest && cache.FindContent(*digest)) ++found;
    }
    cache.Commit();
    std::printf("second run: %llu of %llu found in %.2f s (%.2f us per file)\n",
                static_cast<unsigned long long>(found), static_cast<unsigned long long>(files),
                SecondsSince(start), SecondsSince(start) * 1e6 / static_cast<double>(files));
  }
  if (argc <= 2) std::filesystem::remove_all(folder);
  return 0;
}
