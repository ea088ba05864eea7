// The conversion dialog "ymbwcr": reports and libraries converted between the database, binary
// files, text files and run-only files by the conversion engine, one pair of names after
// another. It stays open after a conversion, so that the next one can be entered; only
// Cancel closes it. The converter program runs it as its front end (dlg_convert_request) and
// answers for the conversions tried from it.
//
// The pop-lists show kinds in the dialog's own order; the tables below turn an index into
// the engine's kind and back. Sizes travel as units x 10000, -1 when a field is left empty.
#include <cstring>
#include <string>
#include <vector>

#include "ca_list.h"
#include "conv.h"
#include "definition_store.h"
#include "dlg_internal.h"
#include "rem.h"
#include "ros.h"
#include "win.h"
#include "ymbdlg.h"
#include "ymbsh.h"
#include "k25_messages.h"

using namespace dlg;

namespace {

constexpr int32_t kReportSources[3] = {1, 2, 3};
constexpr int32_t kReportDestinations[4] = {1, 2, 4, 3};
constexpr int32_t kLibraryKinds[3] = {5, 6, 7};
// Item 401's entries: none, unit 2, unit 3 (character cells), unit 1, unit 4.
constexpr int32_t kUnits[5] = {0, 2, 3, 1, 4};
constexpr int32_t kOverwriteModes[4] = {1, 2, 3, 4};
constexpr int32_t kSizeItems[4] = {402, 502, 403, 503};
constexpr size_t kNamesText = 511;

// What the converter learns of the conversions tried from the dialog: how many OK presses
// went as far as the conversion engine, and whether any of them left a module unconverted.
struct convert_outcome {
    int32_t tried = 0;
    bool failed = false;
};

// What the dialog keeps beside its state: the logon dialog of the program that opened it and,
// for the converter, where the conversions' outcome goes (null: nobody asks).
struct convert_data {
    void (*connect)(run_context *rc);
    convert_outcome *outcome;
};

void note_outcome(dlg_state *state, bool converted)
{
    auto *data = static_cast<convert_data *>(state->data);
    if (!data || !data->outcome)
        return;
    ++data->outcome->tried;
    if (!converted)
        data->outcome->failed = true;
}

void run_connect(dlg_state *state)
{
    auto *data = static_cast<convert_data *>(state->data);
    if (data && data->connect)
        data->connect(state->rc);
}

void release_data(dlg_state *state)
{
    rmem_free(state->rc, state->data);
    state->data = nullptr;
}

int32_t chosen_to_field(run_context *rc, const dlg_chosen_name *chosen, int32_t, void *data)
{
    auto *d = static_cast<dlg_file_item *>(data);
    return dlg_convert_add_name(rc, d->item, chosen ? chosen->name : nullptr);
}

ui_view *item(dlg_state *state, int32_t number)
{
    return item_find_by_number(state->rc, state->content, number);
}

void set_text(dlg_state *state, int32_t number, const char *text)
{
    if (ui_view *v = item(state, number))
        item_field_set_text(state->rc, v, text);
}

std::string text_of(dlg_state *state, int32_t number)
{
    ui_view *v = item(state, number);
    char *text = v ? item_field_get_text(state->rc, v) : nullptr;
    std::string out = text ? text : "";
    fe_free_string(state->rc, &text);
    return out;
}

int32_t index_of(dlg_state *state, int32_t number)
{
    ui_view *v = item(state, number);
    return v ? item_poplist_get_index(state->rc, v) : -1;
}

void set_index(dlg_state *state, int32_t number, int32_t index)
{
    if (ui_view *v = item(state, number))
        item_poplist_set_index(state->rc, v, index);
}

void set_shown(dlg_state *state, int32_t number, bool shown)
{
    if (ui_view *v = item(state, number))
        shown ? uivwmp(toolkit(state->rc), v) : uivwun(toolkit(state->rc), v);
}

void set_enabled(dlg_state *state, int32_t number, bool enabled)
{
    if (ui_view *v = item(state, number))
        item_set_enabled(toolkit(state->rc), v, enabled ? 1 : 0);
}

bool is_enabled(dlg_state *state, int32_t number)
{
    ui_view *v = item(state, number);
    ui_view_attrs a{};
    a.mask = 0x1000;
    return v && uivwg(toolkit(state->rc), v, &a) == 0 && a.enabled != 0;
}

// The report or the library pop-lists, by the module type of item 200.
void show_kind_lists(dlg_state *state, bool library)
{
    set_shown(state, 201, !library);
    set_shown(state, 203, !library);
    set_shown(state, 2011, library);
    set_shown(state, 2031, library);
}

// Unit 3 counts character cells: the form is a terminal screen of 80 by 24.
void fix_form_to_cells(dlg_state *state)
{
    set_text(state, 403, "80");
    set_text(state, 503, "24");
    set_enabled(state, 403, false);
    set_enabled(state, 503, false);
}

std::string fixed_text(int32_t value)
{
    char buffer[32];
    util_format_fixed_decimal(buffer, static_cast<uint32_t>(value), 4);
    return buffer;
}

void fill_from_request(dlg_state *state, const conv_request *r)
{
    run_context *rc = state->rc;
    const int32_t kind = r->source_kind ? r->source_kind : r->destination_kind;
    set_index(state, 200, kind >= 5 && kind <= 7 ? 1 : 0);
    set_index(state, 201, r->source_kind == 2 ? 1 : r->source_kind == 3 ? 2 : 0);
    set_index(state, 2011, r->source_kind == 6 ? 1 : r->source_kind == 7 ? 2 : 0);
    char names[kNamesText + 1];
    dlg_convert_join_names(rc, r->sources, names);
    set_text(state, 202, names);
    dlg_convert_join_names(rc, r->destinations, names);
    set_text(state, 204, names);
    const int32_t to = r->destination_kind;
    set_index(state, 203, to == 1 ? 0 : to == 2 ? 1 : to == 3 ? 3 : 2);
    set_index(state, 2031, to == 5 ? 0 : to == 6 ? 1 : 2);
    const int32_t u = r->unit;
    set_index(state, 401, u == 1 ? 3 : u == 2 ? 1 : u == 3 ? 2 : u == 4 ? 4 : 0);
    const int32_t sizes[4] = {r->page_width, r->page_height, r->form_width, r->form_height};
    for (int32_t i = 0; i < 4; ++i)
        if (sizes[i] > 0)
            set_text(state, kSizeItems[i], fixed_text(sizes[i]).c_str());
    if (u == 3)
        fix_form_to_cells(state);
    const int32_t o = r->overwrite;
    set_index(state, 404, o >= 1 && o <= 4 ? o - 1 : 2);
    if (r->logfile)
        set_text(state, 205, r->logfile);
}

void fill_default(dlg_state *state)
{
    run_context *rc = state->rc;
    const std::string title = msg_text(rc, K25_CONVERT);
    ui_window_attrs attrs{};
    attrs.mask = 0x200;
    attrs.title = {const_cast<char *>(title.c_str()), -1, 0};
    uiwns(toolkit(rc), state->window, &attrs);
    set_index(state, 200, 0);
    set_index(state, 201, 0);
    set_index(state, 2011, 0);
    set_index(state, 203, 2);
    set_index(state, 2031, 2);
    set_index(state, 404, 2);
    if (rc->options && rc->options->logfile)
        set_text(state, 205, rc->options->logfile);
}

// After a conversion that went through: the kinds back to their defaults, the texts empty.
void reset(dlg_state *state)
{
    set_index(state, 201, 0);
    set_index(state, 2011, 0);
    set_index(state, 203, 2);
    set_index(state, 2031, 2);
    set_index(state, 401, 0);
    set_index(state, 404, 2);
    for (int32_t n : {402, 403, 502, 503, 202, 204})
        set_text(state, n, "");
    set_enabled(state, 403, true);
    set_enabled(state, 503, true);
}

// The names of a text item as the command line's list parser reads them (run-memory texts);
// null with the item's message reported and its text selected.
ca_list *names_of(dlg_state *state, int32_t number, int32_t message, bool required)
{
    run_context *rc = state->rc;
    const std::string text = text_of(state, number);
    ca_list *parsed = nullptr;
    const uint32_t failed = text.empty() ? 0 : util_split_connect_string(rc, text.c_str(), &parsed);
    const int32_t count = parsed ? calpnitems(rc->ca, parsed) : 0;
    ca_list *names = failed || (required && count == 0) ? nullptr : calpcreate(rc->ca, 0, nullptr);
    for (int32_t i = 0; names && i < count; ++i) {
        char *name = rmem_strdup(rc, reinterpret_cast<const char *>(calpitem(rc->ca, parsed, i)));
        if (name)
            calpinsert(rc->ca, names, -2, reinterpret_cast<uintptr_t>(name));
    }
    for (int32_t i = 0; i < count; ++i)
        rc->ca->free(rc->ca, reinterpret_cast<void *>(calpitem(rc->ca, parsed, i)));
    if (parsed)
        calpdestroy(rc->ca, parsed);
    if (!names) {
        err_set_message_arg(rc, 0, text.c_str(), 1);
        err_report_message(rc, message, nullptr);
        if (ui_view *v = item(state, number))
            refuse_at(rc, state->content, v);
    }
    return names;
}

void free_names(run_context *rc, ca_list *names)
{
    for (int32_t i = 0; names && i < calpnitems(rc->ca, names); ++i)
        rmem_free(rc, reinterpret_cast<void *>(calpitem(rc->ca, names, i)));
    if (names)
        calpdestroy(rc->ca, names);
}

// A size field: -1 when empty, else its number x 10000 (whole cells for unit 3).
bool size_of(dlg_state *state, int32_t number, int32_t unit, int32_t *value)
{
    std::string text = text_of(state, number);
    if (text.empty()) {
        *value = -1;
        return true;
    }
    const int32_t decimals = unit == 3 ? 0 : 4;
    if (util_parse_number_text(state->rc, text.data(), value, decimals) != 0) {
        if (ui_view *v = item(state, number))
            refuse_at(state->rc, state->content, v);
        return false;
    }
    return true;
}

std::string formatted(run_context *rc, int32_t number, const char *a, const char *b = nullptr)
{
    err_set_message_arg(rc, 0, a, 1);
    if (b)
        err_set_message_arg(rc, 1, b, 1);
    char text[513];
    int32_t size = sizeof text;
    err_format_message(rc, number, nullptr, 0, text, &size);
    return text;
}

int32_t confirm_overwrite(run_context *rc, const char *destination)
{
    const int32_t answer = fe_confirm_overwrite(rc, destination);
    return answer == 1 ? CONV_CONVERTED : answer == 2 ? CONV_NOT_CONVERTED : CONV_CANCELLED;
}

bool database_kind(int32_t kind)
{
    return kind == CONV_REPORT_DB || kind == CONV_LIBRARY_DB;
}

// The database's module store for the conversions, when the run's store is not one already.
ros_store *database_store(run_context *rc)
{
    auto *ctx = static_cast<ut_context *>(rc->store_context);
    ros_options o{};
    o.mask = rosOPT_FLAGS | rosOPT_LOGON;
    o.flags = rosBE_DATABASE;
    o.logon = rc->connect_string;
    o.password = "";
    ros_store *st = ctx && rc->connect_string ? rosopn(ctx, &o) : nullptr;
    if (!st)
        err_report_message(rc, K25_NO_DATABASE_CONNECTION_IS_SUITABLE_FOR, nullptr);
    return st;
}

}  // namespace

