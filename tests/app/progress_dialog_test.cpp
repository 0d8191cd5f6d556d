// The progress window and the worker under it, with stand-in commands whose
// pace the test sets: what the window shows in each phase, the ways to
// cancel, and what reaches the GUI thread once the command has ended.

#include "app/progress_dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <atomic>
#include <cstdlib>
#include <semaphore>
#include <string>
#include <thread>
#include <vector>

#include "app/background_command.h"
#include "platform/errors.h"
#include "ticker.h"

namespace {

using morvalin::CommandPhase;
using morvalin::FrontEnd;
using morvalin::app::BackgroundCommand;
using morvalin::app::ProgressDialog;
using morvalin::app::testing::Ticker;
using namespace std::chrono_literals;

// The GUI side of a finished command: what it was given, and on which thread.
class RecordingFrontEnd final : public FrontEnd {
 public:
  // These two vectors run in parallel: for each call, calls holds what was shown and threads holds
  // the thread that showed it.
  std::vector<std::string> calls;
  std::vector<std::thread::id> threads;

  void ShowNotice(const std::string& text) override { Record("notice " + text); }
  void ShowWarning(const std::string& text) override { Record("warning " + text); }
  void SetStatusText(const std::string& text) override { Record("status " + text); }

 private:
  void Record(std::string call) {
    calls.push_back(std::move(call));
    threads.push_back(std::this_thread::get_id());
  }
};

std::string Text(const QLabel* label) { return label->text().toStdString(); }

// Runs once with a command that succeeds and once with one that throws after its three calls.
// Finish must replay those calls on the calling thread in their order, and only after that rethrow
// the failure.
TEST(BackgroundCommandTest, ShowsWhatTheCommandGaveOnlyWhenFinishedInItsOrderThenRethrows) {
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "failing command" : "command that succeeds");
    std::thread::id workerThread;
    BackgroundCommand command([&](FrontEnd& ui) {
      workerThread = std::this_thread::get_id();
      ui.SetStatusText("Current hash list: 2 records");
      ui.ShowNotice("Done!");
      ui.ShowWarning("1 of 2 duplicates stayed in place");
      // This is thrown after the three calls, so the check below also shows that output given
      // before a failure is kept.
      if (fails) throw morvalin::EWriteError();
    });
    // Waits at most ten seconds for the worker to end; Finish is called only afterwards.
    ASSERT_TRUE(command.WaitFor(10s));
    EXPECT_TRUE(command.Ended());

    RecordingFrontEnd gui;
    EXPECT_TRUE(gui.calls.empty()) << "nothing is shown from the worker";
    if (fails) {
      EXPECT_THROW(command.Finish(gui), morvalin::EWriteError);
    } else {
      EXPECT_NO_THROW(command.Finish(gui));
    }

    EXPECT_NE(workerThread, std::this_thread::get_id());
    EXPECT_EQ(gui.calls,
              (std::vector<std::string>{"status Current hash list: 2 records", "notice Done!",
                                        "warning 1 of 2 duplicates stayed in place"}))
        << "what came before the failure is still shown, in its order";
    // All three calls landed on the test thread, where Finish ran, not on the worker thread
    // recorded above.
    EXPECT_EQ(gui.threads, (std::vector<std::thread::id>(3, std::this_thread::get_id())));
  }
}

// The commands reset their monitor as they begin; a cancel that came
// earlier must not be lost in that reset.
TEST(BackgroundCommandTest, ACancelBeforeTheCommandBeginsStopsItBeforeItDoesAnything) {
  // Holds the worker back until RequestCancel has been called, so the cancel surely comes before
  // the command's Reset.
  std::binary_semaphore mayStart(0);
  bool worked = false;
  BackgroundCommand command([&](FrontEnd& ui) {
    mayStart.acquire();
    ui.Monitor().Reset();
    ui.Monitor().ThrowIfCancelled();
    worked = true;
  });
  command.RequestCancel();
  mayStart.release();
  RecordingFrontEnd gui;
  EXPECT_THROW(command.Finish(gui), morvalin::ECancelled);
  EXPECT_FALSE(worked);
  EXPECT_TRUE(gui.calls.empty());
}

// The owner is shown at 300 by 200 so that the dialog has a visible parent to be modal to and to
// centre over.
class ProgressDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    owner_.resize(300, 200);
    owner_.show();
  }
  QWidget owner_;
};

