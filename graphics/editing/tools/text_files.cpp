// Text files of the text tool and of the text object's own import and export, and the services
// the text tool gives the object model through the context's editor calls.
//
//   vgttrf  read a text file (at most 512000 characters)
//   vgttim, vgttex  ask for a file through the host's chooser, then read or write it
//   vgtt_export_text  a buffer's characters encoded for a file in one character set
//   vgtt_install  lay_out, read_text_file, write_text_file and the re-wrap hook served here
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <vector>

#include "text_internal.h"

using namespace vgtt;

namespace {

// Tells the host through the error hook, if one is set. These conditions don't enter the caller's
// return value, so a zero status alone does not prove that a file was read or written.
void report(vg_context *ctx, vg_status status) {
    if (ctx->error_hook)
        ctx->error_hook(status, ctx->error_hook_data);
}

} // namespace

// On success the caller owns *text, a zero-terminated block, and *length leaves out the
// terminator. If the file can't be opened the result is 0 with *text null, so callers must test
// the pointer too.
vg_status vgttrf(vg_context *ctx, const char *path, char **text, int32_t *length) {
    *text = nullptr;
    *length = 0;
    std::FILE *f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) {
        report(ctx, VG_TEXT_FILE_UNREADABLE);
        return 0;
    }
    vg_status acc = 0;
    // The block has the full maximum size however small the file is, plus one byte for the
    // terminating zero.
    char *block = static_cast<char *>(take(ctx, acc, VG_TEXT_MAX_CHARACTERS + 1));
    if (!block) {
        std::fclose(f);
        return acc;
    }
    size_t n = 0;
    // A short read does not end the loop, only a read of nothing. Once the block is full the
    // request is for zero bytes, which also returns 0 and stops it.
    for (;;) {
        const size_t got = std::fread(block + n, 1, VG_TEXT_MAX_CHARACTERS - n, f);
        n += got;
        if (got == 0)
            break;
    }
    // One byte more is tried only when the block is full. This tells a file of exactly the maximum
    // length from a longer one, which is cut and reported.
    const bool more = n == VG_TEXT_MAX_CHARACTERS && std::fgetc(f) != EOF;
    // The error flag must be fetched before fclose, after which the stream can't be asked. After a
    // read error the bytes read so far are still handed over, along with the merged status.
    const bool failed = std::ferror(f) != 0;
    if (std::fclose(f) != 0 || failed)
        merge(acc, VG_TEXT_FILE_UNREADABLE);
    if (more)
        report(ctx, VG_TEXT_FILE_TRUNCATED);
    block[n] = 0;
    *text = block;
    *length = int32_t(n);
    return acc;
}

// A null text returns before the file is opened, so an existing file keeps its contents. A length
// of 0 with a valid pointer leaves an empty file.
vg_status vgtt_write_file(vg_context *ctx, const char *path, const char *text, int32_t length) {
    if (!text)
        return 0;
    std::FILE *f = path ? std::fopen(path, "wb") : nullptr;
    if (!f) {
        report(ctx, VG_TEXT_FILE_UNWRITABLE);
        return 0;
    }
    vg_status acc = 0;
    // Line by line, each with its newline, the last up to the end.
    int32_t start = 0;
    while (start < length) {
        int32_t end = start;
        while (end < length && text[end] != '\n')
            ++end;
        // With "ab\ncd" and length 5, the first pass finds the newline at 2 and writes 3 bytes.
        // The second starts at 3, finds no newline and writes the remaining 2.
        const int32_t n = end < length ? end - start + 1 : end - start;
        if (std::fwrite(text + start, 1, size_t(n), f) != size_t(n)) {
            report(ctx, VG_TEXT_WRITE_FAILED);
            break;
        }
        start += n;
    }
    // Output is buffered, so a write error may first show when closing flushes it. The file is
    // closed after a failed write as well.
    if (std::fclose(f) != 0)
        merge(acc, VG_TEXT_WRITE_FAILED);
    return acc;
}

