// The exceptions the program raises. Their messages are the ones the user
// sees in the error box, so each class builds its own text.
#pragma once

#include <stdexcept>
#include <string>

namespace morvalin {

// Base of every error the program reports to the user.
class Exception : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;

  const char* what() const noexcept override {
    return noted_.empty() ? std::runtime_error::what() : noted_.c_str();
  }
  // Adds a sentence to the message, about what the command had done before
  // it stopped.
  void AddNote(const std::string& sentence) {
    std::string text = what();
    text += !text.empty() && text.back() == '.' ? " " : ". ";
    noted_ = text + sentence;
  }
  bool HasNote() const { return !noted_.empty(); }

 private:
  std::string noted_;
};

// A file could not be opened for reading.
class EFOpenError : public Exception {
 public:
  // `fullPath` is the absolute, normalised name; `systemText` the trimmed
  // system description (see SystemErrorText).
  EFOpenError(const std::string& fullPath, const std::string& systemText)
      : Exception("Cannot open file \"" + fullPath + "\". " + systemText) {}
};

// A file could not be created (or replaced).
class EFCreateError : public Exception {
 public:
  EFCreateError(const std::string& fullPath, const std::string& systemText)
      : Exception("Cannot create file \"" + fullPath + "\". " + systemText) {}
};

// Writing stopped making progress, e.g. because the disk is full.
class EWriteError : public Exception {
 public:
  EWriteError() : Exception("Stream write error") {}
  // The file being written and the system's reason, after the same first
  // words.
  EWriteError(const std::string& fullPath, const std::string& systemText)
      : Exception("Stream write error in file \"" + fullPath + "\". " + systemText) {}
};

// Reading a file that was open failed part-way. Carries the path so the user
// knows which file could not be read.
class EReadError : public Exception {
 public:
  EReadError(const std::string& fullPath, const std::string& systemText)
      : Exception("Cannot read file \"" + fullPath + "\". " + systemText) {}
};

// Memory ran out: the platform's own words, then what was being done.
class EOutOfMemory : public Exception {
 public:
  EOutOfMemory() : Exception(kText) {}
  explicit EOutOfMemory(const std::string& doing) : Exception(std::string(kText) + " " + doing) {}
  static constexpr const char* kText = "Out of memory";
};

// The user cancelled a running command. Front ends treat it as a quiet stop.
class ECancelled : public Exception {
 public:
  ECancelled() : Exception("Cancelled") {}
};

}  // namespace morvalin
