// The engine's exported C interface (the iif* entries) and the host-variable callbacks that
// user exits with embedded SQL run under. Entry points: see iif.h.
//
// Every record is written field by field at its fixed offset; names are cut to their field
// and always zero-terminated. A call with no form running answers its failure code and leaves
// the caller's record as it was.
#include "iif.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ict.h"
#include "iffix.h"
#include "ifkzqn.h"
#include "ifz.h"
#include "ifzmac.h"
#include "ifzsys.h"
#include "iq.h"
#include "iwed.h"
#include "kolvane.h"
#include "precomp.h"

namespace {

void put32(unsigned char *at, int32_t value)
{
    const uint32_t v = uint32_t(value);
    at[0] = uint8_t(v), at[1] = uint8_t(v >> 8), at[2] = uint8_t(v >> 16), at[3] = uint8_t(v >> 24);
}
void put16(unsigned char *at, int32_t value)
{
    at[0] = uint8_t(value), at[1] = uint8_t(uint32_t(value) >> 8);
}
void put_name(unsigned char *at, size_t field, const char *name)
{
    std::memset(at, 0, field);
    if (!name) return;
    const size_t n = strnlen(name, field - 1);
    std::memcpy(at, name, n);
}

int32_t status_code(const char *text)
{
    if (!text) return 0;
    if (!std::strcmp(text, "NEW")) return 1;
    if (!std::strcmp(text, "INSERT")) return 2;
    if (!std::strcmp(text, "QUERY")) return 3;
    if (!std::strcmp(text, "CHANGED")) return 4;
    return 0;
}

template <typename T> T *ring_next(T *node, T *first) { return node->next == first ? nullptr : node->next; }

ifbk *last_block(iffm *form)
{
    ifbk *last = form->blocks;
    for (ifbk *b = form->blocks; b; b = ring_next(b, form->blocks)) last = b;
    return last;
}

int32_t record_number_of(pifgc c, ifbk *block)
{
    const ifxc *run = c->current_run;
    if (run && run->block == block) return run->record_number;
    const ifbk_runtime *rt = block->runtime;
    if (!rt || !rt->current) return 0;
    for (size_t i = 0; i < rt->records.size(); ++i)
        if (rt->records[i] == rt->current) return int32_t(i + 1);
    return 0;
}

void fill_block(pifgc c, iffm *form, ifbk *block, unsigned char *info)
{
    std::memset(info, 0, IIF_BLOCK_INFO);
    const ifbk_runtime *rt = block->runtime;
    put32(info + 0, status_code(ifzsys_record_status(c, block)));
    put32(info + 4, rt && rt->current ? status_code(ifdff_status_name(ifdff_record_status(c, rt->current, block))) : 0);
    const uint8_t permissions = rt ? rt->permissions : 0;
    int32_t flags = 0;
    if (!(permissions & IFBK_NO_INSERT)) flags |= 4;
    if (!(permissions & IFBK_NO_UPDATE)) flags |= 2;
    if (!(permissions & IFBK_NO_DELETE)) flags |= 1;
    if (block->marks & IFBK_ENTERABLE) flags |= 8;
    put32(info + 8, flags);
    put32(info + 12, block->window.count);
    put32(info + 16, block->window.first);
    put32(info + 20, record_number_of(c, block));
    put32(info + 24, rt ? int32_t(rt->records.size()) : 0);
    put_name(info + 28, 32, block->name);
    iffi_item *first = block->items, *last = block->items;
    for (iffi_item *i = block->items; i; i = ring_next(i, block->items)) last = i;
    put_name(info + 60, 32, first ? first->name : nullptr);
    put_name(info + 92, 32, last ? last->name : nullptr);
    ifbk *previous = nullptr;
    for (ifbk *b = form->blocks; b && b != block; b = ring_next(b, form->blocks)) previous = b;
    ifbk *next = ring_next(block, form->blocks);
    put_name(info + 124, 32, previous ? previous->name : nullptr);
    put_name(info + 156, 32, next ? next->name : nullptr);
}

bool running(pifgc c) { return c && c->current_run && c->ifgc_cfm; }

// External codes of the key functions that have one.
struct key_code {
    int32_t function, external;
};
const key_code kKeyCodes[] = {
    {0, 100},    {36, 101},   {1000, 101}, {30, 102},   {1004, 102}, {35, 103},   {1003, 103}, {31, 104},
    {1005, 104}, {32, 105},   {1002, 105}, {25, 106},   {1203, 106}, {33, 107},   {1001, 107}, {1, 150},
    {2, 151},    {3, 152},    {4, 153},    {5, 154},    {6, 155},    {7, 156},    {12, 157},   {13, 158},
    {14, 159},   {15, 160},   {16, 161},   {17, 162},   {22, 163},   {29, 164},   {34, 165},   {19, 166},
    {21, 167},   {20, 168},   {61, 169},   {62, 170},   {63, 171},   {64, 172},   {65, 173},   {66, 174},
    {67, 175},   {68, 176},   {69, 177},   {70, 178},   {71, 179},   {72, 180},   {73, 181},   {74, 182},
    {75, 183},   {76, 184},   {77, 185},   {78, 186},   {79, 187},   {80, 188},   {81, 189},   {92, 190},
    {93, 191},   {94, 192},   {1200, 301}, {1201, 302}, {1202, 303}, {1300, 401},
};

}  // namespace

