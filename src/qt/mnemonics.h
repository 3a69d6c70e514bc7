// The mnemonics of a window ("Pay &To:" answers Alt+T): a form repeated on one page, such as the
// send page's recipients, shows its mnemonics only once, so that each key of the window leads to
// one place. GUI thread.
#ifndef ZORVANE_QT_MNEMONICS_H
#define ZORVANE_QT_MNEMONICS_H

#include <QString>

class QWidget;

namespace GUIUtil {

// The text as shown without its mnemonic: "Pay &To:" gives "Pay To:", "&&" stays one "&".
QString withoutMnemonic(const QString& text);

// Shows or hides the mnemonic of every label and button under root. The first call remembers each
// widget's text; showing them again restores it.
void setMnemonicsShown(QWidget& root, bool fShown);

} // namespace GUIUtil

#endif // ZORVANE_QT_MNEMONICS_H
