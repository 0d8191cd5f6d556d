// One QApplication for all window tests, on the offscreen platform, with the
// trash pointed at a private folder so no test can reach the user's own.

#include <gtest/gtest.h>

#include <QApplication>
#include <QByteArray>

#include "support/temp_dir.h"

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  const morvalin::testing::TempDir dataHome;
  // Set before anything asks GIO for the data folder: it reads it only once.
  qputenv("XDG_DATA_HOME", QByteArray::fromStdString(dataHome.Path()));
  QApplication application(argc, argv);
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
