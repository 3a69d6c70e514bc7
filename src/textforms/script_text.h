// The parseable script language: decimal numbers, raw hex ("0x..."), quoted strings and opcode
// names, one word each, separated by blanks, tabs and line feeds. FormatScript writes the same
// language and is the parser's exact inverse on every byte string, readable or not.
//
// Both are free of writable shared state once the opcode-name table exists; the table is built
// once, on the first ParseScript, safely also when two threads make that first call together.
#ifndef ZORVANE_TEXTFORMS_SCRIPT_TEXT_H
#define ZORVANE_TEXTFORMS_SCRIPT_TEXT_H

#include "primitives/script.h"

#include <string>

// The script the text describes. Each word, by the first rule that matches:
// - a decimal number ("-" and a run of digits, or digits alone; clamped to the 64-bit range):
//   0, -1 and 1..16 as their one-byte opcodes, any other value as a push of its script number;
// - "0x" and an even, non-empty run of hex digits: those bytes as they are, no push prefix;
// - a word of two or more characters between apostrophes: one push of the characters inside;
// - an opcode name with or without "OP_" (case matters; 0x50 and 0x61..0xb9 only).
// Throws std::runtime_error "script parse error" at the first other word; nothing is returned.
CScript ParseScript(const std::string& s);

// The text of the script that ParseScript reads back into exactly the same bytes. Never fails:
// an element that cannot be read ends the text with the raw hex of the rest of the script.
std::string FormatScript(const CScript& script);

#endif // ZORVANE_TEXTFORMS_SCRIPT_TEXT_H
