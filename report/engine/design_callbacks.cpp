// The bind callbacks of design modes 0 and 1: a unit of a report module names the module's
// columns and parameters by their bind numbers (each column's DEREF_ID, given on its first
// reference, so a number means the same column in every session), learns their kinds, and in
// mode 1 (triggers run before the run-time model exists) reads and writes the parameters'
// current values; mode 0 refuses every read and write. Without a module in the host record
// the calls go to the binding's entries, and inside a library to the environment's own.
//
// Entry points: qroenv_design_callbacks.
#include "bridge.h"
#include "column_values.h"
#include "core.h"
#include "numdate.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using namespace numdate;

constexpr uint32_t kNoSuchNumber = 0x191E2081u, kNotBound = 0x191E2082u;

// The binding's entries, which serve a session that has no module in its host record.
const depcb_table &binding_entries()
{
    static const depcb_table table = [] {
        depcb_table t;
        depcbinit(&t, 0);
        qroenv_binding_callbacks(&t);
        return t;
    }();
    return table;
}

qro_host_record *host_of(uintptr_t data) { return reinterpret_cast<qro_host_record *>(data); }

defhandle *module_of(qro_host_record *h) { return h && h->rc ? h->module : nullptr; }

bool is_library(run_context *rc, defhandle *module)
{
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    const bool library = m && m->module_type == 4;
    if (m)
        defmem_unlock(rc, module);
    return library;
}

struct Column {
    std::string name, mask;
    uint16_t source = 0;
    uint8_t type = 0;
    uint32_t width = 0;
    bool parameter() const { return source == 2 || source == 3; }
};

bool column_of(run_context *rc, defhandle *module, int32_t number, Column *out)
{
    defhandle *h = number > 0 ? defobj_column_of_bind_number(rc, module, static_cast<uint32_t>(number)) : nullptr;
    auto *c = h ? static_cast<defobj_column *>(defmem_lock(rc, h)) : nullptr;
    if (!c)
        return false;
    out->name = defmem_text(rc, c->h.name);
    out->mask = defmem_text(rc, c->input_mask);
    out->source = c->source;
    out->type = c->data_type;
    out->width = c->width;
    defmem_unlock(rc, h);
    return true;
}

// A message about a column shown at once; the caller answers the language with `status`.
int32_t report(run_context *rc, int32_t message, const std::string &name, uint32_t status)
{
    err_set_message_arg(rc, 0, name.c_str(), 1);
    err_report_message(rc, message, nullptr);
    return static_cast<int32_t>(status);
}

int32_t unknown_number(run_context *rc, int32_t number)
{
    return report(rc, 730, std::to_string(number), kNotBound);
}

// The room a parameter's value has while the language reads or fetches it.
qro_bridge::design_value &room_of(run_context *rc, int32_t number) { return rc->bridge->design_values[number]; }

bool is_character(uint8_t type) { return type == 0 || type == 4 || (type >= 6 && type <= 10); }

// A parameter's value text as the language's binary form: a number's stored bytes, a date's
// seven bytes under the input mask (a text that is no date goes as itself, null), the text.
void binary_form(const Column &c, const std::string &text, qro_bridge::design_value &room)
{
    room.indicator = 0;
    room.bytes.assign(text.begin(), text.end());
    if (text.empty() || is_character(c.type))
        return;
    if (c.type == 1) {
        uint8_t v[EVN_VALUE_SIZE] = {};
        size_t used = 0;
        if (evn_from_text(text.c_str(), text.size(), v, &used) == EVN_OK && used == text.size())
            room.bytes.assign(v + 1, v + 1 + v[0]);
        else
            room.indicator = -1;
    } else if (c.type == 2) {
        uint8_t date[7];
        if (evdfrc(date, text.c_str(), text.size(), c.mask.empty() ? nullptr : c.mask.c_str(), evd_english(), 2000,
                   1) == 0)
            room.bytes.assign(date, date + 7);
        else
            room.indicator = -1;
    }
}

// The bytes of a parameter's first `width` letters in the session's character set: the width
// counts letters, as the form's field and the run model count them, so that a letter of
// several bytes is kept whole or left out, never cut in two.
uint32_t letters_bytes(run_context *rc, const uint8_t *value, uint32_t length, uint32_t width)
{
    if (!width || length <= width)
        return length;
    if (!rc->ca || !rc->ca->langp)
        return width;
    // Opened by its length alone: the value has no NUL after it.
    esv_iter it;
    esv_iter_init(value, length, &it, rc->ca->langp, nullptr, 0);
    return std::min(length, esv_iter_word_length(&it, width, &rc->ca->global));
}

