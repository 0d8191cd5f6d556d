// The least reading a test run that passes files over by size and first bytes
// can do: find every *.dds file below a folder as the search does (folders
// beginning with "." passed over; up to 32 folders listed at once), open each, read its first 4
// KiB, and read the files named in a list (the duplicates, one path a line) whole. Many files are
// read at once, as a fast disk wants; read-ahead only for the files read whole. Prints the files
// opened, the duplicates read whole and the bytes read, for bench/cache_runs to time.
//
// With --opens-only, the least a warm repeat over an unchanged tree can do, where every digest
// comes from the cache but each file must still be opened: the same search, and each texture
// opened in its folder as it is listed, its status taken and the shared lock taken that the
// program's reader takes; nothing read. What a run adds (starting the process, the cache, writing
// the report) is left out.
//
// Usage: bench_floor_reader FOLDER DUPLICATES_LIST [JOBS]
//        bench_floor_reader --opens-only FOLDER [JOBS]
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_set>
#include <vector>

namespace {

constexpr size_t kPrefixBytes = 4096;
constexpr size_t kChunkBytes = 1 << 20;

bool IsTexture(const char* name) {
  const size_t length = std::strlen(name);
  if (length < 4) return false;
  const char* ext = name + length - 4;
  return ext[0] == '.' && std::tolower(static_cast<unsigned char>(ext[1])) == 'd' &&
         std::tolower(static_cast<unsigned char>(ext[2])) == 'd' &&
         std::tolower(static_cast<unsigned char>(ext[3])) == 's';
}

struct Totals {
  std::atomic<uint64_t> bytes{0};
  std::atomic<uint64_t> whole{0};
  std::atomic<uint64_t> opened{0};
  std::atomic<bool> failed{false};
};

// Opens `name` in the folder being listed as the program's reader opens a
// texture: its status and the shared lock taken, nothing read.
void OpenFile(int folder, const char* name, const std::string& path, Totals& totals) {
  const int fd = openat(folder, name, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  struct stat info {};
  struct flock lock {};
  lock.l_type = F_RDLCK;
  lock.l_whence = SEEK_SET;
  if (fd < 0 || fstat(fd, &info) != 0 || fcntl(fd, F_OFD_SETLK, &lock) != 0) {
    std::fprintf(stderr, "bench_floor_reader: %s: %s\n", path.c_str(), std::strerror(errno));
    totals.failed = true;
  }
  if (fd >= 0) close(fd);
  ++totals.opened;
}

// Lists one folder: its textures into `found` (given `openHere`, each opened
// there and then instead), its subfolders into `subfolders`.
void ListFolder(const std::string& folder, std::vector<std::string>& found,
                std::vector<std::string>& subfolders, Totals* openHere) {
  DIR* dir = opendir(folder.c_str());
  if (dir == nullptr) return;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;  // ".", ".." and hidden folders
    const std::string path = folder + "/" + entry->d_name;
    unsigned char type = entry->d_type;
    if (type == DT_UNKNOWN) {
      struct stat info {};
      if (lstat(path.c_str(), &info) != 0) continue;
      type = S_ISDIR(info.st_mode) ? DT_DIR : S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN;
    }
    if (type == DT_DIR)
      subfolders.push_back(path);
    else if (type == DT_REG && IsTexture(entry->d_name) && openHere != nullptr)
      OpenFile(dirfd(dir), entry->d_name, path, *openHere);
    else if (type == DT_REG && IsTexture(entry->d_name))
      found.push_back(path);
  }
  closedir(dir);
}

// The folders are listed `jobs` at a time, as a search that reads folders
// ahead does; the order of what is found does not matter here.
std::vector<std::string> FindTextures(const std::string& root, int jobs, Totals* openHere) {
  std::mutex mutex;
  std::condition_variable work;
  std::vector<std::string> waiting = {root};
  std::vector<std::string> found;
  int listing = 0;
  std::vector<std::thread> threads;
  threads.reserve(static_cast<size_t>(jobs));
  for (int j = 0; j < jobs; ++j) {
    threads.emplace_back([&] {
      std::unique_lock lock(mutex);
      for (;;) {
        work.wait(lock, [&] { return !waiting.empty() || listing == 0; });
        if (waiting.empty()) break;
        const std::string folder = std::move(waiting.back());
        waiting.pop_back();
        ++listing;
        lock.unlock();
        std::vector<std::string> files;
        std::vector<std::string> subfolders;
        ListFolder(folder, files, subfolders, openHere);
        lock.lock();
        --listing;
        found.insert(found.end(), files.begin(), files.end());
        waiting.insert(waiting.end(), subfolders.begin(), subfolders.end());
        work.notify_all();
      }
      work.notify_all();
    });
  }
  for (std::thread& thread : threads) thread.join();
  std::sort(found.begin(), found.end());
  return found;
}

std::unordered_set<std::string> ReadList(const char* path) {
  std::unordered_set<std::string> lines;
  std::ifstream in(path, std::ios::binary);
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) lines.insert(line);
  }
  return lines;
}

