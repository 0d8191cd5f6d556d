// Our MD5 against OpenSSL's on the same bytes: an in-memory buffer, and a
// cached file through GetFileHash.
#include <benchmark/benchmark.h>
#include <openssl/evp.h>

#include <cctype>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "openssl_reference.h"
#include "platform/file_stream.h"
#include "scan/digest/get_file_hash.h"
#include "scan/digest/id_hash_message_digest.h"

namespace morvalin {
namespace {

// 64 MiB held in memory, a 1 GiB file, and reads of 1 MiB in the OpenSSL file run.
constexpr size_t kBufferSize = size_t{64} << 20;
constexpr int64_t kFileSize = int64_t{1} << 30;
constexpr size_t kFileRequest = size_t{1} << 20;

// Filled once by a linear congruential generator seeded with 12345, keeping the top byte of each
// step, so both engines hash the same repeatable bytes.
const TIdBytes& Buffer() {
  static const TIdBytes bytes = [] {
    TIdBytes b(kBufferSize);
    uint32_t x = 12345;
    for (uint8_t& byte : b) byte = static_cast<uint8_t>((x = x * 1103515245 + 12345) >> 24);
    return b;
  }();
  return bytes;
}

// A file of kFileSize bytes in the scratch folder, made once and kept.
const std::string& BigFile() {
  static const std::string path = [] {
    std::string file = bench::ScratchFolder() + "/digest-1GiB.bin";
    std::error_code ec;
    // The file is rewritten only when it is missing or of another size, so later runs reuse it. It
    // holds 16 copies of the buffer (1 GiB / 64 MiB).
    if (std::filesystem::file_size(file, ec) != static_cast<uintmax_t>(kFileSize)) {
      std::ofstream out(file, std::ios::binary | std::ios::trunc);
      for (int64_t written = 0; written < kFileSize; written += static_cast<int64_t>(kBufferSize)) {
        out.write(reinterpret_cast<const char*>(Buffer().data()),
                  static_cast<std::streamsize>(kBufferSize));
      }
    }
    return file;
  }();
  return path;
}

void OurMd5Buffer(benchmark::State& state) {
  TIdHashMessageDigest5 engine;
  // The engine is reused across iterations. DoNotOptimize keeps each digest from being discarded
  // as unused.
  for (auto _ : state) benchmark::DoNotOptimize(engine.HashBytes(Buffer()));
  // Bytes per second come from the iteration count times the 64 MiB hashed in each.
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBufferSize));
}

void OpenSslMd5Buffer(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(bench::OpenSslMd5(Buffer()));
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kBufferSize));
}

void OurGetFileHash(benchmark::State& state) {
  const std::string& file = BigFile();
  // The untimed pass means the timed passes measure hashing and cached reads rather than the disk.
  GetFileHash(file);  // bring it into the cache
  for (auto _ : state) benchmark::DoNotOptimize(GetFileHash(file));
  state.SetBytesProcessed(state.iterations() * kFileSize);
}

// The same file read the same way, digested by OpenSSL.
void OpenSslFileMd5(benchmark::State& state) {
  const std::string& file = BigFile();
  std::vector<uint8_t> buffer(kFileRequest);
  for (auto _ : state) {
    // A fresh context for each iteration, freed at its end, so each pass digests the file from the
    // start.
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    unsigned char digest[EVP_MAX_MD_SIZE];
    bench::OpenSslDigestFile(context, file, buffer, digest);
    EVP_MD_CTX_free(context);
    // Keeps the digest from being dropped as unused.
    benchmark::DoNotOptimize(digest);
  }
  state.SetBytesProcessed(state.iterations() * kFileSize);
}

BENCHMARK(OurMd5Buffer)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(OpenSslMd5Buffer)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(OurGetFileHash)->Unit(benchmark::kMillisecond)->MinTime(5.0);
BENCHMARK(OpenSslFileMd5)->Unit(benchmark::kMillisecond)->MinTime(5.0);

}  // namespace
}  // namespace morvalin

int main(int argc, char** argv) {
  using namespace morvalin;
  // Same digest from both, or the figures mean nothing.
  TIdHashMessageDigest5 engine;
  std::string ours = engine.HashBytesAsHex(Buffer());  // in capitals, as the engine writes it
  // Lowered so that the hex compares with OpenSSL's lowercase text.
  for (char& c : ours) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  // A mismatch ends the program with status 1 before any benchmark runs.
  if (ours != bench::OpenSslMd5(Buffer())) {
    std::fprintf(stderr, "our MD5 differs from OpenSSL's\n");
    return 1;
  }
  // The names carry the min_time suffix that the registrations above give their runs. The second
  // pair sets our file hashing against our in-memory hashing.
  return bench::RunAndCompare(argc, argv,
                              {{"OurMd5Buffer/min_time:2.000", "OpenSslMd5Buffer/min_time:2.000"},
                               {"OurGetFileHash/min_time:5.000", "OurMd5Buffer/min_time:2.000"},
                               {"OurGetFileHash/min_time:5.000", "OpenSslFileMd5/min_time:5.000"}});
}
