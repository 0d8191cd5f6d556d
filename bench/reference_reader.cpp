// The floor of a test run that reads only what can be a duplicate: opens
// every file of a list, reads its first 4 KiB, and reads the files of a
// second list whole, on several threads at once. Prints the bytes read.
//
//   reference_reader THREADS ALL_FILES DUPLICATES
// where ALL_FILES and DUPLICATES hold one path per line.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace {

std::vector<std::string> Lines(const char* path) {
  std::vector<std::string> lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fprintf(stderr, "usage: %s THREADS ALL_FILES DUPLICATES\n", argv[0]);
    return 2;
  }
  const int threads = std::atoi(argv[1]);
  const std::vector<std::string> files = Lines(argv[2]);
  const std::vector<std::string> duplicates = Lines(argv[3]);
  const std::unordered_set<std::string> whole(duplicates.begin(), duplicates.end());
  std::atomic<size_t> next{0};
  std::atomic<uint64_t> bytes{0};
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    workers.emplace_back([&] {
      std::vector<char> buffer(size_t{1} << 20);
      for (size_t i; (i = next.fetch_add(1)) < files.size();) {
        const int fd = open(files[i].c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) continue;
        const bool all = whole.count(files[i]) > 0;
        for (;;) {
          const ssize_t got = read(fd, buffer.data(), all ? buffer.size() : 4096);
          if (got <= 0) break;
          bytes += static_cast<uint64_t>(got);
          if (!all) break;
        }
        close(fd);
      }
    });
  }
  for (std::thread& worker : workers) worker.join();
  std::printf("%llu\n", static_cast<unsigned long long>(bytes.load()));
  return 0;
}
