// The interpreter instance of a session: lines gathered into a command, a dotted command found
// in the command table, a select shown as a query and any other text run as a statement;
// command files read on input levels of their own, messages printed and logged.
#include "dea.h"
#include "dei.h"
#include "model_internal.h"

#include "ca_object.h"

#include <cctype>
#include <cstring>
#include <new>
#include <string>
#include <strings.h>
#include <vector>

namespace {

// Error numbers pushed on the error stack, with two special cases. FORMAT_OVERFLOW is also the
// status by which dexstprintf reports a full buffer, and CONNECT_WORD is no error but the word
// number that dei_masked compares with a descriptor's.
enum : uint32_t {
    NO_SESSION = 0x19108681u,
    FILE_NOT_OPENED = 0x19108682u,
    NOT_RUNNING = 0x19108683u,
    NOT_INNERMOST = 0x19108684u,
    NOT_A_COMMAND = 0x19108685u,
    NO_TEXT = 0x19108686u,
    FORMAT_OVERFLOW = 0x192F2984u,
    CONNECT_WORD = 0x19042701u,
};

// Bits of dei_instance::flags. They are independent, but QUIET also silences the log for messages,
// because deiinmessage returns before it logs.
enum : uint8_t { ECHO = 1, QUIET = 2, LOGGING = 4 };

// What is kept of the lines shown, for hosts that read them back (the newest are kept).
constexpr int32_t kShownKept = 2000;

// One entry for each nested source of lines. Only deiinfinterpret pushes one with file set; the
// plain ones come from deiininterpret.
struct level {
    bool file = false;
};

} // namespace

// State of one interpreter. It owns the table, both descriptors, the log and the lists, and
// deiindestroy releases them; the session is only referred to.
struct dei_instance {
    dep_session *session = nullptr;
    uint32_t client = 0;
    char continuation = '\\';
    // Null until command_table builds it or a request supplies one, so code here goes through
    // command_table rather than reading the field for a lookup.
    ca_list *table = nullptr;
    dei_descriptor *select = nullptr;
    dei_descriptor *statement = nullptr;
    ca_list *history = nullptr;
    int32_t history_limit = 50;
    // Text of the command gathered so far. It outlives a call, so that a line given with fresh 0
    // can be added to it.
    std::string command;
    dei_descriptor *chosen = nullptr;
    dei_list_fn list = deiinlist;
    uintptr_t user = 0;
    dei_position_fn position = nullptr;
    ca_list *observers = nullptr;
    // Descriptor of the command now running, null between commands; deiinexecute saves and
    // restores it around nested commands.
    dei_descriptor *executing = nullptr;
    ca_property_list *properties = nullptr;
    ca_buffered_file *log = nullptr;
    uint8_t flags = 0;
    std::vector<level> levels;
    // Set once deiinabbrev has worked on the current table, and cleared when deiinset puts another
    // table in its place.
    bool abbreviated = false;
    bool log_line_open = false;  // the log's last text did not end its line
    ca_list *shown = nullptr;
};

