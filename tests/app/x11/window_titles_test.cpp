// Every window and box of the program, shown on a real X server, with the
// title the window manager reads from it: the desktop shows that one, not
// the widget's, and Qt may add to it on the way.

#include <gtest/gtest.h>
#include <xcb/xcb.h>

#include <QApplication>
#include <QGuiApplication>
#include <QTest>
#include <QWidget>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <semaphore>
#include <string>

#include "app/MyOver.h"
#include "app/Unit1.h"
#include "app/application.h"
#include "app/background_command.h"
#include "app/error_box.h"
#include "app/fake_dialogs.h"
#include "app/folder_chooser.h"
#include "app/progress_dialog.h"
#include "app/ticker.h"
#include "support/temp_dir.h"

namespace {

using morvalin::app::testing::Ticker;

xcb_connection_t* Connection() {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  return x11 != nullptr ? x11->connection() : nullptr;
}

xcb_atom_t Atom(const char* name) {
  xcb_connection_t* connection = Connection();
  const xcb_intern_atom_cookie_t cookie =
      xcb_intern_atom(connection, 0, static_cast<uint16_t>(strlen(name)), name);
  xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
  const xcb_atom_t atom = reply != nullptr ? reply->atom : xcb_atom_t{XCB_ATOM_NONE};
  free(reply);
  return atom;
}

// A text property of the window as the X server holds it, "" when unset.
std::string Property(const QWidget& window, xcb_atom_t property) {
  xcb_connection_t* connection = Connection();
  const auto id = static_cast<xcb_window_t>(window.winId());
  const xcb_get_property_cookie_t cookie =
      xcb_get_property(connection, 0, id, property, XCB_GET_PROPERTY_TYPE_ANY, 0, 1024);
  xcb_get_property_reply_t* reply = xcb_get_property_reply(connection, cookie, nullptr);
  std::string value;
  if (reply != nullptr) {
    value.assign(static_cast<const char*>(xcb_get_property_value(reply)),
                 static_cast<size_t>(xcb_get_property_value_length(reply)));
  }
  free(reply);
  return value;
}

struct Titles {
  std::string wmName;     // WM_NAME, which every window manager reads
  std::string netWmName;  // _NET_WM_NAME, which the desktops prefer
};

Titles TitlesOf(const QWidget& window) {
  return {Property(window, XCB_ATOM_WM_NAME), Property(window, Atom("_NET_WM_NAME"))};
}

// Opens a modal window through `open` (which returns once it is closed),
// reads the titles of the window once it is on the screen, then closes it.
Titles TitlesOfModal(const std::function<void()>& open,
                     const std::function<void(QWidget&)>& close) {
  Titles titles;
  Ticker ticker(
      [&] {
        QWidget* window = QApplication::activeModalWidget();
        if (window == nullptr || !window->isVisible() || !QTest::qWaitForWindowExposed(window))
          return false;
        titles = TitlesOf(*window);
        close(*window);
        return true;
      },
      [] {
        if (QWidget* window = QApplication::activeModalWidget()) window->close();
      });
  open();
  return titles;
}

class WindowTitlesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(Connection(), nullptr)
        << "needs the xcb platform on an X server (QT_QPA_PLATFORM=xcb)";
  }
};

TEST_F(WindowTitlesTest, EveryWindowAndBoxCarriesItsOwnTitle) {
  const morvalin::testing::TempDir dir;
  dir.WriteFile("HashList.db", "");
  morvalin::app::testing::FakeDialogs fakeDialogs;
  TForm1 form(dir / "morvalin", fakeDialogs);
  form.show();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));

  std::binary_semaphore mayEnd(0);
  morvalin::app::BackgroundCommand command([&](morvalin::FrontEnd& ui) {
    ui.Monitor().Reset();
    mayEnd.acquire();
  });
  morvalin::app::ProgressDialog progress(form, command);

  const auto accept = [](QWidget& window) { window.close(); };
  const struct {
    const char* window;
    Titles titles;
    const char* expected;
  } cases[] = {
      {"main window", TitlesOf(form), "Morvalin"},
      {"folder chooser",
       TitlesOfModal([&] { morvalin::app::ChooseExistingFolder(dir.Path()); }, accept),
       "Select Directory"},
      {"notice box",
       TitlesOfModal([] { ShowNotice("Done! DeleteTextures.txt was created"); }, accept),
       "Morvalin"},
      {"error box",
       TitlesOfModal([] { morvalin::app::ShowErrorBox("Stream write error."); }, accept),
       "Morvalin"},
      {"progress window",
       TitlesOfModal([&] { progress.Run(); }, [&](QWidget&) { mayEnd.release(); }), "Morvalin"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.window);
    EXPECT_EQ(c.titles.wmName, c.expected);
    EXPECT_EQ(c.titles.netWmName, c.expected);
  }
}

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  morvalin::app::PrepareApplication();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
