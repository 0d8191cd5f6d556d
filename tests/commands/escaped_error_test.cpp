// What each front end shows of a failure that escaped a command: one text
// for every kind of exception, the full stop appended by the same rule, a
// cancel told apart.
#include "commands/escaped_error.h"

#include <gtest/gtest.h>

#include <exception>
#include <new>
#include <stdexcept>
#include <string>

#include "commands/texts.h"
#include "platform/errors.h"
#include "platform/trash.h"

namespace morvalin {
namespace {

std::exception_ptr CancelledAfterMoves(int64_t moved) {
  ECancelled cancelled;
  cancelled.AddNote(MovedBeforeStopText(moved));
  return std::make_exception_ptr(cancelled);
}

TEST(EscapedError, EachKindOfFailureGetsItsTextAndTheFullStopRule) {
  const struct Case {
    const char* what;
    std::exception_ptr error;
    bool cancelled;
    std::string text;
  } cases[] = {
      // The full stop follows a last character whose code is above its own.
      {"plain", std::make_exception_ptr(std::runtime_error("abc")), false, "abc."},
      {"period", std::make_exception_ptr(std::runtime_error("Already ends.")), false,
       "Already ends."},
      {"bang", std::make_exception_ptr(std::runtime_error("Shouting!")), false, "Shouting!"},
      {"bracket", std::make_exception_ptr(std::runtime_error("(in brackets)")), false,
       "(in brackets)"},
      {"blank", std::make_exception_ptr(std::runtime_error("trailing blank ")), false,
       "trailing blank "},
      {"digit", std::make_exception_ptr(std::runtime_error("digit 7")), false, "digit 7."},
      {"slash", std::make_exception_ptr(std::runtime_error("slash /")), false,
       "slash /."},  // '/' is 47, just above the full stop
      {"utf8", std::make_exception_ptr(std::runtime_error("caf\xc3\xa9")), false, "caf\xc3\xa9."},
      {"empty", std::make_exception_ptr(std::runtime_error("")), false, ""},
      // Our own exceptions with their messages.
      {"open", std::make_exception_ptr(EFOpenError("/x/HashList.db", "No such file or directory")),
       false, "Cannot open file \"/x/HashList.db\". No such file or directory."},
      {"write", std::make_exception_ptr(EWriteError()), false, "Stream write error."},
      {"our out of memory", std::make_exception_ptr(EOutOfMemory("sorting the list")), false,
       "Out of memory sorting the list."},
      // The library's out-of-memory in the user's words, not "std::bad_alloc".
      {"bad_alloc", std::make_exception_ptr(std::bad_alloc()), false, "Out of memory."},
      {"bad_array_new_length", std::make_exception_ptr(std::bad_array_new_length()), false,
       "Out of memory."},
      {"not a std::exception", std::make_exception_ptr(42), false, "Unknown error."},
      // A cancel is quiet unless something had already changed.
      {"cancel", std::make_exception_ptr(ECancelled()), true, ""},
      {"cancel after moves", CancelledAfterMoves(1), true,
       std::string("Cancelled. 1 file had already gone to the ") + kTrashName + "."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const EscapedError shown = DescribeEscapedError(c.error);
    EXPECT_EQ(shown.cancelled, c.cancelled);
    EXPECT_EQ(shown.text, c.text);
  }
}

}  // namespace
}  // namespace morvalin
