#include "store/sorted_digests.h"

#include <algorithm>

#include "platform/collation.h"
#include "store/in_chunks.h"

namespace morvalin {

namespace {

// Bytes written at a time: the list's text is never held whole.
constexpr size_t kWriteChunk = size_t{8} << 20;

}  // namespace

SortedDigests::SortedDigests(std::vector<HashList::Digest> digests) : digests_(std::move(digests)) {
  std::sort(digests_.begin(), digests_.end());
  digests_.erase(std::unique(digests_.begin(), digests_.end()), digests_.end());
  digests_.shrink_to_fit();
  // Different digests are different one-case texts, so none collate equal;
  // each pair of neighbours collating ascending means the whole order is
  // the collated one, as in most locales.
  const bool collated = digests_.size() < 2 ||
                        InChunks(digests_.size() - 1, [this](size_t begin, size_t end, size_t) {
                          for (size_t i = begin; i < end; ++i) {
                            if (CompareLines(HashList::DigestText(digests_[i]),
                                             HashList::DigestText(digests_[i + 1])) >= 0)
                              return false;
                          }
                          return true;
                        });
  if (collated) return;
  for (const HashList::Digest& digest : digests_) lines_.Add(HashList::DigestText(digest));
  std::vector<HashList::Digest>().swap(digests_);
  SortUnique(lines_);
  asLines_ = true;
}

int SortedDigests::Count() const {
  return asLines_ ? lines_.Count() : static_cast<int>(digests_.size());
}

void SortedDigests::SaveToFile(const std::string& fileName, Env& env) const {
  if (asLines_) {
    lines_.SaveToFile(fileName, env);
    return;
  }
  // Digests are ASCII, the same bytes in every code page.
  const std::unique_ptr<WritableFile> writer = env.NewWritableFile(fileName);
  std::string text;
  text.reserve(std::min(kWriteChunk, digests_.size() * 34));
  for (const HashList::Digest& digest : digests_) {
    text += HashList::DigestText(digest);
    text += "\r\n";
    if (text.size() + 34 > kWriteChunk) {
      writer->Write(text.data(), text.size());
      text.clear();
    }
  }
  if (!text.empty()) writer->Write(text.data(), text.size());
  writer->Sync();
  writer->Commit();
}

}  // namespace morvalin
