// Fuzz target: a menu module file of any bytes is read, its menus built in the pull-down and
// full-screen styles and freed; every reference the file gives must be checked first.
#include <cstdint>
#include <cstdio>
#include <string>

#include "forms/test_host.h"
#include "im.h"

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
