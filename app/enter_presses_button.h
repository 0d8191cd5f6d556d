// Enter on a focused push button presses it, as in the Windows program and
// in every toolkit's dialogs; Qt does so only for a dialog's default button.
#pragma once

class QAbstractButton;

namespace morvalin::app {

// Return and keypad Enter click `button` while it has the focus. The filter
// lives as a child of the button.
void LetEnterPress(QAbstractButton& button);

}  // namespace morvalin::app
