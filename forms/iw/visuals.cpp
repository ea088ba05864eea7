// A form's colours and fonts, made at load from the module's tables into the display's colour
// table and the toolkit's fonts and handed to the runtime's drawing context, and the form's
// editors, whose stored references become addresses at load and whose run-time blocks go at
// unload.
//
// The module keeps the colour table at form word 0x68 (a count, then 24-byte colour records:
// mask, use, red and green, blue and a fourth value, index, last word) and the font table at
// form word 0x70 (a count, then 48-byte font records: mask, a word the toolkit fills, the face
// name's reference, then size, style, weight, width, two unsupported-face words, substitution,
// synthesis and character set). Editors are a chain of 60-byte records at form word 0x48.
//
// The form's visual attributes are at form word 0x7C: a count, then 72-byte definitions (a word
// for the runtime's cache, the name, the name of the terminal's logical attribute that stands
// for it in character mode, foreground and background as numbers of the form's colour table,
// the fill pattern, the font's face, size, style, weight and spacing, a flag word, and six
// words nothing reads). They are read with the module, display or none, since form code names
// them; their look is made only when a row is drawn with one.
#include <cstring>
#include <new>
#include <set>
#include <vector>

#include "icvbaf.h"
#include "iffix.h"
#include "ifz.h"
#include "it.h"
#include "iw.h"
#include "kolvane.h"
#include "kolvane_drawing.h"
#include "sif.h"

namespace {

constexpr uint32_t kNoMemory = 0xDFFF06A5u;
constexpr uint32_t kColourRecord = 24, kFontRecord = 48, kEditorRecord = 0x3C;
constexpr uint32_t kColourTable = 0x68, kFontTable = 0x70, kVisualAttributes = 0x7C, kVisualAttribute = 72;
// The editor record's references beside the run-time block (0) and the next editor (4).
constexpr uint32_t kEditorReferences[] = {8, 12, 20, 28, 56};

uint32_t allocate(void *, size_t size, void **block)
{
    *block = sif_alloc(size);
    return *block ? 0 : kNoMemory;
}

uint32_t grow(void *, size_t size, void **block)
{
    void *grown = sif_realloc(*block, size);
    if (!grown) return kNoMemory;
    *block = grown;
    return 0;
}

void release(void *, void *block) { sif_free(block); }

// A reference of kind 2 names a place in the module of the form being drawn.
const void *resolve(void *data, const iwwn_reference *reference)
{
    if (!reference || reference->kind != 2) return nullptr;
    const auto *c = static_cast<pifgc>(data);
    const sif_image *image = c && c->ifgc_cfm && c->ifgc_cfm->runtime && c->ifgc_cfm->runtime->run
                                 ? c->ifgc_cfm->runtime->run->image
                                 : ifz_current_image(c ? c->common : nullptr);
    if (!image || iffix_names_nothing(image, reference->reference)) return nullptr;
    return iffix_resolve(image, reference->reference, 1);
}

void nothing(void *) {}

// A stored table: its count and records, or none; false for a table that does not lie whole
// in its piece.
bool table(const sif_image *image, const iffm *form, uint32_t offset, uint32_t record_size, uint32_t *count,
           const unsigned char **records)
{
    *count = 0;
    *records = nullptr;
    const uint32_t reference = iffix_word(form->record + offset);
    if (iffix_names_nothing(image, reference)) return true;
    const unsigned char *at = iffix_resolve(image, reference, 4);
    if (!at) return false;
    const uint32_t n = iffix_word(at);
    if (n > image->file_size / record_size) return false;
    if (n && !iffix_resolve(image, reference + (4u << 8), n * record_size)) return false;
    *count = n;
    *records = at + 4;
    return true;
}

void point_drawing_at(iwwn_drawing *d, const iwwn_visuals *v)
{
    d->colour_indexes = v ? v->colour_indexes : nullptr;
    d->colour_count = v ? v->colour_count : 0;
    d->fonts = v ? v->fonts : nullptr;
    d->font_count = v ? v->font_count : 0;
}

}  // namespace

