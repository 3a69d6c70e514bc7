/*
 * Copies the words one by one to the output, breaking the line before a word that would pass the
 * width.
 */
#include "util/paragraph.h"

std::string FormatParagraph(const std::string& in, size_t width, size_t indent)
{
    std::string out;
    size_t column = 0;
    size_t pos = 0;
    while ((pos = in.find_first_not_of(' ', pos)) != std::string::npos) {
        size_t word_end = in.find(' ', pos);
        if (word_end == std::string::npos) word_end = in.size();
        const size_t word_len = word_end - pos;
        if (column > 0) {
            if (column + word_len > width) {
                out += '\n';
                out.append(indent, ' ');
                column = 0;
            } else {
                out += ' ';
            }
        }
        out.append(in, pos, word_len);
        // Counts the blank that would follow: at width 10, a 4-letter word leaves column at 5 and
        // a 5-letter word still fits.
        column += word_len + 1;
        pos = word_end;
    }
    return out;
}