// A parameter's room in bytes for `width` letters of the session's character set.
uint32_t letters_room(run_context *rc, uint32_t width)
{
    const esv_lang *lang = rc->ca ? rc->ca->langp : nullptr;
    const uint32_t letter = lang && lang->max_char_bytes > 1 ? lang->max_char_bytes : 1;
    return width > 32767 / letter ? 32767 : width * letter;
}

// A value the language gives back as the parameter's text: numbers under the input mask
// (or the default format), dates under the input mask, characters cut to the width.
bool text_form(run_context *rc, const Column &c, const uint8_t *value, uint32_t length, std::string *out)
{
    out->clear();
    if (is_character(c.type)) {
        out->assign(reinterpret_cast<const char *>(value), letters_bytes(rc, value, length, c.width));
        return true;
    }
    if (c.type == 1) {
        if (rtval_to_text(rc, value, length, 2, 0, length, 0, out) != 0)
            return false;
        if (rc->format_number_mask) {
            char formatted[256];
            if (rc->format_number_mask(rc, c.mask.c_str(), out->c_str(), formatted, sizeof formatted) != 0)
                return false;
            *out = formatted;
        }
        return true;
    }
    if (c.type == 2 && length >= 7) {
        char text[256];
        const int n = core_date_to_text(value, c.mask.empty() ? nullptr : c.mask.c_str(), text, sizeof text - 1);
        if (n == 0)
            return false;
        out->assign(text, static_cast<size_t>(n));
        return true;
    }
    return false;
}

int32_t bind_ref(ca_context *c, dep_session *s, uintptr_t data, const char *name, uintptr_t indicator,
                 int32_t *number)
{
    qro_host_record *h = host_of(data);
    defhandle *module = module_of(h);
    if (!module)
        return reinterpret_cast<decltype(&depcb0bvref)>(binding_entries().entries[0])(c, s, data, name, indicator,
                                                                                       number);
    if (is_library(h->rc, module))
        return depcb0bvref(c, s, data, name, indicator, number);
    *number = static_cast<int32_t>(defobj_bind_number(h->rc, module, name));
    return *number ? 0 : report(h->rc, 730, name ? name : "", kNotBound);
}

int32_t bind_info(ca_context *c, dep_session *s, uintptr_t data, int32_t number, int32_t *type,
                  uint32_t *capacity, uint32_t *attribute, int32_t *zero)
{
    qro_host_record *h = host_of(data);
    defhandle *module = module_of(h);
    if (!module)
        return reinterpret_cast<decltype(&depcb2bvinfo)>(binding_entries().entries[2])(c, s, data, number, type,
                                                                                        capacity, attribute, zero);
    if (is_library(h->rc, module))
        return depcb2bvinfo(c, s, data, number, type, capacity, attribute, zero);
    int32_t t = 0, mode = 0;
    uint32_t length = 0;
    if (number < 1 || defobj_bind_info(h->rc, module, static_cast<uint32_t>(number), &t, &length, &mode) != 0) {
        caxer0push(c, kNoSuchNumber);
        return static_cast<int32_t>(kNoSuchNumber);
    }
    // Parameters take values; the report's other columns are only read. A character
    // parameter's width counts letters, so its room takes that many of the widest.
    Column col;
    if (column_of(h->rc, module, number, &col) && col.parameter() && is_character(col.type))
        length = std::max(length, letters_room(h->rc, col.width));
    *type = t;
    *capacity = length;
    *attribute = static_cast<uint32_t>(mode);
    *zero = 0;
    return 0;
}

// A call on a bind number: answered by the binding's entries without a module and by the
// environment's own inside a library (false, with their answer); otherwise the report's
// answer is set up first, and a number no column carries is refused.
template <typename Binding, typename Library, typename Setup>
bool report_column(uintptr_t data, int32_t number, Column *col, int32_t *answer, Binding binding, Library library,
                   Setup setup)
{
    qro_host_record *h = host_of(data);
    defhandle *module = module_of(h);
    if (!module) {
        *answer = binding();
        return false;
    }
    if (is_library(h->rc, module)) {
        *answer = library();
        return false;
    }
    setup();
    if (!column_of(h->rc, module, number, col)) {
        *answer = unknown_number(h->rc, number);
        return false;
    }
    return true;
}