int32_t iwwn_load_form_visuals(pifgc c, iffm *form)
{
    if (!c || !form || !form->record) return 0;
    const sif_image *image = form->runtime && form->runtime->run ? form->runtime->run->image : ifz_current_image(c->common);
    if (!image) return 0;
    ut_context *toolkit = c->common ? static_cast<ut_context *>(c->common->application) : nullptr;
    if (!c->drawing) {
        c->drawing = static_cast<iwwn_drawing *>(sif_alloc(sizeof(iwwn_drawing)));
        if (!c->drawing) return 1;
    }
    iwwn_drawing *d = c->drawing;
    d->allocate = allocate;
    d->grow = grow;
    d->release = release;
    d->release_again = release;
    d->resolve = resolve;
    d->nothing = nothing;
    d->engine = c;
    d->kind = 11;
    d->palette = toolkit ? uiwsdp(toolkit) : nullptr;

    uint32_t colour_count = 0, font_count = 0;
    const unsigned char *colours = nullptr, *fonts = nullptr;
    // The tables were checked when the form was read; one that does not fit is no table.
    if (!table(image, form, kColourTable, kColourRecord, &colour_count, &colours)) colour_count = 0;
    if (!table(image, form, kFontTable, kFontRecord, &font_count, &fonts)) font_count = 0;
    auto *v = static_cast<iwwn_visuals *>(sif_alloc(sizeof(iwwn_visuals)));
    if (!v) return 1;
    form->visuals = v;
    if (colour_count) {
        v->colour_indexes = static_cast<int32_t *>(sif_alloc(colour_count * sizeof(int32_t)));
        if (!v->colour_indexes) return 1;
    }
    for (uint32_t i = 0; i < colour_count; ++i) {
        const unsigned char *r = colours + i * kColourRecord;
        ui_colour colour{};
        // Each colour is shared in the display's table, whatever the module's mask said of it.
        colour.mask = iffix_word(r) | UICLA_KIND | UICLA_EXTRA;
        colour.kind = 1;
        const uint32_t rg = iffix_word(r + 8), be = iffix_word(r + 12);
        colour.red = uint16_t(rg & 0xFFFF);
        colour.green = uint16_t(rg >> 16);
        colour.blue = uint16_t(be & 0xFFFF);
        colour.extra = uint16_t(be >> 16);
        colour.index = int32_t(iffix_word(r + 16));
        colour.tag = 0;
        colour.mask &= ~uint32_t(UICLA_TAG);
        int32_t index = -1;
        if (!d->palette || uicoad(toolkit, d->palette, &colour, &index) != 0) index = -1;
        v->colour_indexes[i] = index;
        v->colour_count = int32_t(i + 1);
    }
    if (font_count) {
        v->fonts = static_cast<iwwn_font_entry *>(sif_alloc(font_count * sizeof(iwwn_font_entry)));
        if (!v->fonts) return 1;
    }
    for (uint32_t i = 0; i < font_count; ++i) {
        const unsigned char *r = fonts + i * kFontRecord;
        iwwn_font_entry &entry = v->fonts[i];
        entry.word = 1;
        v->font_count = int32_t(i + 1);
        const char *face = nullptr;
        if (!iffix_resolve_text(image, iffix_word(r + 8), &face)) face = nullptr;
        auto *description = static_cast<ui_font_request *>(sif_alloc(sizeof(ui_font_request)));
        if (!description) return 1;
        description->mask = (iffix_word(r) | UIFNR_SUBSTITUTE | UIFNR_SYNTHESIZE) & ~uint32_t(UIFNR_SURFACE | UIFNR_NATIVE);
        if (!face) description->mask &= ~uint32_t(UIFNR_FACE);
        description->face = ui_string{const_cast<char *>(face ? face : ""), -1, 0};
        int32_t *words[] = {&description->size, &description->style, &description->weight, &description->width,
                            &description->unsupported_when_set, &description->unsupported_when_clear,
                            &description->substitute, &description->synthesize, &description->charset};
        for (uint32_t k = 0; k < 9; ++k) *words[k] = int32_t(iffix_word(r + 12 + 4 * k));
        description->substitute = 1;
        description->synthesize = 1;
        ui_font *font = toolkit ? uifnmlk(toolkit, description, nullptr) : nullptr;
        if (!font) {
            // A font the toolkit cannot make leaves its entry empty.
            sif_free(description);
            continue;
        }
        entry.font = font;
        entry.description = description;
    }
    point_drawing_at(d, v);
    return 0;
}

