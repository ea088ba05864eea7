// Bind references: creating them while a statement's names are parsed, choosing the next one
// to bind, reading their values and lengths, and their row buffers (one 32-bit length per
// row, then the rows' values, each the bind length long).
#include "ifrff.h"

#include <cstring>
#include <string>

#include "ca_check.h"
#include "ict.h"
#include "ifkzqn.h"
#include "ifz.h"
#include "jorvane.h"
#include "sif.h"

namespace {

// Only number, date and day classes get codes of their own; every other class is bound as
// VARCHAR2. A datatype outside the conversion table takes class 1 instead of indexing past its
// ends.
uint8_t external_code(int32_t datatype)
{
    const uint8_t cls = datatype >= 0 && datatype < ICT_TYPE_COUNT ? ict_conversion_table[datatype].type_class : 1;
    switch (cls) {
    case ICT_CLASS_NUMBER: return UPI_NUMBER;
    case ICT_CLASS_DATE: return UPI_DATE;
    case ICT_CLASS_DAY: return UPI_INTEGER;
    default: return UPI_VARCHAR2;
    }
}

// The value of a global or system variable, through the reference resolver.
const char *variable_value(pifgc c, const char *owner, const char *name, size_t *length)
{
    const std::string full = std::string(owner) + "." + name;
    char *value = nullptr;
    if (ifzprs_resolve_reference(c, full.c_str(), full.size(), &value, length) != 0) return nullptr;
    return value;
}

// Call only for an item reference: for a global or system variable, target is a name string and
// the cast would be wrong. Returns null when the reference has no block or the block has no
// current record.
const iffr_value *item_value(ifrff_reference *r)
{
    auto *item = static_cast<iffi_item *>(r->target);
    if (!r->block || !r->block->runtime || !r->block->runtime->current) return nullptr;
    const auto &values = r->block->runtime->current->values;
    // A negative iffi_fdn turns into a huge size_t and fails the bound test, so one comparison
    // covers both ends.
    return static_cast<size_t>(item->iffi_fdn) < values.size() ? &values[static_cast<size_t>(item->iffi_fdn)] : nullptr;
}

} // namespace

// Allocates the reference and its instance as a pair and returns null if either fails. Zeroing
// both gives a new record no buffer, no successor and no repeat count, which the chain walks and
// ifrff_alloc_rows depend on.
ifrff_reference *ifrff_new_value_record(pifgc)
{
    auto *r = static_cast<ifrff_reference *>(sif_alloc(sizeof(ifrff_reference)));
    if (!r) return nullptr;
    std::memset(static_cast<void *>(r), 0, sizeof *r);
    r->instance = static_cast<ifrf *>(sif_alloc(sizeof(ifrf)));
    if (!r->instance) {
        sif_free(r);
        return nullptr;
    }
    std::memset(static_cast<void *>(r->instance), 0, sizeof(ifrf));
    // Marks the record as allocated here; ifrff_free_references frees only records that carry this
    // flag.
    r->instance->ifrf_flg = IFRF_ENGINE;
    return r;
}

void ifrff_free_value_record(pifgc, ifrff_reference *r)
{
    if (!r) return;
    if (r->instance) sif_free(r->instance->buffer);
    sif_free(r->instance);
    if (r->instance && (r->instance->ifrf_flg & (IFRF_GLOBAL | IFRF_SYSTEM))) sif_free(r->target);
    sif_free(r);
}

void ifrff_free_references(pifgc c, ifrff_reference *chain)
{
    while (chain) {
        // The link lives in the instance, so it has to be read before the instance is freed. A
        // reference without an instance ends the walk.
        ifrff_reference *next = chain->instance ? chain->instance->next : nullptr;
        if (chain->instance && (chain->instance->ifrf_flg & IFRF_ENGINE)) {
            // For variables, target is a private copy of the name made by ifrff_new_reference. For
            // items it points to the form's own item, which must not be freed here.
            if (chain->instance->ifrf_flg & (IFRF_GLOBAL | IFRF_SYSTEM)) {
                sif_free(chain->target);
                chain->target = nullptr;
            }
            sif_free(chain->instance->buffer);
            sif_free(chain->instance);
            sif_free(chain);
        }
        chain = next;
    }
    (void)c;
}

