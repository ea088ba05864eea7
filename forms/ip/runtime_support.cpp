// Small services of the language integration that the engine, the menu runtime and the
// built-ins call: the session record, the table of open library files, the menu context and
// its host callbacks, NAME_IN's copy of a reference's value, the external-editor entry
// table, and the marks through which the menu runtime suspends and resumes waiting form code.
#include <cstring>

#include "ca_context.h"
#include "icv.h"
#include "ifgc.h"
#include "ifz.h"
#include "ifzgch.h"
#include "ip.h"
#include "sif.h"
#include "sulvane.h"

// ---- the language runtime's version

void ifzgch_runtime_version(void *, uint32_t *first, uint32_t *second)
{
    uint32_t a = 0, b = 0;
    psivsn(nullptr, &a, &b);
    if (first) *first = a;
    if (second) *second = b;
}

int32_t ifzgch_runtime_version_texts(void *context, char *buffer, int32_t, const char **text, size_t size)
{
    uint32_t first = 0, second = 0;
    ifzgch_runtime_version(context, &first, &second);
    icv_format_version(first, buffer, size, 1);
    if (text) *text = buffer;
    return 0;
}

// ---- the session record

ifzgch_session *ifzgch_new_session_record(ipgch c)
{
    auto *r = static_cast<ifzgch_session *>(sif_alloc(sizeof(ifzgch_session)));
    if (!r) return nullptr;
    r->flags = 1;
    r->common_area = c->common_area;
    r->session = c->session_context;
    if (!r->common_area || !r->session) {
        sif_free(r);
        return nullptr;
    }
    return r;
}

void ifzgch_free_session_record(ipgch, ifzgch_session *record)
{
    if (!record) return;
    if (record->common_area) caxerclear(static_cast<ca_context *>(record->common_area));
    record->flags |= 0x40;
    sif_free(record);
}

// ---- the table of open library files

iprl_unit_table *iprl_new_unit_table(ipgch)
{
    auto *t = static_cast<iprl_unit_table *>(sif_alloc(sizeof(iprl_unit_table)));
    if (!t) return nullptr;
    t->capacity = IPRL_OPEN_LIBRARIES;
    t->names = static_cast<char *>(sif_alloc(1024));
    if (!t->names) {
        sif_free(t);
        return nullptr;
    }
    t->names_size = 1024;
    return t;
}

void iprl_free_unit_table(ipgch c, iprl_unit_table *t)
{
    if (!t) return;
    for (int32_t i = 0; i < t->count; ++i) ipdl_close_library(c, t->slots[i].library);
    sif_free(t->names);
    sif_free(t);
}

// ---- the menu context

int32_t imgc_menu_context_size() { return IMGC_SIZE; }

int32_t imgc_new_menu_context(imgc_context **out, void *allocation)
{
    auto *m = static_cast<imgc_context *>(sif_alloc(IMGC_SIZE));
    if (!m) return 1;
    m->allocation = allocation;
    *out = m;
    return 0;
}

imgc_message_fn imgc_message_callback(const imgc_context *m) { return m->message; }
void imgc_set_message_callback(imgc_context *m, imgc_message_fn callback) { m->message = callback; }
imgc_second_fn imgc_second_callback(const imgc_context *m) { return m->second; }
void imgc_set_second_callback(imgc_context *m, imgc_second_fn callback) { m->second = callback; }
int32_t imgc_mode_test(const imgc_context *m, uint32_t mask) { return (m->mode & mask) != 0; }
void imgc_mode_set(imgc_context *m, uint32_t mask) { m->mode |= mask; }
void imgc_mode_clear(imgc_context *m, uint32_t mask) { m->mode &= ~mask; }
void imgc_mode_assign(imgc_context *m, uint32_t mask, int32_t on) { on ? imgc_mode_set(m, mask) : imgc_mode_clear(m, mask); }

// ---- the external editor's entry table

int32_t ifzgch_editor_entry_table(ifzgch_editor_host *host, int32_t release, int32_t request, int32_t,
                                  void ***table, int32_t entry_size, int32_t count, void *const *routines)
{
    if (release == 0 && host->release) host->release(host, entry_size);
    if (request != -1 || count <= 0) return 0;
    // Four bytes an entry in a 32-bit process: here an entry is a routine's full address.
    auto **copy = static_cast<void **>(host->allocate ? host->allocate(host, size_t(count) * sizeof(void *)) : nullptr);
    if (!copy) return 0;
    std::memcpy(copy, routines, size_t(count) * sizeof(void *));
    *table = copy;
    return count;
}

// ---- NAME_IN

int32_t ipfbv_name_in(void *engine, const char *reference, size_t length, size_t capacity, char *buffer,
                      size_t *out)
{
    char *value = nullptr;
    size_t value_length = 0;
    *out = 0;
    if (capacity) buffer[0] = '\0';
    if (const int32_t status = ifzprs_resolve_reference(static_cast<pifgc>(engine), reference, length, &value,
                                                        &value_length))
        return status;
    if (!capacity) return value_length ? 3 : 0;
    const size_t n = value_length < capacity - 1 ? value_length : capacity - 1;
    std::memcpy(buffer, value, n);
    buffer[n] = '\0';
    *out = n;
    return n < value_length ? 3 : 0;
}

// ---- waiting form code under a pushed menu

int32_t ipfbv_bind_tables_noop(ipgch, ipfbv_program_unit *) { return 0; }

// A form without code of its own has no code record, yet its menu's code may still queue
// commands and wait for the engine to carry them out.
ipfbv_pending *ipfbv_menu_command_record(ipgch c) { return c->form_code ? &c->form_code->pending : &c->menu_pending; }

void ipfbv_set_menu_command(ipfbv_pending *p, dep_execution *e, int32_t menu_code)
{
    if (!p) return;
    p->flags = (p->flags | IPFBV_RUNNING) & ~IPFBV_MENU_CODE;
    if (menu_code) p->flags |= IPFBV_MENU_CODE;
    p->waiting = e;
}

void ipfbv_clear_menu_command(ipgch c)
{
    if (ipfbv_pending *p = ipfbv_menu_command_record(c)) {
        p->flags &= ~IPFBV_RUNNING;
        p->waiting = nullptr;
    }
}

int32_t ipfbv_running_menu_entry(ipgch c, dep_execution **out)
{
    const ipfbv_pending *p = c ? ipfbv_menu_command_record(c) : nullptr;
    *out = p && (p->flags & IPFBV_RUNNING) && !(p->flags & IPFBV_SUSPENDED) ? p->waiting : nullptr;
    return 0;
}

bool ipfbv_menu_code_waits(ipgch c)
{
    dep_execution *e = nullptr;
    if (!c || !c->menu || ipfbv_running_menu_entry(c, &e) || !e) return false;
    return (ipfbv_menu_command_record(c)->flags & IPFBV_MENU_CODE) != 0;
}

void ipfbv_suspend_form_code(ipgch c)
{
    if (ipfbv_pending *p = ipfbv_menu_command_record(c); p && p->waiting && (p->flags & IPFBV_MENU_CODE))
        p->flags |= IPFBV_SUSPENDED;
}

void ipfbv_resume_form_code(ipgch c)
{
    if (ipfbv_pending *p = ipfbv_menu_command_record(c); p && p->waiting && (p->flags & IPFBV_MENU_CODE))
        p->flags &= ~IPFBV_SUSPENDED;
}

uint32_t ipfbv_session_flags(ipgch c) { return c->repeat; }

void ipfbv_set_entry_value(ipgch c, int32_t value)
{
    if (c) c->menu_status = value;
}