namespace {

ca_context *context_of(dei_instance *in) { return dep_cx(in->session)->context; }

// Events sent from this code: 1 and 2 around the entry to a stop, 4 text logged, 8 log closed, 16
// logging on, 32 logging off, 64 log set.
void notify(ca_context *c, dei_instance *in, uint32_t event, uintptr_t data)
{
    if (in->observers)
        caoblnotify(c, in->observers, data, event);
}

// The line body: parse, then run the command the line chose.
uint32_t body(ca_context *c, dei_instance *in, const char *text, int32_t fresh)
{
    if (!text) {
        caxer0push(c, NO_TEXT);
        return 1;
    }
    // Does real work only on the first line after a table change, and must come before the parse,
    // which looks words up in that table.
    deiinabbrev(c, in->session, in);
    dei_arglist *args = nullptr;
    uint32_t result = deiinparse(c, in, text, fresh, &args);
    if (result == 0 && args) {
        dei_descriptor *d = args->descriptor;
        // An interceptor takes the place of deiinexecute, so in->executing changes only if the
        // interceptor goes through that function itself.
        result = d->interceptor ? d->interceptor(c, in->session, in, args, d->interceptor_data) : deiinexecute(c, in, args);
    }
    deiptdestroy(c, args);
    return result;
}

// A whole line of the file: pieces read until the line end, however long the line is.
uint32_t read_line(ca_context *c, ca_buffered_file *file, std::string &line, int piece)
{
    line.clear();
    // One char more than the piece, for the terminating null.
    std::vector<char> buffer(static_cast<size_t>(piece) + 1);
    for (;;) {
        const uint32_t status = scabsget(c, file, buffer.data(), piece + 1);
        // A failed read after some text means the file ended without a line end: that text still
        // counts as a line, and the next call reports the status. A line of 300 characters and its
        // line end, in pieces of 128, arrives as 128, 128 and 45.
        if (status)
            return line.empty() ? status : 0;
        line += buffer.data();
        if (!line.empty() && line.back() == '\n')
            return 0;
    }
}

// A message filled with its arguments, whole: the buffer grows until the text fits.
uint32_t dei_format(ca_context *c, dei_instance *in, uint32_t format, const char *const *texts, int32_t ntexts,
                    const int32_t *integers, int32_t nintegers, std::string &out)
{
    const std::string pattern = dep_message_text(c, in->session, format);
    // The size doubles at each overflow: a text of 300 characters fails at 128 and 256 and fits at
    // 512. Any other error ends the loop.
    for (size_t size = 128;; size *= 2) {
        std::vector<char> buffer(size);
        const int32_t before = caxernerrors(c);
        const uint32_t status = dexstprintf(c, buffer.data(), static_cast<uint32_t>(size), pattern.c_str(), texts,
                                            ntexts, integers, nintegers);
        if (status == FORMAT_OVERFLOW) {
            // Each failed try leaves its error on the stack. Only those above the earlier count
            // are popped, so errors that were there before the call survive.
            while (caxernerrors(c) > before)
                caxerpop(c);
            continue;
        }
        if (status)
            return status;
        out = buffer.data();
        return 0;
    }
}

// The unit and line of a frame of the stopped runs: -2 the innermost (where the run stopped),
// -1 the debugger's current scope.
uint32_t stopped_at(ca_context *c, dei_instance *in, int32_t index, dep_progunit **unit, int32_t *line)
{
    *unit = nullptr;
    *line = 0;
    dep_session_context *cx = dep_cx(in->session);
    if (calpnitems(c, cx->suspended) == 0) {
        caxer0push(c, NOT_RUNNING);
        return NOT_RUNNING;
    }
    depms_request r{};
    r.mask = 0x8;
    r.index = index;
    if (depmsget(c, static_cast<dep_stack_scope *>(cx->stack_scope), &r))
        return caxercode(c);
    depfr_request f{};
    f.mask = 0x6;
    if (depfrget(c, r.exec, r.frame, &f))
        return caxercode(c);
    *unit = f.unit;
    *line = f.line;
    return 0;
}

// Whether the run stops where the debugger suspended it: the first of its actions that says
// so is the reason. 0 go on, 1 stop, 2 no actions (it stays suspended); the actions' list goes.
int stop_decision(ca_context *c, dep_execution *e, dea_action **reason)
{
    *reason = nullptr;
    ca_list *hits = e->hits;
    // The list is detached from the run before any action executes, and belongs to this function
    // until it is destroyed below.
    e->hits = nullptr;
    if (!hits)
        return 2;
    // An empty list stops the run with no reason, while a list with entries stops it only if one
    // of them says so.
    int decision = calpnitems(c, hits) == 0 ? 1 : 0;
    for (int32_t i = 0; i < calpnitems(c, hits); ++i) {
        // Kind 0 stops without condition; kinds 1 and 5 are executed and decide for themselves,
        // and a failure there counts as not stopping.
        auto *a = reinterpret_cast<dea_action *>(calpitem(c, hits, i));
        int32_t stop = 0;
        if (a->kind == 0)
            stop = 1;
        else if (a->kind == 1 && deatrexecute(c, a, &stop))
            stop = 0;
        else if (a->kind == 5 && deastexecute(c, a, &stop))
            stop = 0;
        // The loop goes on after a reason is found, so later actions still execute. With a kind 1
        // that says go on, a kind 0 and a kind 5 that says stop, the reason is the kind 0 and the
        // kind 5 has run as well.
        if (stop && !*reason) {
            *reason = a;
            decision = 1;
        }
    }
    calpdestroy(c, hits);
    return decision;
}

// A run of a context the instance watches was suspended.
uint32_t suspended(ca_context *c, uintptr_t key, uint32_t, uintptr_t argument, uintptr_t)
{
    // The key is the instance that deiinxcxinit registered with the watch.
    auto *in = reinterpret_cast<dei_instance *>(key);
    auto *e = reinterpret_cast<dep_execution *>(argument);
    dea_action *reason = nullptr;
    const int decision = stop_decision(c, e, &reason);
    // Stored in every case, so a reason left from an earlier stop is cleared; deiinentry reads it
    // from there.
    dea_of(in->session)->reason = reason;
    if (decision == 1)
        return deiinentry(c, in);
    if (decision == 2)
        return 0;
    dep_session_context *cx = dep_cx(in->session);
    // Only the last entry of the list may go on. The check comes before the deletion, which would
    // otherwise take another run off the list.
    if (calpnitems(c, cx->suspended) == 0 ||
        calpitem(c, cx->suspended, calpnitems(c, cx->suspended) - 1) != reinterpret_cast<uintptr_t>(e)) {
        caxer0push(c, NOT_INNERMOST);
        return NOT_INNERMOST;
    }
    // Not stopping: off the list of stopped runs, and the run goes on at once.
    calpdelete(c, cx->suspended, calpnitems(c, cx->suspended) - 1);
    return depxccontinue(e);
}

// The command table, built at its first use: most sessions (every report run) never read a
// command line, and the table's descriptors are the larger part of making an interpreter.
ca_list *command_table(ca_context *c, dei_instance *in)
{
    // A failed build leaves the field null, so the next call tries again.
    if (!in->table)
        in->table = deictcreate(c, in->session);
    return in->table;
}

} // namespace

