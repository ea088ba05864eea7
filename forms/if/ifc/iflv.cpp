// The application-property query and the mouse-cursor style and related application settings
// that the built-ins of the language reach through the engine context; what the engine reads
// of a list of values (its coordinate system, its column mappings, a value shown as text).
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ca_check.h"
#include "ict.h"
#include "ifkzqn.h"
#include "ifz.h"
#include "ip.h"

// Gives the built-ins access to settings and state held in the engine context, and does the
// list-of-values work of choosing a coordinate system, finding column mappings and producing
// display text. Cursor style, date mask and numeric characters are written to the shared common
// area, and the property query reads the cursor style back from there. Menu-command calls are
// passed on to the language binding, and only when a context with a language exists. The setters
// and lookups that return a status use 0 for success and 1 for failure.
int32_t iflv_set_cursor_style(pifgc c, const char *selector, const char *text, size_t length)
{
    hicgc common = c->common;
    const std::string value(text ? text : "", text ? length : 0);
    if (selector && std::strcmp(selector, "/") == 0) {
        for (const char *name : {"default", "insertion", "crosshair", "help", "busy"})
            if (ics_compare(common, name, std::strlen(name), value.c_str(), value.size(), 1) == 0) {
                // The caller's spelling is stored, cut to the size of the field, and only then
                // passed through the case change. An unknown name never gets here, so the previous
                // style survives a failed call.
                std::snprintf(common->cursor_style, sizeof common->cursor_style, "%s", value.c_str());
                ics_change_case(common, nullptr, common->cursor_style, 1);
                return 0;
            }
        ifzmsg_issue(c, 396, value.c_str());
        return 1;
    }
    if (selector && std::strcmp(selector, "5") == 0) {
        ics_set_string(common, &common->app_date_mask, value.c_str(), value.size(), 0);
        return 0;
    }
    // An empty value fails this test and ends in message 395, because value[0] must supply the
    // decimal character.
    if (selector && std::strcmp(selector, "6") == 0 && !value.empty()) {
        char characters[8] = "";
        ls_item_text(&common->language, 81, characters, sizeof characters, common->language_area);
        const char decimal = value[0];
        // The group character must differ from the new decimal. If the language item gives ".,"
        // and the value is ",", characters[1] clashes, so "." is taken and the pair becomes ",.";
        // with the value "." the pair is ".,". An empty item falls back to a comma.
        const char group = characters[1] && characters[1] != decimal ? characters[1] : characters[0];
        const char pair[3] = {decimal, group ? group : ',', '\0'};
        ics_set_string(common, &common->app_numeric_chars, pair, 2, 0);
        return 0;
    }
    ifzmsg_issue(c, 395);
    return 1;
}

int32_t iflv_application_property(pifgc c, int32_t property, char *text, size_t *length)
{
    hicgc common = c->common;
    const iffm *form = c->ifgc_cfm;
    std::string value;
    switch (property) {
    case IFLV_CURRENT_FORM:
        value = form && form->runtime && form->runtime->module_name ? form->runtime->module_name : "";
        break;
    case IFLV_CALLING_FORM:
        // Only a run flagged as a form call has a calling form; otherwise the value stays empty
        // and the query still succeeds.
        if (c->current_run && (c->current_run->flags & IFXC_FORM_CALL) && c->current_run->parent &&
            c->current_run->parent->form && c->current_run->parent->form->name)
            value = c->current_run->parent->form->name;
        break;
    case IFLV_SAVEPOINT_NAME:
        // With three savepoints the name is "FM_3"; under full rollback, or with none, it is
        // empty.
        if (c->savepoints > 0 && !(c->ifgc_flg & IFGC_FULL_ROLLBACK))
            value = "FM_" + std::to_string(c->savepoints);
        break;
    case IFLV_USERNAME: value = common->user_name ? common->user_name : ""; break;
    case IFLV_PASSWORD: value = common->password ? common->password : ""; break;
    case IFLV_CONNECT_STRING: value = common->connect_string ? common->connect_string : ""; break;
    case IFLV_OPERATING_SYSTEM: value = "WIN32COMMON"; break;
    case IFLV_USER_INTERFACE: {
        static const char *const platforms[] = {"UNKNOWN", "MOTIF", "MACINTOSH", "MSWINDOWS32", "PM", "CHARMODE", "BLOCKMODE", "X"};
        // A platform kind outside the known range selects entry 0, "UNKNOWN", so the table is
        // never indexed out of bounds.
        value = platforms[common->platform_kind >= ICPL_MOTIF && common->platform_kind <= ICPL_X ? common->platform_kind
                                                                                                  : 0];
        break;
    }
    case IFLV_CURRENT_FORM_NAME: value = form && form->name ? form->name : ""; break;
    case IFLV_CURSOR_STYLE: value = std::string(common->cursor_style).substr(0, 19); break;
    default: return 1;
    }
    // On entry *length is the room in text, and zero means no limit, so text must then hold the
    // whole value. On return it is the number of characters copied. No terminator is added:
    // "MOTIF" with room for 3 gives "MOT" and 3.
    const size_t room = *length ? *length : value.size();
    const size_t n = value.size() < room ? value.size() : room;
    std::memcpy(text, value.data(), n);
    *length = n;
    return 0;
}