int32_t iif_external_key_code(int32_t function)
{
    if (function >= 82 && function <= 91) return 200 + function - 82;
    for (const key_code &k : kKeyCodes)
        if (k.function == function) return k.external;
    return 3;
}

extern "C" {

int32_t iifmsg(pifgc c, int32_t code, const char *text)
{
    if (!c || !c->common) return 0;
    const char *t = text ? text : "";
    switch (code & ~IIF_MSG_REDRAW) {
    case IIF_MSG_LINE: ifzmsg_show_text(c, t, 1); break;
    case IIF_MSG_BEEP: ifzmsg_show_text(c, t, 1), ifz_ring_bell(c->common); break;
    case IIF_MSG_ACKNOWLEDGE:
        ifzmsg_show_text(c, t, 1);
        ic_common_alert(c->common, 3, t, 100, 0, 0, 1);
        break;
    case IIF_MSG_HINT: std::snprintf(c->common->console.hint, sizeof c->common->console.hint, "%s", t); break;
    case IIF_MSG_WORKING: ifmc_show_working(c, t); break;
    case IIF_MSG_ALERT: ic_common_alert(c->common, 3, t, 100, 0, 0, 1); break;
    case IIF_MSG_CLEAR:
        c->common->console.hint[0] = '\0';
        ifmc_clear_busy(c);
        itcn_set_message_text(c->common, "", 0, 0);
        break;
    default: break;
    }
    if (code & IIF_MSG_REDRAW) ifzmsg_refresh_console(c);
    return 0;
}

int32_t iiflmp(pifgc c, int32_t change, int32_t on)
{
    if (!c) return 0;
    const int32_t before = c->lamp ? 1 : 0;
    if (change) c->lamp = on ? 1 : 0;
    return before;
}

int32_t iifget(pifgc c, const char *name, char *buffer, int32_t *length)
{
    if (!c || !name || !*name || !length || (buffer && *length <= 0)) return 1;
    char *value = nullptr;
    size_t value_length = 0;
    const int32_t status = ifzprs_resolve_reference(c, name, std::strlen(name), &value, &value_length);
    if (status == 3) return 2;
    if (status != 0 || !value) return 1;
    if (!buffer) {
        *length = int32_t(value_length);
        return 0;
    }
    const size_t n = value_length < size_t(*length - 1) ? value_length : size_t(*length - 1);
    std::memcpy(buffer, value, n);
    buffer[n] = '\0';
    *length = int32_t(n);
    return 0;
}

int32_t iifput(pifgc c, const char *name, const char *value, int32_t length)
{
    if (!c || !name || !*name || !value || length < 0) return 1;
    const int32_t status = ifzprs_assign_reference(c, name, std::strlen(name), value, size_t(length), 0);
    return status == 0 ? 0 : status == 3 ? 2 : 1;
}

int32_t iifver(pifgc c, char *buffer)
{
    if (!buffer) return 0;
    std::strcpy(buffer, c && c->common ? "Merrow Version 4.5.0 (Production)" : "");
    return 0;
}

int32_t iifxec(pifgc c, unsigned char *info)
{
    if (!info) return 0;
    std::memset(info, 0, IIF_FORM_INFO);
    if (!running(c)) return 0;
    const ifxc *run = c->current_run;
    put_name(info, 256, c->ifgc_cfm->name);
    put_name(info + 256, 32, run->block ? run->block->name : nullptr);
    put_name(info + 288, 32, run->item ? run->item->name : nullptr);
    put_name(info + 320, 32, run->item ? run->item->canvas : nullptr);
    put32(info + 352, (run->flags & IFXC_QUERY_ONLY) ? 1 : 0);
    put32(info + 356, (run->query_state & 2) ? 1 : 0);
    put32(info + 360, (run->query_state & 1) ? 1 : 0);
    put32(info + 364, run->form_identifier);
    return run->form_identifier;
}

void *iifgbl(pifgc c, int32_t kind)
{
    if (!c || !c->common) return nullptr;
    switch (kind) {
    case IIF_GBL_TOOLKIT: return c->common->application;
    case IIF_GBL_DATABASE: return precomp_current_connection();
    case IIF_GBL_LANGUAGE: return &c->common->language;
    case IIF_GBL_LOGON:
        return c->current_run && c->current_run->session_in_use ? c->current_run->session_in_use->area : nullptr;
    default: return nullptr;
    }
}

int32_t iifgri(pifgc c, const char *form_name, unsigned char *info)
{
    if (!running(c) || !info) return 1;
    ifxc *run = c->current_run;
    if (form_name) {
        while (run && !(run->form && run->form->name && strcasecmp(run->form->name, form_name) == 0)) run = run->parent;
        if (!run) return 1;
    }
    iffm *form = run->form;
    put_name(info, 256, run->parent && run->parent->form ? run->parent->form->name : nullptr);
    put_name(info + 256, 32, form->blocks ? form->blocks->name : nullptr);
    ifbk *last = form->blocks ? last_block(form) : nullptr;
    put_name(info + 288, 32, last ? last->name : nullptr);
    char status[32] = "";
    ifzsys_system_variable(c, status, sizeof status, nullptr, IFZSYS_FORM_STATUS, 0);
    std::memset(info + 320, 0, 32);
    put32(info + 320, status_code(status));
    return 0;
}

int32_t iifgbi(pifgc c, const char *name, unsigned char *info)
{
    if (!running(c) || !info) return 1;
    ifbk *block = c->current_run->block;
    if (name && iffi_find_block_by_name(c, c->ifgc_cfm, name, std::strlen(name), &block, nullptr) != 0) return 1;
    if (!block) return 1;
    fill_block(c, c->ifgc_cfm, block, info);
    return 0;
}

int32_t iifgfi(pifgc c, const char *name, int32_t row, unsigned char *item_info, unsigned char *block_info,
               unsigned char *canvas_info)
{
    if (!running(c)) return 1;
    iffi_item *item = c->current_run->item;
    if (name && iffi_find_item(c, c->ifgc_cfm, name, std::strlen(name), &item, nullptr, 0) != 0) return 1;
    if (!item) return 1;
    ifbk *block = item->iffi_own;
    if (!block)
        for (ifbk *b = c->ifgc_cfm->blocks; b && !block; b = ring_next(b, c->ifgc_cfm->blocks))
            for (iffi_item *i = b->items; i; i = ring_next(i, b->items))
                if (i == item) block = b;
    if (item_info) {
        std::memset(item_info, 0, IIF_ITEM_INFO);
        const uint32_t f = item->iffi_flg;
        uint32_t flags = f & (IFFI_BASE_TABLE | IFFI_PRIMARY_KEY | IFFI_DISPLAYED | IFFI_ENABLED | IFFI_NAVIGABLE |
                              IFFI_UPDATE_NULL | IFFI_REQUIRED | IFFI_QUERY_NAVIGABLE);
        if (f & IFFI_CONTROL_WRITES) flags |= 0x10;
        if ((f & IFFI_UPDATEABLE) && !(f & IFFI_UPDATE_NULL)) flags |= 0x40;
        if (f & IFFI_INSERT_ALLOWED) flags |= 0x4000;
        put32(item_info + 0, int32_t(flags));
        put32(item_info + 4, int32_t(item->width));
        if (item->kind_word == IFFI_DISPLAY_ITEM)
            put32(item_info + 8, item->kind_word);
        int32_t line = row;
        if (row == IIF_CURRENT_ROW && block) line = record_number_of(c, block) - block->window.first;
        const int32_t height = item->display_height;
        put16(item_info + 20, item->x_position);
        put16(item_info + 22, item->y_position + (line > 0 ? line * height : 0));
        put16(item_info + 24, item->display_width);
        put16(item_info + 26, height);
        const char *type = ict_type_name(c->common, item->datatype, 1);
        put_name(item_info + 32, 32, type);
        iffi_item *next = block ? ring_next(item, block->items) : item->next;
        iffi_item *previous = nullptr;
        for (iffi_item *i = block ? block->items : nullptr; i && i != item; i = ring_next(i, block->items)) previous = i;
        put_name(item_info + 64, 32, next ? next->name : nullptr);
        put_name(item_info + 96, 32, previous ? previous->name : nullptr);
        put_name(item_info + 128, 32, block ? block->name : nullptr);
    }
    if (block_info && block) fill_block(c, c->ifgc_cfm, block, block_info);
    if (canvas_info) iifgpi(c, item->canvas ? item->canvas : "", canvas_info);
    return 0;
}

int32_t iifgpi(pifgc c, const char *name, unsigned char *info)
{
    if (!running(c) || !info) return 1;
    std::memset(info, 0, IIF_CANVAS_INFO);
    const iffm *form = c->ifgc_cfm;
    for (int32_t i = 0; name && i < form->canvas_count; ++i)
        if (form->canvas_names[i] && strcasecmp(form->canvas_names[i], name) == 0) {
            put_name(info + 12, 32, form->canvas_names[i]);
            // Headless no view describes the canvas's place on the display.
            return c->common->application ? 0 : 1;
        }
    return 1;
}

int32_t iifwru(pifgc c, const char *)
{
    if (!c || !c->common) return 0;
    icgc_modal_scope modal(c->common, ICGC_MODAL_UP);
    if (c->recorder)
        c->recorder->flags |= IQ_SUPPRESSED;
    if (c->common->application) uiwsru(c->common->application);
    if (c->recorder)
        c->recorder->flags &= ~IQ_SUPPRESSED;
    return 0;
}

int32_t iiflog(pifgc c, const char *user, const char *connect)
{
    if (!c || !user) return 1;
    if (ifkint_logout(c) != 0) return 1;
    if (icgc_set_connect_strings(c->common, user, connect) != IC_OK) return 1;
    char error[512] = "";
    ifkint_session *session = c->current_run ? c->current_run->session : nullptr;
    return ifkint_logon(c, error, 0, 1, session) == 0 ? 0 : 1;
}

int32_t iifkey(pifgc c, const void *key_event, int32_t kind)
{
    if (!c || !key_event) return 0;
    // Only the normal group's bindings are loaded; the others have no table.
    const int32_t group = kind == 3 ? 2 : kind == 4 ? 1 : kind == 5 ? 0 : 4;
    if (group != 4) return 0;
    const auto *event = static_cast<const ui_event *>(key_event);
    const itbt_binding *b = itbt_find_binding(c, uint32_t(event->word[3]), uint32_t(event->word[5]));
    if (!b) return 3;
    if (b->kind == ITBT_PASS_ON) return 2;
    return iif_external_key_code(b->code);
}

int32_t iifatr(pifgc, int32_t code)
{
    // The terminal definition defines no logical attributes headless.
    (void)code;
    return 0;
}

namespace {
// The engine whose user exit runs, for an engine that was not started from the command line.
thread_local pifgc calling_engine = nullptr;
}  // namespace

pifgc iifgcg(void) { return ifz_current_context() ? ifz_current_context() : calling_engine; }

int32_t iiflov(iif_lov_descriptor *d)
{
    if (!d || !d->context || !d->cell || !d->count) return -1;
    pifgc c = d->context;
    if (d->mark) d->mark(d, 0, 1);
    const int32_t rows = d->count(d, 0);
    std::vector<std::string> lines;
    for (int32_t r = 1; r <= rows; ++r) {
        std::string line;
        for (int32_t col = 1; col <= d->columns; ++col) {
            const char *cell = d->cell(d, r, col);
            if (col > 1) line += ' ';
            line += cell ? cell : "";
        }
        lines.push_back(line);
    }
    ifmc_clear_busy(c);
    if (!ifz_operator_answers.choose) return 0;
    const int32_t chosen = ifz_operator_answers.choose(c, "", lines, ifz_operator_answers.data);
    return chosen < 0 ? 0 : chosen;
}

intptr_t iifctx(pifgc c, intptr_t word)
{
    if (!c) return 0;
    if (word == 0) return c->user_word;
    if (word == c->user_word) {
        c->user_word = 0;
        return 0;
    }
    const intptr_t before = c->user_word;
    c->user_word = word;
    return before;
}

pifgc iifxcb(pifgc c, void (*function)(void))
{
    if (c) c->exit_callback = function;
    return c;
}

pifgc iifscb(pifgc c, void (*function)(void))
{
    if (c) c->session_callback = function;
    return c;
}

pifgc iiffcb(pifgc c, void (*function)(void))
{
    if (c) c->third_callback = function;
    return c;
}

int32_t iifeue(pifgc c)
{
    if (!c) return 0;
    if (!((c->ifgc_flg & IFGC_RECORDING) && !(c->ifgc_flg & IFGC_PLAYING)) && c->recorder)
        iq_report_play_error(c, IQ_USER_EXIT);
    return 0;
}

int32_t iifrue(pifgc c, char *first, char *second)
{
    if (!c || !c->recorder || !(c->ifgc_flg & IFGC_PLAYING)) return 1;
    for (;;) {
        iq_event e;
        const int32_t status = iq_read_event(c, &e);
        if (status == IQ_BREAKPOINT) return iq_report_play_error(c, IQ_BREAKPOINT), 1;
        if (status != IQ_OK) return iq_report_play_error(c, status), 1;
        if (e.kind == IQ_NOOP) continue;
        if (e.kind != IQ_USER_EXIT_EVENT) return iq_report_play_error(c, IQ_MISSING_USER_EXIT), 1;
        if (first) std::snprintf(first, 256, "%s", e.count > 0 ? e.texts[0] : "");
        if (second) std::snprintf(second, 256, "%s", e.count > 1 ? e.texts[1] : "");
        return 0;
    }
}

int32_t iiftue(pifgc c)
{
    if (!c) return 0;
    return ((c->ifgc_flg & IFGC_PLAYING) ? 1 : 0) + ((c->ifgc_flg & IFGC_RECORDING) ? 2 : 0) +
           ((c->ifgc_flg & IFGC_STATE_LOG) ? 4 : 0);
}

int32_t iifwue(pifgc c, const char *first, const char *second)
{
    if (!c || !(c->ifgc_flg & IFGC_RECORDING)) return 1;
    const char *texts[2] = {first ? first : "", second ? second : ""};
    const intptr_t a[2] = {2, intptr_t(texts)};
    return iqffi_write_event(c, IQ_USER_EXIT_EVENT, 2, a) == 0 ? 0 : 1;
}

int32_t iifmdi(pifgc, int32_t) { return 0; }

void *iifgsl(pifgc c) { return c && c->common ? c->common->environment : nullptr; }

int32_t iifgmi(pifgc c, const char *name, int32_t *count, char (*names)[32])
{
    if (count) *count = 0;
    if (!running(c) || !name) return 1;
    iffi_item *item = nullptr;
    if (iffi_find_item(c, c->ifgc_cfm, name, std::strlen(name), &item, nullptr, 0) != 0 || !item) return 1;
    int32_t n = 0;
    for (iffi_item *const *m = item->mirrors; m && *m; ++m, ++n)
        if (names) put_name(reinterpret_cast<unsigned char *>(names[n]), 32, (*m)->name);
    if (count) *count = n;
    return 0;
}

int32_t iifwlg(pifgc c, int32_t count, const char *const *words)
{
    if (!c || !c->recorder || !c->recorder->log->file || count < 1 || !words) return IQ_NOT_OPEN;
    return iq_stmt_write(c->recorder->log, 0, 0, words[0], count - 1, words + 1);
}

int32_t iifurl(void *, const char *, const char *) { return 0; }

}  // extern "C"

