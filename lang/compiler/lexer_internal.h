// What the scanner's files share beyond the public header: the word lists' lookup, short texts
// read a word at a time, and the reader's run of plain bytes that the hot loops of both files
// step through.
#pragma once

#include "lurvick.h"

#include <bit>
#include <cstring>

// What the word lists say of one word: its code in keyword tables 1, 2 and 3 (0 where a
// table lacks it, letter case ignored), and the spelling of the standard reserved word it
// folds to (null when none; the standard words compare exactly).
struct ph1_word {
    int32_t code[3];
    const char *standard;
};

// The word lists' entry of the `length` bytes at `word`, or null when no list has the word.
// Reads 16 bytes at `word`: the token buffer always has that many (it starts at 31).
const ph1_word *ph1_find_word(const char *word, size_t length);

// A text of under 16 bytes as two words, read 16 bytes at a time from a buffer known to hold
// that many, with the bytes past its length cleared (little-endian: the first byte is the
// lowest). The token buffer always holds 31 bytes.
struct ph1_short_text {
    uint64_t lo, hi;
};

inline ph1_short_text ph1_load_short(const char *text, size_t n)
{
    static_assert(std::endian::native == std::endian::little, "the masks clear the high bytes");
    ph1_short_text t;
    std::memcpy(&t.lo, text, 8);
    std::memcpy(&t.hi, text + 8, 8);
    if (n < 8) {
        t.lo &= (uint64_t{1} << (8 * n)) - 1;
        t.hi = 0;
    } else {
        t.hi &= (uint64_t{1} << (8 * (n - 8))) - 1;
    }
    return t;
}

// The reader's look-ahead states.
enum : int32_t { PH1_LOOK_NONE = 0, PH1_LOOK_HELD = 1, PH1_LOOK_NEWLINE = 2, PH1_LOOK_END = 3 };

// True when the reader's next step is simply the source's next byte: a single-byte source
// that has not ended, with no look-ahead held.
inline bool ph1_plain_source(const ph1_lexer *lx)
{
    return lx->single_byte && lx->lookahead_status == PH1_LOOK_NONE && lx->source && !lx->input_ended;
}

// The source of a run after the host's source has ended: nothing calls the host's again.
inline int32_t ph1_source_ended(runtime_session *, void *) { return -1; }

// A run of reader steps over a plain source (see above). The current character and column
// live in registers while the run lasts and go back to the lexer in finish(), with a byte
// peeked at and not consumed becoming the reader's look-ahead; the line and the line-ended
// flag are written as they change. Nothing else may use the reader or look at the lexer's
// position before finish(). A run's characters are bytes; after the source's end every step
// gives 0.
class ph1_byte_run {
public:
    explicit ph1_byte_run(ph1_lexer *lx)
        : lx_(lx), source_(lx->source), c_(lx->current_char), column_(lx->column)
    {
    }

    int32_t current() const { return c_; }
    uint16_t line() const { return lx_->line; }
    uint16_t column() const { return column_; }
    bool line_ended() const { return lx_->line_ended != 0; }

    // Consumes the current character, none being held; returns the new current one.
    int32_t step() { return accept(read()); }

    // The character after the current one, read and held, not consumed.
    int32_t peek()
    {
        if (!held_) {
            held_byte_ = read();
            held_ = true;
        }
        return held_byte_ < 0 ? 0 : held_byte_ == '\n' ? ' ' : held_byte_;
    }

    // Consumes the current character when one is held: the held one becomes current.
    int32_t take()
    {
        held_ = false;
        return accept(held_byte_);
    }

    void finish()
    {
        lx_->current_char = c_;
        lx_->column = column_;
        lx_->current_bytes[0] = static_cast<char>(c_);
        lx_->current_bytes[1] = '\0';
        lx_->current_width = 1;
        if (source_ == ph1_source_ended)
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
    // The source's next byte, -1 at its end.
    int32_t read()
    {
        int32_t b = source_(lx_->ctx, lx_->source_host);
        if (b < 0) {
            source_ = ph1_source_ended;
            return -1;
        }
        return b & 0xFF;
    }

    // Makes byte b (-1: the end) the current character: a newline reads as a blank.
    int32_t accept(int32_t b)
    {
        if (b == '\n') {
            ++lx_->line;
            lx_->line_ended = 1;
            column_ = 0;
            return c_ = ' ';
        }
        lx_->line_ended = 0;
        if (b < 0)
            return c_ = 0;
        ++column_;
        return c_ = b;
    }

    ph1_lexer *lx_;
    ph1_char_source source_;
    int32_t c_;
    uint16_t column_;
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