// Lays out one block: all the lengths first, then all the values. With 3 rows of length 10 it
// takes 3 * 14 = 42 bytes; the values start at offset 12 and row 2's value at offset 32. The
// reference's length must be set before the call, as it fixes the stride. Returns 7 when memory
// runs out.
int32_t ifrff_alloc_rows(pifgc, ifrff_reference *r, int32_t rows)
{
    ifrf *f = r->instance;
    // The same row count keeps the buffer with its contents. Any other count clears every cell, so
    // values put earlier are lost.
    if (rows == f->rows && f->buffer) return 0;
    const size_t size = static_cast<size_t>(rows) * (r->length + 4u);
    char *buffer = static_cast<char *>(sif_realloc(f->buffer, size ? size : 1));
    if (!buffer) return 7;
    std::memset(buffer, 0, size);
    f->buffer = buffer;
    f->rows = rows;
    // This redirects value to row 0 for every kind of reference, so a caller that had value
    // pointing elsewhere must set it again afterwards.
    f->value = buffer + 4 * static_cast<size_t>(rows);
    return 0;
}

// Returns 1 without storing when there is no buffer or the row is outside 0 to rows - 1.
int32_t ifrff_put_cell(ifrff_reference *r, const void *value, uint32_t length, int32_t row)
{
    ifrf *f = r->instance;
    if (!f->buffer || row < 0 || row >= f->rows) return 1;
    // A longer value is cut without an error, and the stored length is the cut one: 12 bytes into
    // a cell of 10 store 10 bytes and the length 10. This keeps a value from running into the next
    // row.
    if (length > r->length) length = r->length;
    std::memcpy(f->buffer + 4 * static_cast<size_t>(row), &length, 4);
    std::memcpy(f->buffer + 4 * static_cast<size_t>(f->rows) + static_cast<size_t>(row) * r->length, value, length);
    f->present = 1;
    return 0;
}

// Keeps the references and drops only their buffers. Setting rows to 0 and buffer to null makes
// the next ifrff_alloc_rows allocate afresh instead of returning early.
void ifrff_release_rows(pifgc, ifrff_reference *chain)
{
    for (ifrff_reference *r = chain; r; r = r->instance->next) {
        sif_free(r->instance->buffer);
        r->instance->buffer = nullptr;
        r->instance->rows = 0;
        // An item's value pointed into the buffer just freed, so it must not survive it.
        if (!(r->instance->ifrf_flg & (IFRF_GLOBAL | IFRF_SYSTEM | IFRF_PARAMETER))) r->instance->value = nullptr;
    }
}

// Puts each value length back to the full bind length, so a shorter length left from an earlier
// use does not carry over.
void ifrff_reset_lengths(pifgc, ifrff_reference *chain)
{
    for (ifrff_reference *r = chain; r; r = r->instance->next) r->instance->value_length = r->length;
}

