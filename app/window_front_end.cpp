/*
 * Puts text into a Qt label, converting from UTF-8, then fits the label to it.
 */
#include "app/window_front_end.h"

#include <QLabel>
#include <QString>

namespace morvalin::app {

void ShowStatusText(QLabel& label, const std::string& text) {
  label.setText(QString::fromStdString(text));
  label.adjustSize();
}

}  // namespace morvalin::app
