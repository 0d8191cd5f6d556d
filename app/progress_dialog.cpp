#include "app/progress_dialog.h"

#include <QFont>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/background_command.h"
#include "commands/texts.h"

namespace morvalin::app {

namespace {

constexpr int kRefreshMilliseconds = 250;
constexpr int kMinimumWidth = 380;  // room for the longest detail line

QLabel* MakeLabel(QWidget* parent) {
  auto* label = new QLabel(parent);
  // An empty line keeps its height, so the window does not jump.
  label->setMinimumHeight(label->fontMetrics().height());
  return label;
}

}  // namespace

ProgressDialog::ProgressDialog(QWidget& owner, BackgroundCommand& command)
    : QDialog(&owner), command_(command) {
  setObjectName(QStringLiteral("ProgressDialog"));
  setWindowTitle(QString::fromUtf8(kAppTitle));
  setWindowModality(Qt::WindowModal);
  setMinimumWidth(kMinimumWidth);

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
  layout->setSizeConstraint(QLayout::SetMinimumSize);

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
  phaseLabel->setText(cancelling_ ? QStringLiteral("Cancelling\u2026")
                                  : QString::fromStdString(text.phase));
  detailLabel->setText(QString::fromStdString(text.detail));
  remainingLabel->setText(QString::fromStdString(text.remaining));
  if (text.percent < 0) {
    progressBar->setRange(0, 0);  // busy: the total is not known yet
  } else {
    progressBar->setRange(0, 100);
    progressBar->setValue(text.percent);
  }
}

}  // namespace morvalin::app
