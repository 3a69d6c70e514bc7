#include "qt/mnemonics.h"

#include <QAbstractButton>
#include <QLabel>
#include <QVariant>
#include <QWidget>

namespace {

// Where a widget keeps the text with its mnemonic while it shows the text without.
const char* const MNEMONIC_TEXT = "zorvaneMnemonicText";

// Only a label with a buddy has a mnemonic; another may hold rich text, whose "&" starts an entity.
bool HasMnemonic(const QLabel& label) { return label.buddy() != nullptr; }
bool HasMnemonic(const QAbstractButton&) { return true; }

template <typename W>
void SetShown(QWidget& root, bool fShown)
{
    for (W* widget : root.findChildren<W*>()) {
        if (!HasMnemonic(*widget)) continue;
        QVariant kept = widget->property(MNEMONIC_TEXT);
        if (!kept.isValid()) {
            if (!widget->text().contains(QLatin1Char('&'))) continue;
            kept = widget->text();
            widget->setProperty(MNEMONIC_TEXT, kept);
        }
        const QString text = kept.toString();
        widget->setText(fShown ? text : GUIUtil::withoutMnemonic(text));
    }
}

} // namespace

namespace GUIUtil {

QString withoutMnemonic(const QString& text)
{
    QString shown;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == QLatin1Char('&') && i + 1 < text.size()) ++i;
        shown += text[i];
    }
    return shown;
}

void setMnemonicsShown(QWidget& root, bool fShown)
{
    SetShown<QLabel>(root, fShown);
    SetShown<QAbstractButton>(root, fShown);
}

} // namespace GUIUtil
