// User exits: C routines a report's code calls through GUQ.USER_EXIT and USER_EXIT20. An
// exit is looked for among the runner's built-in exits (the table run control gives the run
// at its start, run_context::builtin_exits), then in the libraries that
// KVX25_USEREXIT lists (";" between them), or in the default library when it lists none.
// A library stays loaded for the rest of the run once an exit was found in it, and the exit
// is remembered with its library; uexit_unload_all lets them all go at the end.
//
// Libraries are loaded with the system's dynamic loader. A library that does not load is
// passed over, but the loader's reason is kept and becomes part of message 1415 when the
// exit is found nowhere: otherwise a misspelt path or a missing dependency would look
// exactly like a missing exit.
//
// Also here: a report column's value as the text an exit reads (dates as YYYYMMDDHH24MISS),
// and setting a column from the text an exit writes, for exits and for the host variables
// of precompiled SQL (sqlcb_*, rxsi_*). Host variables answer nothing until the run context
// is complete (the host-interface state 2 of run control): here, until the run has a bridge.
#include "bridge.h"

#include "core.h"
#include "numdate.h"
#include "exit_library.h"
#include "k25_messages.h"

#include <dlfcn.h>
#include <strings.h>

#include <cstring>

namespace {

// Taken from the declared entry points, so a changed signature reaches the casts of the dlsym
// results below.
typedef decltype(&ueLocateB) locate_fn;
typedef decltype(&ueTarvexExecute) execute_fn;
typedef decltype(&ueTarvexExecute20) execute20_fn;

constexpr const char *kDateMask = "YYYYMMDDHH24MISS";

// The libraries KVX25_USEREXIT names, its environment references expanded by the run's
// search-path service.
void read_library_list(run_context *rc, qro_bridge *b)
{
    if (b->libraries_loaded)
        return;
    // Set even when the list turns out empty, so the setting is read once until uexit_unload_all
    // resets the flag.
    b->libraries_loaded = 1;
    char *expanded = nullptr;
    path_free_list(rc, path_build_search_list(rc, "KVX25_USEREXIT", nullptr, nullptr, "", &expanded));
    std::string all = expanded ? expanded : "";
    rmem_free(rc, expanded);
    size_t start = 0;
    // Empty items are skipped: "a;;b" gives "a" from 0 to 1, nothing at 2 and "b" from 3 to 4.
    // Then start becomes 5, past the size of 4, and the loop ends.
    while (start <= all.size()) {
        size_t end = all.find(';', start);
        if (end == std::string::npos)
            end = all.size();
        if (end > start)
            b->exit_libraries.push_back(all.substr(start, end - start));
        start = end + 1;
    }
}

} // namespace

// Drops leading blanks and shrinks each run of blanks outside double quotes to one; the quotes and
// what they enclose stay. So PAY  "a  b"  x becomes PAY "a  b" x. The command must not be null.
std::string uexit_command_text(const char *command)
{
    while (*command == ' ')
        ++command;
    std::string text;
    bool quoted = false;
    for (const char *p = command; *p; ++p) {
        // A quote after a backslash does not open or close quoting. Testing p == command first
        // keeps p[-1] from reading before the command.
        if (*p == '"' && (p == command || p[-1] != '\\'))
            quoted = !quoted;
        else if (!quoted && *p == ' ' && !text.empty() && text.back() == ' ')
            continue;
        text.push_back(*p);
    }
    return text;
}

