/*
 * Runs a test function in a forked child that, when the parent is root, drops to user and group
 * 65534, and sends the function's text back through a pipe. The parent reads to end of file, reaps
 * the child and gives nothing for any abnormal or nonzero exit. The other two helpers build a
 * setpriv prefix for shell commands and open a path's folders to others.
 */
#include "support/as_nobody.h"

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <exception>
#include <filesystem>

namespace morvalin::testing {

std::optional<std::string> RunAsNobody(const std::function<std::string()>& body) {
  int pipeFds[2];
  if (pipe(pipeFds) != 0) return std::nullopt;
  const pid_t child = fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    close(pipeFds[0]);
    // The uid is dropped last: once the process is no longer root, the group calls would be
    // refused.
    if (geteuid() == 0 &&
        (setgroups(0, nullptr) != 0 || setresgid(kNobody, kNobody, kNobody) != 0 ||
         setresuid(kNobody, kNobody, kNobody) != 0)) {
      _exit(2);
    }
    std::string result;
    try {
      result = body();
    } catch (const std::exception& e) {
      result = std::string("exception: ") + e.what();
    }
    const char* out = result.data();
    size_t left = result.size();
    while (left > 0) {
      const ssize_t wrote = write(pipeFds[1], out, left);
      if (wrote <= 0) _exit(3);
      out += wrote;
      left -= static_cast<size_t>(wrote);
    }
    _exit(0);
  }
  // Closing the parent's copy of the write end lets read reach end of file once the child exits.
  close(pipeFds[1]);
  std::string result;
  char buffer[4096];
  for (ssize_t got; (got = read(pipeFds[0], buffer, sizeof buffer)) > 0;)
    result.append(buffer, static_cast<size_t>(got));
  close(pipeFds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return result;
}

std::optional<std::string> AsNobodyCommandPrefix() {
  if (geteuid() != 0) return std::string();
  if (std::system("setpriv --version >/dev/null 2>&1") != 0) return std::nullopt;
  return "setpriv --reuid=" + std::to_string(kNobody) + " --regid=" + std::to_string(kNobody) +
         " --clear-groups ";
}

void OpenToOthers(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path top = fs::temp_directory_path();
  for (fs::path at = path; at != top && at.has_relative_path(); at = at.parent_path()) {
    fs::permissions(at, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add, ec);
  }
}

}  // namespace morvalin::testing