void dlg_convert_join_names(run_context *rc, ca_list *names, char out[512])
{
    out[0] = '\0';
    size_t length = 0;
    for (int32_t i = 0; names && i < calpnitems(rc->ca, names); ++i) {
        const char *name = reinterpret_cast<const char *>(calpitem(rc->ca, names, i));
        const size_t n = name ? std::strlen(name) : 0;
        if (!n || length + n > kNamesText)
            continue;
        std::memcpy(out + length, name, n + 1);
        length += n;
        if (length + 1 < kNamesText + 1) {
            out[length++] = ',';
            out[length] = '\0';
        }
    }
    if (length && out[length - 1] == ',')
        out[--length] = '\0';
}

int32_t dlg_convert_add_name(run_context *rc, ui_view *field, const char *name)
{
    if (!field || !name || !*name)
        return 1;
    char quote = 0;
    for (const char *c = name; *c; ++c) {
        if (*c == '"') {
            quote = '\'';
            break;
        }
        if (*c == ' ' || *c == '\'' || *c == ',')
            quote = '"';
    }
    char *current = item_field_get_text(rc, field);
    std::string text = current ? current : "";
    fe_free_string(rc, &current);
    if (!text.empty())
        text += ", ";
    if (quote)
        text += quote;
    text += name;
    if (quote)
        text += quote;
    item_field_set_text(rc, field, text.c_str());
    return 1;
}