// Builds one of three kinds, tested in this order: variable, parameter, item. IFRF_OWN_BUFFER
// counts only for an item. Returns 1 when no record could be made, and then the chain is
// unchanged; a later failure returns a nonzero status with the reference already on the chain.
int32_t ifrff_new_reference(pifgc c, ifrff_reference **head, ifrff_reference **tail, iffi_item *item, uint16_t flags,
                            const char *name, nnpm_parameter *parameter)
{
    ifrff_reference *r = ifrff_new_value_record(c);
    if (!r) return 1;
    ifrf *f = r->instance;
    int32_t status = 0;
    if (flags & (IFRF_GLOBAL | IFRF_SYSTEM)) {
        const size_t n = name ? std::strlen(name) : 0;
        char *copy = static_cast<char *>(sif_alloc(n + 1));
        if (copy) std::memcpy(copy, name, n + 1);
        r->target = copy;
        r->length = 256;
        r->datatype = ICT_CHAR;
        r->code = external_code(ICT_CHAR);
        f->ifrf_flg |= flags & (IFRF_GLOBAL | IFRF_SYSTEM);
        status = copy ? ifrff_alloc_rows(c, r, 1) : 7;
    } else if (flags & IFRF_PARAMETER) {
        f->parameter = parameter;
        std::snprintf(r->name, sizeof r->name, "%s", name ? name : "");
        const uint32_t type = parameter ? nnpmgt(parameter) : 1;
        IFZ_CHECK(type != 2, "if/iff/ifrff");
        if (type == 3) {
            r->datatype = ICT_NUMBER;
            r->length = ict_conversion_table[ICT_NUMBER].fixed_length;
        } else if (type == 4) {
            r->datatype = ICT_DATE;
            r->length = ict_conversion_table[ICT_DATE].fixed_length;
        } else {
            r->datatype = ICT_CHAR;
            r->length = 2000;
        }
        r->code = external_code(r->datatype);
        if (parameter) {
            f->value = nnpmgv(parameter);
            f->value_length = nnpmgvl(parameter);
        }
        // Set even when parameter is null, so ifrff_next_to_bind will not search for it by name;
        // ifrff_assign_param_target still does, because it also tests the pointer.
        f->ifrf_flg |= IFRF_LOOKED_UP | IFRF_PARAMETER;
        status = ifrff_alloc_rows(c, r, 1);
        if (parameter) {
            // ifrff_alloc_rows has just pointed value at the row buffer, so the parameter's own
            // value and length are put back.
            f->value = nnpmgv(parameter);
            f->value_length = nnpmgvl(parameter);
        }
    } else {
        r->target = item;
        f->ifrf_flg |= IFRF_ITEM;
        r->datatype = item ? item->datatype : ICT_CHAR;
        r->code = external_code(r->datatype);
        const uint32_t fixed = ict_conversion_table[r->datatype].fixed_length;
        // Types with a fixed length in the conversion table use that, whatever the item's width;
        // the others use the width. Without an item the length is 0.
        r->length = fixed ? fixed : (item ? item->width : 0);
        // Other items get no rows here; ifrff_next_to_bind allocates one when it resolves them.
        if (flags & IFRF_OWN_BUFFER) {
            f->ifrf_flg |= IFRF_OWN_BUFFER;
            status = ifrff_alloc_rows(c, r, 1);
        }
    }
    // Linked whatever the status, so freeing the chain also releases a reference whose buffer
    // could not be allocated.
    if (*tail)
        (*tail)->instance->next = r;
    else
        *head = r;
    *tail = r;
    return status;
}

// The prefixes are tried before the form's items, so a name such as "global.x" is never looked up
// as an item. On success the new reference is *tail, which ifrff_relocate_references relies on.
// Failures to find a name issue a message and return 1.
int32_t ifrff_parse_name(pifgc c, ifrff_reference **head, ifrff_reference **tail, const char *name, size_t length)
{
    const std::string text(name, length);
    auto starts = [&](const char *word) {
        const size_t n = std::strlen(word);
        // The prefix matches in any case and must have something after it: "global." alone falls
        // through to the item lookup.
        return text.size() > n && strncasecmp(text.c_str(), word, n) == 0;
    };
    if (starts("global.")) {
        size_t value_length = 0;
        // Only tests that the variable resolves; the value is dropped and fetched again when the
        // reference is bound. System variables are not tested here.
        if (!variable_value(c, "GLOBAL", text.c_str() + 7, &value_length)) return ifzmsg_issue(c, 124, text.c_str()), 1;
        return ifrff_new_reference(c, head, tail, nullptr, IFRF_GLOBAL, text.c_str() + 7, nullptr);
    }
    if (starts("system.")) return ifrff_new_reference(c, head, tail, nullptr, IFRF_SYSTEM, text.c_str() + 7, nullptr);
    if (starts("parameter.")) {
        nnpm_parameter *found = nullptr;
        const std::string key = text.substr(10);
        if (!c->parameters ||
            nnpmfn(c->common->common_area, nnpmlp(c->parameters), key.c_str(), uint32_t(key.size()), &found) != 0) {
            ifzmsg_issue(c, 210, key.c_str(), c->parameters ? nnpmlm(c->parameters) : "");
            return 1;
        }
        return ifrff_new_reference(c, head, tail, nullptr, IFRF_PARAMETER, key.c_str(), found);
    }
    iffih item = nullptr;
    int32_t position = 0;
    if (c->ifgc_cfm && iffi_find_item(c, c->ifgc_cfm, name, length, &item, &position, 1) == 0) {
        const int32_t status = ifrff_new_reference(c, head, tail, item, 0, nullptr, nullptr);
        // The item's block: the block whose ring holds it.
        int32_t index = 1;
        // The high 16 bits of position hold the block's number counted from 1: 0x00020005 selects
        // the second block. The blocks form a ring, so the walk ends when the next one is the head
        // again.
        for (ifbk *b = c->ifgc_cfm->blocks; b; b = b->next == c->ifgc_cfm->blocks ? nullptr : b->next, ++index)
            if (index == (position >> 16)) (*tail)->block = b;
        return status;
    }
    ifzmsg_issue(c, 0, text.c_str());
    return 1;
}

