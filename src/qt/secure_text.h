// The text of a secret input field (a passphrase) into page-locked memory, without an ordinary
// heap copy of its bytes on the way. GUI thread or any: no state.
#ifndef ZORVANE_QT_SECURE_TEXT_H
#define ZORVANE_QT_SECURE_TEXT_H

#include "support/allocators.h"

#include <QString>

// Replaces out by the UTF-8 form of text up to its first NUL character. A lone surrogate becomes
// "?", as QString::toUtf8 writes it, so the bytes are those of the text's ordinary UTF-8 form.
// Grows out only past its reserved capacity.
void AssignSecureUtf8(const QString& text, SecureString& out);

// Overwrites the text's characters in place when nothing else shares them, then empties it.
void WipeText(QString& text);

#endif // ZORVANE_QT_SECURE_TEXT_H
