// Run parameters: one parameter set per report module, one entry per system or user
// parameter with its value text taken from the command line, the run options or the
// parameter's default; defaults of the system parameters, the derived destination file
// name, the checks of command-line values; the current module with its parts locked.
#include <strings.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "ca_cmdline.h"
#include "db.h"
#include "definition.h"
#include "esv.h"
#include "langsupport.h"
#include "run_context.h"
#include "k25_messages.h"

namespace {

// Compared with a column's item_id. Numbers from 100 up are treated as user parameters, which is
// why the checks further down test id >= 100.
enum {
    SYS_PRINTJOB = 89, SYS_MODE = 90, SYS_BACKGROUND = 91, SYS_ORIENTATION = 92, SYS_DECIMAL = 93,
    SYS_THOUSANDS = 94, SYS_CURRENCY = 95, SYS_COPIES = 96, SYS_DESFORMAT = 97, SYS_DESNAME = 98,
    SYS_DESTYPE = 99, SYS_USER = 100,
};

// The sizes are compared first because the byte comparison is given only one length: "PDF" against
// "PDFX" fails at 3 != 4 instead of matching as a prefix.
bool same_name(run_context *rc, std::string_view a, std::string_view b)
{
    return a.size() == b.size() &&
           esv_bytes_compare_nocase(a.data(), b.data(), a.size(), rc->ca->langp, &rc->ca->global) == 0;
}

// Finds a module's set by handle identity, not by name. When nothing matches, the result is null
// and index keeps the value the caller gave it.
run_param_record *set_of(run_context *rc, defhandle *module, int32_t *index)
{
    for (int32_t i = 0; rc->param_lists && i < calpnitems(rc->ca, rc->param_lists); ++i) {
        auto *s = reinterpret_cast<run_param_record *>(calpitem(rc->ca, rc->param_lists, i));
        if (s->module == module) {
            if (index)
                *index = i;
            return s;
        }
    }
    return nullptr;
}

// The value of a system parameter from the run options, when the option was given.
bool option_value(run_context *rc, uint32_t id, std::string *value)
{
    const run_options *o = rc->options;
    if (!o)
        return false;
    // Message number 0 means the option was not given. The caller's value is then left alone, so
    // the next source can be tried.
    auto message = [&](int32_t number) {
        if (number == 0)
            return false;
        *value = msg_text(rc, number);
        return true;
    };
    auto text = [&](const char *t) {
        if (!t)
            return false;
        *value = t;
        return true;
    };
    switch (id) {
    case SYS_PRINTJOB: return message(o->printjob);
    case SYS_MODE: return message(o->mode);
    case SYS_BACKGROUND: return message(o->background);
    case SYS_ORIENTATION: return message(o->orientation);
    case SYS_DECIMAL: return text(o->decimal);
    case SYS_THOUSANDS: return text(o->thousands);
    case SYS_CURRENCY: return text(o->currency);
    // Copies use -1 for "not given", unlike the message options, so a 0 here is a real value and
    // comes back as the text "0".
    case SYS_COPIES:
        if (o->copies == -1)
            return false;
        *value = std::to_string(o->copies);
        return true;
    case SYS_DESFORMAT: return text(o->desformat);
    case SYS_DESNAME: return text(o->desname);
    case SYS_DESTYPE: return message(o->destype);
    default: return false;
    }
}

bool command_line_value(run_context *rc, const std::string &name, std::string *value)
{
    if (!rc->keywords)
        return false;
    // A keyword may carry a list of values; only the first one counts for a parameter.
    ca_list *values = caclgv(rc->ca, rc->keywords, name.c_str());
    if (!values || calpnitems(rc->ca, values) == 0)
        return false;
    *value = reinterpret_cast<const char *>(calpitem(rc->ca, values, 0));
    return true;
}

// A run without options counts as interactive.
bool batch(run_context *rc)
{
    return rc->options && rc->options->batch;
}

// Fills only entries whose value is null or empty, so texts from the options, the command line or
// the column's default win. Running it again changes nothing already filled, which lets both the
// list building and the later system step call it.
void default_system_values(run_context *rc, run_param_record *set)
{
    struct rule {
        int32_t name;
        int32_t value;
    };
    // Both columns are message numbers: the parameter's name and its default text are fetched as
    // messages, never written as literals. Only the first default depends on the run, 22052 in
    // batch and 22051 otherwise.
    const rule rules[] = {
        {10200, batch(rc) ? 22052 : 22051}, {10207, 22043}, {10209, 22043}, {10208, 20133}, {10210, 20132},
    };
    for (const rule &r : rules) {
        const std::string name = msg_text(rc, r.name);
        for (int32_t i = 0; i < calpnitems(rc->ca, set->entries); ++i) {
            auto *e = reinterpret_cast<run_param_entry *>(calpitem(rc->ca, set->entries, i));
            if (e->value && *e->value)
                continue;
            // The entry's name is read where it is held, not copied out for each rule.
            const char *held = e->name ? static_cast<const char *>(defmem_lock(rc, e->name)) : nullptr;
            const bool named = same_name(rc, held ? held : "", name);
            if (held)
                defmem_unlock(rc, e->name);
            if (!named)
                continue;
            // The new text is allocated before the old one is released, so a failed allocation
            // leaves the entry as it was.
            char *v = rmem_strdup(rc, msg_text(rc, r.value));
            if (v) {
                rmem_free(rc, e->value);
                e->value = v;
            }
        }
    }
}

// The result is 0 in every case, so a caller can report and mark its check as failed in one
// assignment.
int32_t report_for_parameter(run_context *rc, const std::string &name, int32_t number)
{
    err_set_message_arg(rc, 0, name.c_str(), 1);
    err_report_message(rc, number, nullptr);
    return 0;
}

// Whether a query of the module pastes the parameter in as a lexical reference ("&NAME"
// outside quotes, the name ending at a character no name holds).
bool lexical_reference(run_context *rc, defhandle *module, const std::string &name)
{
    ca_list *queries = defobj_get_linked_slot(rc, module, DEFK_QUERY);
    for (int32_t i = 0; queries && i < calpnitems(rc->ca, queries); ++i) {
        auto *q = reinterpret_cast<defhandle *>(calpitem(rc->ca, queries, i));
        auto *query = static_cast<defobj_query *>(defmem_lock(rc, q));
        // The query text is copied out so that the query can be unlocked before the scan, which
        // may return from the middle of the loop.
        const std::string text = query ? defmem_text(rc, query->query_text) : std::string();
        defmem_unlock(rc, q);
        char quote = 0;
        for (size_t at = 0; at < text.size(); ++at) {
            const char c = text[at];
            if (quote) {
                // Only the quote character that opened a literal closes it. A doubled quote closes
                // and at once reopens it, so in 'it''s &X' the &X still counts as quoted.
                quote = c == quote ? 0 : quote;
            } else if (c == '\'' || c == '"') {
                quote = c;
            } else if (c == '&' && text.size() - at - 1 >= name.size() &&
                       strncasecmp(text.c_str() + at + 1, name.c_str(), name.size()) == 0) {
                // When the name ends the text, this reads the string's terminating zero, which
                // counts as an end of name. For DEPT, both "&dept" at the end and "&DEPT)" match,
                // while "&DEPTNO" does not because N continues the name.
                const unsigned char after = static_cast<unsigned char>(text.c_str()[at + 1 + name.size()]);
                if (!std::isalnum(after) && after != '_' && after != '$' && after != '#')
                    return true;
            }
        }
    }
    return false;
}

} // namespace

