// Fuzz target: a run-only form module file of any bytes is loaded, checked and closed; every
// offset and count the file gives must be checked before it is used, also by the readers of
// the records that a form's objects keep in its pieces, of its blocks, items, relations and
// canvases, of its stored trigger lists, of its colour and font tables and its editors; the
// form's stored code (program units, bind table, triggers' encoded images) is decoded no
// further than its segments go.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "forms/test_host.h"
#include "ifrff.h"
#include "ifrlf.h"
#include "ifzmac.h"
#include "iw.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static forms_contexts *f = new forms_contexts;
    static forms_scratch *scratch = new forms_scratch;
    if (!f->ready()) return 0;
    const std::string path = scratch->path("input.fmx");
    FILE *out = std::fopen(path.c_str(), "wb");
    if (!out) return 0;
    std::fwrite(data, 1, size, out);
    std::fclose(out);
    iffm *form = nullptr;
    sif_image *image = nullptr;
    ifxc run{};
    if (iffix_load_form(f->engine, &form, &image, path.c_str(), &run) == 0) {
        int32_t kind = 0;
        iffix_trigger_kind_by_name(f->engine, form, "ON-ERROR", &kind);
        for (ifpm *p = form->parameters; p; p = p->next) (void)p->name[p->name_length - 1];
        // Stored trigger lists: every body name ends inside its piece, kinds are sorted.
        for (const ifzmac_trigger_list *l = form->trigger_lists; l; l = l->next)
            for (int32_t i = 0; i < l->count; ++i)
                if (l->entries[i].body) (void)std::strlen(l->entries[i].body);
        // Blocks, their items and relations, canvases, windows: every name ends, every ring closes.
        for (ifbk *b = form->blocks; b; b = b->next == form->blocks ? nullptr : b->next) {
            (void)std::strlen(b->name);
            for (iffi_item *i = b->items; i; i = i->next == b->items ? nullptr : i->next) (void)std::strlen(i->name);
            for (ifrl *r = b->relations; r; r = r->next) (void)std::strlen(r->detail->name);
        }
        for (int32_t i = 0; i < form->canvas_count; ++i) (void)std::strlen(form->canvas_names[i]);
        for (int32_t i = 0; i < form->window_count; ++i) {
            (void)std::strlen(form->window_definitions[i].name);
            if (form->window_definitions[i].title) (void)std::strlen(form->window_definitions[i].title);
        }
        // The visual attributes' names end inside their pieces.
        for (int32_t i = 0; i < form->visual_attribute_count; ++i) (void)std::strlen(form->visual_attributes[i]);
        // A chain of stored bind reference descriptions at the start of piece 3.
        ifrff_reference *head = nullptr, *tail = nullptr;
        f->engine->ifgc_cfm = form;
        ifrff_relocate_references(f->engine, image, 3, &head, &tail);
        ifrff_free_references(f->engine, head);
        // The colour and font tables are read as a load on a screen reads them (without a
        // toolkit nothing is made of them); the editors' references were checked at load.
        if (iwwn_load_form_visuals(f->engine, form) == 0 && form->visuals)
            for (int32_t i = 0; i < form->visuals->colour_count; ++i) (void)form->visuals->colour_indexes[i];
        iwwn_free_form_visuals(f->engine, form);
        for (const iwwn_editor *e = form->editors; e; e = e->next) (void)e->stored[0x3B];
        // The form's code joins the language session as at a form's start.
        ipfbv_start_form_code(f->engine->language, f->engine, form);
        f->engine->ifgc_cfm = nullptr;
        iffix_close_form(f->engine, form);
    }
    return 0;
}