// Makes an instance from the request fields whose mask bits are set; the others keep their
// defaults. Returns null on failure, and a missing session also pushes an error.
dei_instance *deiincreate(ca_context *c, deiin_request *r)
{
    if (!r || !(r->mask & 0x1) || !r->session) {
        caxer0push(c, NO_SESSION);
        return nullptr;
    }
    auto *in = new (std::nothrow) dei_instance;
    if (!in)
        return nullptr;
    in->session = r->session;
    in->levels.reserve(5);
    in->command.reserve(256);
    const uint32_t m = r->mask;
    if (m & 0x2)
        in->client = r->client;
    if (m & 0x4)
        in->continuation = r->continuation;
    if (m & 0x8)
        in->table = r->table;
    if (m & 0x10)
        in->statement = r->statement;
    if (m & 0x80)
        in->history_limit = r->history_limit;
    if ((m & 0x100) && r->list)
        in->list = r->list;
    if (m & 0x200)
        in->user = r->user;
    if (m & 0x400)
        in->position = r->position;
    if ((m & 0x1000) && r->echo)
        in->flags |= ECHO;
    if ((m & 0x40000) && r->quiet)
        in->flags |= QUIET;
    if (m & 0x80000)
        in->log = r->log;
    if ((m & 0x100000) && r->logging)
        in->flags |= LOGGING;
    // The statement descriptor is made only if the request brought none. From here a failure goes
    // through deiindestroy, which also releases the table, statement and log taken from the
    // request.
    if (!(in->observers = calpcreate(c, 0, nullptr)) || !(in->shown = calpcreate(c, 0, nullptr)) ||
        !(in->select = decsedcreate(c, r->session)) ||
        (!in->statement && !(in->statement = decpldcreate(c, r->session)))) {
        deiindestroy(c, in);
        return nullptr;
    }
    return in;
}

// Also used on a half-built instance, hence the null checks. The history and shown lists hold
// allocated texts, so these are freed with them.
void deiindestroy(ca_context *c, dei_instance *in)
{
    if (!in)
        return;
    if (in->log)
        scabdestroy(c, in->log);
    deictdestroy(c, in->table);
    deicddestroy(c, in->statement);
    deicddestroy(c, in->select);
    if (in->observers)
        caobldestroy(c, in->observers);
    if (in->properties)
        caupldestroy(c, in->properties);
    if (in->history)
        dep_free_texts(c, in->history);
    if (in->shown)
        dep_free_texts(c, in->shown);
    delete in;
}