// Rebuilds the module's set from scratch: any earlier set is dropped, each parameter column adds
// an entry, and the system defaults fill what is still empty. Pointers obtained from the earlier
// set must not be used afterwards.
void run_param_build_list(run_context *rc, defhandle *module)
{
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    if (!m)
        return;
    if (!rc->param_lists)
        rc->param_lists = calpcreate(rc->ca, 0, nullptr);
    int32_t index = 0;
    // The old set leaves the list before it is freed, so the list never holds a freed record and a
    // module never has two sets.
    if (run_param_record *old = set_of(rc, module, &index)) {
        calpdelete(rc->ca, rc->param_lists, index);
        run_param_free_set(rc, old);
    }
    auto *set = static_cast<run_param_record *>(rmem_alloc(rc, sizeof(run_param_record)));
    if (!set || !rc->param_lists) {
        defmem_unlock(rc, module);
        return;
    }
    set->module = module;
    set->entries = calpcreate(rc->ca, 0, nullptr);
    calpinsert(rc->ca, rc->param_lists, -2, reinterpret_cast<uintptr_t>(set));
    ca_list *objects = m->kind_lists[DEFK_COLUMN];
    for (int32_t i = 0; objects && i < calpnitems(rc->ca, objects); ++i) {
        auto *h = reinterpret_cast<defhandle *>(calpitem(rc->ca, objects, i));
        // The column's texts are read through their own locks: most columns are no parameter,
        // and locking every part of each cost more than the list.
        auto *c = static_cast<defobj_column *>(defmem_lock(rc, h));
        // Sources 2 and 3 are the columns that become parameters; only source 2 consults the run
        // options.
        if (c && (c->source == 2 || c->source == 3)) {
            const std::string name = defmem_text(rc, c->h.name);
            std::string value;
            bool given = c->source == 2 && option_value(rc, c->h.item_id, &value);
            // The order of sources is run option, then command line, then the column's null_value.
            // A copies option of 2 therefore beats a copies value on the command line.
            if (!given)
                given = command_line_value(rc, name, &value);
            auto *entry = static_cast<run_param_entry *>(rmem_alloc(rc, sizeof(run_param_entry)));
            if (entry) {
                // The entry keeps the column's own name handle, not a copy of the text, so its
                // readers lock that handle or fetch the text through it.
                entry->name = c->h.name;
                // The command-line parser has undoubled the quotes of a quoted value already;
                // undoubling again would turn a value's own two apostrophes into one.
                entry->value = rmem_strdup(rc, given ? value.c_str() : defmem_text(rc, c->null_value).c_str());
                calpinsert(rc->ca, set->entries, -2, reinterpret_cast<uintptr_t>(entry));
            }
        }
        if (c)
            defmem_unlock(rc, h);
    }
    // This has to follow the loop, because the defaults are matched by name against entries
    // already in the set.
    default_system_values(rc, set);
    defmem_unlock(rc, module);
}