// A stand-in command that searches, then digests until it is let go.
TEST_F(ProgressDialogTest, ShowsEachPhaseAndClosesItselfWhenTheCommandEnds) {
  // The two semaphores hold the worker at the end of each phase until the ticker has checked what
  // the window shows in that phase.
  std::binary_semaphore mayDigest(0);
  std::binary_semaphore mayEnd(0);
  BackgroundCommand command([&](FrontEnd& ui) {
    morvalin::CommandMonitor& monitor = ui.Monitor();
    monitor.Reset();
    monitor.Start(CommandPhase::Searching);
    // The expected detail is "2 folders, 5 textures found": two calls count two folders, and the
    // last argument is shown as it stands (5, not 3 + 5 = 8).
    monitor.FolderSearched(3);
    monitor.FolderSearched(5);
    mayDigest.acquire();
    // With 1,000,000 of 4,000,000 bytes read and one file done, the bar must read at least 25 and
    // the detail must begin "1 of 4 textures, ".
    monitor.StartDigesting(4, 4'000'000);
    monitor.BytesRead(1'000'000);
    monitor.FileDone();
    // A steady trickle of bytes, so that a rate and a time left are known.
    while (!mayEnd.try_acquire_for(10ms)) monitor.BytesRead(1'000);
  });
  ProgressDialog dialog(owner_, command);

  // Goes from 0 (searching checked) to 1 (digesting checked) to 2 (done); the stage guards make
  // each check run once.
  int stage = 0;
  std::string searchingDetail;
  std::string digestingDetail;
  // The step runs on the GUI thread from the dialog's own modal loop. The timeout releases both
  // semaphores so that the worker ends and Run returns even after a failure.
  Ticker ticker(
      [&] {
        if (stage == 0 && Text(dialog.phaseLabel) == "Searching") {
          searchingDetail = Text(dialog.detailLabel);
          EXPECT_EQ(QApplication::activeModalWidget(), &dialog);
          EXPECT_EQ(dialog.progressBar->minimum(), 0);
          EXPECT_EQ(dialog.progressBar->maximum(), 0) << "busy while the total is unknown";
          EXPECT_EQ(Text(dialog.remainingLabel), "");
          stage = 1;
          mayDigest.release();
        } else if (stage == 1 && Text(dialog.phaseLabel) == "Digesting" &&
                   !dialog.remainingLabel->text().isEmpty()) {
          // The digesting checks wait until a time left is shown, which needs the steady trickle
          // of bytes in the command.
          digestingDetail = Text(dialog.detailLabel);
          EXPECT_EQ(Text(dialog.remainingLabel).rfind("about ", 0), 0u)
              << Text(dialog.remainingLabel);
          EXPECT_EQ(dialog.progressBar->maximum(), 100);
          EXPECT_GE(dialog.progressBar->value(), 25);
          EXPECT_LT(dialog.progressBar->value(), 100);
          stage = 2;
          mayEnd.release();
        }
        // Returning true only stops the ticker; the dialog closes itself once the command ends.
        return stage == 2;
      },
      [&] {
        mayDigest.release();
        mayEnd.release();
      });
  // Blocks in the modal loop until the command ends and the window closes.
  dialog.Run();

  EXPECT_EQ(stage, 2);
  EXPECT_EQ(searchingDetail, "2 folders, 5 textures found");
  EXPECT_EQ(digestingDetail.rfind("1 of 4 textures, ", 0), 0u) << digestingDetail;
  EXPECT_TRUE(command.Ended());
  EXPECT_FALSE(dialog.isVisible());
  EXPECT_EQ(dialog.windowTitle(), "Morvalin");
  EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
  EXPECT_EQ(dialog.parentWidget(), &owner_);
  RecordingFrontEnd gui;
  EXPECT_NO_THROW(command.Finish(gui));
}

// The texts grow from "Searching" to a digest line with seven-digit counts;
// the window keeps one width, stays centred over the main window, and each
// line fits its label whole or elided.
TEST_F(ProgressDialogTest, KeepsOneWidthCentredOverTheMainWindowWithEveryLineFitting) {
  // Moves the owner away from the screen origin so that the centring check means something.
  owner_.move(120, 90);
  std::binary_semaphore mayGoOn(0);
  // An atomic, because the worker writes it and the ticker reads it on the GUI thread.
  std::atomic<int> phase = 0;
  BackgroundCommand command([&](FrontEnd& ui) {
    morvalin::CommandMonitor& monitor = ui.Monitor();
    monitor.Reset();
    monitor.Start(CommandPhase::Searching);
    monitor.FolderSearched(1);
    phase = 1;
    mayGoOn.acquire();
    // Seven-digit totals together with 1,000,000 finished files give the widest detail line,
    // "1000000 of 1234567 textures, …".
    monitor.StartDigesting(1'234'567, 1'234'000'000'000);
    for (int i = 0; i < 1'000'000; ++i) monitor.FileDone();
    monitor.BytesRead(1'000'000'000'000);
    phase = 2;
    while (!mayGoOn.try_acquire_for(5ms)) monitor.BytesRead(50'000'000);
    monitor.Start(CommandPhase::Writing);
    phase = 3;
    // Holds the command in the Writing phase until the ticker lets it end.
    mayGoOn.acquire();
  });
  ProgressDialog dialog(owner_, command);

  std::vector<int> widths;
  std::string longestDetail;
  int seen = 0;
  Ticker ticker(
      [&] {
        // Until the window is up there is nothing to measure.
        if (!dialog.isVisible()) return false;
        widths.push_back(dialog.width());
        // Allows one pixel for integer rounding when halving the two widths.
        EXPECT_LE(std::abs(dialog.geometry().center().x() - owner_.geometry().center().x()), 1);
        EXPECT_LE(std::abs(dialog.geometry().center().y() - owner_.geometry().center().y()), 1);
        for (const QLabel* label : {dialog.phaseLabel, dialog.detailLabel, dialog.remainingLabel}) {
          EXPECT_LE(label->fontMetrics().horizontalAdvance(label->text()),
                    label->contentsRect().width())
              << Text(label);
          if (!label->toolTip().isEmpty()) {
            // A label with a tooltip has been cut, and must then end in U+2026.
            EXPECT_TRUE(label->text().endsWith(QChar(0x2026))) << "a cut line ends in an ellipsis";
          }
        }
        // Reads the phase once, since the worker may change it during this step.
        const int now = phase;
        if (now == 2 && Text(dialog.phaseLabel) == "Digesting" &&
            !dialog.remainingLabel->text().isEmpty()) {
          longestDetail = Text(dialog.detailLabel);
        }
        // Each phase is looked at over a few redraws before the next.
        if (now > seen && widths.size() > 20 * static_cast<size_t>(now)) {
          // Phase n is let go only after more than 20·n samples, for example 41 for phase 2, and
          // phase 2 also waits until a digest line with a time left has been captured.
          if (now == 2 && longestDetail.empty()) return false;
          seen = now;
          // Each release passes one acquire in the worker: the first lets digesting start, the
          // second ends the trickle, the third ends the command.
          mayGoOn.release();
        }
        return seen == 3;
      },
      [&] {
        // Three releases cover all three acquires wherever the worker is waiting.
        for (int i = 0; i < 3; ++i) mayGoOn.release();
      });
  dialog.Run();

  ASSERT_FALSE(widths.empty());
  EXPECT_GE(widths.front(), 380);
  // Every sample must match the first, through every phase and text length.
  for (int width : widths) EXPECT_EQ(width, widths.front());
  EXPECT_EQ(longestDetail.rfind("1000000 of 1234567 textures, ", 0), 0u) << longestDetail;
  RecordingFrontEnd gui;
  EXPECT_NO_THROW(command.Finish(gui));
}

// The stand-in stops a while after the cancel, as a command does at its next
// read: the window says so and stays until the command has stopped.
TEST_F(ProgressDialogTest, CancelButtonCloseBoxAndEscapeEachCancelTheCommand) {
  // Each way is tried with its own command and dialog.
  const struct {
    const char* way;
    std::function<void(ProgressDialog&)> cancel;
  } ways[] = {
      {"Cancel button",
       [](ProgressDialog& d) { QTest::mouseClick(d.cancelButton, Qt::LeftButton); }},
      {"close box", [](ProgressDialog& d) { d.close(); }},
      {"Escape", [](ProgressDialog& d) { QTest::keyClick(&d, Qt::Key_Escape); }},
  };
  for (const auto& way : ways) {
    SCOPED_TRACE(way.way);
    // Atomics, because the worker writes them while the GUI thread reads them.
    std::atomic<bool> cancelSeen = false;
    // This test is about a cancel while the command digests, so it cancels
    // only once it does.
    std::atomic<bool> digesting = false;
    BackgroundCommand command([&](FrontEnd& ui) {
      morvalin::CommandMonitor& monitor = ui.Monitor();
      monitor.Reset();
      monitor.StartDigesting(10, 10'000'000);
      digesting = true;
      // Polls every 10 ms for at most 3000 rounds, so the command gives up after about 30 seconds
      // if no cancel comes.
      for (int i = 0; i < 3000 && !monitor.CancelRequested(); ++i)
        std::this_thread::sleep_for(10ms);
      cancelSeen = monitor.CancelRequested();
      // The delay between seeing the cancel and stopping lets the ticker see the window still up,
      // showing "Cancelling…".
      std::this_thread::sleep_for(300ms);
      monitor.ThrowIfCancelled();
    });
    ProgressDialog dialog(owner_, command);
    bool cancelled = false;
    Ticker ticker(
        [&] {
          // Cancels only once the window is shown and the command has reached digesting.
          if (!dialog.isVisible() || !digesting) return false;
          way.cancel(dialog);
          EXPECT_EQ(dialog.phaseLabel->text(), QString::fromUtf8("Cancelling\u2026"));
          EXPECT_FALSE(dialog.cancelButton->isEnabled());
          EXPECT_TRUE(dialog.isVisible()) << "the window waits for the command to stop";
          cancelled = true;
          // Returning true stops the ticker, so each way cancels exactly once.
          return true;
        },
        [&] { command.RequestCancel(); });
    dialog.Run();

    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(cancelSeen);
    EXPECT_FALSE(dialog.isVisible());
    RecordingFrontEnd gui;
    // ThrowIfCancelled ends the command with ECancelled, and a cancel shows nothing to the user.
    EXPECT_THROW(command.Finish(gui), morvalin::ECancelled);
    EXPECT_TRUE(gui.calls.empty());
  }
}

}  // namespace