// Fills the request fields chosen by the mask. Pointers handed out still belong to the instance.
// On failure the fields handled earlier are already filled.
uint32_t deiinget(ca_context *c, dei_instance *in, deiin_request *r)
{
    const uint32_t m = r->mask;
    if (m & 0x1)
        r->session = in->session;
    if (m & 0x2)
        r->client = in->client;
    if (m & 0x4)
        r->continuation = in->continuation;
    if (m & 0x8) {
        // Asking for the table builds it if no command line has needed it yet.
        if (!command_table(c, in))
            return caxercode(c);
        r->table = in->table;
    }
    if (m & 0x10)
        r->statement = in->statement;
    if (m & 0x20)
        r->unused = 0;
    if (m & 0x40)
        r->history = in->history;
    if (m & 0x80)
        r->history_limit = in->history_limit;
    if (m & 0x100)
        r->list = in->list;
    if (m & 0x200)
        r->user = in->user;
    if (m & 0x400)
        r->position = in->position;
    if (m & 0x800) {
        // Cleared first, so an instance without a position function answers with a null unit and
        // zeros instead of an error.
        r->position_unit = nullptr;
        r->position_line = r->position_third = 0;
        if (in->position &&
            in->position(c, in, in->user, &r->position_unit, &r->position_line, &r->position_third))
            return caxercode(c);
    }
    if (m & 0x1000)
        r->echo = (in->flags & ECHO) ? 1 : 0;
    if ((m & 0x2000) && stopped_at(c, in, -2, &r->stop_unit, &r->stop_line))
        return caxercode(c);
    if ((m & 0x4000) && stopped_at(c, in, -1, &r->scope_unit, &r->scope_line))
        return caxercode(c);
    if (m & 0x8000)
        r->observers = in->observers;
    if (m & 0x10000)
        r->executing = in->executing;
    if (m & 0x20000) {
        // The property list is made at the first request for it and then kept, so later callers
        // get the same list.
        if (!in->properties && !(in->properties = cauplcreate(c, 0, nullptr)))
            return caxercode(c);
        r->properties = in->properties;
    }
    if (m & 0x40000)
        r->quiet = (in->flags & QUIET) ? 1 : 0;
    if (m & 0x80000)
        r->log = in->log;
    if (m & 0x100000)
        r->logging = (in->flags & LOGGING) ? 1 : 0;
    return 0;
}

// Changes the fields chosen by the mask. A table, statement or log passed in becomes the
// instance's own and the one it replaces is destroyed; passing the current one again changes
// nothing.
uint32_t deiinset(ca_context *c, dei_instance *in, deiin_request *r)
{
    const uint32_t m = r->mask;
    // The table is the one of the session the instance was made for, as though built then.
    if ((m & 0x1) && r->session != in->session && !(m & 0x8) && !command_table(c, in))
        return caxercode(c);
    if (m & 0x1)
        in->session = r->session;
    if (m & 0x2)
        in->client = r->client;
    if (m & 0x4)
        in->continuation = r->continuation;
    if ((m & 0x8) && r->table != in->table) {
        deictdestroy(c, in->table);
        in->table = r->table;
        // The new table has not been through deiinabbrev, so the next line must do that again.
        in->abbreviated = false;
    }
    if ((m & 0x10) && r->statement != in->statement) {
        deicddestroy(c, in->statement);
        in->statement = r->statement;
    }
    if (m & 0x80) {
        in->history_limit = r->history_limit;
        // Entries go from the front until the limit holds, and a limit of zero or less empties the
        // list. Each text is freed before its entry is deleted, since the entry is the only way to
        // it here.
        while (in->history && calpnitems(c, in->history) > (in->history_limit > 0 ? in->history_limit : 0)) {
            dep_free(c, reinterpret_cast<void *>(calpitem(c, in->history, 0)));
            calpdelete(c, in->history, 0);
        }
    }
    if (m & 0x100)
        in->list = r->list ? r->list : deiinlist;
    if (m & 0x200)
        in->user = r->user;
    if (m & 0x400)
        in->position = r->position;
    if (m & 0x1000)
        in->flags = static_cast<uint8_t>(r->echo ? in->flags | ECHO : in->flags & ~ECHO);
    if (m & 0x40000)
        in->flags = static_cast<uint8_t>(r->quiet ? in->flags | QUIET : in->flags & ~QUIET);
    if ((m & 0x80000) && r->log != in->log) {
        if (in->log) {
            // The last line is ended before the log closes, and the flag is cleared so that the
            // next log does not begin with a stray line end.
            if (in->log_line_open)
                scabsput(c, in->log, "\n");
            in->log_line_open = false;
            scabdestroy(c, in->log);
            notify(c, in, 8, reinterpret_cast<uintptr_t>(in));
        }
        in->log = r->log;
        if (in->log)
            notify(c, in, 64, reinterpret_cast<uintptr_t>(in));
    }
    if (m & 0x100000) {
        // The event is sent at each such request, even when logging already had the wanted state.
        if (r->logging) {
            in->flags |= LOGGING;
            notify(c, in, 16, reinterpret_cast<uintptr_t>(in));
        } else {
            in->flags = static_cast<uint8_t>(in->flags & ~LOGGING);
            notify(c, in, 32, reinterpret_cast<uintptr_t>(in));
        }
    }
    return 0;
}

