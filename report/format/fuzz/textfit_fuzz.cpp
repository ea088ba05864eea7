// Fuzz target: any bytes (UTF-8 or not) fitted into random widths and heights, in character
// mode and in bitmap mode with Liberation Sans, page after page until the text is placed.
// Input: a settings byte, width, height, line limit, then the text (segments split at '\n').
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ca_context.h"
#include "format.h"
#include "kolvane.h"
#include "ut_context.h"

namespace {

// Turns one fuzz input into a formatter state, a text object and a list of segments, then fits the
// text page by page, each fit's end position becoming the next start. The run context and the
// toolkit are static, so they are built on the first call and shared by later ones. The rest
// belongs to one input, so the context must be released of it before returning.
struct toolkit {
    ut_context *context = utcnc();
    ui_font *font = nullptr;
    toolkit()
    {
        ssuiapst(0x400000, 0, 1);
        uiapst(context, nullptr);
        ui_font_request r{};
        r.mask = 0x2 | 0x4;
        r.face = ui_string{const_cast<char *>("Arial"), 5, 0};
        r.size = 1000;
        font = uifnlk(context, &r);
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static run_context *rc = run_context_create(2);
    static toolkit tk;
    // The header takes five bytes and the text starts at index 5, so an input of exactly 5 bytes
    // gives one empty segment.
    if (!rc || size < 5 || size > 4096)
        return 0;
    const uint8_t settings = data[0];
    fmt_state state;
    fmt_state_init(&state);
    state.character_mode = settings & 1;
    state.single_byte = (settings >> 1) & 1;
    state.toolkit = tk.context;
    rc->formatter_state = &state;
    txt_object object{};
    object.name = "F";
    object.horizontal = (settings >> 2) & 3;
    object.vertical = (settings >> 4) & 3;
    object.numeric_overflow = (settings >> 6) & 1;
    object.design_width = data[1];
    object.design_height = data[2];
    object.max_lines = data[4] & 7;
    // A limit of 0 stands for no limit: a fifth byte of 0x08 leaves the lines unlimited, 0x0B
    // allows 3.
    object.no_line_limit = object.max_lines == 0;
    const uint32_t flags = (settings & 0x80) ? TXT_JUSTIFY : 0;
    const int32_t width = state.character_mode ? data[1] % 100 : data[1] * 4;
    const int32_t height = state.character_mode ? data[2] % 70 : data[3] * 2;

    std::vector<std::string> pieces(1);
    // Zero bytes are dropped, so the strlen in the check below measures a whole segment.
    for (size_t i = 5; i < size; ++i) {
        if (data[i] == '\n')
            pieces.emplace_back();
        else if (data[i])
            pieces.back().push_back(static_cast<char>(data[i]));
    }
    // The vector starts with one piece, so the count stays within 1 to 50 and the allocation below
    // has a non-zero size.
    if (pieces.size() > 50)
        pieces.resize(50);
    lout_text out{};
    out.spacing = data[3] & 3;
    out.custom_spacing = data[3] >> 2;
    out.segments = static_cast<txt_segment *>(rc->ca->allocate(rc->ca, pieces.size() * sizeof(txt_segment)));
    std::memset(out.segments, 0, pieces.size() * sizeof(txt_segment));
    out.segment_count = static_cast<uint16_t>(pieces.size());
    for (size_t i = 0; i < pieces.size(); ++i)
        txt_segment_make(rc, &out.segments[i], pieces[i].data(), pieces[i].size(), tk.font);

    txt_position at{};
    for (int page = 0; page < 64; ++page) {
        txt_position end{};
        int32_t placed = 0, complete = 0, used_width = 0, used_height = 0;
        if (txtfit_fit_text(rc, &object, &out, width, height, flags, &at, &end, &placed, &complete,
                            &used_width, &used_height))
            break;
        for (uint16_t i = 0; i < out.line_count; ++i) {
            const txt_line &line = out.lines[i];
            // Each line has to start in an existing segment, at its terminator at the latest; the
            // trap makes a breach visible as a crash.
            if (line.segment >= out.segment_count ||
                line.scanner.offset > std::strlen(out.segments[line.segment].text))
                __builtin_trap();
        }
        // A fit that ends where it began would repeat unchanged on the following pages, so it ends
        // the loop too.
        if (complete || !placed || (end.segment == at.segment && end.offset == at.offset))
            break;
        at = end;
    }
    text_free_segments(rc, out.segments, out.segment_count);
    lout_text_free_lines(rc, &out);
    fmt_state_free(rc, &state);
    // The state is a local variable, so the context must not keep its address after the return.
    rc->formatter_state = nullptr;
    caxerclear(rc->ca);
    rc->pending_flags = 0;
    return 0;
}
