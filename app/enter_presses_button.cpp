#include "app/enter_presses_button.h"

#include <QAbstractButton>
#include <QEvent>
#include <QKeyEvent>
#include <QObject>

namespace morvalin::app {
namespace {

class EnterPressesButton final : public QObject {
 public:
  explicit EnterPressesButton(QAbstractButton& button) : QObject(&button), button_(button) {}

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (watched != &button_ || event->type() != QEvent::KeyPress) return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // Keypad Enter carries the keypad modifier; Ctrl+Enter and the like are
    // left to whoever wants them.
    if (!enter || (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier) return false;
    // A held key presses once, as its first press did.
    if (!key->isAutoRepeat() && button_.isEnabled()) button_.click();
    return true;
  }

 private:
  QAbstractButton& button_;
};

}  // namespace

void LetEnterPress(QAbstractButton& button) {
  button.installEventFilter(new EnterPressesButton(button));
}

}  // namespace morvalin::app
