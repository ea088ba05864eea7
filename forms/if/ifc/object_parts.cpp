// Parts of a form's smaller object records by kind: record-group column attributes, toolbar
// records, and the frees and allocation callbacks of the toolkit's visual attribute layer.

#include "ca_check.h"
#include "ifz.h"

namespace {
// Maps numeric part kinds onto the fields of column and toolbar records, and manages memory for
// visual attribute records through the sif allocator. The toolbar getters split one kind numbering
// between them, so a caller must pick the getter that matches the kind. The allocation callbacks
// report status as a code and hand the block back through a pointer.
constexpr const char *kSource = "if/ifc/object_parts";
}

void ifrf_set_column_attr(pifgc, ifrf_column *column, int32_t kind, int32_t value)
{
    if (kind == 4) {
        column->width = static_cast<int16_t>(value);
    } else if (kind == 15) {
        if (value) {
            column->high_flags |= 0x1;
            column->flags &= static_cast<uint16_t>(~0x2);
        } else {
            // Clearing sets 0x2 and also drops both 0x300 bits; the high flag set by the other
            // branch is left alone.
            column->flags = static_cast<uint16_t>((column->flags | 0x2) & ~0x300);
        }
        column->values[0] = column->values[1] = value;
    } else {
        IFZ_CHECK(!"column attribute kind", kSource);
    }
}

void *iftb_toolbar_part(pifgc, const iftb_toolbar *toolbar, int32_t kind)
{
    IFZ_CHECK(kind >= 1 && kind <= 5, kSource);
    // The range is tested again here, so the index stays within the five parts without relying on
    // the check.
    return kind >= 1 && kind <= 5 ? toolbar->parts[kind - 1] : nullptr;
}

const char *iftb_toolbar_name(pifgc, const iftb_toolbar *toolbar, int32_t kind)
{
    IFZ_CHECK(kind == 10, kSource);
    return kind == 10 ? toolbar->name : nullptr;
}

int32_t iftb_toolbar_value(pifgc, const iftb_toolbar *toolbar, int32_t kind)
{
    // Kinds 6 to 9 become word indexes 0 to 3, and 11 to 16 become definition indexes 0 to 5; kind
    // 10 is the name, which has its own getter.
    if (kind >= 6 && kind <= 9) return toolbar->words[kind - 6];
    if (kind >= 11 && kind <= 16) return toolbar->definition[kind - 11];
    IFZ_CHECK(!"toolbar value kind", kSource);
    return 0;
}

void icvba_free_attr_set(hicgc, icvba_attr_set *set)
{
    if (!set || !set->record) return;
    sif_free(set->record->text);
    sif_free(set->record);
    // Clearing the pointer makes a second call on the same set do nothing. The set itself stays
    // with the caller.
    set->record = nullptr;
}

void icvba_free_record(hicgc, icvba_record *record) { sif_free(record); }

void icvba_free_font_record(hicgc, icvba_font_record *font)
{
    if (!font) return;
    // The face must go first, since its pointer lives in the font record.
    sif_free(font->face);
    sif_free(font);
}

uint32_t icvba_graphics_alloc(hicgc, size_t size, void **block)
{
    *block = sif_alloc(size ? size : 1);
    return *block ? 0 : ICVBA_NO_MEMORY;
}

uint32_t icvba_graphics_resize(hicgc, size_t size, void **block)
{
    // *block is replaced only on success, so after a failure the caller still holds its old
    // pointer. A size of zero is raised to one byte, so a null result can only mean failure.
    void *grown = sif_realloc(*block, size ? size : 1);
    if (!grown) return ICVBA_NO_MEMORY;
    *block = grown;
    return 0;
}