void iwwn_free_form_visuals(pifgc c, iffm *form)
{
    if (!form || !form->visuals) return;
    iwwn_visuals *v = form->visuals;
    if (c && c->drawing && (c->drawing->fonts == v->fonts || c->drawing->colour_indexes == v->colour_indexes))
        point_drawing_at(c->drawing, nullptr);
    for (int32_t i = 0; i < v->font_count; ++i) sif_free(v->fonts[i].description);
    sif_free(v->fonts);
    sif_free(v->colour_indexes);
    sif_free(v);
    form->visuals = nullptr;
}

// The definitions the form record names, their caches and their names, owned by the form.
struct iwwn_visual_attrs {
    std::vector<itcn_visual_def> definitions;
    std::vector<itcn_visual_cache> caches;
    std::vector<const char *> names;
};

int32_t iwwn_relocate_visual_attrs(pifgc, iffm *form, const sif_image *image)
{
    uint32_t count = 0, colours = 0;
    const unsigned char *records = nullptr, *colour_records = nullptr;
    if (!table(image, form, kVisualAttributes, kVisualAttribute, &count, &records) ||
        !table(image, form, kColourTable, kColourRecord, &colours, &colour_records))
        return SIF_WRONG_FILE;
    if (!count) return 0;
    auto *v = new (std::nothrow) iwwn_visual_attrs;
    if (!v) return SIF_NO_MEMORY;
    v->definitions.resize(count);
    v->caches.resize(count);
    v->names.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
        const unsigned char *r = records + i * kVisualAttribute;
        itcn_visual_def &d = v->definitions[i];
        d.cache = &v->caches[i];
        const auto word = [r](uint32_t at) { return iffix_word(r + at); };
        // A colour is a number of the form's own table: one past it is a damaged module.
        const bool texts = iffix_resolve_text(image, word(4), &d.name) &&
                           iffix_resolve_text(image, word(8), &d.logical_name) &&
                           iffix_resolve_text(image, word(24), &d.font_name);
        if (!texts || word(12) >= colours || word(16) >= colours) {
            delete v;
            return SIF_WRONG_FILE;
        }
        d.foreground = int32_t(word(12));
        d.background = int32_t(word(16));
        d.pattern = int32_t(word(20) > 255 ? 255 : word(20));
        d.font_size = int32_t(word(28));
        d.font_style = int32_t(word(32));
        d.font_weight = int32_t(word(36));
        d.font_spacing = int32_t(word(40));
        d.flags = word(44);
        // An attribute without a name is one form code cannot name.
        v->names[i] = d.name ? d.name : "";
    }
    form->visual_definitions = v;
    form->visual_attributes = v->names.data();
    form->visual_attribute_count = int32_t(count);
    return 0;
}

void iwwn_free_visual_attrs(iffm *form)
{
    if (!form || !form->visual_definitions) return;
    delete form->visual_definitions;
    form->visual_definitions = nullptr;
    form->visual_attributes = nullptr;
    form->visual_attribute_count = 0;
}