// Runs one exit: 0 on success, 1415 when it is found nowhere, 1416 when it failed, 2005 when a
// value did not convert. A missing bridge or SQL context gives other codes. The message and the
// error frame stay for uexit_error_text until the next call clears them.
uint32_t uexit_call(run_context *rc, const char *command, int32_t type)
{
    qro_bridge *b = qro_bridge_of(rc);
    if (!b)
        return 0x102ED601u;
    read_library_list(rc, b);
    const char *execute_name = type == 4 ? "ueTarvexExecute" : "ueTarvexExecute20";
    char default_library[256];
    msg_get_text(rc, K25_LIBKVXUSEREXIT_SO, default_library, sizeof default_library);
    // Leftovers of the previous call must go first: an old message or frame code would make this
    // exit count as failed.
    b->exit_message[0] = '\0';
    b->failing_exit[0] = '\0';
    b->exit_load_failures.clear();
    errfr_clear(rc, rc->error_frame);

    std::string text = uexit_command_text(command);
    std::string name = text.substr(0, text.find(' '));

    // The runner's own exits come with the run (run control installs them); a run without
    // them looks for every exit in the libraries.
    const uexit_entry *builtin = nullptr;
    // Built-in names match in either case, while a library is asked for the name exactly as typed,
    // which is also the key in exit_map.
    for (const uexit_entry *e = rc->builtin_exits; e && e->name && !builtin; ++e)
        if (strcasecmp(e->name, name.c_str()) == 0)
            builtin = e;

    ue_row found{};
    void *execute = nullptr;
    std::string &reasons = b->exit_load_failures;
    if (!builtin) {
        // A remembered exit is looked for in its own library only. Otherwise the listed libraries
        // are tried in order; the default one stands in for an empty list and is not a fallback
        // after a full one.
        std::vector<std::string> candidates;
        auto known = b->exit_map.find(name);
        if (known != b->exit_map.end())
            candidates.push_back(known->second);
        else if (!b->exit_libraries.empty())
            candidates = b->exit_libraries;
        else
            candidates.push_back(default_library);
        for (const std::string &library : candidates) {
            auto loaded = b->loaded_libraries.find(library);
            void *handle = loaded != b->loaded_libraries.end() ? loaded->second : nullptr;
            const bool fresh = handle == nullptr;
            // RTLD_NOW makes an unresolved function fail here, where the reason can be kept, and
            // not in the middle of an exit. RTLD_LOCAL matters because the libraries export the
            // same entry point names.
            if (fresh && !(handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL))) {
                const char *why = dlerror();
                reasons += (reasons.empty() ? "" : "; ") + std::string(why ? why : library.c_str());
                continue;
            }
            auto locate = reinterpret_cast<locate_fn>(dlsym(handle, "ueLocateB"));
            ue_row row{};
            void *run = nullptr;
            if (locate && locate(name.c_str(), &row, nullptr, nullptr) == 1)
                run = dlsym(handle, execute_name);
            // Both the exit's row and the execute entry point are needed. Only a library opened in
            // this pass is closed; one from loaded_libraries may serve other exits, and its handle
            // stays in that map.
            if (!run) {
                if (fresh)
                    dlclose(handle);
                continue;
            }
            found = row;
            execute = run;
            if (known == b->exit_map.end())
                b->exit_map[name] = library;
            if (fresh)
                b->loaded_libraries[library] = handle;
            break;
        }
    }
    // Recorded for calls that succeed too. strncpy adds no terminator when the name fills the
    // field.
    std::strncpy(b->failing_exit, name.c_str(), sizeof b->failing_exit - 1);
    b->failing_exit[sizeof b->failing_exit - 1] = '\0';
    if (!builtin && !execute) {
        errfr_set_code(rc, rc->error_frame, 1415);
        errfr_set_arg_text(rc, rc->error_frame, 0, name.c_str());
        errfr_set_arg_text(rc, rc->error_frame, 1, reasons.c_str());
        return 1415;
    }

    // The exit gets a writable copy and may change both pointer and length. The vector still owns
    // the memory, so a moved pointer does not disturb its release. length leaves out the closing
    // NUL.
    std::vector<char> buffer(text.begin(), text.end());
    buffer.push_back('\0');
    char *pointer = buffer.data();
    int length = static_cast<int>(text.size());
    if (builtin) {
        builtin->exit(pointer, b->exit_message, sizeof b->exit_message);
    } else {
        // Gives precompiled SQL in a library exit its way to the run's columns, for this one call.
        // Built-in exits run without it.
        sql_context *context = rxsicreate(rc);
        if (!context) {
            int32_t code = 0;
            errfr_get_code(rc, rc->error_frame, &code);
            return static_cast<uint32_t>(code);
        }
        if (type == 4) {
            reinterpret_cast<execute_fn>(execute)(&found, &pointer, &length, b->exit_message);
        } else {
            char zero = 0;
            reinterpret_cast<execute20_fn>(execute)(&found, &pointer, &length, &zero, 0, 0, b->exit_message);
        }
        sqlccl(context);
    }
    b->exit_message[sizeof b->exit_message - 1] = '\0';
    if (b->exit_message[0])
        return 1416;
    // The exit's own return value is not used. Without a message the frame's code decides: 2001,
    // left by reading an unknown column, becomes 1416, while 2005 is passed on.
    int32_t code = 0;
    errfr_get_code(rc, rc->error_frame, &code);
    return code == 0 ? 0 : code == 2005 ? 2005 : 1416;
}