// A read of a bind number. Until a value is given the language is handed none.
bool read_column(ca_context *c, dep_session *s, uintptr_t data, int32_t number, uint8_t **value, uint32_t *length,
                 int16_t **indicator, Column *col, int32_t *answer)
{
    return report_column(
        data, number, col, answer,
        [&] {
            return reinterpret_cast<decltype(&depcb3bvget)>(binding_entries().entries[4])(c, s, data, number, value,
                                                                                           length, indicator);
        },
        [&] { return depcb3bvget(c, s, data, number, value, length, indicator); },
        [&] {
            static int16_t nothing = -1;
            static uint8_t empty = 0;
            *value = &empty;
            *length = 0;
            *indicator = &nothing;
        });
}

// A write of a bind number.
bool written_column(ca_context *c, dep_session *s, uintptr_t data, int32_t number, const uint8_t *value,
                    uint32_t length, const int16_t *indicator, Column *col, int32_t *answer)
{
    return report_column(
        data, number, col, answer,
        [&] {
            return reinterpret_cast<decltype(&depcb4bvset)>(binding_entries().entries[5])(c, s, data, number, value,
                                                                                           length, indicator);
        },
        [&] { return depcb4bvset(c, s, data, number, value, length, indicator); }, [] {});
}

// Mode 1 reads a parameter's current value in the language's binary form.
int32_t bind_get_design(ca_context *c, dep_session *s, uintptr_t data, int32_t number, uint8_t **value,
                        uint32_t *length, int16_t **indicator)
{
    Column col;
    int32_t answer = 0;
    if (!read_column(c, s, data, number, value, length, indicator, &col, &answer))
        return answer;
    qro_host_record *h = host_of(data);
    run_context *rc = h->rc;
    if (!col.parameter())
        return report(rc, 728, col.name, kNotBound);
    const char *text = run_param_get(rc, h->module, col.name.c_str());
    qro_bridge::design_value &room = room_of(rc, number);
    binary_form(col, text ? text : "", room);
    *value = room.bytes.data();
    *length = static_cast<uint32_t>(room.bytes.size());
    *indicator = &room.indicator;
    return 0;
}

// Mode 0 refuses every read: a read gives the language no value at all.
int32_t bind_get_refused(ca_context *c, dep_session *s, uintptr_t data, int32_t number, uint8_t **value,
                         uint32_t *length, int16_t **indicator)
{
    Column col;
    int32_t answer = 0;
    if (!read_column(c, s, data, number, value, length, indicator, &col, &answer))
        return answer;
    return report(host_of(data)->rc, col.parameter() ? 726 : 724, col.name, kNotBound);
}

// Mode 1 writes a parameter's value as its text.
int32_t bind_set_design(ca_context *c, dep_session *s, uintptr_t data, int32_t number, const uint8_t *value,
                        uint32_t length, const int16_t *indicator)
{
    Column col;
    int32_t answer = 0;
    if (!written_column(c, s, data, number, value, length, indicator, &col, &answer))
        return answer;
    qro_host_record *h = host_of(data);
    run_context *rc = h->rc;
    if (!col.parameter()) {
        report(rc, 728, col.name, 0);
        return 0;
    }
    std::string text;
    if (!(indicator && *indicator == -1) && value && !text_form(rc, col, value, length, &text))
        return report(rc, 2007, col.name, 2007);
    run_param_set(rc, h->module, col.name.c_str(), text.c_str());
    return 0;
}

// Mode 0 refuses every write.
int32_t bind_set_refused(ca_context *c, dep_session *s, uintptr_t data, int32_t number, const uint8_t *value,
                         uint32_t length, const int16_t *indicator)
{
    Column col;
    int32_t answer = 0;
    if (!written_column(c, s, data, number, value, length, indicator, &col, &answer))
        return answer;
    return report(host_of(data)->rc, col.parameter() ? 727 : 725, col.name, kNotBound);
}

