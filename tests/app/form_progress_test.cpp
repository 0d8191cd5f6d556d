// The buttons' commands on their worker under the progress window: the main
// window stays responsive yet takes no input, and Cancel stops each command
// part-way with what was done kept and nothing more written or shown.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QWindow>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/Unit1.h"
#include "app/progress_dialog.h"
#include "fake_dialogs.h"
#include "platform/env.h"
#include "scan/digest/get_file_hash.h"
#include "support/temp_dir.h"
#include "support/trash_home.h"
#include "ticker.h"

namespace {

namespace fs = std::filesystem;
using morvalin::app::ProgressDialog;
using morvalin::app::testing::FakeDialogs;
using morvalin::app::testing::ProgressWindowOpen;
using morvalin::app::testing::Ticker;
using morvalin::testing::ReadWholeFile;
using morvalin::testing::TempDir;

// Files as the disk gives them, but for one whose second half waits until
// the test lets it come: the command is then surely inside that file when
// Cancel is clicked, however fast the machine, and has read enough of it
// to tell how long the rest would take.
class HeldBackRead final : public morvalin::EnvWrapper {
 public:
  HeldBackRead() : EnvWrapper(morvalin::Env::Default()) {}
  ~HeldBackRead() override { LetGo(); }

  void HoldBack(const std::string& path) {
    std::lock_guard lock(mutex_);
    heldPath_ = path;
    letGo_ = false;
  }
  void LetGo() {
    std::lock_guard lock(mutex_);
    letGo_ = true;
    changed_.notify_all();
  }

  std::unique_ptr<morvalin::ReadableFile> NewReadableFile(const std::string& path) override {
    std::unique_ptr<morvalin::ReadableFile> file = EnvWrapper::NewReadableFile(path);
    std::lock_guard lock(mutex_);
    if (path != heldPath_) return file;
    return std::make_unique<HeldFile>(std::move(file), *this);
  }

 private:
  class HeldFile final : public morvalin::ReadableFileWrapper {
   public:
    HeldFile(std::unique_ptr<morvalin::ReadableFile> target, HeldBackRead& env)
        : ReadableFileWrapper(std::move(target)), env_(env) {}
    size_t Read(void* buffer, size_t count) override {
      if (Position() + static_cast<int64_t>(count) > Size() / 2) {
        // Not for ever: a command that never lets the test cancel fails it.
        std::unique_lock lock(env_.mutex_);
        env_.changed_.wait_for(lock, std::chrono::seconds(60), [&] { return env_.letGo_; });
      } else {
        // The first half at a disk's pace, so that the window sees it come.
        std::this_thread::sleep_for(std::chrono::duration<double>(
            static_cast<double>(count) / static_cast<double>(kTrickleBytesPerSecond)));
      }
      return ReadableFileWrapper::Read(buffer, count);
    }

   private:
    HeldBackRead& env_;
  };

  static constexpr uint64_t kTrickleBytesPerSecond = uint64_t{16} << 20;