int32_t dlg_convert_item_handler(int32_t event, dlg_state *state, int32_t number)
{
    run_context *rc = state->rc;
    if (event == UIEV_BUTTON_PRESSED && number == 101) {
        run_connect(state);
        return 1;
    }
    if (event == UIEV_BUTTON_PRESSED && (number == 302 || number == 304)) {
        const bool source = number == 302;
        const int32_t type = index_of(state, 200);
        if (type != 0 && type != 1)
            return 1;
        const int32_t index = index_of(state, type == 0 ? (source ? 201 : 203) : (source ? 2011 : 2031));
        // A database kind is chosen by typing its name: this program has no list of the
        // database's modules to choose from.
        if (index <= 0)
            return 1;
        uint32_t mask = 0;
        if (type == 0)
            mask = index == 1 ? 2 : (source ? index == 2 : index == 3) ? 32 : index == 2 ? 16 : 0;
        else
            mask = index == 1 ? 8 : index == 2 ? 256 : 0;
        dlg_file_item data{0, 0, item(state, source ? 202 : 204)};
        dlg_run_file_dialog(rc, source ? 10330 : 10331, mask, chosen_to_field, data.item, &data);
        return 1;
    }
    if (event == UIEV_POPLIST_VALUE && number == 200) {
        const bool library = index_of(state, 200) == 1;
        show_kind_lists(state, library);
        for (int32_t n : {401, 402, 502})
            set_enabled(state, n, !library);
        const bool cells = index_of(state, 401) == 2;
        for (int32_t n : {403, 503})
            set_enabled(state, n, !library && !cells);
        set_text(state, 202, "");
        set_text(state, 204, "");
        return 1;
    }
    if (event == UIEV_POPLIST_VALUE && number == 401) {
        if (index_of(state, 401) == 2) {
            fix_form_to_cells(state);
        } else {
            for (int32_t n : {403, 503})
                if (!is_enabled(state, n)) {
                    set_enabled(state, n, true);
                    set_text(state, n, "");
                }
        }
        return 1;
    }
    return 0;
}

