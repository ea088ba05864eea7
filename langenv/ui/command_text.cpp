// Interpreter command lines built by the dialogs and menus, so that a dialog does exactly what
// the typed command would: ".", the command word, then each keyword with its values, and a
// line feed. Command words and keywords are message texts, so they follow the texts' language.
//
// A value is data, never syntax: one that holds blanks, a double quote or a comma is quoted
// (an inner quote doubled, as the interpreter reads it back), and one that holds a line end is
// refused, since the line end would end the command and start another. A statement for the
// database built the same way (a trigger's definition) may carry line ends in the values it
// marks so (flag 2): it is handed to the interpreter whole, never read as a command line.
#include <cstring>

#include "ui_internal.h"

namespace {

enum : uint32_t { DEUKD_ERR_LINE_END = 0x1928A182u };

struct writer {
    char *out;
    uint32_t size;
    uint32_t used = 0;
    // One byte is always kept for the terminating NUL.
    bool put(char ch)
    {
        if (used + 1 >= size)
            return false;
        out[used++] = ch;
        return true;
    }
    // Cut to the room left, without an error.
    void append(const char *text)
    {
        for (; *text && used + 1 < size; ++text)
            out[used++] = *text;
    }
};

uint32_t room_error(ca_context *c)
{
    caxerpush(c, DEUKD_ERR_ROOM, 0, nullptr);
    return DEUKD_ERR_ROOM;
}

uint32_t word(deu_context *ui, uint32_t id, uint32_t room, char *out)
{
    char *text = out;
    uint32_t length = room;
    return depstfind(ui->context, ui->session, 0, id, &text, &length);
}

}  // namespace

uint32_t deukdformatcmd(ca_context *c, deu_context *ui, char *buffer, uint32_t size, uint32_t command,
                        const deukd_argument *arguments, uint32_t count)
{
    if (!buffer || size == 0)
        return room_error(c);
    buffer[0] = '\0';
    writer w{buffer, size};
    if (!w.put('.'))
        return room_error(c);
    char text[32];
    if (uint32_t status = word(ui, command, 30, text))
        return status;
    w.append(text);
    for (uint32_t a = 0; a < count; ++a) {
        const deukd_argument &arg = arguments[a];
        if (!w.put(' '))
            return room_error(c);
        if (uint32_t status = word(ui, arg.keyword, 31, text))
            return status;
        w.append(text);
        for (uint32_t v = 0; v < arg.count; ++v) {
            const char *value = arg.values[v] ? arg.values[v] : "";
            if (!(arg.flags & 2) && std::strpbrk(value, "\r\n")) {
                caxer1push(c, DEUKD_ERR_LINE_END, value);
                return DEUKD_ERR_LINE_END;
            }
            if ((v > 0 && !w.put(',')) || !w.put(' '))
                return room_error(c);
            const bool raw = (arg.flags & 1) != 0;
            const bool quoted = !raw && (dexstfindspace(c, value) != 0 || std::strpbrk(value, "\",") != nullptr);
            if (quoted && !w.put('"'))
                return room_error(c);
            for (const char *p = value; *p; ++p) {
                if (quoted && *p == '"' && !w.put('"'))
                    return room_error(c);
                if (!w.put(*p))
                    break;  // a value is cut to the room left; the closing quote reports it
            }
            if (quoted && !w.put('"'))
                return room_error(c);
        }
    }
    if (!w.put('\n'))
        return room_error(c);
    buffer[w.used] = '\0';
    return 0;
}