// Returns the first entry whose name compares equal, or null when the module has no set, the name
// is null or nothing matches. The entry still belongs to the set.
run_param_entry *run_param_find(run_context *rc, defhandle *module, const char *name)
{
    run_param_record *set = set_of(rc, module, nullptr);
    if (!set || !name)
        return nullptr;
    const ls_handle *h = &rc->ca->langp->handle;
    for (int32_t i = 0; i < calpnitems(rc->ca, set->entries); ++i) {
        auto *e = reinterpret_cast<run_param_entry *>(calpitem(rc->ca, set->entries, i));
        const std::string entry_name = defmem_text(rc, e->name);
        if (ls_compare_texts(entry_name.data(), entry_name.size(), name, std::strlen(name), h,
                             rc->ca->global.env) == 0)
            return e;
    }
    return nullptr;
}

// The text returned is the entry's own, not a copy: it lasts until run_param_set replaces it or
// the set is rebuilt. Null can mean there is no such entry, while an empty text means the entry
// has no value yet.
const char *run_param_get(run_context *rc, defhandle *module, const char *name)
{
    run_param_entry *e = run_param_find(rc, module, name);
    return e ? e->value : nullptr;
}

void run_param_set(run_context *rc, defhandle *module, const char *name, const char *text)
{
    run_param_entry *e = run_param_find(rc, module, name);
    if (!e)
        return;
    // Copying before the free lets text be the entry's current value, as run_param_get returns it.
    // If the copy fails, the old value stays. A null text is stored as an empty one.
    char *copy = rmem_strdup(rc, text ? text : "");
    if (!copy)
        return;
    rmem_free(rc, e->value);
    e->value = copy;
}

