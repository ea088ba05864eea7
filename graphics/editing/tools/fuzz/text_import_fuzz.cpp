// Fuzz target for the text tool's import: the first byte chooses one of the character sets the
// language-support runtime knows, the second the wrap width, and the rest is a text file that
// is read, decoded into an edit in a font of that set, laid out, exported and freed.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "hfk_text.h"
#include "kolvane.h"
#include "langsupport.h"

namespace {

// Runs one text import round trip per input. started() fills this record on the first input of
// accepted size, and later inputs reuse it, while the context, edit state and scratch file are
// made anew. The payload goes through a file because vgttrf reads from a path.
struct host {
    ut_context *toolkit = nullptr;
    std::vector<unsigned char> env_memory;
    ls_env *env = nullptr;
    std::vector<int> sets;
    ui_font *font = nullptr;
    std::string path;
};

host the_host;

host &started() {
    static bool ready = [] {
        host &s = the_host;
        s.toolkit = utcnc();
        ssuiapst(7, 0, 1);
        uiapst(s.toolkit, nullptr);
        // env points into this vector's storage, so resizing it later would leave env dangling.
        s.env_memory.resize(ls_env_size() + 64);
        s.env = reinterpret_cast<ls_env *>(s.env_memory.data());
        ls_env_init(s.env, "AMERICAN_AMERICA.UTF8");
        for (int id = 0; id < 2000; ++id)
            if (ls_handle_of_charset(id, s.env))
                s.sets.push_back(id);
        ui_font_request r{};
        r.mask = 0x2 | 0x4;
        r.face = {const_cast<char *>("Arial"), -1, 0};
        r.size = 1000;
        s.font = uifnlk(s.toolkit, &r);
        // The process id keeps fuzzers running in parallel from overwriting each other's file.
        s.path = "/tmp/hasquel_text_import_fuzz." + std::to_string(getpid());
        // Exit handlers run in reverse order of registration, so this one runs before the_host's
        // destructor releases env_memory.
        std::atexit([] { ls_env_end(the_host.env); });
        return true;
    }();
    (void)ready;
    return the_host;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size < 2 || size > 65536)
        return 0;
    host &h = started();
    if (h.sets.empty())
        return 0;
    if (std::FILE *f = std::fopen(h.path.c_str(), "wb")) {
        std::fwrite(data + 2, 1, size - 2, f);
        std::fclose(f);
    } else {
        return 0;
    }
    vg_context ctx{};
    vg_context_over_toolkit(&ctx, h.toolkit);
    ctx.util.language_env = h.env;
    // The modulo keeps any byte in range: with 40 sets, byte 45 picks sets[5].
    const int set = h.sets[data[0] % h.sets.size()];
    vg_text_edit_state state{};
    state.context = &ctx;
    state.transform = vg_view_transform{96, 8192, 96, 8192, 0, 0, 0};
    vg_text_font_entry entry{};
    vgttnf(&ctx, h.font, 0, 0, &entry);
    vgttfc(&ctx, &entry, set, &state.insertion_font);
    if (!vg_is_fatal(vgttfv(&ctx, &state, &state.buffer, nullptr))) {
        state.buffer.wrap = data[1] != 0;
        // Widths run from 0 to 1020 in steps of 4, so byte 25 gives 100 and int16_t cannot
        // overflow.
        state.buffer.box_width = int16_t(data[1] * 4);
        char *text = nullptr;
        int32_t length = 0;
        vgttrf(&ctx, h.path.c_str(), &text, &length);
        vgtt_import_text(&ctx, &state, text, length);
        vg_free(&ctx, text);
        // The last index is inclusive and count is unsigned, so an empty buffer would turn count -
        // 1 into 4294967295.
        if (state.buffer.count) {
            char *out = nullptr;
            int32_t n = 0;
            vgtt_export_text(&ctx, &state, 0, state.buffer.count - 1, &out, &n);
            vg_free(&ctx, out);
            vgot_attribute_line *lines = nullptr;
            uint32_t count = 0;
            vgtttv(&ctx, &state, &state.buffer, &lines, &count);
            vgot_record r{};
            r.mask = 0x9;
            r.lines = lines;
            r.line_count = count;
            vgotcf(&ctx, &r);
        }
    }
    vgttfr(&ctx, &state.buffer);
    // vgttfr receives only the buffer, so the encoding is freed separately; vgtt_free_state would
    // also free the state, which lives on the stack here.
    vg_free(&ctx, state.encoding);
    std::remove(h.path.c_str());
    return 0;
}