int32_t dlg_convert_accept(dlg_state *state)
{
    run_context *rc = state->rc;
    const bool library = index_of(state, 200) == 1;
    ca_list *sources = names_of(state, 202, 1950, true);
    if (!sources)
        return 0;
    ca_list *destinations = names_of(state, 204, 1951, false);
    if (!destinations) {
        free_names(rc, sources);
        return 0;
    }
    auto pick = [](const int32_t *table, int32_t count, int32_t index, int32_t otherwise) {
        return index >= 0 && index < count ? table[index] : otherwise;
    };
    const int32_t from = library ? pick(kLibraryKinds, 3, index_of(state, 2011), 5)
                                 : pick(kReportSources, 3, index_of(state, 201), 1);
    const int32_t to = library ? pick(kLibraryKinds, 3, index_of(state, 2031), 7)
                               : pick(kReportDestinations, 4, index_of(state, 203), 4);
    int32_t unit = 0, sizes[4] = {-1, -1, -1, -1};
    bool ok = true;
    if (!library) {
        unit = pick(kUnits, 5, index_of(state, 401), 0);
        for (int32_t i = 0; i < 4 && ok; ++i)
            ok = size_of(state, kSizeItems[i], unit, &sizes[i]);
    }
    const int32_t overwrite_index = index_of(state, 404);
    const int32_t overwrite = overwrite_index == 2 ? 3 : pick(kOverwriteModes, 4, overwrite_index, 3);
    if (ok && rc->options) {
        const std::string log = text_of(state, 205);
        rmem_free(rc, const_cast<char *>(rc->options->logfile));
        rc->options->logfile = log.empty() ? nullptr : rmem_strdup(rc, log.c_str());
    }
    // The logon: the run's user id first, the connect dialog when that fails or when a
    // database kind needs one.
    if (ok && !rc->database) {
        // The converter logs on as its command line's user id says.
        const conv_request *request = rc->program_type == 3 ? rc->conversion : nullptr;
        const char *userid = request ? request->userid : rc->options ? rc->options->userid : nullptr;
        const bool needs = database_kind(from) || database_kind(to);
        if ((userid && *userid && !fe_logon(rc, userid)) || ((!userid || !*userid) && needs)) {
            show_pending(rc);
            run_connect(state);
            uiwsda(toolkit(rc));
        }
        ok = rc->database || !needs;
    }
    ca_list *modules = nullptr, *targets = nullptr;
    const bool checked = ok;
    ok = ok && conv_expand_source_list(rc, from, sources, to, destinations, &modules, &targets);
    free_names(rc, sources);
    free_names(rc, destinations);
    if (!ok) {
        // Names that could not be expanded are a conversion that failed; a field refused
        // before is only corrected.
        if (checked)
            note_outcome(state, false);
        show_pending(rc);
        return 0;
    }
    ros_store *store = nullptr;
    void *kept_store = rc->store;
    auto kept_lookup = rc->store_lookup;
    if (database_kind(from) || database_kind(to)) {
        store = database_store(rc);
        if (!store) {
            conv_free_module_lists(rc, modules, targets);
            note_outcome(state, false);
            show_pending(rc);
            return 0;
        }
        rc->store = store;
        rc->store_lookup = defdb_store_lookup;
    }
    shell_busy_set(rc);
    shell_document_record *current = rc->program_type != 3 && rc->ui_shell ? rc->ui_shell->current : nullptr;
    if (rc->program_type != 3)
        shell_set_current_document(rc, nullptr);
    int32_t result = CONV_CONVERTED;
    const int32_t count = modules ? calpnitems(rc->ca, modules) : 0;
    for (int32_t i = 0; i < count; ++i) {
        const char *module = reinterpret_cast<const char *>(calpitem(rc->ca, modules, i));
        char *destination = rmem_strdup(rc, reinterpret_cast<const char *>(calpitem(rc->ca, targets, i)));
        if (!destination) {
            result = CONV_NOT_CONVERTED;
            break;
        }
        run_append_log_file(rc, formatted(rc, 25200, module, destination).c_str());
        result = library ? conv_convert_library(rc, from, module, to, &destination, overwrite, confirm_overwrite)
                         : conv_convert_report(rc, from, module, to, &destination, unit, sizes[0], sizes[1],
                                               sizes[2], sizes[3], overwrite, confirm_overwrite);
        if (result == CONV_NOT_CONVERTED) {
            shell_busy_clear(rc);
            const int32_t number = overwrite == CONV_KEEP ? 25201 : 25202;
            run_append_log_file(rc, formatted(rc, number, module, destination).c_str());
            err_set_message_arg(rc, 0, module, 1);
            err_set_message_arg(rc, 1, destination, 1);
            err_report_message(rc, number, nullptr);
        } else if (result == CONV_CANCELLED) {
            shell_busy_clear(rc);
            const char *arguments[1] = {module};
            fe_alert(rc, 0, 25203, nullptr, 10306, 0, 0, 1, 1, arguments);
        }
        rmem_free(rc, destination);
        if (result == CONV_CANCELLED)
            break;
    }
    conv_free_module_lists(rc, modules, targets);
    note_outcome(state, result == CONV_CONVERTED);
    if (store) {
        roscls(static_cast<ut_context *>(rc->store_context), store);
        rc->store = kept_store;
        rc->store_lookup = kept_lookup;
    }
    if (rc->program_type != 3)
        shell_set_current_document(rc, current);
    shell_busy_clear(rc);
    show_pending(rc);
    if (result == CONV_CONVERTED) {
        fe_alert(rc, 0, 25204, nullptr, 10306, 0, 0, 1, 0, nullptr);
        reset(state);
    }
    return 0;
}

