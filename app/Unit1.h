// The main window: a status label and the three command buttons.
#pragma once

#include <QWidget>
#include <memory>
#include <string>

#include "app/dialogs.h"
#include "platform/data_folder.h"

class QLabel;
class QPushButton;

namespace morvalin {
class Env;
}

// The program folder: the running executable's folder, ending in the
// separator. Set by FormCreate before anything that can fail.
extern std::string AppPath;

class TForm1 : public QWidget {
  Q_OBJECT

 public:
  // The program's main window: the executable's folder and the real boxes.
  explicit TForm1(QWidget* parent = nullptr);
  // `exeName` stands in for the running executable's path and `dialogs`
  // answers every box, so the window can run without a user.
  TForm1(std::string exeName, morvalin::app::Dialogs& dialogs, QWidget* parent = nullptr);
  // The same, the commands reaching the files through `env` (which must
  // outlive the window), so that a test can hold a read back.
  TForm1(std::string exeName, morvalin::app::Dialogs& dialogs, morvalin::Env& env,
         QWidget* parent = nullptr);
  ~TForm1() override;

  QPushButton* Button1 = nullptr;
  QPushButton* Button2 = nullptr;
  QPushButton* Button3 = nullptr;
  QLabel* Label1 = nullptr;

  // "Make new hash list".
  void Button1Click(QObject* Sender);
  // Fixes AppPath and shows the record count of the hash list.
  void FormCreate(QObject* Sender);
  // "Test run" and "Move all dups to recycle bin": the mode follows Sender.
  void Button2Click(QObject* Sender);

 private:
  TForm1(std::string exeName, std::unique_ptr<morvalin::app::Dialogs> ownDialogs,
         morvalin::app::Dialogs* dialogs, morvalin::Env& env, QWidget* parent);
  void CreateControls();
  void ConnectHandlers();

  std::string exeName_;
  // Where the lists live and the chooser opens; fixed with AppPath.
  morvalin::DataFolders dataFolders_;
  std::unique_ptr<morvalin::app::Dialogs> ownDialogs_;
  morvalin::app::Dialogs* dialogs_;
  morvalin::Env* env_;
};

// The one instance, the main window.
extern TForm1* Form1;
