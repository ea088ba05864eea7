// Columns and parameters of a report reached by name from program units and embedded SQL:
// bind numbers, the type a bind number describes, and the precompiler's text entries that
// read and write a parameter's current value.
//
// Entry points: defobj_bind_number, defobj_bind_info, rtcol_get_value_text,
// rtcol_set_value_text.
#include <cstring>
#include <string>

#include "column_values.h"
#include "core.h"
#include "numdate.h"

namespace {

using namespace numdate;

template <typename T>
T *lock(run_context *rc, defhandle *h)
{
    return h ? static_cast<T *>(defmem_lock(rc, h)) : nullptr;
}

// Dates travel to the precompiler in this one form (the sign position of a year after
// Christ is a blank).
constexpr const char *kDateText = "SYYYYMMDDHH24MISS";

bool is_parameter(uint16_t source) { return source == 2 || source == 3; }
bool is_character(uint8_t type) { return type == 0 || type == 4 || (type >= 6 && type <= 10); }

// A failure of a text entry: the run's error frame names the column and the message.
int32_t frame_failure(run_context *rc, const char *name, int32_t message)
{
    if (rc->error_frame) {
        errfr_set_code(rc, rc->error_frame, message);
        errfr_set_arg_text(rc, rc->error_frame, 0, name);
    }
    return 1;
}

defhandle *find_column(run_context *rc, defhandle *module, const char *name)
{
    return module && name ? defobj_find_by_name(rc, module, DEFK_COLUMN, name) : nullptr;
}

bool to_date(const std::string &text, const char *mask, uint8_t out[7])
{
    if (evdfrc(out, text.c_str(), text.size(), mask && *mask ? mask : nullptr, evd_english(), 2000, 1) == 0)
        return true;
    // The date library reads no sign position: a year after Christ is read without it.
    if (mask && std::strcmp(mask, kDateText) == 0 && !text.empty() && (text[0] == ' ' || text[0] == '+'))
        return evdfrc(out, text.c_str() + 1, text.size() - 1, kDateText + 1, evd_english(), 2000, 1) == 0;
    return false;
}


bool is_whole_number(const std::string &text)
{
    uint8_t value[22];
    size_t consumed = 0;
    return !text.empty() && evn_from_text(text.c_str(), text.size(), value, &consumed) == EVN_OK &&
           consumed == text.size();
}

}  // namespace

uint32_t defobj_bind_number(run_context *rc, defhandle *module, const char *name)
{
    defhandle *column = find_column(rc, module, name);
    if (!column) return 0;
    auto *c = lock<defobj_column>(rc, column);
    if (c->deref_id == 0) {
        // Bind numbers come from one counter of the data model, so they are unique within
        // the module and a column keeps its number once it has one.
        auto *m = lock<defobj_module>(rc, module);
        auto *dm = lock<defobj_data_model>(rc, m->data_model);
        c->deref_id = ++dm->bind_counter;
        defmem_unlock(rc, m->data_model);
        defmem_unlock(rc, module);
    }
    uint32_t number = c->deref_id;
    defmem_unlock(rc, column);
    return number;
}

defhandle *defobj_column_of_bind_number(run_context *rc, defhandle *module, uint32_t number)
{
    auto *m = lock<defobj_module>(rc, module);
    ca_list *columns = m && number ? m->kind_lists[DEFK_COLUMN] : nullptr;
    if (m) defmem_unlock(rc, module);
    for (int32_t i = 0; columns && i < calpnitems(rc->ca, columns); ++i) {
        auto *h = reinterpret_cast<defhandle *>(calpitem(rc->ca, columns, i));
        auto *c = lock<defobj_column>(rc, h);
        const bool match = c->deref_id == number;
        defmem_unlock(rc, h);
        if (match) return h;
    }
    return nullptr;
}

uint32_t defobj_bind_info(run_context *rc, defhandle *module, uint32_t number, int32_t *type, uint32_t *length,
                          int32_t *mode)
{
    defhandle *h = defobj_column_of_bind_number(rc, module, number);
    if (!h) return RTCOL_UNKNOWN_BIND;
    auto *c = lock<defobj_column>(rc, h);
    if (c->data_type == 1) *type = 2, *length = 23;
    else if (c->data_type == 2) *type = 12, *length = 7;
    else *type = 1, *length = (c->data_type == 4 || c->data_type == 6) && c->width == 0 ? 32767 : c->width;
    *mode = c->source == 2 || c->source == 3 || c->source == 4 ? 2 : 0;
    defmem_unlock(rc, h);
    return 0;
}