// Both first and last are inclusive. An empty buffer or a range starting past its end gives 0 and
// a null *text, while a last beyond the end is cut back to the final character.
vg_status vgtt_export_text(vg_context *ctx, vg_text_edit_state *state, uint32_t first, uint32_t last, char **text,
                           int32_t *length) {
    *text = nullptr;
    *length = 0;
    vg_text_buffer *b = &state->buffer;
    if (b->count == 0 || first > last || first >= b->count)
        return 0;
    last = std::min(last, b->count - 1);
    // Four bytes are allowed for each character, and four more for what follows them. Characters 2
    // to 4 give room 16, and 17 bytes are taken to fit the terminating zero.
    const size_t room = size_t(last - first + 1) * 4 + 4;
    vg_status acc = 0;
    char *out = static_cast<char *>(take(ctx, acc, room + 1));
    if (!out)
        return acc;
    size_t made = 0;
    // A buffer that is not wide holds one byte per character, so the range is copied without
    // looking at fonts.
    if (!wide(state)) {
        std::memcpy(out, static_cast<const uint8_t *>(b->characters) + first, last - first + 1);
        made = last - first + 1;
    } else {
        // The font of the first exported character decides the character set of the whole file.
        const vg_text_font_entry &file_set = b->fonts[b->font_indexes[first]];
        ls_env *env = ctx->util.language_env;
        for (uint32_t i = first; i <= last; ++i) {
            const vg_text_font_entry &e = b->fonts[b->font_indexes[i]];
            const uint32_t code = vgtt_char(state, b, i);
            size_t w = 0;
            if (e.charset == file_set.charset) {
                w = encode(ctx, &file_set, code, out + made, room - made);
            } else {
                // A character of another set is carried over into the file's set, so that
                // nothing after it is lost; one that set cannot hold stops the export.
                char bytes[8];
                const size_t n = encode(ctx, &e, code, bytes, sizeof bytes);
                // Conversion needs a handle on both sides, and plain copying needs both to be
                // without one. A mixed pair leaves w at 0 and ends the export.
                if (n && e.info_block.handle && file_set.info_block.handle)
                    w = ls_convert(out + made, file_set.info_block.handle, room - made, bytes, e.info_block.handle, n,
                                   env);
                else if (n && !e.info_block.handle && !file_set.info_block.handle) {
                    std::memcpy(out + made, bytes, n);
                    w = n;
                }
            }
            // Nothing partial is returned: the block is freed and *text is still null. A character
            // of the file's own set that encodes to nothing ends here too.
            if (w == 0) {
                vg_free(ctx, out);
                return VG_TEXT_MIXED_CHARSETS;
            }
            made += w;
        }
        if (file_set.info_block.shift_byte && made < room)
            out[made++] = char(file_set.info_block.shift_byte);
    }
    out[made] = 0;
    *text = out;
    *length = int32_t(made);
    return acc;
}

// Replaces the selection, or inserts at the caret if there is none. The whole text takes the
// insertion font.
vg_status vgtt_import_text(vg_context *ctx, vg_text_edit_state *state, const char *text, int32_t length) {
    if (!text || length <= 0)
        return 0;
    vg_text_buffer *b = &state->buffer;
    vg_status acc = 0;
    uint32_t at = state->caret;
    int32_t deleted = 0;
    if (state->selection) {
        at = state->selection_first;
        // The selection is inclusive at both ends, so 3 to 5 counts as 3 deleted characters.
        deleted = int32_t(state->selection_last - state->selection_first + 1);
        vgttds(ctx, state, b, state->selection_first, state->selection_last);
        state->selection = 0;
        state->caret = at;
    }
    const vg_text_font_entry &font = state->insertion_font;
    // A one-byte buffer can't hold the codes of a multi-byte font, so it is converted first. The
    // wide flag is set only after that succeeds, because the branches below choose their array by
    // it.
    if (!wide(state) && !font.info_block.single_byte) {
        if (merge(acc, vgttmb(ctx, state, b, b->count)))
            return acc;
        state->wide = 1;
    }
    // One code per byte at most, and one more for the end.
    const size_t n = size_t(length);
    std::vector<uint32_t> codes;
    std::vector<uint8_t> bytes;
    uint32_t count = 0;
    if (wide(state)) {
        codes.reserve(n + 1);
        ls_env *env = ctx->util.language_env;
        size_t i = 0;
        while (i < n) {
            uint32_t code = uint8_t(text[i]);
            size_t step = 1;
            if (!font.info_block.single_byte && font.info_block.handle) {
                // A byte that can't be decoded is kept as its own code with a step of 1, so the
                // loop still advances and no input is dropped.
                const size_t k = ls_decode_char(&code, text + i, n - i, font.info_block.handle, env);
                if (k)
                    step = k;
                else
                    code = uint8_t(text[i]);
            }
            codes.push_back(code);
            i += step;
        }
        count = uint32_t(codes.size());
    } else {
        bytes.assign(text, text + n);
        count = uint32_t(n);
    }
    // Every inserted character uses index 0, the single entry in ins.fonts.
    std::vector<uint8_t> indexes(count, 0);
    vg_text_font_entry entry = font;
    repoint(&entry);
    vg_text_insertion ins{};
    // ins only points into these local vectors and the local entry, so they must stay alive and
    // unchanged until vgttis returns.
    ins.characters = wide(state) ? static_cast<const void *>(codes.data()) : bytes.data();
    ins.font_indexes = indexes.data();
    ins.count = count;
    ins.fonts = &entry;
    ins.font_count = 1;
    const vg_status inserted = vgttis(ctx, state, b, &ins, at);
    if (vg_is_fatal(inserted)) {
        // What was deleted is laid out before the failure is told.
        if (deleted)
            vgttpt(ctx, state, -deleted, 1);
        merge(acc, inserted);
        return acc;
    }
    merge(acc, inserted);
    // The new text becomes the selection with the caret at its start: 4 characters inserted at 10
    // select 10 to 13.
    state->selection = 1;
    state->selection_first = at;
    state->selection_last = at + count - 1;
    state->caret = at;
    vgttpt(ctx, state, 0, 0);
    ctx->changed = 1;
    return acc;
}