// Turns a result of uexit_call into the exception to raise; the code for a missing bridge falls to
// the default.
void uexit_map_outcome(run_context *, uint32_t outcome, int32_t *exception)
{
    switch (outcome) {
    case 0: *exception = 0; break;
    case 1415: *exception = GUQ_UNKNOWN_USER_EXIT; break;
    case 1416: *exception = GUQ_USER_EXIT_FAILURE; break;
    case 1418: *exception = GUQ_NULL_ARGUMENTS; break;
    case 2005: *exception = GUQ_TRUNCATED_VALUE; break;
    default: *exception = GUQ_PROGRAM_ERROR; break;
    }
}

// length is the buffer's size on entry and the text's length, without the NUL, on return. The
// exit's own message goes before the error frame, and codes not listed, 1415 among them, leave the
// text empty.
void uexit_error_text(run_context *rc, char *buffer, int32_t *length)
{
    qro_bridge *b = rc->bridge;
    const int32_t room = *length;
    *length = 0;
    if (room <= 0)
        return;
    buffer[0] = '\0';
    if (b && b->exit_message[0]) {
        std::strncpy(buffer, b->exit_message, static_cast<size_t>(room) - 1);
        buffer[room - 1] = '\0';
        *length = static_cast<int32_t>(std::strlen(buffer));
        return;
    }
    int32_t code = 0;
    errfr_get_code(rc, rc->error_frame, &code);
    switch (code) {
    case 91: case 728: case 2001: case 2002: case 2005: case 2006: case 2007: {
        int32_t size = room;
        errfr_format(rc, rc->error_frame, 1, buffer, &size);
        *length = static_cast<int32_t>(std::strlen(buffer));
        break;
    }
    default: break;
    }
}

void uexit_unload_all(run_context *rc)
{
    qro_bridge *b = rc->bridge;
    if (!b)
        return;
    for (auto &loaded : b->loaded_libraries)
        dlclose(loaded.second);
    // The remembered exits go with their libraries, and the cleared flag lets a later call read
    // the list again.
    b->loaded_libraries.clear();
    b->exit_map.clear();
    b->exit_libraries.clear();
    b->libraries_loaded = 0;
}

namespace {

// Null until the run has a bridge, a session and a host record; callers report that as 2001 or
// 2002.
qro_binding *binding_of(run_context *rc)
{
    qro_bridge *b = rc->bridge;
    qro_host_record *h = b && b->session ? qroenv_host_record(b->session) : nullptr;
    return h ? h->binding : nullptr;
}

// Leaves the code and the name in the error frame and returns the code, so callers can report and
// return in one step. It serves conversion errors as well.
int32_t unknown(run_context *rc, int32_t code, const char *name)
{
    errfr_set_code(rc, rc->error_frame, code);
    errfr_set_arg_text(rc, rc->error_frame, 0, name);
    return code;
}

} // namespace