// A fetch into a parameter: its room for the row's value, read back into the parameter after. A
// session without a module fetches into the binding's objects, as it reads and writes them.
int32_t bind_fetch_define(ca_context *c, dep_session *s, uintptr_t data, int32_t number, uint8_t **value,
                          uint32_t *capacity, uint16_t **returned, int16_t **indicator)
{
    qro_host_record *h = host_of(data);
    defhandle *module = module_of(h);
    if (!module)
        return reinterpret_cast<decltype(&depcb5bvfdefine)>(binding_entries().entries[6])(c, s, data, number, value,
                                                                                           capacity, returned, indicator);
    if (is_library(h->rc, module))
        return depcb5bvfdefine(c, s, data, number, value, capacity, returned, indicator);
    run_context *rc = h->rc;
    Column col;
    if (!column_of(rc, module, number, &col))
        return unknown_number(rc, number);
    if (!col.parameter())
        return report(rc, 728, col.name, kNotBound);
    if (!run_param_find(rc, module, col.name.c_str())) {
        err_set_message_arg(rc, 0, col.name.c_str(), 1);
        caxer0push(c, 1418);
        return 1418;
    }
    qro_bridge::design_value &room = room_of(rc, number);
    const uint32_t size = col.type == 1 ? 23 : col.type == 2 ? 7 : letters_room(rc, col.width);
    room.bytes.assign(size, 0);
    room.returned = 0;
    room.indicator = 0;
    *value = room.bytes.data();
    *capacity = size;
    *returned = &room.returned;
    *indicator = &room.indicator;
    return 0;
}

int32_t bind_after_fetch(ca_context *c, dep_session *s, uintptr_t data, int32_t number)
{
    qro_host_record *h = host_of(data);
    defhandle *module = module_of(h);
    if (!module)
        return reinterpret_cast<decltype(&depcb6bvafterf)>(binding_entries().entries[7])(c, s, data, number);
    if (is_library(h->rc, module))
        return depcb6bvafterf(c, s, data, number);
    run_context *rc = h->rc;
    Column col;
    if (!column_of(rc, module, number, &col))
        return unknown_number(rc, number);
    if (!col.parameter())
        return report(rc, 728, col.name, kNotBound);
    qro_bridge::design_value &room = room_of(rc, number);
    std::string text;
    const uint32_t n = room.returned < room.bytes.size() ? room.returned : static_cast<uint32_t>(room.bytes.size());
    if (room.indicator != -1 && !text_form(rc, col, room.bytes.data(), n, &text))
        return report(rc, 2007, col.name, 2007);
    run_param_set(rc, module, col.name.c_str(), text.c_str());
    return 0;
}

// A unit named by a unit of the module: the module's own program unit of that name (made
// live when it is not yet), else the environment's search.
dep_progunit *bind_find_unit(ca_context *c, dep_session *s, uintptr_t data, const char *name, uint32_t kind)
{
    qro_host_record *h = host_of(data);
    defhandle *module = module_of(h);
    defhandle *object = module && name ? defobj_find_by_name(h->rc, module, DEFK_PROGRAM_UNIT, name) : nullptr;
    if (object) {
        auto live = [&] {
            auto *u = static_cast<defobj_text *>(defmem_lock(h->rc, object));
            const uintptr_t unit = u ? u->live : 0;
            if (u)
                defmem_unlock(h->rc, object);
            return reinterpret_cast<dep_progunit *>(unit);
        };
        if (dep_progunit *unit = live())
            return unit;
        if (qrounit_create_from_object(h->rc, module, object) == 0)
            if (dep_progunit *unit = live())
                return unit;
    }
    return depcb7pufind(c, s, data, name, kind);
}

// The error-code entry answers what is on top of the common area's error stack, as the run
// set does: a design session keeps no codes of its own.
int32_t bind_error_code(ca_context *c, dep_session *, uintptr_t, int32_t, int32_t)
{
    return static_cast<int32_t>(caxercode(c));
}

} // namespace

void qroenv_design_callbacks(depcb_table *table, int32_t mode)
{
    table->entries[0] = reinterpret_cast<void *>(&bind_ref);
    table->entries[1] = reinterpret_cast<void *>(&bind_error_code);
    table->entries[2] = reinterpret_cast<void *>(&bind_info);
    table->entries[4] = mode == QRO_MODE_EDIT ? reinterpret_cast<void *>(&bind_get_design)
                                              : reinterpret_cast<void *>(&bind_get_refused);
    table->entries[5] = mode == QRO_MODE_EDIT ? reinterpret_cast<void *>(&bind_set_design)
                                              : reinterpret_cast<void *>(&bind_set_refused);
    table->entries[6] = reinterpret_cast<void *>(&bind_fetch_define);
    table->entries[7] = reinterpret_cast<void *>(&bind_after_fetch);
    table->entries[8] = reinterpret_cast<void *>(&bind_find_unit);
}
