#include "app/folder_chooser.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QToolButton>

#include "commands/texts.h"
#include "platform/path_text.h"

namespace morvalin::app {

namespace {

bool QtNamesExactly(const std::string& path) {
  const QByteArray bytes(path.data(), static_cast<qsizetype>(path.size()));
  return QFile::encodeName(QFile::decodeName(bytes)) == bytes;
}

}  // namespace

QString DialogStartFolder(const std::string& folder) {
  std::string path = WithoutTrailingSeparator(folder);
  while (!QtNamesExactly(path)) {
    const size_t last = path.rfind(kPathSeparator);
    path = last == std::string::npos || last == 0 ? std::string(1, kPathSeparator)
                                                  : path.substr(0, last);
  }
  return QFile::decodeName(QByteArray(path.data(), static_cast<qsizetype>(path.size())));
}

void ConfigureFolderDialog(QFileDialog& dialog, const std::string& startFolder) {
  dialog.setWindowTitle(QString::fromUtf8(kSelectDirectoryTitle));
  // Qt's own dialog rather than the desktop's, so that folder creation can be
  // switched off reliably.
  dialog.setOption(QFileDialog::DontUseNativeDialog);
  dialog.setAcceptMode(QFileDialog::AcceptOpen);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  // Read-only turns off rename and delete in the context menu and disables
  // the "New Folder" button; the button is hidden as well, which also drops
  // "New Folder" from the context menu.
  dialog.setOption(QFileDialog::ReadOnly);
  if (auto* newFolder = dialog.findChild<QToolButton*>(QStringLiteral("newFolderButton"))) {
    newFolder->setEnabled(false);
    newFolder->hide();
  }
  dialog.setDirectory(DialogStartFolder(startFolder));
}

std::string FolderFromSelection(const QString& selected) {
  const QByteArray bytes =
      QFile::encodeName(QDir::cleanPath(QFileInfo(selected).absoluteFilePath()));
  return WithoutTrailingSeparator(
      std::string(bytes.constData(), static_cast<size_t>(bytes.size())));
}

std::optional<std::string> ChooseExistingFolder(const std::string& startFolder) {
  QFileDialog dialog(QApplication::activeWindow());
  ConfigureFolderDialog(dialog, startFolder);
  dialog.setWindowModality(Qt::ApplicationModal);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  const QStringList chosen = dialog.selectedFiles();
  if (chosen.isEmpty()) return std::nullopt;
  return FolderFromSelection(chosen.first());
}

}  // namespace morvalin::app