namespace {

dlg_state *open_dialog(run_context *rc, const conv_request *request, void (*connect)(run_context *rc),
                       convert_outcome *outcome)
{
    auto *data = static_cast<convert_data *>(rmem_alloc(rc, sizeof(convert_data)));
    dlg_state *state = data ? load_dialog(rc, "ymbwcr") : nullptr;
    if (!state) {
        rmem_free(rc, data);
        return nullptr;
    }
    data->connect = connect;
    data->outcome = outcome;
    state->data = data;
    state->release_handler = release_data;
    state->item_handler = dlg_convert_item_handler;
    state->accept_handler = dlg_convert_accept;
    state->focus_item = 200;
    state->ok_item = 100;
    state->cancel_item = 102;
    if (rc->program_type == 3 && request)
        fill_from_request(state, request);
    else
        fill_default(state);
    if (!run_dialog(rc, state, 39, 0))
        return nullptr;
    // Mapping the window showed every item; only the converter logs on from here.
    show_kind_lists(state, index_of(state, 200) == 1);
    if (rc->program_type != 3)
        set_shown(state, 101, false);
    return state;
}

}  // namespace

dlg_state *dlg_convert_open(run_context *rc, const conv_request *request, void (*connect)(run_context *rc))
{
    return open_dialog(rc, request, connect, nullptr);
}