// Runs one line for a host or a command. A result of 2 means the command is still open, and the
// next line must then come with fresh 0.
uint32_t deiininterpret(ca_context *c, void *instance, const char *text, int32_t fresh)
{
    auto *in = static_cast<dei_instance *>(instance);
    // A line run from within a command file gets a plain level of its own. A further nested call
    // finds that plain level on top and adds none. The answer is kept because the levels may have
    // changed by the time of the pop.
    const bool pushed = !in->levels.empty() && in->levels.back().file;
    if (pushed)
        in->levels.push_back(level{});
    const uint32_t result = body(c, in, text, fresh);
    if (pushed)
        in->levels.pop_back();
    return result;
}

// Adds the line to the command, picks a descriptor by its first word and lets that parse the whole
// text. Args stays null when there is nothing to run, which body takes as done.
uint32_t deiinparse(ca_context *c, dei_instance *in, const char *text, int32_t fresh, dei_arglist **args)
{
    *args = nullptr;
    if (!*text)
        return 0;
    if (fresh) {
        in->command.clear();
    } else if (!in->command.empty()) {
        // A line that went on with the continuation character loses it; lines handed over
        // without their line end get one, so the words of two lines never run together.
        const size_t last = in->command.find_last_not_of(" \t\r\n");
        // The erase runs to the end of the text, so it takes a line end after the character too,
        // and the next step puts one back. "select a \" followed by "from t" becomes "select a ",
        // a line end and "from t".
        if (last != std::string::npos && in->command[last] == in->continuation)
            in->command.erase(last);
        if (in->command.back() != '\n')
            in->command += '\n';
    }
    in->command += text;
    dei_cursor k = dei_cursor_on(in->command.c_str());
    const int32_t dotted = deiprdot(c, in, &k);
    dep_symbol_name *name = nullptr;
    if (const uint32_t r = deiprsname(c, in, &k, &name, 0, 0))
        return r;
    // A text without a word is no error: it returns 0 with no arguments.
    if (!name)
        return 0;
    char *word = deisngname(c, 0x10, name);
    deisnfree(c, name);
    if (!word)
        return 1;
    if (dotted) {
        ca_list *table = command_table(c, in);
        if (!table) {
            dep_free(c, word);
            return 1;
        }
        in->chosen = deictfind(c, in->session, table, word);
        if (!in->chosen) {
            caxer1push(c, NOT_A_COMMAND, word);
            dep_free(c, word);
            return 1;
        }
    } else {
        // Case does not matter: "SELECT" and "select" both take the query descriptor, while
        // "update" takes the statement one.
        in->chosen = strcasecmp(word, "select") == 0 ? in->select : in->statement;
    }
    dep_free(c, word);
    // A new cursor, because the first has moved past the word and the descriptor parses from the
    // start of the command.
    dei_cursor start = dei_cursor_on(in->command.c_str());
    const uint32_t result = deicdparse(c, in->chosen, in, &start, args);
    // Echoed only once the parse succeeds, so a command of several lines appears once, whole, with
    // its password masked.
    if (result == 0 && (in->flags & ECHO))
        deiinmessage(c, in, dei_masked(c, in, in->command).c_str());
    return result;
}