// kind selects the text. The pointer returned belongs to the reference, its item, block or current
// record, or is a constant, so callers must not free it.
const char *ifrff_reference_text(pifgc, ifrff_reference *r, int32_t kind)
{
    ifrf *f = r->instance;
    const bool variable = f->ifrf_flg & (IFRF_GLOBAL | IFRF_SYSTEM);
    const bool parameter = f->ifrf_flg & IFRF_PARAMETER;
    auto *item = static_cast<iffi_item *>(r->target);
    switch (kind) {
    case 4: case 22:
        IFZ_CHECK(!variable && !parameter, "if/iff/ifrff");
        if (variable || parameter) return nullptr;
        // A column name taken from a stored description wins over the item's own, but only for
        // kind 4.
        return kind == 4 && r->column ? r->column : iffi_column_name(item);
    case 8: case 9:
        if (variable || parameter) return f->value;
        // A row buffer takes precedence over the current record. The pointer is to row 0's value,
        // just past the lengths; ifrff_put_cell adds no terminating zero.
        if (f->buffer) return f->buffer + 4 * static_cast<size_t>(f->rows);
        if (const iffr_value *v = item_value(r)) return v->text.c_str();
        return nullptr;
    case 17:
        if (variable) return static_cast<const char *>(r->target);
        if (parameter) return r->name;
        return item ? item->name : nullptr;
    case 18:
        if (f->ifrf_flg & IFRF_GLOBAL) return "GLOBAL";
        if (f->ifrf_flg & IFRF_SYSTEM) return "SYSTEM";
        if (parameter) return "PARAMETER";
        return r->block ? r->block->name : nullptr;
    case 20:
        IFZ_CHECK(!variable && !parameter, "if/iff/ifrff");
        return variable || parameter ? nullptr : item->name;
    default: IFZ_CHECK(false, "if/iff/ifrff"); return nullptr;
    }
}

void *ifrff_reference_target(pifgc, ifrff_reference *r, int32_t kind)
{
    // A variable's target is a name string, not an item, so it must not be handed out as one.
    if (r->instance->ifrf_flg & (IFRF_GLOBAL | IFRF_SYSTEM | IFRF_PARAMETER)) return nullptr;
    return kind == 16 ? static_cast<void *>(r->block) : r->target;
}

intptr_t ifrff_item_length_attr(pifgc, ifrff_reference *r, int32_t kind)
{
    ifrf *f = r->instance;
    const bool variable = f->ifrf_flg & (IFRF_GLOBAL | IFRF_SYSTEM);
    const bool parameter = f->ifrf_flg & IFRF_PARAMETER;
    switch (kind) {
    case 10:
        // The length reported by the resolver is not kept, so it is measured here. Before the
        // first binding, value points at the zeroed row and this gives 0.
        if (variable) return f->value ? static_cast<intptr_t>(std::strlen(f->value)) : 0;
        if (parameter) return f->value_length;
        if (const iffr_value *v = item_value(r)) return static_cast<intptr_t>(v->text.size());
        return 0;
    case 11: return (f->ifrf_flg & 0x200) ? 1 : r->length;
    case 12: return variable || parameter ? 0 : static_cast<iffi_item *>(r->target)->width;
    case 13: return r->length;
    case 14: return r->code;
    case 21: {
        if (variable || parameter) return 0;
        const iffr_value *v = item_value(r);
        return v && (v->iffr_flg & IFFR_CHANGED);
    }
    default: IFZ_CHECK(false, "if/iff/ifrff"); return 0;
    }
}

