// What the scanner's files share beyond the public header: keyword lookup by table, and the
// reader's run of plain bytes that the hot loops of both files step through.
#pragma once

#include "lurvick.h"

// What the word lists say of one word: its code in keyword tables 1, 2 and 3 (0 where a
// table lacks it, letter case ignored) and whether it is one of the standard reserved words
// (compared exactly).
struct ph1_word_class {
    int32_t code[3];
    bool standard;
};
ph1_word_class ph1_classify_word(const char *word, size_t length);

// The reader's look-ahead states.
enum : int32_t { PH1_LOOK_NONE = 0, PH1_LOOK_HELD = 1, PH1_LOOK_NEWLINE = 2, PH1_LOOK_END = 3 };

// True when the reader's next step is simply the source's next byte: a single-byte source
// that has not ended, with no look-ahead held.
inline bool ph1_plain_source(const ph1_lexer *lx)
{
    return lx->single_byte && lx->lookahead_status == PH1_LOOK_NONE && lx->source && !lx->input_ended;
}

// A run of reader steps over a plain source (see above). The position lives in registers
// while the run lasts and goes back to the lexer once, in finish(), with a character peeked
// at and not consumed becoming the reader's look-ahead; nothing else may look at the lexer's
// position or call the reader before that. After the source's end every step gives 0.
class ph1_byte_run {
public:
    explicit ph1_byte_run(ph1_lexer *lx)
        : lx_(lx), source_(lx->source), ctx_(lx->ctx), host_(lx->source_host), c_(lx->current_char),
          line_(lx->line), column_(lx->column), line_ended_(lx->line_ended)
    {
    }

    int32_t current() const { return c_; }
    bool line_ended() const { return line_ended_ != 0; }
    uint16_t line() const { return line_; }
    uint16_t column() const { return column_; }

    // Consumes the current character; returns the new current one (a newline reads as a blank).
    int32_t step()
    {
        int32_t b = held_ ? held_byte_ : read();
        held_ = false;
        if (b < 0) {
            c_ = 0;
            line_ended_ = 0;
        } else if (b == '\n') {
            c_ = ' ';
            ++line_;
            column_ = 0;
            line_ended_ = 1;
        } else {
            c_ = b;
            ++column_;
            line_ended_ = 0;
        }
        return c_;
    }

    // The character after the current one, read and held, not consumed.
    int32_t peek()
    {
        if (!held_) {
            held_byte_ = read();
            held_ = true;
        }
        return held_byte_ < 0 ? 0 : held_byte_ == '\n' ? ' ' : held_byte_;
    }

    void finish()
    {
        lx_->current_char = c_;
        lx_->line = line_;
        lx_->column = column_;
        lx_->line_ended = line_ended_;
        lx_->current_bytes[0] = static_cast<char>(c_);
        lx_->current_bytes[1] = '\0';
        lx_->current_width = 1;
        if (ended_)
            lx_->input_ended = 1;
        if (held_) {
            // As the reader holds a look-ahead: a NUL byte is a character like any other,
            // only the source's end gives status 3.
            lx_->lookahead_char = held_byte_ < 0 ? 0 : held_byte_ == '\n' ? ' ' : held_byte_;
            lx_->lookahead_status = held_byte_ < 0      ? PH1_LOOK_END
                                    : held_byte_ == '\n' ? PH1_LOOK_NEWLINE
                                                         : PH1_LOOK_HELD;
        }
    }

private:
    int32_t read()
    {
        if (ended_)
            return -1;
        int32_t b = source_(ctx_, host_);
        if (b < 0) {
            ended_ = true;
            return -1;
        }
        return b & 0xFF;
    }

    ph1_lexer *lx_;
    ph1_char_source source_;
    runtime_session *ctx_;
    void *host_;
    int32_t c_;
    uint16_t line_, column_;
    uint8_t line_ended_;
    bool ended_ = false;
    bool held_ = false;
    int32_t held_byte_ = 0;  // the peeked byte, -1 for the source's end
};

// Consumes characters while keep(current character) holds, in runs of plain bytes where the
// source allows and by the reader's own step elsewhere. keep(0) must be false.
template <class Keep>
inline void ph1_advance_while(ph1_lexer *lx, Keep keep)
{
    while (keep(lx->current_char)) {
        if (!ph1_plain_source(lx)) {
            ph1_advance(lx);
            continue;
        }
        ph1_byte_run run(lx);
        while (keep(run.step())) {
        }
        run.finish();
    }
}
