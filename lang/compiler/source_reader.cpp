// The source character reader: one character of look-ahead over the host's character source,
// newlines turned into blanks while lines are counted, byte columns, multi-byte decoding through
// the language-support runtime, and the skipping of blanks, tabs and bracketed comments.
//
// Entry points: ph1_init_lexer, ph1_peek, ph1_next, ph1_advance, ph1_skip_space,
// ph1_grow_token, ph1_grow_buffer. The scanner that drives it is scanner.cpp.
//
// The reader keeps two positions: the current character (what the scanner is looking at) and
// the look-ahead (read but not consumed). Line and column describe the current character:
// consuming a newline starts a new line at column 0, any other character adds its width.
#include "lexer_internal.h"

#include "langsupport.h"

#include <cstring>

void ph1_init_lexer(runtime_session *s, ph1_lexer *lx, mark_heap *heap, ph1_char_source source, void *source_host)
{
    std::memset(lx, 0, sizeof *lx);
    lx->ctx = s;
    lx->heap = heap;
    lx->source = source;
    lx->source_host = source_host;
    lx->token_size = 31;
    lx->token_buffer = static_cast<char *>(hepnew(s, heap, lx->token_size, 1));
    lx->token_pos = lx->token_buffer;
    lx->token_buffer[0] = '\0';
    lx->line = 1;
    lx->current_char = ' ';
    lx->current_bytes[0] = ' ';
    lx->current_width = 1;
    lx->token_code = PH1_BAD;
    lx->held_code = PH1_BAD;
    lx->quote_char = '\'';
    lx->case_folding = 1;
    lx->own_free = 1;
    lx->single_byte = !s->language || ls_is_single_byte(s->language, s->language_env) ? 1 : 0;
    if (!lx->single_byte) {
        lx->line_size = 1001;
        lx->line_buffer = static_cast<char *>(hepnew(s, heap, lx->line_size, 1));
    }
}

void ph1_grow_buffer(ph1_lexer *lx, char **buffer, uint32_t *size, uint32_t needed)
{
    uint32_t s = *size;
    uint32_t grown = s > UINT32_MAX - s / 2 ? UINT32_MAX : s + s / 2;
    if (needed >= grown)
        grown = needed;
    *buffer = static_cast<char *>(heprlc(lx->ctx, lx->heap, *buffer, s, grown));
    *size = grown;
}

void ph1_grow_token(ph1_lexer *lx)
{
    ptrdiff_t offset = lx->token_pos - lx->token_buffer;
    ph1_grow_buffer(lx, &lx->token_buffer, &lx->token_size, 0);
    lx->token_pos = lx->token_buffer + offset;
}

static int32_t read_byte(ph1_lexer *lx)
{
    if (!lx->source || lx->input_ended)
        return -1;
    int32_t b = lx->source(lx->ctx, lx->source_host);
    if (b < 0) {
        lx->input_ended = 1;
        return -1;
    }
    return b & 0xFF;
}

// Reads one whole line (newline kept) into the line buffer for the decoder; the end of input
// ends the line with NUL where it fell.
static void read_line(ph1_lexer *lx)
{
    uint32_t n = 0;
    for (;;) {
        if (n + 1 >= lx->line_size)
            ph1_grow_buffer(lx, &lx->line_buffer, &lx->line_size, n + 2);
        int32_t b = read_byte(lx);
        if (b < 0)
            break;
        lx->line_buffer[n++] = static_cast<char>(b);
        if (b == '\n')
            break;
    }
    lx->line_buffer[n] = '\0';
    lx->line_length = n;
    lx->decode_pos = 0;
    lx->line_held = 1;
}

static void hold(ph1_lexer *lx, int32_t c)
{
    if (c == 0) {
        lx->lookahead_char = 0;
        lx->lookahead_status = PH1_LOOK_END;
    } else if (c == '\n') {
        lx->lookahead_char = ' ';
        lx->lookahead_status = PH1_LOOK_NEWLINE;
    } else {
        lx->lookahead_char = c;
        lx->lookahead_status = PH1_LOOK_HELD;
    }
}

