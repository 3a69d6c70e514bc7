// Filtering of untrusted text (peer messages, RPC input, alert texts) down to a safe character
// set before it is logged, stored or handed to a shell command.
#ifndef ZORVANE_UTIL_SANITIZE_H
#define ZORVANE_UTIL_SANITIZE_H

#include <string>
#include <string_view>

// The 62 ASCII letters and digits every safe set starts with.
inline constexpr std::string_view ALNUM_CHARS =
    "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

// Rule numbers of the safe sets; each set is ALNUM_CHARS plus the characters named here.
enum SafeChars : int {
    SAFE_CHARS_GENERAL = 0,    // " .,;-_/:?@()"
    SAFE_CHARS_USER_AGENT = 1, // " .,;-_?@"
};

// The characters of one rule's set (ALNUM_CHARS followed by its extras). rule must be a SafeChars value.
std::string_view SafeCharSet(int rule);

// The text with every character outside the rule's set removed. rule must be a SafeChars value
// (asserted); an unknown rule in a build without assertions keeps nothing.
std::string SanitizeText(const std::string& str, int rule = SAFE_CHARS_GENERAL);

#endif // ZORVANE_UTIL_SANITIZE_H