int32_t rtcol_get_value_text(run_context *rc, const char *name, char **text, uint32_t *length, int16_t *indicator)
{
    *text = nullptr;
    *length = 0;
    *indicator = -1;
    defhandle *module = rc->current_module;
    defhandle *column = find_column(rc, module, name);
    if (!column) return frame_failure(rc, name, 2001);
    auto *c = lock<defobj_column>(rc, column);
    const uint16_t source = c->source;
    const uint8_t type = c->data_type;
    const std::string mask = defmem_text(rc, c->input_mask);
    defmem_unlock(rc, column);
    if (!is_parameter(source)) return frame_failure(rc, name, 728);
    const char *value = run_param_get(rc, module, name);
    if (!value) return 0;
    std::string out = value;
    if (type == 1 || type == 2) {
        if (out.empty()) return 0;
        if (type == 2) {
            uint8_t date[7];
            char shown[256];
            int n = 0;
            if (!to_date(out, mask.c_str(), date) || (n = core_date_to_text(date, kDateText, shown, sizeof shown)) == 0)
                return frame_failure(rc, name, 2006);
            out.assign(shown, (size_t)n);
        } else if (!mask.empty()) {
            // A value typed against its input mask goes over as the plain number it stands for.
            char parsed[256];
            int32_t valid = 0;
            if (util_parse_formatted_value(rc, out.c_str(), mask.c_str(), parsed, sizeof parsed, &valid) != 0 || !valid)
                return frame_failure(rc, name, 2006);
            out = parsed;
        } else if (!is_whole_number(out)) {
            return frame_failure(rc, name, 2006);
        }
    }
    char *copy = rmem_strdup(rc, out.c_str());
    if (!rc->returned_texts) rc->returned_texts = calpcreate(rc->ca, 0, nullptr);
    if (!copy || !rc->returned_texts || calpinsert(rc->ca, rc->returned_texts, -2, (uintptr_t)copy) != 0) {
        rmem_free(rc, copy);
        return frame_failure(rc, name, 200);
    }
    *text = copy;
    *length = (uint32_t)out.size();
    *indicator = 0;
    return 0;
}

int32_t rtcol_set_value_text(run_context *rc, const char *name, const char *text, uint32_t length, int16_t indicator)
{
    defhandle *module = rc->current_module;
    defhandle *column = find_column(rc, module, name);
    if (!column) return frame_failure(rc, name, 2002);
    auto *c = lock<defobj_column>(rc, column);
    const uint16_t source = c->source;
    const uint8_t type = c->data_type;
    const uint32_t width = c->width;
    const std::string mask = defmem_text(rc, c->input_mask);
    defmem_unlock(rc, column);
    if (!is_parameter(source)) return frame_failure(rc, name, 728);
    std::string value;
    if (indicator != -1 && length != 0 && text) {
        std::string given(text, length);
        if (is_character(type)) {
            value = given;
        } else if (type == 1) {
            if (!is_whole_number(given)) return frame_failure(rc, name, 2007);
            value = given;
            // The value is kept as the parameter's mask (or the default format) shows it,
            // like a value typed in; a mask the number does not go through refuses it.
            if (rc->format_number_mask) {
                char formatted[256];
                if (rc->format_number_mask(rc, mask.c_str(), given.c_str(), formatted, sizeof formatted) != 0)
                    return frame_failure(rc, name, 2007);
                value = formatted;
            }
        } else if (type == 2) {
            uint8_t date[7];
            char shown[256];
            int n = 0;
            if (!to_date(given, kDateText, date) ||
                (n = core_date_to_text(date, mask.empty() ? nullptr : mask.c_str(), shown, sizeof shown)) == 0)
                return frame_failure(rc, name, 2007);
            value.assign(shown, (size_t)n);
        }
    }
    // A value longer than the parameter leaves the old value in place.
    if (value.size() > width) return frame_failure(rc, name, 2005);
    run_param_set(rc, module, name, value.c_str());
    return 0;
}
