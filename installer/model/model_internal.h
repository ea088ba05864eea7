// Records shared by the installation model's sources: the product cell and the selection
// record, kept in the same field order as the model describes them.
#pragma once

#include "pendrax_model.h"

namespace pendrax_model {

struct Selection {
    char *name;
    char *label;
    char *description;
    char *version;
    uint32_t size;
    Selection *next_sibling;
    Selection *first_child;
    yvvl owner;
    void *application;
    uint32_t visible;
    uint32_t selected;
    uint32_t open;
    uint32_t instantiated;
};

Selection *make_selection(const char *name, const char *label, const char *description, const char *version,
                          uint32_t size, yvvl owner, uint32_t visible, uint32_t selected, uint32_t open);
void destroy_selection(Selection *record);

struct Product {
    void *name;
    void *id;
    void *parent;
    void *file_name;
    void *version;
    void *interface_label;
    void *location;
    void *size;
    void *description;
    void *system_product;
    Selection *selection;
};

inline bool usable(const yvmmctx *context)
{
    return context && context->state != 1;
}

}  // namespace pendrax_model

namespace pendrax_model {

struct Registration {
    void *name;
    void *number;
    void *parent;
    void *file_name;
    void *version;
    void *interface_label;
    void *size;
    void *date;
    void *references;
    Selection *dependency;
    void *comment;
    uint32_t extra;
    void *mode;
};

// A cell's payload is only 4-byte aligned, so model cells hold the address of their record.
void *hold(yvmmctx *context, void *record, const char *description);
void *held(void *cell);

// A date from its text form "%m/%d/%y %I:%M:%S %p"; none when the text is not one.
void *date_from_text(yvmmctx *context, const char *text);

// Replaces the dependency names of every registration bound in the namespace by the
// registrations bound under those names, in the row's order.
void link_dependencies(yvmmctx *context, yvnsspace *space);

inline bool none(const void *value)
{
    return value == nullptr || value == reinterpret_cast<const void *>(1);
}

inline const char *text_of(yvmmctx *context, void *string)
{
    return none(string) ? nullptr : yvsgrd(context, string);
}

inline uint32_t number_of(yvmmctx *context, void *number)
{
    const uint32_t *value = none(number) ? nullptr : yvnmrd(context, number);
    return value ? *value : 0;
}

}  // namespace pendrax_model

namespace pendrax_model {

// The product home of the interpreter record (and its session), with product_home bound to it;
// with volume set the volume's label and number are read again.
void change_product_home(yvmmctx *context, yvinrecord *record, const char *text, bool volume);

}  // namespace pendrax_model