// ---- host variables of user exits with embedded SQL

namespace {

// A host variable's name: its length up to a NUL, without trailing blanks.
size_t name_length(const char *name, int32_t length)
{
    size_t n = 0;
    while (n < size_t(length > 0 ? length : 0) && name[n]) ++n;
    while (n > 0 && name[n - 1] == ' ') --n;
    return n;
}

int32_t read_inputs(void *data, sql_host_request *requests)
{
    auto *c = static_cast<pifgc>(data);
    for (sql_host_request *r = requests; r; r = r->next) {
        char *value = nullptr;
        size_t length = 0;
        const size_t n = name_length(r->name, r->name_length);
        if (n == 0 || ifzprs_resolve_reference(c, r->name, n, &value, &length) != 0) {
            r->indicator = -1;
            return 1057;
        }
        r->value = static_cast<char *>(icgc_alloc(c->common, length + 1));
        if (!r->value) return 1057;
        std::memcpy(r->value, value, length);
        r->value[length] = '\0';
        r->value_length = int32_t(length);
        r->indicator = 0;
    }
    return 0;
}

int32_t write_outputs(void *data, sql_host_request *requests)
{
    auto *c = static_cast<pifgc>(data);
    for (sql_host_request *r = requests; r; r = r->next) {
        const size_t n = name_length(r->name, r->name_length);
        const bool empty = r->indicator != 0 || !r->value;
        if (ifzprs_assign_reference(c, r->name, n, empty ? "" : r->value, empty ? 0 : size_t(r->value_length), 0) != 0)
            return 1;
    }
    return 0;
}

void *host_alloc(void *data, size_t size) { return icgc_alloc(static_cast<pifgc>(data)->common, size); }
void *host_realloc(void *data, void *block, size_t size)
{
    return icgc_realloc_or_alloc(static_cast<pifgc>(data)->common, block, size);
}
void host_free(void *data, void *block) { icgc_free(static_cast<pifgc>(data)->common, block); }

}  // namespace

int32_t iif_call_user_exit(pifgc c, int32_t (*call)(void *data), void *data)
{
    const sql_host_callbacks callbacks{read_inputs, write_outputs, {nullptr, nullptr, nullptr},
                                       host_alloc,  host_realloc,  host_free};
    sql_context *context = sqlcin(&callbacks, c);
    if (!context) return 41;
    if (c->recorder)
        c->recorder->flags |= IQ_SUPPRESSED;
    pifgc outer = calling_engine;
    calling_engine = c;
    const int32_t result = call(data);
    calling_engine = outer;
    if (c->recorder)
        c->recorder->flags &= ~IQ_SUPPRESSED;
    sqlccl(context);
    return result;
}