  std::mutex mutex_;
  std::condition_variable changed_;
  std::string heldPath_;
  bool letGo_ = true;
};

size_t CountEntries(const std::string& folder) {
  if (!fs::exists(folder)) return 0;
  return static_cast<size_t>(
      std::distance(fs::directory_iterator(folder), fs::directory_iterator()));
}

// A click as the window system delivers it, so a window that a modal one
// blocks does not get it (sending the event to the widget would bypass that).
void ClickThroughTheWindowSystem(QWidget& widget) {
  QWindow* window = widget.window()->windowHandle();
  ASSERT_NE(window, nullptr);
  QTest::mouseClick(window, Qt::LeftButton, {},
                    widget.mapTo(widget.window(), widget.rect().center()));
}

// A tree whose search order is: the three duplicates of the top folder, the
// held-back file below them, then one more duplicate further down.
struct Tree {
  explicit Tree(const TempDir& dir, const std::string& name) {
    for (const char* file : {"a1.dds", "a2.dds", "a3.dds"})
      early.push_back(dir.WriteFile(name + "/" + file, "dup"));
    held = dir.WriteFile(name + "/sub/held.dds", "");
    fs::resize_file(held, uintmax_t{64} << 20);
    late = dir.WriteFile(name + "/sub/deeper/z1.dds", "dup");
  }
  std::vector<std::string> early;
  std::string held;
  std::string late;
};

TEST(FormProgressTest, WhileACommandRunsTheWindowRespondsButTakesNoInputAndCancelStopsIt) {
  const struct {
    const char* button;
    bool moves;
  } cases[] = {{"Button1", false}, {"Button2", false}, {"Button3", true}};

  TempDir dir;
  // The huge file must be read to be stopped: a cache that knows the list's
  // content would pass it over by its size.
  const QByteArray cacheHomeBefore = qgetenv("XDG_CACHE_HOME");
  qputenv("XDG_CACHE_HOME", QByteArray::fromStdString(dir.WriteFile("no-cache-here", "")));
  const struct RestoreCacheHome {
    QByteArray value;
    ~RestoreCacheHome() {
      if (value.isNull()) {
        qunsetenv("XDG_CACHE_HOME");
      } else {
        qputenv("XDG_CACHE_HOME", value);
      }
    }
  } restoreCacheHome{cacheHomeBefore};
  const std::string hashList = morvalin::GetFileHash(dir.WriteFile("seed.dds", "dup")) + "\r\n";
  dir.WriteFile("HashList.db", hashList);
  FakeDialogs dialogs;
  HeldBackRead env;
  TForm1 form(dir / "morvalin", dialogs, env);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
  ASSERT_EQ(form.Label1->text(), "Current hash list: 1 records");

  for (const auto& c : cases) {
    SCOPED_TRACE(c.button);
    const Tree tree(dir, std::string("tree-") + c.button);
    dialogs.folderToChoose = fs::path(tree.held).parent_path().parent_path().string();
    env.HoldBack(tree.held);
    dialogs.chooserStarts.clear();
    dialogs.progressWindows = 0;
    const size_t trashedBefore = CountEntries(morvalin::testing::TrashFolder() + "/info");
    auto* button = form.findChild<QPushButton*>(c.button);
    ASSERT_NE(button, nullptr);

    int ticksWhileRunning = 0;
    bool cancelled = false;
    std::string detail;
    Ticker ticker(
        [&] {
          auto* dialog = qobject_cast<ProgressDialog*>(QApplication::activeModalWidget());
          if (!dialog) return false;
          ++ticksWhileRunning;
          bool ready = dialog->phaseLabel->text() == "Digesting" &&
                       !dialog->remainingLabel->text().isEmpty();
          for (const std::string& file : tree.early) ready = ready && fs::exists(file) != c.moves;
          if (!ready) return false;

          detail = dialog->detailLabel->text().toStdString();
          EXPECT_EQ(dialog->parentWidget(), &form);
          EXPECT_EQ(dialog->windowModality(), Qt::WindowModal);
          EXPECT_EQ(dialog->progressBar->maximum(), 100);
          // The main window is blocked: a click on a button there goes nowhere.
          // (Were it to get through, the chooser says cancel, so nothing waits.)
          dialogs.folderToChoose.reset();
          ClickThroughTheWindowSystem(*form.Button2);
          QTest::mouseClick(dialog->cancelButton, Qt::LeftButton);
          EXPECT_EQ(dialog->phaseLabel->text(), QString::fromUtf8("Cancelling\u2026"));
          env.LetGo();
          cancelled = true;
          return true;
        },
        [&] {
          if (auto* dialog = qobject_cast<ProgressDialog*>(QApplication::activeModalWidget()))
            dialog->reject();
        });
    button->click();

    ASSERT_TRUE(cancelled);
    EXPECT_GT(ticksWhileRunning, 1) << "the GUI thread handled events while the command ran";
    EXPECT_NE(detail.find(" of 5 textures, "), std::string::npos) << detail;
    EXPECT_FALSE(ProgressWindowOpen());
    EXPECT_EQ(dialogs.progressWindows, 1);
    EXPECT_EQ(dialogs.chooserStarts, std::vector<std::string>{dir.Path() + "/"})
        << "the blocked click started nothing";
    EXPECT_TRUE(dialogs.notices.empty());
    // A cancel is quiet, but for the files a move had already sent to the
    // trash, which the report then lists; never in the error box.
    EXPECT_TRUE(dialogs.errors.empty()) << dialogs.errors[0];
    if (c.moves) {
      EXPECT_EQ(dialogs.warnings,
                std::vector<std::string>{"Cancelled. 3 files had already gone to the trash; "
                                         "DeleteTextures.txt lists the 3 duplicates found before "
                                         "the stop."});
      std::vector<std::string> early = tree.early;
      std::sort(early.begin(), early.end());
      std::string listed;
      for (const std::string& file : early) listed += file + "\r\n";
      EXPECT_EQ(ReadWholeFile(dir / "DeleteTextures.txt"), listed);
      fs::remove(dir / "DeleteTextures.txt");
    } else {
      EXPECT_TRUE(dialogs.warnings.empty()) << dialogs.warnings[0];
    }
    dialogs.warnings.clear();
    EXPECT_EQ(form.Label1->text(), "Current hash list: 1 records");
    EXPECT_EQ(ReadWholeFile(dir / "HashList.db"), hashList);
    EXPECT_FALSE(fs::exists(dir / "DeleteTextures.txt"));
    for (const std::string& file : tree.early) EXPECT_EQ(fs::exists(file), !c.moves) << file;
    EXPECT_EQ(CountEntries(morvalin::testing::TrashFolder() + "/info"),
              trashedBefore + (c.moves ? 3 : 0))
        << "the files moved before the cancel stay in the trash";
    EXPECT_TRUE(fs::exists(tree.held));
    EXPECT_TRUE(fs::exists(tree.late)) << "nothing after the cancel is moved";
  }

  // The same click reaches the window once no command runs, so the check
  // above could have failed.
  dialogs.chooserStarts.clear();
  ClickThroughTheWindowSystem(*form.Button2);
  EXPECT_EQ(dialogs.chooserStarts.size(), 1u);
}

}  // namespace