// Scans from the chain it is given and keeps no position of its own; what it remembers is in each
// reference's repeat count and IFRF_CHOSEN flag. With resolve it also fetches the value and makes
// sure a buffer exists.
ifrff_reference *ifrff_next_to_bind(pifgc c, ifrff_reference *chain, int32_t mode, int32_t resolve, int32_t first)
{
    ifrff_reference *chosen = nullptr;
    for (ifrff_reference *r = chain; r; r = r->instance->next) {
        ifrf *f = r->instance;
        const bool own = f->ifrf_flg & IFRF_OWN_BUFFER;
        // Mode 0 considers only references with their own buffer; any other mode considers only
        // those without.
        if ((mode == 0) != own) continue;
        // Second choice of a reference that is to be chosen twice. It comes before the tests of
        // first and the skip flags, so neither can hold it back.
        if ((f->ifrf_flg & IFRF_CHOOSE_AGAIN) && (f->ifrf_flg & IFRF_CHOSEN)) {
            f->ifrf_flg &= static_cast<uint16_t>(~IFRF_CHOSEN);
            chosen = r;
            break;
        }
        // A repeat count of 2 returns the reference on two calls, leaving 1 and then 0. After that
        // the flags below decide, so IFRF_NO_REPEAT takes effect only once the count is used up.
        if (f->repeat > 0) {
            --f->repeat;
            chosen = r;
            break;
        }
        if ((f->ifrf_flg & (IFRF_SKIP | IFRF_NO_REPEAT)) || first) continue;
        if (f->ifrf_flg & IFRF_CHOOSE_AGAIN) f->ifrf_flg |= IFRF_CHOSEN;
        chosen = r;
        break;
    }
    // Without resolve the reference comes back as it stands, possibly with no buffer and an old
    // value.
    if (!chosen || !resolve) return chosen;
    ifrf *f = chosen->instance;
    if (f->ifrf_flg & (IFRF_GLOBAL | IFRF_SYSTEM)) {
        size_t length = 0;
        f->value = variable_value(c, (f->ifrf_flg & IFRF_GLOBAL) ? "GLOBAL" : "SYSTEM",
                                  static_cast<const char *>(chosen->target), &length);
        f->present = f->value != nullptr;
        // Null here looks the same as an exhausted chain; the reference itself shows the
        // difference, with present at 0.
        if (!f->value) return nullptr;
    } else if (f->ifrf_flg & IFRF_PARAMETER) {
        // The search by name runs once: the flag is set below even when nothing was found. The
        // parameter's value is still read anew on each binding.
        if (!(f->ifrf_flg & IFRF_LOOKED_UP) && c->parameters)
            nnpmfn(c->common->common_area, nnpmlp(c->parameters), chosen->name, uint32_t(std::strlen(chosen->name)),
                   &f->parameter);
        f->ifrf_flg |= IFRF_LOOKED_UP;
        if (f->parameter) {
            f->value = nnpmgv(f->parameter);
            f->value_length = nnpmgvl(f->parameter);
        }
    }
    if (!f->buffer && ifrff_alloc_rows(c, chosen, 1) != 0) {
        ifzmsg_issue(c, 149);
        return nullptr;
    }
    return chosen;
}

// Only parameters can be assigned; system variables, globals and items all give 1.
int32_t ifrff_assign_param_target(pifgc c, ifrff_reference *r, const char *value, uint32_t length)
{
    ifrf *f = r->instance;
    if (f->ifrf_flg & IFRF_SYSTEM) return 1;
    if (f->ifrf_flg & IFRF_PARAMETER) {
        // Searches again when an earlier lookup left no parameter, so one added since then can be
        // found.
        if (!(f->ifrf_flg & IFRF_LOOKED_UP) || !f->parameter)
            if (!c->parameters || nnpmfn(c->common->common_area, nnpmlp(c->parameters), r->name,
                                         uint32_t(std::strlen(r->name)), &f->parameter) != 0)
                return 1;
        f->ifrf_flg |= IFRF_LOOKED_UP;
        int32_t ignored = 0;
        return ifkprg_put_parameter_value(c, f->parameter, value, length, &ignored);
    }
    // Global variables are set through the reference resolver once they have a store.
    return 1;
}