uint32_t deiinexecute(ca_context *c, dei_instance *in, dei_arglist *args)
{
    // A command can run others while it executes, so the outer descriptor is put back afterwards
    // rather than null.
    dei_descriptor *previous = in->executing;
    in->executing = args->descriptor;
    const uint32_t result = deicdexecute(c, args->descriptor, in, args);
    in->executing = previous;
    return result;
}

uint32_t deiinabbrev(ca_context *c, dep_session *session, dei_instance *in)
{
    if (in->abbreviated)
        return 0;
    ca_list *table = command_table(c, in);
    if (!table)
        return caxercode(c);
    // Set before the work, so a failure is reported once and not repeated at each line. A table
    // that could not be built returns earlier and is tried again.
    in->abbreviated = true;
    return deictabbrev(c, session, table);
}

// Runs a command file line by line and returns the result of its last line, or 0 for an empty
// file. Only a result of 3 ends it early.
uint32_t deiinfinterpret(ca_context *c, dei_instance *in, const char *file)
{
    static const char *const kExtensions[] = {"qrd", "qro", ""};
    ca_list *extensions = calpcreate(c, 0, nullptr);
    if (!extensions)
        return 1;
    for (const char *e : kExtensions)
        if (calpinsert(c, extensions, -2, reinterpret_cast<uintptr_t>(e))) {
            calpdestroy(c, extensions);
            return 1;
        }
    char path[256] = {0};
    const bool resolved = deppanresolve(c, in->session, file, path, sizeof path, extensions) == 0;
    calpdestroy(c, extensions);
    if (!resolved) {
        // The lower-level error is replaced by one that names the file.
        caxerpop(c);
        caxer1push(c, FILE_NOT_OPENED, file);
        return 1;
    }
    ca_buffered_file *f = scabopen(c, path, "r");
    if (!f) {
        caxerpop(c);
        caxer1push(c, FILE_NOT_OPENED, path);
        return 1;
    }
    in->levels.push_back(level{true});
    uint32_t result = 0;
    std::string line;
    // Lines are read in pieces of 128 bytes and put together: a long line is one command.
    while (result != 3 && read_line(c, f, line, 128) == 0) {
        result = body(c, in, line.c_str(), result == 2 ? 0 : 1);
        // Errors are printed after each line, so a failing line does not stop the file.
        depcxperrors(c, in->session, 1);
    }
    in->levels.pop_back();
    scabdestroy(c, f);
    return result;
}

uint32_t deiinmessage(ca_context *c, void *instance, const char *text)
{
    auto *in = static_cast<dei_instance *>(instance);
    // Quiet drops the text altogether: it is neither kept, shown nor logged.
    if (in->flags & QUIET)
        return 0;
    char *copy = dep_strdup(c, text);
    if (!copy || calpinsert(c, in->shown, -2, reinterpret_cast<uintptr_t>(copy))) {
        dep_free(c, copy);
        return caxercode(c);
    }
    // The 2001st text pushes out the oldest, at the front. The list owns its copies, so the text
    // is freed before its entry goes.
    if (calpnitems(c, in->shown) > kShownKept) {
        dep_free(c, reinterpret_cast<void *>(calpitem(c, in->shown, 0)));
        calpdelete(c, in->shown, 0);
    }
    if (const uint32_t status = depcxmessage(c, in->session, text))
        return status;
    return deiinlog(c, in, text);
}

uint32_t deiinprintf(ca_context *c, dei_instance *in, uint32_t format, const char *const *texts, int32_t ntexts,
                     const int32_t *integers, int32_t nintegers)
{
    std::string line;
    if (const uint32_t status = dei_format(c, in, format, texts, ntexts, integers, nintegers, line))
        return status;
    return deiinmessage(c, in, line.c_str());
}