// The name is copied out and the object unlocked before the lookup, so no lock on the object is
// held while the set is searched.
const char *run_param_value_of_object(run_context *rc, defhandle *module, defhandle *object)
{
    auto *o = static_cast<defobj_header *>(defmem_lock(rc, object));
    std::string name = o ? defmem_text(rc, o->name) : "";
    defmem_unlock(rc, object);
    return run_param_get(rc, module, name.c_str());
}

void run_param_apply_system_params(run_context *rc, defhandle *module)
{
    run_param_record *set = set_of(rc, module, nullptr);
    if (!set)
        return;
    // The defaults go in first, so that a destination type nobody gave already has its batch or
    // interactive value when it is tested below.
    default_system_values(rc, set);
    const std::string destype_name = msg_text(rc, K25_DESTYPE);
    const std::string desname_name = msg_text(rc, K25_DESNAME);
    const std::string desformat_name = msg_text(rc, K25_DESFORMAT);
    const char *destype = run_param_get(rc, module, destype_name.c_str());
    const char *desname = run_param_get(rc, module, desname_name.c_str());
    // A file name is derived only when the output goes to a file and the name entry exists but is
    // empty. A name the user gave is never replaced, and a null one means there is no entry to
    // write to.
    if (!destype || !same_name(rc, destype, msg_text(rc, K25_FILE_22052)) || !desname || *desname)
        return;
    const char *desformat = run_param_get(rc, module, desformat_name.c_str());
    // Any format other than the two tested below, an empty one included, keeps this extension.
    const char *extension = "lis";
    if (desformat && *desformat && same_name(rc, desformat, msg_text(rc, K25_PDF_26012)))
        extension = "pdf";
    else if (desformat && *desformat && same_name(rc, desformat, msg_text(rc, K25_HTML)))
        extension = "htm";
    const std::string module_name = defmod_name_text(rc, module);
    char file[512];
    // A negative result means no file name could be built, and the destination name then stays
    // empty.
    if (upifnc(nullptr, 0, module_name.c_str(), extension, "", file, sizeof file) >= 0)
        run_param_set(rc, module, desname_name.c_str(), file);
}

