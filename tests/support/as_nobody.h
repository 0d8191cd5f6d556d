// Running part of a test as an ordinary user. Tests run as root in CI, and
// root passes permission checks that a user meets.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace morvalin::testing {

constexpr unsigned kNobody = 65534;

// Runs `body` in a child process under the user and group 65534 with no
// supplementary groups (what `setpriv --reuid=65534 --regid=65534
// --clear-groups` does), or under the current user when that is not root.
// Gives what `body` returned (an exception's message prefixed
// "exception: "), or nothing when the child could not become that user.
std::optional<std::string> RunAsNobody(const std::function<std::string()>& body);

// The command prefix that runs a program as that user ("" when this
// process is no root), or nothing when setpriv is missing.
std::optional<std::string> AsNobodyCommandPrefix();

// Lets user 65534 reach and read `path` and the folders above it up to the
// system's temporary folder (a test's temporary folder is its owner's
// alone).
void OpenToOthers(const std::string& path);

}  // namespace morvalin::testing