void dlg_convert(run_context *rc, const conv_request *request, void (*connect)(run_context *rc))
{
    dlg_state *state = dlg_convert_open(rc, request, connect);
    if (!state)
        return;
    // Headless, a modal run with nobody to answer ends idle (9); the dialog goes with it.
    ui_window *window = state->window;
    if (const int run = uiwnru(toolkit(rc), window); run != 0 && run != 9)
        toolkit_failed(rc, run);
    // Still open (the run ended without Close): its state is alive and goes with it.
    if (window && shell_find_window_by_number(rc, 39) == window)
        dlg_detach_item_listeners(rc, state);
}

int32_t dlg_convert_request(run_context *rc, const conv_request *request, void (*connect)(run_context *rc))
{
    convert_outcome outcome;
    dlg_state *state = open_dialog(rc, request, connect, &outcome);
    if (!state)
        return 1;
    ut_context *tk = toolkit(rc);
    ui_window *window = state->window;
    // Headless the modal run goes idle with the dialog unanswered: the next scripted answer
    // (an item number) is pressed; with none left OK once, as the Return key would for the
    // user who gave the whole request on the command line, and then Cancel, which closes it.
    enum { NOTHING_PRESSED, PRESSED, CLOSING } answered = NOTHING_PRESSED;
    int run = 0;
    while ((run = uiwnru(tk, window)) == 9 && shell_find_window_by_number(rc, 39) == window) {
        int32_t number = 0;
        if (win_take_dialog_answer(&number)) {
            answered = PRESSED;
        } else if (answered == CLOSING) {
            break;
        } else {
            number = answered == NOTHING_PRESSED ? state->ok_item : state->cancel_item;
            answered = answered == NOTHING_PRESSED ? PRESSED : CLOSING;
        }
        ui_view *button = item_find_by_number(rc, uiwnzContentView(window), number);
        if (!button) {
            show_pending(rc);
            outcome.failed = true;
            break;
        }
        uipbzCommandNotify(tk, button, 0);
    }
    if (run != 0 && run != 9)
        toolkit_failed(rc, run);
    if (shell_find_window_by_number(rc, 39) == window)
        dlg_detach_item_listeners(rc, state);
    return outcome.tried > 0 && !outcome.failed ? 0 : 1;
}
