// The wrapper's line scanner. It does not parse Quarro: a stored unit is known by its opening
// words alone (create [or replace] procedure | function | package [body] name), and runs to
// the next line that holds only "/". Every other line is copied through as it was read.
// Positions are kept as offsets from the buffer's start, which moves when the buffer grows.
#include "orvesk.h"

#include <cctype>
#include <cstring>
#include <strings.h>

namespace {

uint32_t at(const bam_buffer *b) { return static_cast<uint32_t>(b->cursor - b->start); }
bool white(unsigned char c) { return c == '\n' || std::isspace(c); }
bool at_end(const bam_buffer *b) { return at(b) >= b->filled; }

} // namespace

extern "C" {

uint8_t swrrdl(psi_engine_context *ectx, bam_buffer *buffer)
{
    swr_program &p = swr_the_program();
    const uint32_t back = at(buffer);
    // Taken in pieces: a script's bytes are most of what the wrapper reads.
    char piece[4096];
    uint32_t n = 0;
    int c;
    while ((c = getc_unlocked(p.input)) != EOF && c != '\n') {
        piece[n++] = static_cast<char>(c);
        if (n == sizeof piece) {
            bamchk(ectx, buffer, n);
            std::memcpy(buffer->cursor, piece, n);
            buffer->cursor += n;
            n = 0;
        }
    }
    if (n) {
        bamchk(ectx, buffer, n);
        std::memcpy(buffer->cursor, piece, n);
        buffer->cursor += n;
    }
    buffer->cursor = buffer->start + back;
    return c == EOF;
}

void swrcpl(psi_engine_context *, bam_buffer *buffer)
{
    swr_program &p = swr_the_program();
    if (!at_end(buffer))
        std::fwrite(buffer->cursor, 1, buffer->filled - at(buffer), p.output);
    std::fputc('\n', p.output);
}

void swrskb(psi_engine_context *, bam_buffer *buffer)
{
    while (!at_end(buffer) && white(*buffer->cursor))
        ++buffer->cursor;
}

uint8_t swrbeg(psi_engine_context *ectx, bam_buffer *buffer, const char *text, uint32_t n)
{
    swrskb(ectx, buffer);
    return buffer->filled - at(buffer) >= n &&
           strncasecmp(reinterpret_cast<const char *>(buffer->cursor), text, n) == 0;
}

uint8_t swrbgw(psi_engine_context *ectx, bam_buffer *buffer, const char *text, uint32_t n)
{
    if (!swrbeg(ectx, buffer, text, n))
        return 0;
    return at(buffer) + n >= buffer->filled || white(buffer->cursor[n]);
}

uint8_t swrcmt(psi_engine_context *ectx, bam_buffer *buffer)
{
    swrskb(ectx, buffer);
    if (at_end(buffer))
        return 1;
    if (swrbgw(ectx, buffer, "rem", 3))
        return 1;
    return swrbeg(ectx, buffer, "--", 2) && !swrbeg(ectx, buffer, "--+", 3);
}

// Over white space and comments to the next word, reading further lines into the buffer
// (joined by the line feeds appended here) when the current one ends.
uint8_t swrgap(psi_engine_context *ectx, bam_buffer *buffer)
{
    bool in_comment = false;
    for (;;) {
        if (in_comment) {
            while (!at_end(buffer)) {
                if (buffer->filled - at(buffer) >= 2 && buffer->cursor[0] == '*' && buffer->cursor[1] == '/') {
                    buffer->cursor += 2;
                    in_comment = false;
                    break;
                }
                ++buffer->cursor;
            }
            if (in_comment) {
                bamsub(ectx, buffer, '\n', 1);
                if (swrrdl(ectx, buffer) && at_end(buffer))
                    return 0;
                continue;
            }
        }
        swrskb(ectx, buffer);
        if (!at_end(buffer)) {
            if (swrbeg(ectx, buffer, "--", 2)) {
                buffer->cursor = buffer->start + buffer->filled;
                continue;
            }
            if (swrbeg(ectx, buffer, "/*", 2)) {
                // The search for the closing "*/" starts on the opening's "/": "/*/" is whole.
                in_comment = true;
                ++buffer->cursor;
                continue;
            }
            return 1;
        }
        bamsub(ectx, buffer, '\n', 1);
        const uint32_t line = at(buffer);
        if (swrrdl(ectx, buffer))
            return 0;
        buffer->cursor = buffer->start + line;
        swrskb(ectx, buffer);
        if (swrbgw(ectx, buffer, "rem", 3))
            buffer->cursor = buffer->start + buffer->filled;
    }
}

void swrnam(psi_engine_context *ectx, bam_buffer *buffer, uint32_t *dot)
{
    swrskb(ectx, buffer);
    while (!at_end(buffer)) {
        const unsigned char c = *buffer->cursor;
        if (white(c) || c == '(' || c == '/')
            break;
        if (c == '.')
            *dot = at(buffer);
        ++buffer->cursor;
    }
}

uint32_t swrhdr(psi_engine_context *ectx, bam_buffer *buffer, uint32_t *name, uint32_t *dot)
{
    *dot = 0;
    if (!swrbgw(ectx, buffer, "create", 6))
        return 0;
    buffer->cursor += 6;
    if (!swrgap(ectx, buffer))
        return 0;
    if (swrbgw(ectx, buffer, "or", 2)) {
        buffer->cursor += 2;
        if (!swrgap(ectx, buffer) || !swrbgw(ectx, buffer, "replace", 7))
            return 0;
        buffer->cursor += 7;
        if (!swrgap(ectx, buffer))
            return 0;
    }
    const uint32_t kind = at(buffer);
    uint32_t word = 0;
    if (swrbgw(ectx, buffer, "procedure", 9))
        word = 9;
    else if (swrbgw(ectx, buffer, "function", 8))
        word = 8;
    if (word) {
        buffer->cursor += word;
        if (!swrgap(ectx, buffer))
            return 0;
        *name = at(buffer);
        swrnam(ectx, buffer, dot);
        return kind;
    }
    if (!swrbgw(ectx, buffer, "package", 7))
        return 0;
    buffer->cursor += 7;
    if (!swrgap(ectx, buffer))
        return 0;
    if (swrbgw(ectx, buffer, "body", 4)) {
        buffer->cursor += 4;
        if (!swrgap(ectx, buffer))
            return 0;
    }
    *name = at(buffer);
    swrnam(ectx, buffer, dot);
    return kind;
}

uint8_t swrsls(psi_engine_context *ectx, bam_buffer *buffer)
{
    swrskb(ectx, buffer);
    if (at_end(buffer) || *buffer->cursor != '/')
        return 0;
    ++buffer->cursor;
    swrskb(ectx, buffer);
    return at_end(buffer);
}

} // extern "C"
