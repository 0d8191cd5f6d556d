// The multi-buffer MD5 kernels against OpenSSL's MD5 on the same bytes, on
// one thread: buffers in memory (the kernels alone), and cached files
// through a job list (the kernels with their reads).
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <span>
#include <string>
#include <vector>

#include "bench_support.h"
#include "buffer_digests.h"
#include "openssl_reference.h"
#include "platform/file_stream.h"
#include "scan/batch/multi_md5.h"

namespace morvalin {
namespace {

// 64 buffers of 4 MiB come from memory; of 16 KiB, from the core's cache.
struct BufferSet {
  const char* name;
  size_t count;
  size_t size;
};
// Buffers and Files find their cache slot by `&set - kBufferSets` or `&set - kFileSets`, so the
// sets passed to them must be elements of these arrays and never copies. One pass over 64x4MiB
// covers 64 × 4,194,304 = 268,435,456 bytes.
constexpr BufferSet kBufferSets[] = {{"64x4MiB", 64, size_t{4} << 20},
                                     {"64x16KiB", 64, size_t{16} << 10}};

struct FileSet {
  const char* name;
  size_t count;
  size_t size;
};
// Large textures, and many small ones.
constexpr FileSet kFileSets[] = {{"64x4MiB", 64, size_t{4} << 20},
                                 {"4096x64KiB", 4096, size_t{64} << 10}};

std::vector<uint8_t> PseudoRandomBytes(size_t count, uint32_t seed) {
  std::vector<uint8_t> bytes(count);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>((seed = seed * 1103515245 + 12345) >> 24);
  return bytes;
}

// Generated once per set and kept for the whole run: the loop starts at the count already made, so
// later calls add nothing. Buffer i is seeded with i.
const std::vector<std::vector<uint8_t>>& Buffers(const BufferSet& set) {
  static std::vector<std::vector<uint8_t>> sets[std::size(kBufferSets)];
  std::vector<std::vector<uint8_t>>& buffers = sets[&set - kBufferSets];
  for (size_t i = buffers.size(); i < set.count; ++i) {
    buffers.push_back(PseudoRandomBytes(set.size, static_cast<uint32_t>(i)));
  }
  return buffers;
}

// Each span views one cached buffer, so nothing is copied and the spans stay valid while the cache
// is not grown.
std::vector<std::span<const uint8_t>> BufferSpans(const BufferSet& set) {
  return {Buffers(set).begin(), Buffers(set).end()};
}

// The files of a set in the scratch folder, made once and kept.
const std::vector<std::string>& Files(const FileSet& set) {
  // Cached per set like Buffers; once the path list is filled, later calls return it without
  // touching the disk.
  static std::vector<std::string> sets[std::size(kFileSets)];
  std::vector<std::string>& paths = sets[&set - kFileSets];
  if (!paths.empty()) return paths;
  const std::string folder = bench::ScratchFolder() + "/multi-md5-" + set.name;
  std::filesystem::create_directories(folder);
  for (size_t i = 0; i < set.count; ++i) {
    const std::string path = folder + "/" + std::to_string(i) + ".dds";
    std::error_code ec;
    // On failure file_size returns the largest uintmax_t, so a missing file never matches the
    // wanted size and is written. A file of the right size is kept as it is. Seeds start at 1000,
    // so no file holds the same bytes as the buffer of the same index.
    if (std::filesystem::file_size(path, ec) != set.size) {
      const std::vector<uint8_t> bytes =
          PseudoRandomBytes(set.size, static_cast<uint32_t>(i + 1000));
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(bytes.data()),
                 static_cast<std::streamsize>(bytes.size()));
    }
    paths.push_back(path);
  }
  return paths;
}

// Hands out the paths and keeps the digests; one thread only.
class PathJobs : public DigestJobs {
 public:
  // Keeps a reference to `paths`, which must outlive the jobs; in these benchmarks they live in
  // the static cache in Files.
  explicit PathJobs(const std::vector<std::string>& paths)
      : paths_(paths), digests_(paths.size()) {}
  // Indexes go out in order, from 0 up to the path count, after which every further call returns
  // false.
  bool Take(size_t& index, std::string& path, bool /*holding*/) override {
    if (next_ == paths_.size()) return false;
    index = next_++;
    path = paths_[index];
    return true;
  }
  // The digest is stored at its path's index, so Digests lines up with the path list whatever
  // order the lanes finish in.
  void Finish(size_t index, FileDigest result) override {
    digests_[index] = std::move(result.digest);
  }
  // A failed file rethrows its error instead of leaving its digest empty, so a run with an
  // unreadable file stops instead of timing less work.
  void Fail(size_t, std::exception_ptr error) override { std::rethrow_exception(error); }
  bool MayRead() override { return true; }
  void BytesRead(size_t) override {}
  const std::vector<std::string>& Digests() const { return digests_; }

 private:
  const std::vector<std::string>& paths_;
  std::vector<std::string> digests_;
  size_t next_ = 0;
};

// The spans are built before the timed loop, so only hashing is measured.
void KernelOnBuffers(benchmark::State& state, Md5Kernel kernel, const BufferSet* set) {
  const auto spans = BufferSpans(*set);
  for (auto _ : state) benchmark::DoNotOptimize(Md5MultiBufferHashBuffers(kernel, spans));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(set->count * set->size));
}

