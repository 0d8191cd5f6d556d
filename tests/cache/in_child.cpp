/*
 * Runs a test body in a forked child and brings back the string it returns through a pipe.
 * RunInChild blocks until the child ends and gives a result only for exit status 0. ChildHolding
 * lets the test go on while the child runs. A second pipe holds the child at readyThenWait until
 * Finish closes the test's end of it.
 */
#include "cache/in_child.h"

#include <sys/wait.h>
#include <unistd.h>

#include <exception>

namespace morvalin::testing {

namespace {

void WriteAll(int fd, const std::string& text) {
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
    // A failed write ends the child with status 3, so RunInChild gives nothing instead of a
    // partial text.
    if (wrote <= 0) _exit(3);
    done += static_cast<size_t>(wrote);
  }
}

std::string ReadAll(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t got; (got = read(fd, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<size_t>(got));
  return text;
}

std::string Run(const std::function<std::string()>& body) {
  try {
    return body();
  } catch (const std::exception& e) {
    return std::string("exception: ") + e.what();
  }
}

}  // namespace

std::optional<std::string> RunInChild(const std::function<std::string()>& body) {
  int fds[2];
  if (pipe(fds) != 0) return std::nullopt;
  const pid_t child = fork();
  if (child < 0) return std::nullopt;
  if (child == 0) {
    close(fds[0]);
    // _exit skips atexit handlers and static destructors that the child inherited from the test
    // process through fork.
    WriteAll(fds[1], Run(body));
    _exit(0);
  }
  close(fds[1]);
  std::string result = ReadAll(fds[0]);
  close(fds[0]);
  int status = 0;
  waitpid(child, &status, 0);
  // A child killed by a signal fails WIFEXITED, so any text it sent before dying is dropped.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return result;
}

ChildHolding::ChildHolding(const Body& body) {
  int down[2];
  int up[2];
  if (pipe(down) != 0) return;
  if (pipe(up) != 0) {
    close(down[0]);
    close(down[1]);
    return;
  }
  pid_ = fork();
  if (pid_ == 0) {
    close(down[1]);
    close(up[0]);
    const auto readyThenWait = [&] {
      WriteAll(up[1], "+");
      char go;
      // Nothing is ever sent down this pipe; read returns 0 once Finish closes toChild_, and only
      // then does the body go on.
      if (read(down[0], &go, 1) < 0) _exit(4);
    };
    WriteAll(up[1], Run([&] { return body(readyThenWait); }));
    _exit(0);
  }
  close(down[0]);
  close(up[1]);
  toChild_ = down[1];
  fromChild_ = up[0];
}

ChildHolding::~ChildHolding() {
  if (pid_ > 0) Finish();
}

bool ChildHolding::WaitReady() {
  char ready = 0;
  return fromChild_ >= 0 && read(fromChild_, &ready, 1) == 1 && ready == '+';
}

std::string ChildHolding::Finish() {
  if (pid_ <= 0) return "no child";
  // Closing the pipe is the child's signal to go on, and reading to end of file then waits for it
  // to finish.
  close(toChild_);
  std::string result = ReadAll(fromChild_);
  close(fromChild_);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return result;
}

}  // namespace morvalin::testing
