// The assembly form of a script: what every JSON form of a script shows, and what signed
// masternode payment votes carry. Its exact text, spaces included, is part of signed messages,
// so it never changes; it is not parsed back (ParseScript reads a different language).
#ifndef ZORVANE_TEXTFORMS_SCRIPT_ASM_H
#define ZORVANE_TEXTFORMS_SCRIPT_ASM_H

#include "primitives/script.h"

#include <string>

// Elements separated by one space: pushes of up to 4 bytes as the decimal script number (no
// minimality check), longer pushes as lower-case hex, other opcodes by GetOpName. An element that
// cannot be read appends "[error]" and ends the text. With fAttemptSighashDecode, a push in a
// spendable script that is a strictly encoded signature whose last byte names one of the six
// classic hash types is shown as the hex without that byte and "[ALL]", "[NONE|ANYONECANPAY]"...
// Never fails.
std::string ScriptToAsmStr(const CScript& script, bool fAttemptSighashDecode);

#endif // ZORVANE_TEXTFORMS_SCRIPT_ASM_H
