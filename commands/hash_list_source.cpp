#include "commands/hash_list_source.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <optional>
#include <string_view>

#include "commands/texts.h"
#include "platform/errors.h"
#include "platform/trash.h"

namespace morvalin {

namespace {

// The first line names the format, so that a later version can change it.
// Then three lines for each folder; a line break or a backslash in a
// folder's name is escaped, so that every name stays on its line.
constexpr std::string_view kFirstLine = "Morvalin hash list source 1";

std::string PathIn(const std::string& listsFolder) { return listsFolder + kHashListSourceFileName; }

std::string Escaped(const std::string& name) {
  std::string text;
  for (const char c : name) {
    if (c == '\\') {
      text += "\\\\";
    } else if (c == '\n') {
      text += "\\n";
    } else if (c == '\r') {
      text += "\\r";
    } else {
      text += c;
    }
  }
  return text;
}

std::optional<std::string> Unescaped(std::string_view text) {
  std::string name;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\') {
      name += text[i];
      continue;
    }
    if (++i == text.size()) return std::nullopt;
    switch (text[i]) {
      case '\\':
        name += '\\';
        break;
      case 'n':
        name += '\n';
        break;
      case 'r':
        name += '\r';
        break;
      default:
        return std::nullopt;
    }
  }
  return name;
}

// The next line of `text` after `key`; nothing when it does not start so.
std::optional<std::string_view> TakeLine(std::string_view& text, std::string_view key) {
  const size_t end = text.find('\n');
  if (end == std::string_view::npos || !text.substr(0, end).starts_with(key)) return std::nullopt;
  const std::string_view value = text.substr(key.size(), end - key.size());
  text.remove_prefix(end + 1);
  return value;
}

std::optional<uint64_t> Number(std::optional<std::string_view> text) {
  uint64_t value = 0;
  if (!text || text->empty()) return std::nullopt;
  const auto [last, error] = std::from_chars(text->data(), text->data() + text->size(), value);
  if (error != std::errc() || last != text->data() + text->size()) return std::nullopt;
  return value;
}

std::optional<std::vector<HashListSource>> Parsed(std::string_view text) {
  if (!TakeLine(text, kFirstLine)) return std::nullopt;
  std::vector<HashListSource> sources;
  while (!text.empty()) {
    const std::optional<uint64_t> device = Number(TakeLine(text, "device "));
    const std::optional<uint64_t> inode = Number(TakeLine(text, "inode "));
    const std::optional<std::string_view> folder = TakeLine(text, "folder ");
    if (!device || !inode || !folder || folder->empty()) return std::nullopt;
    const std::optional<std::string> name = Unescaped(*folder);
    if (!name) return std::nullopt;
    sources.push_back({*name, {*device, *inode}});
  }
  if (sources.empty()) return std::nullopt;
  return sources;
}

}  // namespace

void SaveHashListSources(const std::string& listsFolder, const std::vector<HashListSource>& sources,
                         Env& env) {
  std::string text = std::string(kFirstLine) + "\n";
  for (const HashListSource& source : sources) {
    text += "device " + std::to_string(source.id.device) + "\n";
    text += "inode " + std::to_string(source.id.inode) + "\n";
    text += "folder " + Escaped(source.folder) + "\n";
  }
  const std::unique_ptr<WritableFile> file = env.NewWritableFile(PathIn(listsFolder));
  file->Write(text.data(), text.size());
  file->Commit();
}

std::vector<HashListSource> LoadHashListSources(const std::string& listsFolder, Env& env) {
  const std::string path = PathIn(listsFolder);
  const FileExistence found = env.FileExistsFollowingLinks(path);
  if (!found.exists && !found.failure) return {};
  // There, or the system cannot tell: opening it says why it cannot be read.
  const std::unique_ptr<ReadableFile> file = env.NewReadableFile(path);
  std::string text;
  char buffer[4096];
  // No record is longer; a longer file is damaged.
  constexpr size_t kLongest = size_t{1} << 20;
  while (text.size() <= kLongest) {
    const size_t got = file->Read(buffer, sizeof buffer);
    if (got == 0) break;
    text.append(buffer, got);
  }
  std::optional<std::vector<HashListSource>> sources;
  if (text.size() <= kLongest) sources = Parsed(text);
  if (!sources) {
    throw Exception("The record of the folder " + std::string(kHashListFileName) +
                    " was made from, \"" + path + "\", is damaged");
  }
  return *sources;
}

Placement OriginalsGuard::Place(Env& env, const std::string& path, std::string& error) const {
  for (const FileId& id : folders) {
    FileIdentity folder;
    static_cast<FileId&>(folder) = id;
    const Placement placement = env.PlaceInFolder(path, folder, error);
    if (placement != Placement::Outside) return placement;
  }
  return Placement::Outside;
}

bool OriginalsGuard::IsOneOf(const FileId& id) const {
  return std::find(folders.begin(), folders.end(), id) != folders.end();
}

OriginalsGuard GuardOriginals(const std::string& listsFolder, Env& env) {
  OriginalsGuard guard;
  guard.sources = LoadHashListSources(listsFolder, env);
  for (const HashListSource& source : guard.sources) {
    if (!guard.IsOneOf(source.id)) guard.folders.push_back(source.id);
    // A folder put in its place since (restored from a copy, say) holds the
    // same textures as likely as not: it is kept too.
    std::string error;
    const std::optional<FileIdentity> now = env.IdentifyPath(source.folder, error);
    if (now && !guard.IsOneOf(*now)) guard.folders.push_back(*now);
  }
  return guard;
}

}  // namespace morvalin