int32_t iwwn_visual_attr_number(pifgc c, const iffm *form, const char *name)
{
    if (!form || !form->visual_definitions || !name) return 0;
    const iwwn_visual_attrs *v = form->visual_definitions;
    return itcn_lookup_name(c->common, v->definitions.data(), name, int32_t(v->definitions.size()));
}

int32_t iwwn_form_visual_attr_look(pifgc c, const iffm *form, int32_t number, ui_view_attrs *record)
{
    if (!form || !form->visual_definitions || number <= 0) return 1;
    const iwwn_visual_attrs *v = form->visual_definitions;
    const itcn_visual_def *d = itcn_entry_at(v->definitions.data(), number, int32_t(v->definitions.size()));
    if (!d) return 1;
    // The display's indexes of the form's colours, when it made every one the definition names.
    const iwwn_visuals *made = form->visuals;
    const bool shown = made && d->foreground < made->colour_count && d->background < made->colour_count &&
                       made->colour_indexes[d->foreground] >= 0 && made->colour_indexes[d->background] >= 0;
    return itcn_apply_visual_attr(c->common, d, 0, 0, 0, nullptr, 0, v->definitions.data(),
                                  int32_t(v->definitions.size()), shown ? made->colour_indexes : nullptr, record);
}

const char *iwwn_row_attribute_name(pifgc c, const iffi_item *item, const ifrc_record *record)
{
    const ifbk *block = iffix_item_block(c, item);
    const char *current = item->current_record_attribute;
    if (!current && block) current = block->current_record_attribute;
    if (!current && c->ifgc_cfm) current = c->ifgc_cfm->current_record_attribute;
    if (current && record && block && block->runtime && block->runtime->current == record) return current;
    return item->visual_attribute;
}

int32_t iwwn_relocate_chain(pifgc, iffm *form, const sif_image *image, uint32_t first)
{
    if (!form || !image || iffix_names_nothing(image, first)) return 0;
    std::set<uint32_t> seen;
    iwwn_editor *head = nullptr, *last = nullptr;
    int32_t status = 0;
    for (uint32_t at = first; !iffix_names_nothing(image, at);) {
        const unsigned char *record = seen.insert(at).second ? iffix_resolve(image, at, kEditorRecord) : nullptr;
        if (!record) {
            status = SIF_WRONG_FILE;
            break;
        }
        auto *e = static_cast<iwwn_editor *>(sif_alloc(sizeof(iwwn_editor)));
        if (!e) {
            status = SIF_NO_MEMORY;
            break;
        }
        (last ? last->next : head) = e;
        last = e;
        e->stored = record;
        // The run-time block is the item editor's own, made while the editor is up: whatever
        // the module holds in its place is never freed as one.
        const uint32_t block = iffix_word(record);
        if (!iffix_names_nothing(image, block) && !iffix_resolve(image, block, 1)) {
            status = SIF_WRONG_FILE;
            break;
        }
        for (size_t k = 0; k < sizeof kEditorReferences / sizeof *kEditorReferences && status == 0; ++k) {
            const uint32_t reference = iffix_word(record + kEditorReferences[k]);
            if (iffix_names_nothing(image, reference)) continue;
            e->references[k] = iffix_resolve(image, reference, 1);
            if (!e->references[k]) status = SIF_WRONG_FILE;
        }
        if (status) break;
        const uint32_t next = iffix_word(record + 4);
        if (next == first) break;
        at = next;
    }
    if (status) {
        while (head) {
            iwwn_editor *next = head->next;
            sif_free(head);
            head = next;
        }
        return status;
    }
    form->editors = head;
    return 0;
}

void iwwn_free_chain_data(iwwn_editor *chain)
{
    for (iwwn_editor *e = chain; e; e = e->next) {
        sif_free(e->runtime);
        e->runtime = nullptr;
    }
}

void iwwn_release_chain(iffm *form)
{
    if (!form) return;
    iwwn_free_chain_data(form->editors);
    while (iwwn_editor *e = form->editors) {
        form->editors = e->next;
        sif_free(e);
    }
}
