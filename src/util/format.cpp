#include "util/format.h"

#include "util/char_classes.h"

#include <mutex>
#include <shared_mutex>
#include <stdexcept>
#include <unordered_map>

namespace format_detail {
namespace {

[[noreturn]] void Fail(const char* what)
{
    throw std::runtime_error(what);
}

// One printf conversion: "%" flags width "." precision length-letters conversion.
struct Conversion {
    bool left = false;   // '-'
    bool zero = false;   // '0'
    bool plus = false;   // '+'
    bool space = false;  // ' '
    bool alt = false;    // '#'
    std::string_view width;      // digits, may be empty
    std::string_view precision;  // digits; empty with has_precision means ".0"
    bool has_precision = false;
    char letter = 's';
};

std::string_view TakeDigits(std::string_view format, size_t& i)
{
    const size_t start = i;
    while (i < format.size() && IsDigitChar(format[i])) ++i;
    return format.substr(start, i - start);
}

// Parses the conversion whose '%' stands just before format[i]; leaves i after its letter.
Conversion ParseConversion(std::string_view format, size_t& i)
{
    Conversion conv;
    for (; i < format.size(); ++i) {
        const char c = format[i];
        if (c == '-') conv.left = true;
        else if (c == '0') conv.zero = true;
        else if (c == '+') conv.plus = true;
        else if (c == ' ') conv.space = true;
        else if (c == '#') conv.alt = true;
        else break;
    }
    if (i < format.size() && format[i] == '*') Fail("tinyformat: '*' widths are not supported");
    conv.width = TakeDigits(format, i);
    if (i < format.size() && format[i] == '.') {
        ++i;
        if (i < format.size() && format[i] == '*') Fail("tinyformat: '*' precisions are not supported");
        conv.has_precision = true;
        conv.precision = TakeDigits(format, i);
    }
    while (i < format.size() && std::string_view("hlLjzt").find(format[i]) != std::string_view::npos) ++i;
    if (i == format.size()) Fail("tinyformat: Conversion spec incorrectly terminated by end of string");
    conv.letter = format[i++];
    if (conv.letter == 'n') Fail("tinyformat: %n conversion spec not supported");
    return conv;
}

// What a field may carry once the argument's kind has chosen its presentation.
struct FieldShape {
    char type = 0;            // {fmt} presentation letter; 0 for none
    bool numeric = false;     // '0' pads after the sign; otherwise it fills on the left
    bool sign = false;        // '+' and ' ' apply
    bool alt = false;         // '#' applies
    bool precision = false;   // the precision applies
    bool options = true;      // false: the type's own formatter gets no options at all
};

bool IsOneOf(char c, std::string_view set) { return set.find(c) != std::string_view::npos; }

FieldShape ShapeFor(char letter, ArgKind kind)
{
    const bool int_letter = IsOneOf(letter, "diu");
    const bool base_letter = IsOneOf(letter, "xXo");
    const bool float_letter = IsOneOf(letter, "fFeEgGaA");
    FieldShape shape;
    switch (kind) {
    case ArgKind::Signed:
    case ArgKind::Unsigned:
        shape.numeric = true;
        if (letter == 'c') {
            shape.type = 'c';
            shape.numeric = false;
        } else {
            shape.type = base_letter ? letter : 'd';
            shape.sign = kind == ArgKind::Signed;
            shape.alt = base_letter;
        }
        break;
    case ArgKind::Char:
        if (int_letter || base_letter) {
            shape.type = base_letter ? letter : 'd';
            shape.numeric = true;
            shape.sign = true;
            shape.alt = base_letter;
        } else {
            shape.type = 'c';
        }
        break;
    case ArgKind::Bool:
        // The stream form of a bool is its number.
        shape.type = 'd';
        shape.numeric = true;
        break;
    case ArgKind::Float:
        shape.type = float_letter ? letter : 'g';
        shape.numeric = true;
        shape.sign = true;
        shape.alt = true;
        shape.precision = true;
        break;
    case ArgKind::String:
    case ArgKind::Streamed:
        shape.precision = true;  // truncates
        break;
    case ArgKind::Pointer:
        shape.type = 'p';
        break;
    case ArgKind::Native:
        shape.options = false;
        break;
    }
    return shape;
}

void AppendField(std::string& out, const Conversion& conv, ArgKind kind)
{
    const FieldShape shape = ShapeFor(conv.letter, kind);
    if (!shape.options) {
        out += "{}";
        return;
    }
    std::string spec;
    if (!conv.width.empty()) {
        if (conv.left) spec += '<';
        else if (conv.zero && !shape.numeric) spec += "0>";
        else if (!conv.zero) spec += '>';  // printf right-aligns text too
    }
    if (shape.sign && conv.plus) spec += '+';
    else if (shape.sign && conv.space) spec += ' ';
    if (shape.alt && conv.alt) spec += '#';
    if (!conv.width.empty() && conv.zero && shape.numeric && !conv.left) spec += '0';
    spec += conv.width;
    if (shape.precision && conv.has_precision) {
        spec += '.';
        spec += conv.precision.empty() ? std::string_view("0") : conv.precision;
    }
    if (shape.type) spec += shape.type;
    out += spec.empty() ? "{}" : "{:" + spec + "}";
}

} // namespace

std::string TranslateFormat(std::string_view format, std::string_view kinds)
{
    std::string out;
    out.reserve(format.size() + 4 * kinds.size());
    size_t next_arg = 0;
    size_t i = 0;
    while (i < format.size()) {
        const char c = format[i++];
        if (c == '{' || c == '}') {
            out += c;  // braces are {fmt}'s syntax: double them to keep them literal
            out += c;
            continue;
        }
        if (c != '%') {
            out += c;
            continue;
        }
        if (i < format.size() && format[i] == '%') {
            out += '%';
            ++i;
            continue;
        }
        const Conversion conv = ParseConversion(format, i);
        if (next_arg == kinds.size()) Fail("tinyformat: Too many conversion specifiers in format string");
        AppendField(out, conv, static_cast<ArgKind>(kinds[next_arg++]));
    }
    if (next_arg < kinds.size()) Fail("tinyformat: Not enough conversion specifiers in format string");
    return out;
}

namespace {

// Formats are literals of the code, so the set is small; the bound only keeps a caller that
// builds format strings at run time from growing the cache without end.
constexpr size_t MAX_CACHED_FORMATS = 4096;

struct TranslationCache {
    std::shared_mutex mutex;
    // Keyed by "<kinds>|<format>"; the kind letters never include '|'. Values are never erased,
    // and references to them survive rehashing, so views into them stay valid.
    std::unordered_map<std::string, std::string> entries;
};

TranslationCache& Cache()
{
    // Deliberately never destroyed: objects torn down at exit may still format text.
    static TranslationCache* cache = new TranslationCache();
    return *cache;
}

} // namespace

std::string_view CachedTranslation(std::string_view format, std::string_view kinds, std::string& scratch)
{
    TranslationCache& cache = Cache();
    thread_local std::string key;  // reused so that a hit allocates nothing
    key.assign(kinds.data(), kinds.size());
    key += '|';
    key.append(format.data(), format.size());
    {
        std::shared_lock<std::shared_mutex> lock(cache.mutex);
        const auto it = cache.entries.find(key);
        if (it != cache.entries.end()) return it->second;
    }
    std::string translated = TranslateFormat(format, kinds);  // a malformed format is not cached
    std::unique_lock<std::shared_mutex> lock(cache.mutex);
    if (cache.entries.size() >= MAX_CACHED_FORMATS) {
        scratch = std::move(translated);
        return scratch;
    }
    return cache.entries.emplace(key, std::move(translated)).first->second;
}

} // namespace format_detail
