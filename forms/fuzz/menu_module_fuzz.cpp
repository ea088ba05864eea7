// Fuzz target: a menu module file of any bytes is read, its menus built in the pull-down and
// full-screen styles and freed; every reference the file gives must be checked first, also
// those of its bind table, of its code entries' stored code and of its startup code.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "forms/test_host.h"
#include "im.h"
#include "ip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static forms_contexts *f = new forms_contexts;
    static forms_scratch *scratch = new forms_scratch;
    if (!f->ready()) return 0;
    const std::string path = scratch->path("input.mmx");
    FILE *out = std::fopen(path.c_str(), "wb");
    if (!out) return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    for (uint32_t style : {IMGC_PULLDOWN, IMGC_FULLSCREEN}) {
        pimgc c = imad_create_context(nullptr, f->common, 0);
        if (!c) return 0;
        c->imgc_flg |= style;
        if (imlc_open_module(c, path.c_str(), nullptr) == 0) {
            imad_build_menus(c);
            // The startup code's copy is whole: its last byte reads.
            const std::vector<unsigned char> &startup = c->imgc_mdi->startup_image;
            if (!startup.empty()) (void)*static_cast<const volatile unsigned char *>(&startup.back());
            // Every row of the bind table keeps its name.
            for (int32_t n = 1; n < 64; ++n)
                if (ipfbv_bind_row *row = ipfbv_find_menu_bind_row(c, n)) (void)std::strlen(row->value.buffer);
            for (int32_t i = 0; i < c->imgc_mdi->menu_count; ++i) {
                imme *e = &c->imgc_mdi->element_store[size_t(i)];
                if (e->commands) imlc_entry_at(c, e->commands, 1);
                if (e->idy && e->idy->mnu) imtofs_lines(c, e->idy->mnu, e->name);
            }
        }
        imad_destroy_context(c, 1);
    }
    return 0;
}
