/*
 * The main window puts a status label and three fixed-position buttons on screen, then reads the
 * hash list to show its record count. Every click and the creation step run through
 * RunReportingErrors, so an exception becomes an error or warning box instead of reaching Qt's
 * event loop. The public constructors all delegate to one private constructor, which either owns a
 * ModalDialogs or borrows the caller's Dialogs. FormCreate sets AppPath and dataFolders_, which
 * both commands capture, so it runs before any button can be clicked. Button2 and Button3 share
 * Button2Click, which takes its scan mode from the sender.
 */
#include "app/Unit1.h"

#include <QFont>
#include <QLabel>
#include <QPushButton>

#include "app/MyOver.h"
#include "app/background_command.h"
#include "app/enter_presses_button.h"
#include "app/error_box.h"
#include "app/window_front_end.h"
#include "commands/duplicate_scan.h"
#include "commands/make_hash_list.h"
#include "commands/texts.h"
#include "platform/program_folder.h"
#include "store/string_list.h"

// main clears this once the event loop has returned.
std::string AppPath;
TForm1* Form1 = nullptr;

namespace {

using morvalin::app::RunReportingErrors;

// Auto-default is off, so Qt does not make the button a dialog default. Enter is handled instead
// by the filter LetEnterPress installs, which the button owns as a child.
QPushButton* MakeButton(QWidget* parent, const char* name, int top, const char* caption) {
  auto* button = new QPushButton(QString::fromUtf8(caption), parent);
  button->setObjectName(QString::fromUtf8(name));
  button->setGeometry(8, top, 199, 25);
  button->setAutoDefault(false);
  morvalin::app::LetEnterPress(*button);
  return button;
}

}  // namespace

// Passes no borrowed dialogs, so dialogs_ falls back to the owned ModalDialogs.
TForm1::TForm1(QWidget* parent)
    : TForm1(morvalin::ExecutablePath(), std::make_unique<morvalin::app::ModalDialogs>(), nullptr,
             morvalin::Env::Default(), parent) {}

TForm1::TForm1(std::string exeName, morvalin::app::Dialogs& dialogs, QWidget* parent)
    : TForm1(std::move(exeName), nullptr, &dialogs, morvalin::Env::Default(), parent) {}

TForm1::TForm1(std::string exeName, morvalin::app::Dialogs& dialogs, morvalin::Env& env,
               QWidget* parent)
    : TForm1(std::move(exeName), nullptr, &dialogs, env, parent) {}

// ownDialogs_ is declared before dialogs_, so it is already filled when dialogs_ reads it. A
// borrowed pointer wins over the owned one.
TForm1::TForm1(std::string exeName, std::unique_ptr<morvalin::app::Dialogs> ownDialogs,
               morvalin::app::Dialogs* dialogs, morvalin::Env& env, QWidget* parent)
    : QWidget(parent),
      exeName_(std::move(exeName)),
      ownDialogs_(std::move(ownDialogs)),
      dialogs_(dialogs ? dialogs : ownDialogs_.get()),
      env_(&env) {
  CreateControls();
  ConnectHandlers();
  // Runs after CreateControls because it writes into Label1. A failed list read shows a box
  // instead of throwing out of the constructor.
  RunReportingErrors(*dialogs_, [this] { FormCreate(this); });
}

TForm1::~TForm1() = default;

void TForm1::CreateControls() {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QString::fromUtf8(morvalin::kAppTitle));
  // Qt picks the nearest installed face when Tahoma is missing.
  QFont font(QStringLiteral("Tahoma"));
  font.setPointSize(8);
  setFont(font);
  resize(215, 137);

  // Absolute positions and no layout: the controls stay put on resize.
  Label1 = new QLabel(QString::fromUtf8(morvalin::kStatusPrefix), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Label1->move(8, 16);
  Label1->setFocusPolicy(Qt::NoFocus);
  Label1->adjustSize();

  Button1 = MakeButton(this, "Button1", 32, "Make new hash list");
  Button2 = MakeButton(this, "Button2", 71, "Test run");
  Button3 = MakeButton(this, "Button3", 102, "Move all dups to recycle bin");
  // Label1 takes no focus, so Tab cycles through the three buttons only.
  setTabOrder(Button1, Button2);
  setTabOrder(Button2, Button3);
}

void TForm1::ConnectHandlers() {
  connect(Button1, &QPushButton::clicked, this,
          [this] { RunReportingErrors(*dialogs_, [this] { Button1Click(Button1); }); });
  // The button is captured so that Button2Click can tell the two apart by Sender.
  for (QPushButton* button : {Button2, Button3}) {
    connect(button, &QPushButton::clicked, this, [this, button] {
      RunReportingErrors(*dialogs_, [this, button] { Button2Click(button); });
    });
  }
}

void TForm1::FormCreate(QObject* /*Sender*/) {
  AppPath = morvalin::ExtractFolderWithSeparator(exeName_);
  dataFolders_ = morvalin::LocateDataFolders(AppPath);
  morvalin::TStringList list;
  list.LoadFromFile(dataFolders_.lists + morvalin::kHashListFileName, *env_);
  morvalin::app::ShowStatusText(*Label1, morvalin::RecordCountStatusText(list.Count()));
}

// Both commands run on a worker under the progress window; the folder is
// chosen here first, as the chooser is a window of the GUI thread.
void TForm1::Button1Click(QObject* /*Sender*/) {
  morvalin::app::RunCommandInBackground(
      *dialogs_, *this, *Label1, dataFolders_.chooserStart,
      [folders = dataFolders_, env = env_](morvalin::FrontEnd& ui, const std::string& folder) {
        // Runs on the worker, so a failure here comes back through Finish and the error box.
        morvalin::PrepareDataFolder(folders);
        morvalin::MakeNewHashList(ui, folder, folders.lists, morvalin::UserDigestSettings(), *env);
      });
}

void TForm1::Button2Click(QObject* Sender) {
  // Any sender but Button3, Button2 included, gives a test run.
  const morvalin::ScanMode mode =
      Sender == Button3 ? morvalin::ScanMode::Move : morvalin::ScanMode::Test;
  morvalin::app::RunCommandInBackground(*dialogs_, *this, *Label1, dataFolders_.chooserStart,
                                        [folders = dataFolders_, mode, env = env_](
                                            morvalin::FrontEnd& ui, const std::string& folder) {
                                          morvalin::PrepareDataFolder(folders);
                                          morvalin::ScanForDuplicates(
                                              ui, folder, folders.lists, mode,
                                              morvalin::UserDigestSettings(), *env);
                                        });
}