int32_t ph1_peek(ph1_lexer *lx)
{
    if (!lx)
        return 0;
    if (lx->lookahead_status != PH1_LOOK_NONE)
        return lx->lookahead_char;
    runtime_session *s = lx->ctx;
    if (lx->single_byte) {
        int32_t b = read_byte(lx);
        hold(lx, b < 0 ? 0 : b);
        // A NUL byte in the source is a character like any other to the reader; only the
        // source's end gives status 3.
        if (b == 0)
            lx->lookahead_status = PH1_LOOK_HELD;
        return lx->lookahead_char;
    }
    if (!lx->line_held)
        read_line(lx);
    const char *at = lx->line_buffer + lx->decode_pos;
    uint32_t left = lx->line_length - lx->decode_pos;
    uint32_t code = 0;
    size_t step = left ? ls_decode_char(&code, at, left, s->language, s->language_env) : 0;
    if (step == 0) {
        // A byte the set cannot decode, or the end of the line: a plain byte step.
        code = left ? static_cast<uint8_t>(*at) : 0;
        step = left ? 1 : 0;
    }
    lx->decode_pos += static_cast<uint32_t>(step);
    hold(lx, static_cast<int32_t>(code));
    if (code == '\n')
        lx->line_held = 0;
    return lx->lookahead_char;
}

static uint32_t char_width(uint32_t c)
{
    if (c < 256)
        return 1;
    if (c <= 65535)
        return 2;
    return (c >> 24) ? 4 : 3;
}

int32_t ph1_next(ph1_lexer *lx, char *out_bytes)
{
    if (!lx)
        return 0;
    if (lx->lookahead_status == PH1_LOOK_NONE)
        ph1_peek(lx);
    runtime_session *s = lx->ctx;
    int32_t c = lx->lookahead_char;
    switch (lx->lookahead_status) {
    case PH1_LOOK_NEWLINE:
        if (c != ' ')
            pppjmp(s, 11203);
        ++lx->line;
        lx->column = 0;
        lx->line_ended = 1;
        break;
    case PH1_LOOK_HELD:
        lx->column = static_cast<uint16_t>(lx->column + char_width(static_cast<uint32_t>(c)));
        lx->line_ended = 0;
        break;
    default:
        if (c != 0)
            pppjmp(s, 11204);
        lx->line_ended = 0;
        break;
    }
    lx->lookahead_status = PH1_LOOK_NONE;
    // Characters travel as their bytes packed into one number (the decoder's form), so a
    // character above 255 is written back as its bytes in the source character set.
    size_t n = 0;
    if (c > 255)
        n = ls_encode_char(static_cast<uint32_t>(c), out_bytes, 8, s->language, s->language_env);
    if (n > 1) {
        lx->current_width = static_cast<uint32_t>(n - 1);
    } else {
        out_bytes[0] = static_cast<char>(c);
        out_bytes[1] = '\0';
        lx->current_width = 1;
    }
    return 0;
}

void ph1_advance(ph1_lexer *lx)
{
    if (ph1_plain_source(lx)) {
        // The scanner's usual step, peek and next in one: a single-byte character straight
        // from the source.
        ph1_byte_run run(lx);
        run.step();
        run.finish();
        return;
    }
    if (lx->lookahead_status == PH1_LOOK_NONE)
        ph1_peek(lx);
    int32_t c = lx->lookahead_char;
    ph1_next(lx, lx->current_bytes);
    lx->current_char = c;
}

void ph1_skip_space(ph1_lexer *lx)
{
    if (!lx)
        return;
    for (;;) {
        ph1_advance_while(lx, [](int32_t c) { return c == ' ' || c == '\t'; });
        if (lx->current_char != '/' || ph1_peek(lx) != '*')
            return;
        int32_t line = lx->line, column = lx->column;
        ph1_flag_at(lx, PH1_FLAG_BRACKETED_COMMENT, line, column);
        ph1_advance(lx);
        ph1_advance(lx);
        for (;;) {
            ph1_advance_while(lx, [](int32_t c) { return c != 0 && c != '*'; });
            if (lx->current_char == 0) {
                pcmsg3(lx->ctx, PH1_MSG_OPEN_COMMENT, 3, line, column, 0);
                lx->error_status = -1;
                return;
            }
            if (ph1_peek(lx) == '/') {
                ph1_advance(lx);
                ph1_advance(lx);
                break;
            }
            ph1_advance(lx);
        }
    }
}
