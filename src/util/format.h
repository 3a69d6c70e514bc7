// Printf-style, type-safe formatting: FormatToString / FormatToStream.
//
// The printf format is translated into a {fmt} format string, and {fmt} does the formatting. The
// translation of a conversion depends on the kind of its argument, so every argument prints in
// the printf sense the node's texts were written for, whatever the conversion letter says:
//   %s        any argument in its natural form: integers as numbers, strings as text, a char as
//             the character, a bool as 1 or 0, a floating value as %g would, and any type with an
//             operator<< as the stream prints it;
//   %d %i %u  an integer of any width and signedness by its real value, a char or bool as its
//             number (a floating value as %g, anything else in its natural form);
//   %x %X %o  an integer in that base (a negative one as a minus sign and its magnitude);
//   %f %e %g %a (and upper case)  floating values as printf does; integers print as integers;
//   %c        a char or an integer as the character; %p a pointer; %% a percent sign.
// Flags '-', '0', '+', ' ' and '#', a width and a precision are honoured where they make sense for
// the argument (precision truncates a string; signs apply to signed numbers only). Length letters
// (h hh l ll j z t L) are skipped. '*' widths, positional arguments and %n are not supported.
//
// Failure: std::runtime_error ("tinyformat: Too many conversion specifiers in format string"
// when the format has more conversions than arguments, "tinyformat: Not enough conversion
// specifiers in format string" when it has fewer, and other "tinyformat: ..." texts for a
// malformed conversion). Thread-safe: translations are cached per format and argument kinds.
#ifndef ZORVANE_UTIL_FORMAT_H
#define ZORVANE_UTIL_FORMAT_H

#include <fmt/format.h>
#include <fmt/ostream.h>

#include <cstddef>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

namespace format_detail {

// How an argument takes part in the translation; one letter per argument in the cache key.
enum class ArgKind : char {
    Bool = 'b',
    Char = 'c',
    Signed = 'i',
    Unsigned = 'u',
    Float = 'f',
    String = 's',
    Pointer = 'p',
    Streamed = 'o',  // printed through its operator<<
    Native = 'n',    // a {fmt} formatter of its own; printed with "{}"
};

template <typename T, typename = void>
struct HasStreamOperator : std::false_type {};
template <typename T>
struct HasStreamOperator<T, std::void_t<decltype(std::declval<std::ostream&>() << std::declval<const T&>())>>
    : std::true_type {};

// An unscoped enum: converts to its underlying integer on its own.
template <typename T, bool = std::is_enum_v<T>>
struct IsPlainEnum : std::false_type {};
template <typename T>
struct IsPlainEnum<T, true> : std::bool_constant<std::is_convertible_v<T, std::underlying_type_t<T>>> {};

template <typename T>
constexpr bool IsTextType()
{
    using D = std::decay_t<T>;
    return std::is_same_v<D, std::string> || std::is_same_v<D, std::string_view> ||
           std::is_same_v<D, const char*> || std::is_same_v<D, char*>;
}

template <typename T>
constexpr ArgKind KindOf()
{
    using D = std::decay_t<T>;
    if constexpr (std::is_same_v<D, bool>) {
        return ArgKind::Bool;
    } else if constexpr (std::is_same_v<D, char>) {
        return ArgKind::Char;
    } else if constexpr (IsPlainEnum<D>::value) {
        // A plain enum prints as its number, promoted as the stream's implicit conversion does.
        return KindOf<decltype(+std::declval<D>())>();
    } else if constexpr (std::is_integral_v<D>) {
        // signed char and unsigned char are small numbers here, not characters.
        return std::is_signed_v<D> ? ArgKind::Signed : ArgKind::Unsigned;
    } else if constexpr (std::is_floating_point_v<D>) {
        return ArgKind::Float;
    } else if constexpr (IsTextType<T>()) {
        return ArgKind::String;
    } else if constexpr (std::is_pointer_v<D> || std::is_null_pointer_v<D>) {
        return ArgKind::Pointer;
    } else if constexpr (HasStreamOperator<D>::value) {
        return ArgKind::Streamed;
    } else {
        static_assert(fmt::is_formattable<D>::value,
                      "FormatToString argument has neither operator<< nor a fmt::formatter");
        return ArgKind::Native;
    }
}

// The value handed to {fmt} for an argument of each kind.
template <typename T>
decltype(auto) Adapt(const T& value)
{
    using D = std::decay_t<T>;
    constexpr ArgKind kind = KindOf<T>();
    if constexpr (IsPlainEnum<D>::value) {
        return +value;
    } else if constexpr (kind == ArgKind::Pointer) {
        return static_cast<const void*>(value);
    } else if constexpr (kind == ArgKind::Streamed) {
        return fmt::streamed(value);
    } else {
        return (value);
    }
}

// The {fmt} format string for `format` with arguments of the given kinds (one ArgKind letter
// each). Throws std::runtime_error for a malformed format or a conversion/argument count mismatch.
std::string TranslateFormat(std::string_view format, std::string_view kinds);

// TranslateFormat through a process-wide cache. Cached entries live for the whole process; when
// the cache is full the translation is written to `scratch` and the view points there.
std::string_view CachedTranslation(std::string_view format, std::string_view kinds, std::string& scratch);

template <typename... Args>
std::string_view TranslationFor(std::string_view format, std::string& scratch)
{
    static constexpr char kinds[] = {static_cast<char>(KindOf<Args>())..., '\0'};
    return CachedTranslation(format, std::string_view(kinds, sizeof...(Args)), scratch);
}

} // namespace format_detail

// The formatted text. See the file comment for the conversions and the exceptions.
template <typename... Args>
std::string FormatToString(std::string_view format, const Args&... args)
{
    std::string scratch;
    const std::string_view translated = format_detail::TranslationFor<Args...>(format, scratch);
    return fmt::vformat(fmt::string_view(translated.data(), translated.size()),
                        fmt::make_format_args(format_detail::Adapt(args)...));
}

// Writes the formatted text to `os`. Nothing is written when formatting throws.
template <typename... Args>
void FormatToStream(std::ostream& os, std::string_view format, const Args&... args)
{
    os << FormatToString(format, args...);
}

#endif // ZORVANE_UTIL_FORMAT_H
