// The store's side of a long hash list, one step a process so that each
// step's time and peak memory can be taken from outside:
//   hash_list_tool write COUNT FILE         COUNT random digests, one a line,
//                                           unsorted, with repeats (input of
//                                           the sorts below)
//   hash_list_tool sort-digests IN OUT      IN's digests sorted, repeats
//                                           dropped, written as a new hash
//                                           list is (SortedDigests)
//   hash_list_tool sort-lines IN OUT        the same through a string list
//                                           (SortUnique, SaveToFile)
//   hash_list_tool load FILE                FILE read as a scan reads it
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "store/hash_list.h"
#include "store/sorted_digests.h"
#include "store/string_list.h"

namespace {

int Usage() {
  std::fputs(
      "usage: hash_list_tool write COUNT FILE | sort-digests IN OUT | sort-lines IN OUT | "
      "load FILE\n",
      stderr);
  return 2;
}

int Write(long count, const char* path) {
  std::FILE* out = std::fopen(path, "wb");
  if (out == nullptr) return 1;
  std::mt19937_64 random(1321);
  std::vector<morvalin::HashList::Digest> some;
  for (long i = 0; i < count; ++i) {
    // One line in a hundred repeats an earlier one.
    morvalin::HashList::Digest digest = {random(), random()};
    if (i % 100 == 99 && !some.empty()) digest = some[random() % some.size()];
    if (i % 1000 == 0) some.push_back(digest);
    const std::string line = morvalin::HashList::DigestText(digest) + "\r\n";
    std::fwrite(line.data(), 1, line.size(), out);
  }
  return std::fclose(out) == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace morvalin;
  if (argc < 3) return Usage();
  const std::string step = argv[1];
  try {
    if (step == "write" && argc == 4) return Write(std::atol(argv[2]), argv[3]);
    if (step == "load" && argc == 3) {
      HashList list;
      list.LoadFromFile(argv[2]);
      std::printf("%d lines\n", list.Count());
      return 0;
    }
    if (step == "sort-digests" && argc == 4) {
      // The digests in hand as a new list's are: values, one per file.
      std::vector<HashList::Digest> digests;
      std::FILE* in = std::fopen(argv[2], "rb");
      if (in == nullptr) return 1;
      std::vector<char> block(34 << 16);
      size_t got = 0;
      while ((got = std::fread(block.data(), 1, block.size(), in)) >= 34) {
        for (size_t at = 0; at + 34 <= got; at += 34) {
          HashList::Digest digest;
          if (!HashList::ParseLowerDigest(std::string_view(block.data() + at, 32), digest))
            return 1;
          digests.push_back(digest);
        }
      }
      std::fclose(in);
      const SortedDigests sorted(std::move(digests));
      sorted.SaveToFile(argv[3]);
      std::printf("%d distinct\n", sorted.Count());
      return 0;
    }
    if (step == "sort-lines" && argc == 4) {
      TStringList lines;
      lines.LoadFromFile(argv[2]);
      SortUnique(lines);
      lines.SaveToFile(argv[3]);
      std::printf("%d distinct\n", lines.Count());
      return 0;
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return Usage();
}
