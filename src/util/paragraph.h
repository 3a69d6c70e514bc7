// Word-wrapping of help and licence paragraphs for the terminal.
#ifndef ZORVANE_UTIL_PARAGRAPH_H
#define ZORVANE_UTIL_PARAGRAPH_H

#include <cstddef>
#include <string>

// Wraps the text into lines of at most `width` characters, each continuation line starting with
// `indent` blanks (not counted in the width). Only blanks separate words: runs of them collapse to
// one, leading and trailing ones vanish; tabs and newlines stay inside their word. A word longer
// than the width stands alone on its line.
std::string FormatParagraph(const std::string& in, size_t width = 79, size_t indent = 0);

#endif // ZORVANE_UTIL_PARAGRAPH_H
