// Locale-independent ASCII character classes. The <cctype> functions depend on the process
// locale (which a GUI toolkit may change) and take int arguments where a negative char is
// undefined behaviour; parsers of node text use these instead.
#ifndef ZORVANE_UTIL_CHAR_CLASSES_H
#define ZORVANE_UTIL_CHAR_CLASSES_H

// Blank, tab, newline, vertical tab, form feed or carriage return.
constexpr bool IsSpaceChar(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// '0' to '9'.
constexpr bool IsDigitChar(char c)
{
    return c >= '0' && c <= '9';
}

#endif // ZORVANE_UTIL_CHAR_CLASSES_H
