// The forwarding entry points of the utility layer and the logical attributes.
#include "kolvane_utility.h"

extern "C" {

int ssutbntg(ut_context *context, ut_binding_table *table, ut_binding_desc *description)
{
    return utbntg(context, table, description);
}

void ssutbntf(ut_context *context, ut_binding_desc *description)
{
    utbntf(context, description);
}

void ssutbntd(ut_context *context, ut_binding_table *table)
{
    utbntd(context, table);
}

ut_binding_table * ssutbntc(ut_context *context, const ut_binding_desc *description)
{
    return utbntc(context, description);
}

int ssutbnsap(ut_context *context, ut_binding_state *state, const ut_key *key, int32_t *action)
{
    return utbnsap(context, state, key, action);
}

void ssutbnsre(ut_context *context, ut_binding_state *state)
{
    utbnsre(context, state);
}

void ssutbnsd(ut_context *context, ut_binding_state *state)
{
    utbnsd(context, state);
}

ut_binding_state * ssutbnsc(ut_context *context, ut_binding_table *table)
{
    return utbnsc(context, table);
}

int ssutbnts(ut_context *context, ut_binding_table *table, const ut_binding_desc *description)
{
    return utbnts(context, table, description);
}

void ssutbntu(ut_context *context, ut_binding_desc *description)
{
    utbntu(context, description);
}

int32_t ssutbnspc(ut_context *context, ut_binding_state *state)
{
    return utbnspc(context, state);
}

int ssutbnspf(ut_context *context, ut_binding_state *state, int32_t index, ut_key *key)
{
    return utbnspf(context, state, index, key);
}

ut_context * ssutcnc(void)
{
    return utcnc();
}

int ssutcnd(ut_context *context)
{
    return utcnd(context);
}

int ssutcssu(ut_context *context, const ut_charset_start *descriptor)
{
    return utcssu(context, descriptor);
}

int ssutcssh(ut_context *context)
{
    return utcssh(context);
}

int ssutcscv(ut_context *context, ut_tkstring *string, char **out_text, int32_t *out_length)
{
    return utcscv(context, string, out_text, out_length);
}

int ssutcsstc(ut_context *context, const char *text, int id, uint32_t *code)
{
    return utcsstc(context, text, id, code);
}

int ssutcscts(ut_context *context, uint32_t code, char *buffer, int id, int buffer_size)
{
    return utcscts(context, code, buffer, id, buffer_size);
}

int ssutcscvd(ut_context *context, ut_tkstring *source, ut_tkstring *destination)
{
    return utcscvd(context, source, destination);
}

ut_hash_table * ssuthac(ut_context *context, uint32_t buckets, uint32_t link_offset, ut_hash_fn hash, ut_hash_compare_fn compare)
{
    return uthac(context, buckets, link_offset, hash, compare);
}

void ssuthain(ut_context *context, ut_hash_table *table, const void *key, void *element)
{
    uthain(context, table, key, element);
}

void * ssuthalk(ut_context *context, ut_hash_table *table, const void *key)
{
    return uthalk(context, table, key);
}

void ssuthare(ut_context *context, ut_hash_table *table, const void *key)
{
    uthare(context, table, key);
}

void ssuthad(ut_context *context, ut_hash_table *table)
{
    uthad(context, table);
}

void * ssuthagft(ut_context *context, ut_hash_table *table)
{
    return uthagft(context, table);
}

void * ssuthagnx(ut_context *context, ut_hash_table *table, void *element, const void *key)
{
    return uthagnx(context, table, element, key);
}

uint32_t ssuthasz(ut_context *context, ut_hash_table *table)
{
    return uthasz(context, table);
}

int ssuterst(ut_context *context)
{
    return uterst(context);
}

void ssutersh(ut_context *context)
{
    utersh(context);
}

int ssuterre(ut_context *context, const ut_error_facility *const *descriptors, int32_t count)
{
    return uterre(context, descriptors, count);
}

void ssuters(ut_context *context, const ut_error_record *record)
{
    uters(context, record);
}

void ssuterpu(ut_context *context, const ut_error_record *record)
{
    uterpu(context, record);
}

int ssuterg(ut_context *context, ut_error_record *record, int32_t position)
{
    return uterg(context, record, position);
}

void ssuterfr(ut_context *context, ut_error_record *record)
{
    uterfr(context, record);
}

int32_t ssuterde(ut_context *context)
{
    return uterde(context);
}

void ssutertr(ut_context *context, int32_t position, char *buffer, int32_t size, ut_tkstring *segments, int32_t capacity, int32_t *length, int32_t *segment_count, int32_t *cut_off)
{
    utertr(context, position, buffer, size, segments, capacity, length, segment_count, cut_off);
}

void ssutercl(ut_context *context)
{
    utercl(context);
}

void ssuterss(ut_context *context, int32_t value)
{
    uterss(context, value);
}

void ssuterms(ut_context *context, int32_t value)
{
    uterms(context, value);
}

int32_t ssutergpd(ut_context *context)
{
    return utergpd(context);
}

int32_t ssutergcd(ut_context *context)
{
    return utergcd(context);
}

int32_t ssutergsv(ut_context *context)
{
    return utergsv(context);
}

void ss_sutmmfr(ut_context *context, void *block)
{
    sutmmfr(context, block);
}

void * ss_sutmmal(ut_context *context, size_t size)
{
    return sutmmal(context, size);
}

int ss_sutmmst(ut_context *context)
{
    return sutmmst(context);
}

int ss_sutmmsh(ut_context *context)
{
    return sutmmsh(context);
}

void * ss_sutmmrl(ut_context *context, void *block, size_t size)
{
    return sutmmrl(context, block, size);
}

void * ss_sutmmla(ut_context *context, size_t size, const char *source, int line)
{
    return sutmmla(context, size, source, line);
}

void ss_sutmmlf(ut_context *context, void *block, const char *source, int line)
{
    sutmmlf(context, block, source, line);
}

void * ss_sutmmlr(ut_context *context, void *block, size_t size, const char *source, int line)
{
    return sutmmlr(context, block, size, source, line);
}

int utlgaa(ut_context *, const ut_logical_attrs *logical, ui_view_attrs *view_attrs)
{
    if (!logical || !view_attrs)
        return 0;
    uint32_t flags = logical->flags;
    if (flags & 0x1) {
        view_attrs->font = logical->font;
        view_attrs->mask |= UIVA_FONT;
    }
    if (flags & 0x2) {
        view_attrs->class_word2 = logical->class_word;
        view_attrs->mask |= UIVA_CLASS_WORD2;
    }
    if (flags & 0x4) {
        view_attrs->foreground = logical->foreground;
        view_attrs->mask |= UIVA_FOREGROUND;
    }
    if (flags & 0x8) {
        view_attrs->background = logical->background;
        view_attrs->mask |= UIVA_BACKGROUND;
    }
    if (flags & 0x10) {
        view_attrs->pattern = logical->pattern;
        view_attrs->mask |= UIVA_PATTERN;
    }
    return 0;
}

int utlgav(ut_context *context, const ut_logical_attrs *logical, ui_view *view)
{
    ui_view_attrs attrs{};
    utlgaa(context, logical, &attrs);
    return uivws(context, view, &attrs);
}

}  // extern "C"