void OpenSslOnBuffers(benchmark::State& state, const BufferSet* set) {
  for (auto _ : state) {
    for (const auto& buffer : Buffers(*set)) benchmark::DoNotOptimize(bench::OpenSslMd5(buffer));
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(set->count * set->size));
}

// A new PathJobs each iteration restarts the index at 0. Files is called before the loop, so
// writing the files is never timed and later passes read files the system already holds in its
// cache.
void KernelOnFiles(benchmark::State& state, Md5Kernel kernel, const FileSet* set, size_t readSize) {
  const auto& paths = Files(*set);
  for (auto _ : state) {
    PathJobs jobs(paths);
    DigestJobsMultiBuffer(jobs, kernel, readSize);
    benchmark::DoNotOptimize(jobs.Digests().data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(set->count * set->size));
}

// The same files read the same way, one at a time, digested by OpenSSL.
void OpenSslOnFiles(benchmark::State& state, const FileSet* set) {
  const auto& paths = Files(*set);
  // The buffer and context are made once and reused for every file; OpenSslDigestFile
  // reinitialises the context per file and reads in chunks of kLongestLaneRead.
  std::vector<uint8_t> buffer(kLongestLaneRead);
  EVP_MD_CTX* context = EVP_MD_CTX_new();
  for (auto _ : state) {
    for (const std::string& path : paths) {
      unsigned char digest[EVP_MAX_MD_SIZE];
      bench::OpenSslDigestFile(context, path, buffer, digest);
      benchmark::DoNotOptimize(digest);
    }
  }
  EVP_MD_CTX_free(context);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(set->count * set->size));
}

// Keeps only letters and digits of the kernel's name, so it can serve as one segment of a
// benchmark name; for example, "x-1 y" gives "x1y".
std::string Id(Md5Kernel kernel) {
  std::string id;
  for (const char* c = Md5KernelName(kernel); *c != 0; ++c) {
    if (std::isalnum(static_cast<unsigned char>(*c))) id += *c;
  }
  return id;
}

}  // namespace
}  // namespace morvalin

// Every kernel is checked against OpenSSL before anything is registered; a single differing digest
// ends the program with 1 before any benchmark runs.
int main(int argc, char** argv) {
  using namespace morvalin;
  std::vector<std::pair<std::string, std::string>> compare;
  for (const BufferSet& set : kBufferSets) {
    const std::string prefix = std::string("Buffers") + set.name + "/";
    // Every kernel must agree with OpenSSL, or its figure means nothing.
    const auto spans = BufferSpans(set);
    // A kernel this processor lacks is neither checked, registered nor compared.
    for (Md5Kernel kernel : kAllMd5Kernels) {
      if (!Md5KernelSupported(kernel)) continue;
      const auto digests = Md5MultiBufferHashBuffers(kernel, spans);
      for (size_t i = 0; i < spans.size(); ++i) {
        if (digests[i] != bench::OpenSslMd5(spans[i])) {
          std::fprintf(stderr, "%s differs from OpenSSL's MD5\n", Md5KernelName(kernel));
          return 1;
        }
      }
      benchmark::RegisterBenchmark((prefix + Id(kernel)).c_str(), KernelOnBuffers, kernel, &set)
          ->Unit(benchmark::kMicrosecond);
      // Each pair names a kernel's run and the OpenSSL run with the same prefix; RunAndCompare
      // prints their rates side by side with the ratio.
      compare.emplace_back(prefix + Id(kernel), prefix + "OpenSSL");
    }
    benchmark::RegisterBenchmark((prefix + "OpenSSL").c_str(), OpenSslOnBuffers, &set)
        ->Unit(benchmark::kMicrosecond);
  }
  // File runs are not checked against OpenSSL. Each kernel reads at its own lane size, then the
  // fastest kernel reads at 16, 32, 64 and 256 KiB, named by readSize >> 10, e.g. "read:64KiB".
  for (const FileSet& set : kFileSets) {
    const std::string prefix = std::string("Files") + set.name + "/";
    for (Md5Kernel kernel : kAllMd5Kernels) {
      if (!Md5KernelSupported(kernel)) continue;
      benchmark::RegisterBenchmark((prefix + Id(kernel)).c_str(), KernelOnFiles, kernel, &set,
                                   Md5LaneReadSize(kernel))
          ->Unit(benchmark::kMillisecond);
      compare.emplace_back(prefix + Id(kernel), prefix + "OpenSSL");
    }
    // The fastest kernel with other lane read sizes.
    for (size_t readSize :
         {size_t{16} << 10, size_t{32} << 10, size_t{64} << 10, size_t{256} << 10}) {
      const Md5Kernel kernel = FastestMd5Kernel();
      const std::string name =
          prefix + Id(kernel) + "/read:" + std::to_string(readSize >> 10) + "KiB";
      benchmark::RegisterBenchmark(name.c_str(), KernelOnFiles, kernel, &set, readSize)
          ->Unit(benchmark::kMillisecond);
      compare.emplace_back(name, prefix + "OpenSSL");
    }
    benchmark::RegisterBenchmark((prefix + "OpenSSL").c_str(), OpenSslOnFiles, &set)
        ->Unit(benchmark::kMillisecond);
  }
  // Printed before the runs, so the output names the kernel that the read-size variants use.
  std::printf("fastest kernel here: %s\n", Md5KernelName(FastestMd5Kernel()));
  return bench::RunAndCompare(argc, argv, compare);
}
