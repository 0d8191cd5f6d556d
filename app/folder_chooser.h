// The directory chooser both commands use to ask for the folder to work on.
#pragma once

#include <QString>
#include <optional>
#include <string>

class QFileDialog;

namespace morvalin::app {

// Asks for an existing folder, opening at `startFolder`. Returns its absolute
// path without a trailing separator (the root keeps "/"), or nothing when the
// user cancels.
std::optional<std::string> ChooseExistingFolder(const std::string& startFolder);

// Makes `dialog` the chooser: captioned "Select Directory", folders only,
// existing ones only, and no way to create, rename or delete anything.
void ConfigureFolderDialog(QFileDialog& dialog, const std::string& startFolder);

// The folder the chooser opens at: `folder` without its trailing separator.
// Qt cannot name a folder whose path is not valid UTF-8, so such a path is
// cut back to its nearest ancestor that Qt can name.
QString DialogStartFolder(const std::string& folder);

// The chosen folder as bytes: absolute, cleaned, no trailing separator except
// for the root.
std::string FolderFromSelection(const QString& selected);

}  // namespace morvalin::app