// Builds a command text into the caller's buffer. The format sees one list of texts: first, then
// the messages, then the given texts; with two messages and one text, that text is the fourth.
uint32_t deiinformatcmd(ca_context *c, dei_instance *in, char *buffer, uint32_t size, uint32_t format, uint32_t first,
                        const uint32_t *messages, int32_t nmessages, const char *const *texts, int32_t ntexts,
                        const int32_t *integers, int32_t nintegers)
{
    std::vector<std::string> words;
    words.push_back(dep_message_text(c, in->session, first, 30));
    for (int32_t i = 0; i < nmessages; ++i)
        words.push_back(dep_message_text(c, in->session, messages[i]));
    for (int32_t i = 0; i < ntexts; ++i)
        words.push_back(texts[i]);
    // Pointers are taken only after all words are in, because a growing vector moves its strings
    // and would leave earlier pointers dangling.
    std::vector<const char *> strings;
    for (const std::string &w : words)
        strings.push_back(w.c_str());
    std::string line;
    if (const uint32_t status = dei_format(c, in, format, strings.data(), static_cast<int32_t>(strings.size()),
                                           integers, nintegers, line))
        return status;
    // A command is never run cut short: one that does not fit the buffer is refused.
    if (line.size() + 1 > size) {
        caxer1push(c, FORMAT_OVERFLOW, line.substr(0, 30).c_str());
        return FORMAT_OVERFLOW;
    }
    std::memcpy(buffer, line.c_str(), line.size() + 1);
    return 0;
}

uint32_t deiinlog(ca_context *c, dei_instance *in, const char *text)
{
    if (!(in->flags & LOGGING) || !in->log)
        return 0;
    // Texts are lines: one that does not start with a line end begins a new line.
    std::string masked = dei_masked(c, in, text);
    // "a" and then "b" are written as two lines, but "a" and then a lone line end only closes the
    // first. An empty text after an open line also closes it, as its first character reads as
    // null.
    if (in->log_line_open && masked[0] != '\n')
        masked.insert(masked.begin(), '\n');
    if (const uint32_t status = scabsput(c, in->log, masked.c_str()))
        return status;
    in->log_line_open = !masked.empty() && masked.back() != '\n';
    scabflush(c, in->log);
    // Observers get the masked text, and the pointer is good only during the notification.
    notify(c, in, 4, reinterpret_cast<uintptr_t>(masked.c_str()));
    return 0;
}

// The list function used unless a host sets another. Without a unit the text stays empty and just
// the line end is shown.
uint32_t deiinlist(ca_context *c, dei_instance *in, uintptr_t, dei_arglist *, dep_progunit *unit, int32_t line)
{
    char text[81] = {0};
    deppu_request r{};
    r.mask1 = 0x20000u | 0x40000u;
    r.line_number = line;
    r.line_text = text;
    // Leaves the last of the 81 chars for the terminating null.
    r.line_length = sizeof text - 1;
    if (unit && deppuget(c, unit, &r))
        return caxercode(c);
    if (const uint32_t status = deiinmessage(c, in, text))
        return status;
    return deiinmessage(c, in, "\n");
}

dep_session *deiinqrocx(dei_instance *in) { return in ? in->session : nullptr; }

char dei_continuation(dei_instance *in) { return in ? in->continuation : '\\'; }

// The pointer is into the gathered command and holds only until the next line changes it.
const char *dei_command_text(dei_instance *in) { return in->command.c_str(); }

// Shows how many runs are suspended, as in "(debug 2)Quarro> "; if the session cannot tell, the
// count is taken as 0.
std::string dei_prompt(dei_instance *in)
{
    depcx_request r{};
    r.mask0 = 1u << 6;
    const int32_t runs = depcxget(in->session, &r) == 0 && r.suspended ? calpnitems(context_of(in), r.suspended) : 0;
    return runs > 0 ? "(debug " + std::to_string(runs) + ")Quarro> " : "Quarro> ";
}

std::string dei_continuation_prompt(dei_instance *in)
{
    const std::string prompt = dei_prompt(in);
    // The last three characters of the prompt give way to "+> ", so both prompts have the same
    // width: "Quarro> " has 8, giving 5 spaces and "+> ".
    return std::string(prompt.size() - 3, ' ') + "+> ";
}