// Returns 0 for a NULL column too: the indicator tells them apart, -1 for NULL and 0 for a value.
int32_t uexit_get_column_text(run_context *rc, const char *name, std::string *text, int16_t *indicator)
{
    text->clear();
    *indicator = -1;
    qro_binding *binding = binding_of(rc);
    qro_value value;
    if (!binding || binding->get(binding->data, name, &value) != 0)
        return unknown(rc, 2001, name);
    if (value.null)
        return 0;
    if (value.kind == 2) {
        uint8_t number[numdate::EVN_VALUE_SIZE] = {};
        // The value holds the number's bytes alone, while evnnuc expects a length byte before
        // them. The limit keeps the copy inside the array.
        number[0] = static_cast<uint8_t>(std::min(value.bytes.size(), sizeof number - 1));
        std::memcpy(number + 1, value.bytes.data(), number[0]);
        char field[44] = {};
        numdate::evnnuc(number, field, 43);
        // In an all-blank field the search gives npos, which min turns into the size, so substr
        // returns an empty text and does not throw.
        std::string shown(field);
        *text = shown.substr(std::min(shown.find_first_not_of(' '), shown.size()));
    } else if (value.kind == 12) {
        char out[32];
        int n = value.bytes.size() == 7
                    ? core_date_to_text(reinterpret_cast<const uint8_t *>(value.bytes.data()), kDateMask, out, sizeof out)
                    : 0;
        // A date that is not 7 bytes long or does not convert reads as NULL, not as an error.
        if (n <= 0)
            return 0;
        text->assign(out, static_cast<size_t>(n));
    } else {
        *text = value.bytes.substr(0, 65532);
    }
    // The bridge cannot be null here, since without one there is no binding and 2001 was returned
    // above.
    rc->bridge->temporary_values.push_back(*text);
    *indicator = 0;
    return 0;
}

int32_t uexit_set_column_text(run_context *rc, const char *name, const char *text, size_t length,
                              int16_t indicator)
{
    qro_binding *binding = binding_of(rc);
    int32_t kind = binding ? binding->kind(binding->data, name) : 0;
    if (kind == 0)
        return unknown(rc, 2002, name);
    qro_value value;
    value.kind = kind;
    // Only -1 means NULL, and it is tested before the kind, so no text is converted for it.
    if (indicator == -1) {
        value.null = true;
    } else if (kind == 2) {
        uint8_t number[numdate::EVN_VALUE_SIZE] = {};
        size_t consumed = 0;
        if (numdate::evn_from_text(text, length, number, &consumed) != 0)
            return unknown(rc, 2005, name);
        // The reverse of reading: the length byte is taken off and only the number's bytes are
        // stored.
        value.bytes.assign(reinterpret_cast<const char *>(number + 1), number[0]);
    } else if (kind == 12) {
        uint8_t date[7];
        if (numdate::evdfrc(date, text, length, kDateMask, numdate::evd_english(), 2000, 1) != 0)
            return unknown(rc, 2005, name);
        value.bytes.assign(reinterpret_cast<const char *>(date), 7);
    } else if (kind == 1 || kind == 8) {
        value.bytes.assign(text, length);
    } else {
        // Text for another kind is not passed to the binding, and the call still returns 0.
        return 0;
    }
    int32_t status = binding->set(binding->data, name, value);
    return status == 0 ? 0 : unknown(rc, status, name);
}

int32_t sqlcb_bind_column_value(void *data, const char *request)
{
    auto *rc = static_cast<run_context *>(data);
    if (!rc->bridge)
        return 0;
    std::string r = request ? request : "";
    size_t first = r.find_first_not_of(' ');
    size_t last = r.find_last_not_of(' ');
    r = first == std::string::npos ? "" : r.substr(first, last - first + 1);
    if (r.size() < 3)
        return unknown(rc, 2001, r.c_str());
    // The first three characters and the blanks after them are skipped: "abc  ENAME" gives
    // "ENAME". With nothing after them the name is empty.
    size_t name = r.find_first_not_of(' ', 3);
    std::string n = name == std::string::npos ? "" : r.substr(name);
    std::string text;
    int16_t indicator = -1;
    if (int32_t e = uexit_get_column_text(rc, n.c_str(), &text, &indicator))
        return e;
    sqliap(text.data(), static_cast<int32_t>(text.size()), indicator);
    return 0;
}

