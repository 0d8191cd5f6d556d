#include "app/progress_dialog.h"

#include <QFont>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "app/background_command.h"
#include "commands/texts.h"

namespace morvalin::app {

namespace {

constexpr int kRefreshMilliseconds = 250;
constexpr int kMinimumWidth = 380;
// About the longest detail line a large run shows; the window is made wide
// enough for it once, so that it keeps one width (and its place over the
// main window) from the search to the end.
constexpr const char* kLongestDetail = "888888 of 888888 textures, 88.8 GB of 88.8 GB, 888 MB/s";

QLabel* MakeLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  // An empty line keeps its height, so the window does not jump; the text
  // never asks for more width than the window has (it is elided instead).
  label->setMinimumHeight(label->fontMetrics().height());
  label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
  return label;
}

// Shows `text` whole where it fits the label, else cut with an ellipsis and
// whole in the tool tip.
void SetFittedText(QLabel* label, int width, const QString& text) {
  const QString fitted = label->fontMetrics().elidedText(text, Qt::ElideRight, width);
  label->setText(fitted);
  label->setToolTip(fitted == text ? QString() : text);
}

}  // namespace

ProgressDialog::ProgressDialog(QWidget& owner, BackgroundCommand& command)
    : QDialog(&owner), command_(command) {
  setObjectName(QStringLiteral("ProgressDialog"));
  setWindowTitle(QString::fromUtf8(kAppTitle));
  setWindowModality(Qt::WindowModal);

  phaseLabel = MakeLabel(this);
  QFont bold = phaseLabel->font();
  bold.setBold(true);
  phaseLabel->setFont(bold);
  detailLabel = MakeLabel(this);
  remainingLabel = MakeLabel(this);
  progressBar = new QProgressBar(this);
  progressBar->setTextVisible(true);
  cancelButton = new QPushButton(QStringLiteral("Cancel"), this);
  // Enter must not stop a long command by accident.
  cancelButton->setAutoDefault(false);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(cancelButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(phaseLabel);
  layout->addWidget(detailLabel);
  layout->addWidget(remainingLabel);
  layout->addWidget(progressBar);
  layout->addLayout(buttons);

  // One size for the whole run: the texts change, the window does not.
  const QMargins margins = layout->contentsMargins();
  textWidth_ = std::max(kMinimumWidth - margins.left() - margins.right(),
                        detailLabel->fontMetrics().horizontalAdvance(kLongestDetail));
  setFixedSize(textWidth_ + margins.left() + margins.right(), layout->sizeHint().height());

  connect(cancelButton, &QPushButton::clicked, this, &ProgressDialog::Cancel);
  connect(&command_, &BackgroundCommand::ended, this, &ProgressDialog::accept);
  connect(&refreshTimer_, &QTimer::timeout, this, &ProgressDialog::Refresh);
  refreshTimer_.start(kRefreshMilliseconds);
  Refresh();
}

ProgressDialog::~ProgressDialog() = default;

void ProgressDialog::Run() {
  if (!command_.Ended()) exec();
}

void ProgressDialog::reject() { Cancel(); }

void ProgressDialog::Cancel() {
  if (cancelling_ || command_.Ended()) return;
  cancelling_ = true;
  command_.RequestCancel();
  cancelButton->setEnabled(false);
  Refresh();
}

void ProgressDialog::Refresh() {
  const ProgressText text =
      describer_.Describe(command_.Progress(), ProgressDescriber::Clock::now());
  SetFittedText(
      phaseLabel, textWidth_,
      cancelling_ ? QStringLiteral("Cancelling\u2026") : QString::fromStdString(text.phase));
  SetFittedText(detailLabel, textWidth_, QString::fromStdString(text.detail));
  SetFittedText(remainingLabel, textWidth_, QString::fromStdString(text.remaining));
  if (text.percent < 0) {
    progressBar->setRange(0, 0);  // busy: the total is not known yet
  } else {
    progressBar->setRange(0, 100);
    progressBar->setValue(text.percent);
  }
}

}  // namespace morvalin::app