namespace {

// Null means that no chooser is installed or that it returned no path. The callers treat both as
// nothing to do and return 0.
const char *choose(vg_context *ctx, void *window, int saving) {
    return ctx->editor.choose_text_file ? ctx->editor.choose_text_file(ctx, window, saving, ctx->editor.choose_text_file_data)
                                        : nullptr;
}

vg_status read_text_file(vg_context *ctx, void *window, char **text, int32_t *length) {
    *text = nullptr;
    *length = 0;
    const char *path = choose(ctx, window, 0);
    if (!path)
        return 0;
    return vgttrf(ctx, path, text, length);
}

vg_status write_text_file(vg_context *ctx, void *window, const char *text, int32_t length) {
    const char *path = choose(ctx, window, 1);
    if (!path)
        return 0;
    return vgtt_write_file(ctx, path, text, length);
}

// A wrapped text laid out again into a box of `width` by `height` device pixels.
vg_status lay_out(vg_context *ctx, vg_object *text, int32_t width, int32_t, int right_to_left,
                  vgot_attribute_line **lines, uint32_t *count) {
    *lines = nullptr;
    *count = 0;
    // The work is done in a temporary editing state, so no open editing session is touched. The
    // height is not used.
    vg_text_edit_state state{};
    state.context = ctx;
    state.transform = vg_view_transform{ctx->dpi_y, ctx->util.units_per_inch_y, ctx->dpi_x, ctx->util.units_per_inch_x,
                                        0, 0, 0};
    vg_status acc = 0;
    if (merge(acc, vgttnf(ctx, static_cast<ui_font *>(ctx->default_font), ctx->default_text_colour, 0,
                          &state.insertion_font)))
        return acc;
    vg_text_buffer &b = state.buffer;
    if (merge(acc, vgttfv(ctx, &state, &b, text))) {
        vgttfr(ctx, &b);
        vg_free(ctx, state.encoding);
        return acc;
    }
    if (right_to_left)
        b.direction = 8;
    b.wrap = 1;
    // The box width is 16 bits wide, so the request is clamped before narrowing: 0 becomes 1 and
    // 40000 becomes 32767. Wrap and width must be set before vgttpt does the layout.
    b.box_width = int16_t(std::clamp<int32_t>(width, 1, 32767));
    vgttpt(ctx, &state, 0, 0);
    merge(acc, vgtttv(ctx, &state, &b, lines, count));
    // The buffer and the state's encoding are released separately, here and on the failure path
    // above, and only after vgtttv has produced the lines.
    vgttfr(ctx, &b);
    vg_free(ctx, state.encoding);
    return acc;
}

} // namespace

vg_status vgttim(vg_context *ctx, void *file_dialog, char **text, int32_t *length) {
    return read_text_file(ctx, file_dialog, text, length);
}

vg_status vgttex(vg_context *ctx, void *file_dialog, const char *text, int32_t length) {
    // Tested before the chooser runs, so the user is not asked for a file when there is nothing to
    // write.
    if (!text)
        return 0;
    return write_text_file(ctx, file_dialog, text, length);
}

// The chooser may be null; reading and writing then do nothing. The data pointer is handed back on
// each chooser call, so it must stay valid while installed.
void vgtt_install(vg_context *ctx, vg_text_file_chooser chooser, void *data) {
    ctx->editor.choose_text_file = chooser;
    ctx->editor.choose_text_file_data = data;
    ctx->editor.read_text_file = read_text_file;
    ctx->editor.write_text_file = write_text_file;
    ctx->editor.lay_out = lay_out;
    // A re-wrap hook that is already set is kept, whereas the editor calls above are replaced on
    // every install.
    if (!ctx->rewrap_hook)
        ctx->rewrap_hook = vgotwr;
}