void ifrff_selector_reset(pifgc c, ifkr *selector, uint32_t bits)
{
    // source is a reference chain only when this flag is set; without the test, something else
    // would be walked as one.
    if (selector->ifkr_flg & IFKR_REFERENCES) ifrff_reset_lengths(c, static_cast<ifrff_reference *>(selector->source));
    selector->current = nullptr;
    selector->position = 0;
    selector->ifkr_flg |= IFKR_STARTING | bits;
}

void ifrff_selector_release(pifgc c, ifkr *selector)
{
    if (selector->ifkr_flg & IFKR_REFERENCES) ifrff_release_rows(c, static_cast<ifrff_reference *>(selector->source));
}

namespace {

// Assembles the number byte by byte, so it works on any host byte order and at unaligned
// addresses.
uint32_t le32(const unsigned char *p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

// A text at a stored reference, ending inside its piece; none for a word that names nothing.
bool stored_text(const sif_image *image, uint32_t reference, const char **text)
{
    *text = nullptr;
    // An absent text is a success with a null pointer; false is kept for a damaged reference, so
    // callers can tell optional from wrong.
    if (iffix_names_nothing(image, reference)) return true;
    const unsigned char *at = iffix_resolve(image, reference, 1);
    if (!at) return false;
    // The low byte of a reference is the piece and the upper 24 bits are the offset: 0x1203 is
    // offset 0x12 in piece 3. The terminator must lie within the rest of that piece, or later
    // string calls would read past it.
    const size_t left = image->pieces[reference & 0xff].size - (reference >> 8);
    if (!std::memchr(at, 0, left)) return false;
    *text = reinterpret_cast<const char *>(at);
    return true;
}

} // namespace

// Rebuilds references by parsing their stored names against the current form, so no stored pointer
// is used as such. Column names are not copied, so the image must outlive the references. On
// failure the references already added stay on the chain for the caller to free.
int32_t ifrff_relocate_references(pifgc c, const sif_image *image, uint32_t first, ifrff_reference **head,
                                  ifrff_reference **tail)
{
    constexpr uint32_t kDescription = 24, kInstance = 36;
    uint32_t reference = first;
    for (uint32_t seen = 0; !iffix_names_nothing(image, reference); ++seen) {
        // The chain comes from the file: it may not run longer than the file has descriptions.
        if (seen > image->file_size / kDescription) return SIF_WRONG_FILE;
        // Resolving all 24 bytes at once covers every field read below: instance at 0, next
        // description at 4, name at 8, owner at 16 and column at 20.
        const unsigned char *stored = iffix_resolve(image, reference, kDescription);
        if (!stored) return SIF_WRONG_FILE;
        const unsigned char *instance = iffix_resolve(image, le32(stored), kInstance);
        const char *name = nullptr, *owner = nullptr, *column = nullptr;
        if (!instance || !stored_text(image, le32(stored + 8), &name) || !name || !*name ||
            !stored_text(image, le32(stored + 16), &owner) || !stored_text(image, le32(stored + 20), &column))
            return SIF_WRONG_FILE;
        // Owner "GLOBAL" and name "X" become "GLOBAL.X", which ifrff_parse_name recognises by its
        // prefix. Without an owner the bare name is looked up.
        const std::string full = owner && *owner ? std::string(owner) + "." + name : std::string(name);
        if (int32_t status = ifrff_parse_name(c, head, tail, full.c_str(), full.size())) return status;
        ifrf *f = (*tail)->instance;
        // Only these three bits are accepted from the file. The kind bits must come from the
        // parse, since they decide how target is cast and whether it is freed.
        const uint16_t kept = IFRF_NO_REPEAT | IFRF_SKIP | IFRF_CHOOSE_AGAIN;
        f->ifrf_flg = static_cast<uint16_t>(f->ifrf_flg | (uint16_t(instance[0] | instance[1] << 8) & kept));
        // A stored count with the top bit set becomes negative, which ifrff_next_to_bind treats as
        // no repeats.
        f->repeat = static_cast<int32_t>(le32(instance + 16));
        (*tail)->column = column && *column ? column : nullptr;
        reference = le32(stored + 4);
    }
    return 0;
}
