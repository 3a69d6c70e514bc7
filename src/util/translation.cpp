/*
 * Asks the hook's handlers for a translation; an empty answer still counts as one.
 */
#include "util/translation.h"

CTranslationHook translationHook;

std::string TranslateText(const char* text)
{
    boost::optional<std::string> translated = translationHook.Translate(text);
    return translated ? *translated : std::string(text);
}
