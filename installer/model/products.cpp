// The product record: what a distribution offers and what an installation records, with its
// accessors, its two comparisons and its row in the product table that product files and the
// installation log share.
//
// Entry points: yvpdmk, yvpdcp, yvpdds, the yvpdg* getters and yvpds* setters, yvpdsm, yvpdle,
// yvpdgr, and the table writers yvpdcl, yvpdwl, yvpdcw, yvpdwr.
#include "model_internal.h"

#include <cstring>

using namespace pendrax_model;

namespace {

const char *const kTitles[YVPD_COLUMNS] = {"####",      "Product",   "Parent",   "Filename",    "Version",
                                           "Interface Label", "Location", "Size", "Visible?", "Selected?",
                                           "Open?",     "Description", "Volume"};

Product *record(yvmmctx *context, void *product)
{
    return usable(context) && !none(product) ? static_cast<Product *>(held(product)) : nullptr;
}

void *new_cell(yvmmctx *context, const Product &fields)
{
    auto *record = static_cast<Product *>(yvsdgm(sizeof(Product)));
    if (!record)
        return nullptr;
    *record = fields;
    return hold(context, record, "product");
}

const char *flag_text(uint32_t flag)
{
    return flag ? "true" : "false";
}

}  // namespace

extern "C" {

void *yvpdmk(yvmmctx *context, void *name, void *id, void *parent, void *file_name, void *version,
             void *interface_label, void *location, void *size, uint32_t visible, uint32_t selected,
             uint32_t open, void *description, void *system_product)
{
    if (!usable(context))
        return nullptr;
    if (!none(location))
        yvsgpt(context, location);
    void *cell = new_cell(context, Product{name, id, parent, file_name, version, interface_label, location, size,
                                           description, system_product, nullptr});
    Product *product = record(context, cell);
    if (!product)
        return nullptr;
    product->selection = make_selection(text_of(context, name), text_of(context, interface_label),
                                        text_of(context, description), text_of(context, version),
                                        number_of(context, size), cell, visible == 1, selected == 1, open == 1);
    if (!product->selection) {
        yvsdfm(product);
        yvmhfr(context, cell);
        return nullptr;
    }
    return cell;
}

void *yvpdcp(yvmmctx *context, yvnsspace *name_space, void *product)
{
    Product *from = record(context, product);
    if (!from)
        return nullptr;
    auto text = [&](void *string) { return none(string) ? nullptr : yvsgcp(context, string); };
    auto number = [&](void *value) { return none(value) ? nullptr : yvnmcp(context, value); };
    auto variable = [&](void *name) { return none(name) ? nullptr : yvvrcp(context, name_space, name); };
    return new_cell(context, Product{variable(from->name), number(from->id), variable(from->parent), text(from->file_name),
                    text(from->version), text(from->interface_label), text(from->location), number(from->size),
                    text(from->description),
                    none(from->system_product) ? nullptr : yvspcp(context, name_space, from->system_product),
                    nullptr});
}

void yvpdds(yvmmctx *context, void *product)
{
    Product *p = record(context, product);
    if (!p)
        return;
    yvnmds(context, p->id);
    yvnmds(context, p->size);
    void *texts[] = {p->file_name, p->version, p->interface_label, p->location, p->description};
    for (void *text : texts)
        if (!none(text))
            yvsgds(context, text);
    if (!none(p->system_product))
        yvspds(context, p->system_product);
    destroy_selection(p->selection);
    yvsdfm(p);
    yvmhfr(context, product);
}

void *yvpdgn(yvmmctx *context, void *product) { Product *p = record(context, product); return p ? p->name : nullptr; }
void *yvpdid(yvmmctx *context, void *product) { Product *p = record(context, product); return p ? p->id : nullptr; }
void *yvpdgp(yvmmctx *context, void *product) { Product *p = record(context, product); return p ? p->parent : nullptr; }
void *yvpdgf(yvmmctx *context, void *product) { Product *p = record(context, product); return p ? p->file_name : nullptr; }
void *yvpdgv(yvmmctx *context, void *product) { Product *p = record(context, product); return p ? p->version : nullptr; }
void *yvpdgi(yvmmctx *context, void *product)
{
    Product *p = record(context, product);
    return p ? p->interface_label : nullptr;
}
void *yvpdgl(yvmmctx *context, void *product) { Product *p = record(context, product); return p ? p->location : nullptr; }
void *yvpdgz(yvmmctx *context, void *product) { Product *p = record(context, product); return p ? p->size : nullptr; }
void *yvpdgc(yvmmctx *context, void *product)
{
    Product *p = record(context, product);
    return p ? p->description : nullptr;
}
void *yvpdgx(yvmmctx *context, void *product)
{
    Product *p = record(context, product);
    return p ? p->system_product : nullptr;
}
void *yvpdgu(yvmmctx *context, void *product) { Product *p = record(context, product); return p ? p->selection : nullptr; }

void yvpdsv(yvmmctx *context, void *product, void *version)
{
    if (Product *p = record(context, product)) {
        if (!none(p->version))
            yvsgds(context, p->version);
        p->version = version;
    }
}

void yvpdsz(yvmmctx *context, void *product, void *size)
{
    if (Product *p = record(context, product)) {
        yvnmds(context, p->size);
        p->size = size;
    }
}

void yvpdsf(yvmmctx *context, void *product, void *file_name)
{
    if (Product *p = record(context, product)) {
        if (!none(p->file_name))
            yvsgds(context, p->file_name);
        p->file_name = file_name;
    }
}

void yvpdsi(yvmmctx *context, void *product, void *id) { if (Product *p = record(context, product)) p->id = id; }
void yvpdsp(yvmmctx *context, void *product, void *parent) { if (Product *p = record(context, product)) p->parent = parent; }
void yvpdsb(yvmmctx *context, void *product, void *label)
{
    if (Product *p = record(context, product))
        p->interface_label = label;
}
void yvpdsl(yvmmctx *context, void *product, void *location)
{
    if (Product *p = record(context, product))
        p->location = location;
}
void yvpdsc(yvmmctx *context, void *product, void *description)
{
    if (Product *p = record(context, product))
        p->description = description;
}
void yvpdsx(yvmmctx *context, void *product, void *system_product)
{
    if (Product *p = record(context, product))
        p->system_product = system_product;
}

void yvpdsvs(yvmmctx *context, void *product, uint32_t flag)
{
    if (Product *p = record(context, product))
        yvupsv(p->selection, flag == 1);
}
void yvpdssl(yvmmctx *context, void *product, uint32_t flag)
{
    if (Product *p = record(context, product))
        yvupsl(p->selection, flag == 1);
}
void yvpdsst(yvmmctx *context, void *product, uint32_t flag)
{
    if (Product *p = record(context, product))
        yvupst(p->selection, flag == 1);
}
uint32_t yvpdgvs(yvmmctx *context, void *product) { Product *p = record(context, product); return p ? yvupgv(p->selection) : 0; }
uint32_t yvpdgsl(yvmmctx *context, void *product) { Product *p = record(context, product); return p ? yvupgl(p->selection) : 0; }
uint32_t yvpdgst(yvmmctx *context, void *product) { Product *p = record(context, product); return p ? yvupgt(p->selection) : 0; }

int32_t yvpdsm(yvmmctx *context, void *first, void *second)
{
    if (first == second)
        return 1;
    Product *a = record(context, first), *b = record(context, second);
    if (!a || !b || none(a->name) || none(b->name) || none(a->id) || none(b->id))
        return 0;
    return yvsgsm(context, a->name, b->name) && yvnmeq(context, a->id, b->id) ? 1 : 0;
}

int32_t yvpdle(yvmmctx *context, void *first, void *second)
{
    Product *a = record(context, first), *b = record(context, second);
    if (!a || !b || a == b)
        return 0;
    return !none(a->interface_label) && !none(b->interface_label) &&
           yvsggr(context, b->interface_label, a->interface_label);
}

int32_t yvpdgr(yvmmctx *context, void *first, void *second)
{
    Product *a = record(context, first), *b = record(context, second);
    if (!a || !b || a == b)
        return 0;
    return !none(a->interface_label) && !none(b->interface_label) &&
           yvsggr(context, a->interface_label, b->interface_label);
}

// The volume column is the system product's, so its header has entries of its own.
void yvpdclv(yvmmctx *, uint16_t *width) { *width = uint16_t(std::strlen(kTitles[YVPD_COLUMNS - 1])); }

int32_t yvpdcwv(yvmmctx *, yvflstream *stream, uint16_t width)
{
    return yvflwt(stream, kTitles[YVPD_COLUMNS - 1], width);
}

void yvpdcl(yvmmctx *context, uint16_t *widths)
{
    for (int column = 0; column + 1 < YVPD_COLUMNS; ++column)
        widths[column] = uint16_t(std::strlen(kTitles[column]));
    yvpdclv(context, &widths[YVPD_COLUMNS - 1]);
}

void yvpdwl(yvmmctx *context, void *product, uint16_t *widths, uint32_t flags, int32_t blank_location)
{
    std::memset(widths, 0, YVPD_COLUMNS * sizeof *widths);
    Product *p = record(context, product);
    if (!p)
        return;
    uint32_t quotes = (flags & 1) ? 2 : 0;
    widths[0] = uint16_t(yvnmwd(context, p->id, flags));
    widths[1] = uint16_t(yvvrwl(context, p->name));
    widths[2] = uint16_t(yvvrwl(context, p->parent));
    widths[3] = uint16_t(yvsgwd(context, p->file_name, flags));
    widths[4] = uint16_t(yvsgwd(context, p->version, flags));
    widths[5] = uint16_t(yvsgwd(context, p->interface_label, flags));
    widths[6] = uint16_t(blank_location ? quotes : yvsgwd(context, p->location, flags));
    widths[7] = uint16_t(yvnmwd(context, p->size, flags));
    widths[8] = uint16_t(std::strlen(flag_text(yvupgv(p->selection))));
    widths[9] = uint16_t(std::strlen(flag_text(yvupgl(p->selection))));
    widths[10] = uint16_t(std::strlen(flag_text(yvupgt(p->selection))));
    widths[11] = uint16_t(yvsgwd(context, p->description, flags));
    uint32_t volume = 0;
    if (!none(p->system_product))
        yvspwl(context, p->system_product, &volume, flags);
    widths[12] = uint16_t(volume);
}

int32_t yvpdcw(yvmmctx *context, yvflstream *stream, const uint16_t *widths)
{
    if (!usable(context))
        return 5;
    for (int column = 0; column + 1 < YVPD_COLUMNS; ++column) {
        if (int32_t status = yvflwt(stream, kTitles[column], widths[column]))
            return status;
        if (int32_t status = yvflpw(stream))
            return status;
    }
    if (int32_t status = yvpdcwv(context, stream, widths[YVPD_COLUMNS - 1]))
        return status;
    return 0;
}

int32_t yvpdwr(yvmmctx *context, yvflstream *stream, void *product, const uint16_t *widths, uint32_t flags,
               int32_t blank_location)
{
    Product *p = record(context, product);
    if (!p)
        return 5;
    for (int column = 0; column < YVPD_COLUMNS; ++column) {
        int32_t status = 0;
        uint32_t width = widths[column];
        switch (column) {
        case 0: status = yvnmwr(context, stream, p->id, width, flags); break;
        case 1: status = yvvrwr(context, stream, p->name, width, flags); break;
        case 2: status = yvvrwr(context, stream, p->parent, width, flags); break;
        case 3: status = yvsgwr(context, stream, p->file_name, width, flags); break;
        case 4: status = yvsgwr(context, stream, p->version, width, flags); break;
        case 5: status = yvsgwr(context, stream, p->interface_label, width, flags); break;
        case 6:
            status = blank_location ? yvflwt(stream, (flags & 1) ? "\"\"" : "", uint16_t(width))
                                    : yvsgwr(context, stream, p->location, width, flags);
            break;
        case 7: status = yvnmwr(context, stream, p->size, width, flags); break;
        case 8: status = yvflwt(stream, flag_text(yvupgv(p->selection)), uint16_t(width)); break;
        case 9: status = yvflwt(stream, flag_text(yvupgl(p->selection)), uint16_t(width)); break;
        case 10: status = yvflwt(stream, flag_text(yvupgt(p->selection)), uint16_t(width)); break;
        case 11: status = yvsgwr(context, stream, p->description, width, flags); break;
        case 12:
            if (!none(p->system_product)) {
                uint32_t slot = width;
                status = yvspwr(context, stream, p->system_product, &slot, flags);
            } else {
                status = yvflwt(stream, "", uint16_t(width));
            }
            break;
        }
        if (!status && column + 1 < YVPD_COLUMNS)
            status = yvflpw(stream);
        if (status)
            return status;
    }
    return 0;
}

}  // extern "C"