// Checks every entry of the set, whatever source its value came from. Returns 1 when all pass or
// the module has no set, and 0 once a value has been reported; the loop stops at the first
// refusal, so one bad value gives one message.
int32_t run_param_apply_command_line(run_context *rc, defhandle *module)
{
    run_param_record *set = set_of(rc, module, nullptr);
    if (!set)
        return 1;
    int32_t result = 1;
    for (int32_t i = 0; i < calpnitems(rc->ca, set->entries) && result == 1; ++i) {
        auto *e = reinterpret_cast<run_param_entry *>(calpitem(rc->ca, set->entries, i));
        if (!e->value)
            continue;
        const std::string value = e->value;
        // An interactive run with a parameter form lets empty values through, since the user can
        // still fill them in there.
        if (!batch(rc) && rc->options && rc->options->paramform && value.empty())
            continue;
        const std::string name = defmem_text(rc, e->name);
        defhandle *object = defobj_find_by_name(rc, module, DEFK_COLUMN, name.c_str());
        // Leaving the loop here is not a pass: the pending error is picked up after the loop and
        // turns the result into 0.
        if (rc->pending_flags & ERR_PENDING_SET)
            break;
        auto *c = object ? static_cast<defobj_column *>(defobj_lock_parts(rc, object)) : nullptr;
        if (!c)
            continue;
        const uint32_t id = c->h.item_id;
        // A value from the web is a value, never a piece of the statement.
        std::string given;
        // Applies to user parameters of a web request whose value came from the command line. The
        // scan of the module's queries stands last because it is the costly test.
        if (id >= 100 && rc->options && rc->options->web_request && command_line_value(rc, name, &given) &&
            lexical_reference(rc, module, name)) {
            // This break skips the unlock at the end of the loop body, so the parts are released
            // here.
            defobj_unlock_parts(rc, object);
            result = report_for_parameter(rc, name, 789);
            break;
        }
        // Without a mask, the width limits characters, not bytes: three two-byte characters fit a
        // width of 3 although they take 6 bytes. With a mask, this count is skipped, and the
        // conversion below receives both mask and width.
        const std::string mask = defmem_text(rc, c->input_mask);
        if (mask.empty() && c->width > 0 &&
            ls_char_count(value.data(), value.size(), &rc->ca->langp->handle, rc->ca->global.env) > c->width)
            result = report_for_parameter(rc, name, 91);
        if (result == 1 && id == SYS_DESTYPE) {
            static const int32_t words[] = {22051, 22052, 22053, 22055, 22056, 22054, 22059, 22049};
            if (fe_match_message_choice(rc, value.c_str(), words, 8) < 0)
                result = report_for_parameter(rc, name, 91);
        }
        // The conversion serves purely as a test here; the entry keeps the text as it was given.
        if (result == 1 && !fe_convert_param_value(rc, value.c_str(), mask.empty() ? nullptr : mask.c_str(), nullptr,
                                                   c->data_type, c->width))
            result = report_for_parameter(rc, name, 91);
        if (result == 1 && id == SYS_COPIES && !value.empty()) {
            // The parser takes a writable buffer, so it gets its own terminated copy. The number
            // it yields is not used; only whether the text parses matters.
            std::vector<char> copy(value.begin(), value.end());
            copy.push_back('\0');
            int32_t number = 0;
            if (util_parse_number_text(rc, copy.data(), &number, 0) != 0)
                result = report_for_parameter(rc, name, 91);
        }
        // A user parameter with a restricted list takes only its list's values, unless the
        // parameter form of an interactive run offers the list to choose from.
        const bool from_list = c->para_type == 1 || c->para_type == 3;
        const bool form = !batch(rc) && rc->options && rc->options->paramform;
        if (result == 1 && id >= 100 && from_list && c->plov_rtype == 0 && !form &&
            !fe_value_in_list_of_values(rc, object, value.c_str()))
            result = report_for_parameter(rc, name, 788);
        // The validation comes last, so it sees only values that passed the width, conversion and
        // list checks.
        if (result == 1 && id >= 100)
            result = rtparam_validate_value(rc, object, value.c_str());
        defobj_unlock_parts(rc, object);
    }
    // A pending error overrides the result even if every check passed, and it is reported only if
    // it has not been shown yet.
    if (rc->pending_flags & ERR_PENDING_SET) {
        if (!(rc->pending_flags & ERR_PENDING_SHOWN))
            err_report_pending(rc);
        return 0;
    }
    return result;
}

// Releases the previous module's parts and lock before taking the new ones. A null module only
// releases, leaving no current module.
void run_set_current_module_parts(run_context *rc, defhandle *module)
{
    if (rc->current_module) {
        for (defhandle *&part : rc->current_parts) {
            if (part)
                defmem_unlock(rc, part);
            part = nullptr;
        }
        defmem_unlock(rc, rc->current_module);
    }
    rc->current_module = module;
    rc->current_module_record = nullptr;
    if (!module)
        return;
    auto *m = static_cast<defobj_module *>(defmem_lock(rc, module));
    // This pointer is good only while the lock just taken is held, that is, until the next call of
    // this function.
    rc->current_module_record = m;
    if (!m)
        return;
    defhandle *parts[4] = {m->layout, m->data_model, m->param_form, m->store_descriptor};
    // Only parts whose lock succeeded are remembered, so the next call unlocks exactly what was
    // locked here. A missing part leaves its slot null.
    for (int i = 0; i < 4; ++i)
        if (parts[i] && defmem_lock(rc, parts[i]))
            rc->current_parts[i] = parts[i];
}