std::string dei_masked(ca_context *c, dei_instance *in, const std::string &text)
{
    // Only a connect command carries a password: its connect strings user/password@database
    // keep their user and database, the password becomes asterisks.
    dei_cursor k = dei_cursor_on(text.c_str());
    if (!in || !deiprdot(c, in, &k))
        return text;
    size_t start = k.position;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t'))
        ++start;
    size_t end = start;
    while (end < text.size() && std::isalnum(static_cast<unsigned char>(text[end])))
        ++end;
    if (end == start)
        return text;
    ca_list *table = command_table(c, in);
    // Without its table the command cannot be told from a connect: none of what follows its
    // word is shown.
    if (!table)
        return text.substr(0, end);
    const dei_descriptor *d = deictfind(c, in->session, table, text.substr(start, end - start).c_str());
    // Compares the word number of the descriptor found, so any spelling the table resolves to that
    // command is treated alike.
    if (!d || d->word != CONNECT_WORD)
        return text;
    std::string out = text.substr(0, end);
    size_t i = end;
    while (i < text.size()) {
        const size_t slash = text.find('/', i);
        if (slash == std::string::npos) {
            out += text.substr(i);
            break;
        }
        out += text.substr(i, slash + 1 - i);
        size_t stop = slash + 1;
        while (stop < text.size() && text[stop] != '@' && text[stop] != ' ' && text[stop] != '\t' &&
               text[stop] != ',' && text[stop] != '\n' && text[stop] != '\r')
            ++stop;
        if (stop > slash + 1)
            out += "********";
        i = stop;
    }
    return out;
}

// The texts deiinmessage kept, oldest first. The list stays the instance's, and the session must
// already have an interpreter.
ca_list *deiinoutput(dep_session *session)
{
    return static_cast<dei_instance *>(dep_cx(session)->interpreter)->shown;
}

void *dep_interpreter_create(ca_context *c, dep_session *session)
{
    deiin_request r{};
    r.mask = 0x1;
    r.session = session;
    return deiincreate(c, &r);
}

void dep_interpreter_destroy(ca_context *c, void *interpreter)
{
    deiindestroy(c, static_cast<dei_instance *>(interpreter));
}

// Makes the instance watch the suspensions of a run's context, through the function suspended.
uint32_t deiinxcxinit(ca_context *c, void *instance, dep_execution *e)
{
    depxc_request r{};
    r.mask = 0x800;
    if (depxcget(c, e, &r))
        return caxercode(c);
    caob_attributes watch{};
    watch.mask = CAOB_ATTR_EVENTS | CAOB_ATTR_CALLBACK | CAOB_ATTR_KEY;
    watch.event_mask = DEPXC_EVENT_SUSPENDED;
    watch.callback = suspended;
    watch.key = reinterpret_cast<uintptr_t>(instance);
    ca_observer *there = nullptr;
    // A second call for the same context finds the first watch and adds none, or each suspension
    // would be handled twice. The key is part of the search, so another instance still gets its
    // own.
    if (caobfind(c, r.observers, &watch, &there) == 0 && there)
        return 0;
    return caobappend(c, r.observers, &watch);
}

// Enters the debugger at a stop. The scope is reset before event 1, so observers find it already
// reset; event 2 is sent only if each step between succeeded.
uint32_t deiinentry(ca_context *c, dei_instance *in)
{
    dep_session_context *cx = dep_cx(in->session);
    dea_context *ac = dea_of(in->session);
    depmsresetscope(c, static_cast<dep_stack_scope *>(cx->stack_scope));
    notify(c, in, 1, reinterpret_cast<uintptr_t>(in));
    // Null when the run stopped without an action as its reason; then only deacxenter runs between
    // the two events.
    if (dea_action *reason = ac->reason) {
        const uint32_t status = reason->kind == 0   ? deabpenter(c, reason)
                                : reason->kind == 1 ? deatrenter(c, reason)
                                : reason->kind == 5 ? deastenter(c, reason)
                                                    : 0;
        if (status)
            return status;
    }
    if (const uint32_t status = deacxenter(c, ac))
        return status;
    notify(c, in, 2, reinterpret_cast<uintptr_t>(in));
    return 0;
}

