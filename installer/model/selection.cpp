// The selection record that every product owns: the visible, selected and open flags with
// copies of the texts a selection list shows. The tree links stay empty until the tree is built.
// Also the holder cell through which the model's records are reached.
#include "model_internal.h"

#include <cstring>

namespace pendrax_model {

// Returns null when the record or one of its text copies can't be allocated. A null text is
// allowed and leaves its field null, while an empty one gets a one-byte copy. The owner is stored
// as given, and destroy_selection doesn't touch it.
Selection *make_selection(const char *name, const char *label, const char *description, const char *version,
                          uint32_t size, yvvl owner, uint32_t visible, uint32_t selected, uint32_t open)
{
    auto *record = static_cast<Selection *>(yvsdgm(sizeof(Selection)));
    if (!record)
        return nullptr;
    // The zeroing must come before the copies: if the third text fails, destroy_selection finds
    // null in description and version instead of stray pointers. It also leaves the tree links
    // empty and instantiated at 0.
    std::memset(record, 0, sizeof *record);
    const char *texts[] = {name, label, description, version};
    char **slots[] = {&record->name, &record->label, &record->description, &record->version};
    for (int i = 0; i < 4; ++i) {
        if (!texts[i])
            continue;
        size_t length = std::strlen(texts[i]);
        *slots[i] = static_cast<char *>(yvsdgm(uint32_t(length + 1)));
        if (!*slots[i]) {
            destroy_selection(record);
            return nullptr;
        }
        std::memcpy(*slots[i], texts[i], length + 1);
    }
    record->size = size;
    record->owner = owner;
    record->visible = visible;
    record->selected = selected;
    record->open = open;
    return record;
}

void destroy_selection(Selection *record)
{
    if (!record)
        return;
    yvsdfm(record->name);
    yvsdfm(record->label);
    yvsdfm(record->description);
    yvsdfm(record->version);
    yvsdfm(record);
}

// The cell stores only the pointer, so the record stays at its own address. If no cell can be had,
// the record's block is freed here, and the caller must not use it after a null return.
void *hold(yvmmctx *context, void *record, const char *description)
{
    void *cell = yvmhml(context, sizeof record, description);
    if (!cell) {
        yvsdfm(record);
        return nullptr;
    }
    std::memcpy(cell, &record, sizeof record);
    return cell;
}

// Expects a cell that hold filled. There is no null check here, so record() in
// system_components.cpp tests the cell before it calls.
void *held(void *cell)
{
    void *record;
    std::memcpy(&record, cell, sizeof record);
    return record;
}

}  // namespace pendrax_model

using pendrax_model::Selection;

extern "C" {

yvvl yvupgo(void *selection) { return selection ? static_cast<Selection *>(selection)->owner : nullptr; }
uint32_t yvupgv(void *selection) { return selection ? static_cast<Selection *>(selection)->visible : 0; }
uint32_t yvupgl(void *selection) { return selection ? static_cast<Selection *>(selection)->selected : 0; }
uint32_t yvupgt(void *selection) { return selection ? static_cast<Selection *>(selection)->open : 0; }

// The three setters store the flag unchanged and hand the selection back, null included.
void *yvupsv(void *selection, uint32_t flag)
{
    if (selection)
        static_cast<Selection *>(selection)->visible = flag;
    return selection;
}
void *yvupsl(void *selection, uint32_t flag)
{
    if (selection)
        static_cast<Selection *>(selection)->selected = flag;
    return selection;
}
void *yvupst(void *selection, uint32_t flag)
{
    if (selection)
        static_cast<Selection *>(selection)->open = flag;
    return selection;
}

}  // extern "C"
