// The Windows program keeps no cache: every file is read in full.
#include "commands/command_cache.h"

namespace morvalin {

struct CommandCache::State {};

CommandCache::CommandCache(const DigestSettings&, const std::string&, Env&) {}
CommandCache::~CommandCache() = default;
void CommandCache::UseList(const TStringList&, const LineLookup*) {}
ReadShortcuts* CommandCache::Shortcuts() { return nullptr; }
std::string CommandCache::WhyReadingEverything() { return {}; }
void CommandCache::Commit() {}
void CommandCache::TellProblem(FrontEnd&) {}

}  // namespace morvalin
