// The progress window of a command running on a worker thread: its phase,
// counts, rate and time left, and a way to cancel it.
#pragma once

#include <QDialog>
#include <QTimer>

#include "commands/progress_text.h"

class QLabel;
class QProgressBar;
class QPushButton;

namespace morvalin::app {

class BackgroundCommand;

class ProgressDialog final : public QDialog {
  Q_OBJECT

 public:
  // Window-modal over `owner`, so the main window takes no input while the
  // command runs; closes itself once the command has ended.
  ProgressDialog(QWidget& owner, BackgroundCommand& command);
  ~ProgressDialog() override;

  // Shows the window and returns once the command has ended; at once if it
  // already has.
  void Run();

  // Esc and the close box cancel the command; the window stays until the
  // command has stopped.
  void reject() override;

  QLabel* phaseLabel = nullptr;
  QLabel* detailLabel = nullptr;
  QLabel* remainingLabel = nullptr;
  QProgressBar* progressBar = nullptr;
  QPushButton* cancelButton = nullptr;

 private:
  void Cancel();
  void Refresh();

  BackgroundCommand& command_;
  ProgressDescriber describer_;
  QTimer refreshTimer_;
  int textWidth_ = 0;  // the room of each line of text
  bool cancelling_ = false;
};

}  // namespace morvalin::app