void ReadFile(const std::string& path, bool whole, std::vector<char>& buffer, Totals& totals) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "bench_floor_reader: %s: %s\n", path.c_str(), std::strerror(errno));
    totals.failed = true;
    return;
  }
  // Without read-ahead a 4 KiB read fetches 4 KiB, not the kernel's window.
  posix_fadvise(fd, 0, 0, whole ? POSIX_FADV_SEQUENTIAL : POSIX_FADV_RANDOM);
  uint64_t read_bytes = 0;
  const size_t first = whole ? buffer.size() : kPrefixBytes;
  for (size_t want = first;; want = buffer.size()) {
    const ssize_t got = read(fd, buffer.data(), want);
    if (got <= 0) break;
    read_bytes += static_cast<uint64_t>(got);
    if (!whole) break;
  }
  close(fd);
  totals.bytes += read_bytes;
  if (whole) ++totals.whole;
}

}  // namespace

int main(int argc, char** argv) {
  const bool opensOnly = argc > 1 && std::strcmp(argv[1], "--opens-only") == 0;
  const int first = opensOnly ? 2 : 1;
  const int fixed = 3;  // the arguments before JOBS, the program's name included
  if (argc < fixed || argc > fixed + 1) {
    std::fprintf(stderr,
                 "usage: %s FOLDER DUPLICATES_LIST [JOBS]\n       %s --opens-only FOLDER [JOBS]\n",
                 argv[0], argv[0]);
    return 2;
  }
  std::string root = argv[first];
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  const int jobs = argc == fixed + 1 ? std::max(1, std::atoi(argv[fixed])) : 32;
  Totals totals;
  if (opensOnly) {
    FindTextures(root, jobs, &totals);
    std::printf("%llu 0 0\n", static_cast<unsigned long long>(totals.opened.load()));
    return totals.failed ? 1 : 0;
  }
  const std::unordered_set<std::string> duplicates = ReadList(argv[2]);
  const std::vector<std::string> files = FindTextures(root, std::min(jobs, 32), nullptr);

  std::atomic<size_t> next{0};
  std::vector<std::thread> workers;
  workers.reserve(static_cast<size_t>(jobs));
  for (int j = 0; j < jobs; ++j) {
    workers.emplace_back([&] {
      std::vector<char> buffer(kChunkBytes);
      for (size_t i = next++; i < files.size(); i = next++)
        ReadFile(files[i], duplicates.count(files[i]) != 0, buffer, totals);
    });
  }
  for (std::thread& worker : workers) worker.join();

  std::printf("%zu %llu %llu\n", files.size(), static_cast<unsigned long long>(totals.whole.load()),
              static_cast<unsigned long long>(totals.bytes.load()));
  if (totals.whole != duplicates.size()) {
    std::fprintf(stderr, "bench_floor_reader: %llu of the %zu listed files found below %s\n",
                 static_cast<unsigned long long>(totals.whole.load()), duplicates.size(),
                 root.c_str());
    return 1;
  }
  return totals.failed ? 1 : 0;
}