int32_t sqlcb_set_column_value(void *data, const char *name, const char *text, size_t length, int16_t indicator)
{
    auto *rc = static_cast<run_context *>(data);
    if (!rc->bridge)
        return 0;
    return uexit_set_column_text(rc, name, text, length, indicator);
}

// Cuts the blanks that pad a host variable's name: "ENAME " with length 6 gives "ENAME". Leading
// blanks stay, and a length of zero or less gives an empty name.
bool rxsiunpad(run_context *rc, const char *name, int32_t length, std::string *out)
{
    out->clear();
    if (!name) {
        errfr_routine_frame(rc, rc->error_frame, nullptr, "rxsiunpad", 0, 1);
        return false;
    }
    out->assign(name, static_cast<size_t>(length > 0 ? length : 0));
    size_t end = out->find_last_not_of(' ');
    out->resize(end == std::string::npos ? 0 : end + 1);
    return true;
}

// Goes through the whole list even after a failure and returns 1 if any request failed; a failed
// request keeps its old value pointer.
int32_t rxsi_get_values(void *data, sql_host_request *requests)
{
    auto *rc = static_cast<run_context *>(data);
    int32_t failed = 0;
    for (sql_host_request *r = requests; r; r = r->next) {
        std::string name, text;
        if (!rxsiunpad(rc, r->name, r->name_length, &name) ||
            uexit_get_column_text(rc, name.c_str(), &text, &r->indicator) != 0) {
            failed = 1;
            continue;
        }
        // A NULL column gets a block too, holding just the NUL, with length 0 and indicator -1.
        // The block comes from rxsi_alloc so that rxsi_free, its partner in the callback table,
        // can release it.
        auto *value = static_cast<char *>(rxsi_alloc(rc, text.size() + 1));
        if (!value) {
            failed = 1;
            continue;
        }
        std::memcpy(value, text.data(), text.size());
        value[text.size()] = '\0';
        r->value = value;
        r->value_length = static_cast<int32_t>(text.size());
    }
    return failed;
}

// A missing value is set as empty text, and a later request is still tried after one fails.
int32_t rxsi_put_values(void *data, sql_host_request *requests)
{
    auto *rc = static_cast<run_context *>(data);
    int32_t failed = 0;
    for (sql_host_request *r = requests; r; r = r->next) {
        std::string name;
        if (!rxsiunpad(rc, r->name, r->name_length, &name) ||
            uexit_set_column_text(rc, name.c_str(), r->value ? r->value : "",
                                  static_cast<size_t>(r->value && r->value_length > 0 ? r->value_length : 0),
                                  r->indicator) != 0)
            failed = 1;
    }
    return failed;
}

void *rxsi_alloc(void *rc, size_t size) { return rmem_alloc(static_cast<run_context *>(rc), size); }
void *rxsi_realloc(void *rc, void *block, size_t size)
{
    return rmem_realloc(static_cast<run_context *>(rc), block, size);
}
void rxsi_free(void *rc, void *block) { rmem_free(static_cast<run_context *>(rc), block); }

namespace {

// Fills the three callback slots a run does not offer, answering 1 as the get and put callbacks do
// on failure.
int32_t refused(void *) { return 1; }

}  // namespace

sql_context *rxsicreate(run_context *rc)
{
    // Static, so the table's address stays valid after this function returns. rc goes along as the
    // data pointer that the callbacks cast back to the run.
    static const sql_host_callbacks callbacks = {
        rxsi_get_values, rxsi_put_values, {refused, refused, refused}, rxsi_alloc, rxsi_realloc, rxsi_free};
    sql_context *context = sqlcin(&callbacks, rc);
    if (!context)
        errfr_routine_frame(rc, rc->error_frame, nullptr, "rxsicreate", 0, 2);
    return context;
}
