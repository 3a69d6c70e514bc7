// The translation hook: every user-visible text of the core passes through TranslateText.
// The daemon connects no translator; the graphical program connects one before it shows text.
#ifndef ZORVANE_UTIL_TRANSLATION_H
#define ZORVANE_UTIL_TRANSLATION_H

#include "util/format.h"

#include <boost/optional.hpp>
#include <boost/signals2/signal.hpp>

#include <string>

class CTranslationHook
{
public:
    // Handlers run in connection order; the signal yields the last handler's answer, or none.
    boost::signals2::signal<std::string(const char* text)> Translate;
};

// The process's one hook, alive until exit.
extern CTranslationHook translationHook;

// The translation of text, or text itself when no translator is connected.
std::string TranslateText(const char* text);

// The translation of format with args filled in (FormatToString and its errors).
template <typename... Args>
std::string TranslateFormat(const char* format, const Args&... args)
{
    return FormatToString(TranslateText(format), args...);
}

#endif // ZORVANE_UTIL_TRANSLATION_H
