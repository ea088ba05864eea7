// The multi-line label's instance record and word records, shared by its class and its tests.
#pragma once

#include <vector>

#include "langsupport.h"
#include "quorvel_controls.h"

// One piece of the text: a word, a character, an empty line or the rest of a cut word.
struct ucml_word {
    const char *text = nullptr;
    char *owned = nullptr;
    int32_t length = 0;
    int16_t width = 0;
    int16_t x = 0, y = 0;
    int32_t brk = 0;       // 0 a blank follows, 1 a line break, 2 ends with a delimiter, 3 joined
    int32_t leading = 0;   // blanks before it
    ucml_word *continuation = nullptr;
    bool is_continuation = false;
};

struct ucml_label {
    ui_string label{};
    ucml_word *words = nullptr;
    int32_t count = 0, capacity = 0;
    int32_t alignment = 1;
    int16_t line_height = 0, baseline = 0, blank_width = 0, character_width = 0;
    int16_t innerspace = 0;
    int16_t lines = 1;
    int16_t widest = 0;
    ui_view *vertical_bar = nullptr, *horizontal_bar = nullptr;
    int32_t compress = 1, wrap = 1, forcewrap = 0;
    ui_string delimiters{};
    ls_handle handle{};
    int32_t single_byte = 1;
    ls_env *env = nullptr;
    ui_font *font = nullptr;
    bool space[256] = {};
    std::vector<ucml_word *> line;   // the pieces of one line while it is aligned
};

// Places the words into lines of the view's inner width and aligns them.
void ucmlzLayout(ut_context *ctx, ui_view *view, ucml_label *label);