// Forwarders to the language binding's menu-command record; nothing without an engine context.
void *iflv_menu_command_record(pifgc c)
{
    // Stays null when there is no context or language, which callers see as no running entry.
    dep_execution *running = nullptr;
    if (c && c->language) ipfbv_running_menu_entry(static_cast<ipgch>(c->language), &running);
    return running;
}

void iflv_clear_menu_command(pifgc c)
{
    if (c && c->language) ipfbv_clear_menu_command(static_cast<ipgch>(c->language));
}

// The record keeps the context it holds; the code says whether that is menu code.
void iflv_set_menu_command(pifgc c, int32_t code)
{
    if (!c || !c->language) return;
    ipfbv_pending *record = ipfbv_menu_command_record(static_cast<ipgch>(c->language));
    // Passing the record's own waiting context back in changes the code while keeping that
    // context.
    if (record) ipfbv_set_menu_command(record, record->waiting, code);
}

int32_t iflv_set_form_option(pifgc c, int32_t code) { return c ? ifz_post_command(c, code) : 0; }

// ---- lists of values

int32_t iflv_coordinate_attr(pifgc c, const iflv_list *list, int32_t kind)
{
    IFZ_CHECK(kind == 17, "if/ifc/iflv");
    // A coordinate system set on the list wins; zero means unset and defers to the form's
    // attribute.
    return list->coordinate_system ? list->coordinate_system : iffm_form_attr(c, c->ifgc_cfm, 54);
}

int32_t iflv_find_column_mapping(pifgc c, const iflv_list *list, const char *name, size_t length,
                                 const iflv_column_mapping **entry)
{
    for (int32_t k = 0; k < list->column_count; ++k) {
        const iflv_column_mapping &m = list->columns[k];
        // A mapping with a stored length of zero is measured as a terminated string.
        const size_t n = m.length ? m.length : std::strlen(m.name);
        // Lengths must be equal before the text is compared, so "EMP" cannot match a mapping named
        // "EMPNO". The first match wins, and *entry is left untouched when none is found.
        if (n == length && ics_compare(c->common, m.name, n, name, length, 1) == 0) {
            *entry = &m;
            return 0;
        }
    }
    return 1;
}

// A value as its list shows it, in at most length characters (the text holds one more for
// its terminator). In query mode an operator's criterion keeps its comparison operator and
// shows the rest in the datatype's form; any other value is written with the format; a value
// that cannot be written shows as "#" characters.
size_t iflv_value_display_text(pifgc c, int32_t datatype, const void *value, size_t value_length,
                               uint8_t value_flags, char *text, size_t length, const char *format)
{
    text[0] = '\0';
    if (value_length == 0) return 0;
    const ifkcom_state *state = ifkcom_form_state(c);
    if (state && state->form_mode == 3 && (value_flags & 0x1)) {
        const std::string criterion(static_cast<const char *>(value), value_length);
        const char *rest = ic_parse_relop(c->common, criterion.c_str(), 0);
        // The offset of rest is the size of the operator part. For ">100" with rest at "1", kept
        // is 1, and the formatted number is written from text + 1. The cap at length keeps a long
        // prefix inside text.
        const size_t kept = std::min(static_cast<size_t>(rest - criterion.c_str()), length);
        std::memcpy(text, criterion.data(), kept);
        text[kept] = '\0';
        const size_t fixed = ict_conversion_table[datatype].fixed_length;
        // Datatypes with a fixed internal size get exactly that; the others get a buffer sized
        // from the display length.
        std::vector<unsigned char> internal(fixed ? fixed : length + 1);
        const int32_t read = ict_call_parse(c->common, datatype, rest, -1, internal.data(), internal.size(), format,
                                            ICT_MODE_DISPLAY);
        const int32_t written =
            read > 0 ? ict_call_format(c->common, datatype, internal.data(), static_cast<size_t>(read), text + kept,
                                       length - kept + 1, format, ICT_MODE_DISPLAY)
                     : 0;
        // A criterion that cannot be parsed or formatted is shown as typed, cut to length,
        // overwriting the operator copied earlier.
        if (written <= 0) {
            const size_t n = std::min(criterion.size(), length);
            std::memcpy(text, criterion.data(), n);
            text[n] = '\0';
            return n;
        }
        return std::strlen(text);
    }
    if (ict_call_format(c->common, datatype, value, value_length, text, length + 1, format, ICT_MODE_DISPLAY) <= 0) {
        // The filler is at most nine characters: a width of 4 shows "####", a width of 20 shows
        // nine.
        const size_t n = std::min<size_t>(length, 9);
        std::memset(text, '#', n);
        text[n] = '\0';
        return length;
    }
    // Runs only after successful formatting, so the "#" filler is never adjusted.
    if (datatype == ICT_MONEY || datatype == ICT_RMONEY) ics_fix_decimals(c->common, text, length);
    return std::strlen(text);
}