namespace {

// Whether the first column of a list-of-values query has the value in some row: the query
// runs on the run's connection, the first column fetched as text and compared exactly. A
// query that names bind or lexical references cannot run before the parameters have values,
// so it gives no list (781); without a connection there is none either (504).
int32_t value_in_query_list(run_context *rc, const std::string &query, const char *value)
{
    if (query.empty())
        return 0;
    // Quoted text is skipped, so a literal such as 'A:B' does not count as a bind reference.
    // Outside quotes, a colon or ampersand counts only when a letter or digit follows.
    char quote = 0;
    for (size_t i = 0; i < query.size(); ++i) {
        const char ch = query[i];
        if (quote) {
            quote = ch == quote ? 0 : quote;
        } else if (ch == '\'' || ch == '"') {
            quote = ch;
        } else if ((ch == ':' || ch == '&') && i + 1 < query.size() &&
                   std::isalnum(static_cast<unsigned char>(query[i + 1]))) {
            err_report_message(rc, K25_LIST_OF_VALUES_QUERY_CANNOT_HOLD, nullptr);
            return 0;
        }
    }
    auto *lda = static_cast<upi_logon_area *>(rc->database);
    if (!lda) {
        err_report_message(rc, K25_THERE_IS_NO_DATABASE_CONNECTION, nullptr);
        return 0;
    }
    int cursor = 0;
    if (upiopn(lda, &cursor, 0))
        return 0;
    enum { kCell = 4001 };
    std::vector<char> cell(kCell);
    int16_t indicator = 0;
    int select_count = 0, bind_count = 0;
    // From here each step runs only while code is 0, so the first failure falls through to the
    // close below, and the cursor is closed however the steps went.
    int code = upiosq(lda, cursor, query.c_str(), -1);
    if (!code)
        code = upisct(lda, cursor, &select_count, &bind_count);
    if (!code && select_count < 1)
        code = -1;
    if (!code)
        code = upidfn(lda, cursor, 1, cell.data(), kCell, UPI_STRING, &indicator);
    if (!code)
        code = upiexe(lda, cursor);
    int32_t found = 0;
    // The loop ends at the first match or the first nonzero fetch code; end of rows and an error
    // both mean "not found". A negative indicator marks a null, which never matches, not even an
    // empty value, and keeps stale text in the cell from being compared.
    while (!code && !found && (code = upifch(lda, cursor)) == 0)
        found = indicator >= 0 && std::strcmp(cell.data(), value ? value : "") == 0;
    upicls(lda, cursor);
    return found;
}

}  // namespace

int32_t fe_value_in_list_of_values(run_context *rc, defhandle *parameter, const char *value)
{
    auto *c = static_cast<defobj_column *>(defmem_lock(rc, parameter));
    if (!c)
        return 0;
    // A parameter whose type is neither 1 nor 3 has no list to check against, so any value is
    // accepted.
    int32_t found = 1;
    if (c->para_type == 1) {
        found = 0;
        for (int32_t i = 0; !found && c->values && i < calpnitems(rc->ca, c->values); ++i) {
            auto *h = reinterpret_cast<defhandle *>(calpitem(rc->ca, c->values, i));
            // The match is exact, case included: "Sales" is refused when the list holds "SALES".
            // Parameter names, in contrast, are compared without regard to case in same_name.
            found = std::strcmp(static_cast<const char *>(defmem_lock(rc, h)), value ? value : "") == 0;
            defmem_unlock(rc, h);
        }
    } else if (c->para_type == 3) {
        // The query text lives among the object's kept stored columns. If that column is absent
        // the text comes back empty, and the value is then refused without a message from the
        // query check.
        found = value_in_query_list(rc, defobj_stored_text_get(rc, &c->h, "PLOV_SELECT"), value);
    }
    defmem_unlock(rc, parameter);
    return found;
}
