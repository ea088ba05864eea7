// How the message panes break a compiler message into display lines: at the first line feed,
// else after the last space that fits the width, else the word is cut at the width.
//
// Entry points: deumpformatmsg, deumgformatmsg.
#include <cstring>

#include "ui_internal.h"

int32_t deumpformatmsg(const char *text, int32_t width)
{
    const char *end = std::strchr(text, '\n');
    const int32_t n = static_cast<int32_t>(end ? end - text + 1 : std::strlen(text));
    // A pane narrower than its indentation still shows the text, one character a line: a
    // width below one would give lines of no characters and leave the text unshown.
    if (width < 1)
        width = 1;
    if (width >= n)
        return n;
    for (int32_t p = width - 1; p >= 0; --p)
        if (text[p] == ' ')
            return p + 1;
    return width;
}

int32_t deumgformatmsg(const char *text, int32_t width) { return deumpformatmsg(text, width); }
