// The trace file of a run and its timing statistics.
//
// States: inactive -> trc_start (active, header written, first write pending) -> lines
// collect in memory and go to the file 160 at a time (trc_flush_buffer) -> trc_close
// (flush, statistics when option 2, inactive). The file is opened and closed at every flush,
// so no handle is held between flushes; in replace mode only the first flush truncates.
// A file that cannot be opened ends tracing for the rest of the run (message 719).
//
// The connect target in the header is the user and database parts of the connect string;
// the password never reaches a trace line.
#include <sys/time.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "core.h"
#include "db.h"
#include "esv.h"
#include "run_context.h"
#include "sosd/sca_file.h"
#include "k25_messages.h"

namespace {

// Milliseconds counted within a period of 10,000 seconds. Reducing the seconds before multiplying
// keeps the result between 0 and 9,999,999, which fits 32 bits; the full count since 1970 would
// not.
int32_t system_now_ms()
{
    struct timeval tv;
    gettimeofday(&tv, nullptr);
    return static_cast<int32_t>((tv.tv_sec % 10000) * 1000 + tv.tv_usec / 1000);
}

// The one clock for all runs in the process, used for time stamps and for the statistics. Tests
// replace it through trc_set_clock.
trc_clock g_clock{system_now_ms, core_current_date_value};

// Records an internal error under a routine name and a step number, which together identify the
// place that failed. A run without an error frame of its own gets an empty temporary one, so
// callers need not check for it.
uint32_t frame(run_context *rc, const char *routine, int32_t step)
{
    errfr_frame local{};
    local.index = -1;
    return errfr_routine_frame(rc, rc->error_frame ? rc->error_frame : &local, nullptr, routine, 0, step);
}

std::string text_of(run_context *rc, int32_t number)
{
    return msg_text(rc, number);
}

// The sizes are compared first, so a word that merely begins with the other does not match, and
// the byte comparison can use one length for both. Case is ignored by the rules of the run's
// language.
bool words_equal(run_context *rc, const std::string &a, const std::string &b)
{
    return a.size() == b.size() &&
           esv_bytes_compare_nocase(a.data(), b.data(), a.size(), rc->ca->langp, &rc->ca->global) == 0;
}

// The single way into the pending buffer. Lines are dropped without an error while tracing is off.
// The run keeps its own copy of each line, which the flush or trc_settings_free releases.
uint32_t add_line(run_context *rc, const char *text, bool stamp)
{
    if (!trc_active(rc))
        return 0;
    trc_settings &t = *rc->trace;
    if (!t.file_name || !text)
        return frame(rc, "rxtwff", 1);
    // Room is made before the new line is added, so with a limit of 160 it is the 161st line that
    // writes the first 160.
    if (t.pending_count >= TRC_PENDING_MAX)
        if (uint32_t e = trc_flush_buffer(rc))
            return e;
    // A flush that could not open the file returns 0 but switches tracing off, so the state has to
    // be looked at again before the line is stored.
    if (!t.active)
        return 0;
    // The time stamp option is taken from the run that is current, if there is one, while the line
    // itself goes into the buffer of rc.
    run_context *current = run_current() ? run_current() : rc;
    std::string line;
    if (stamp && (trc_options(current) & TRC_OPT_TIMESTAMP)) {
        uint8_t today[7];
        g_clock.current_date(today);
        char when[16];
        // The text is taken by its returned length, giving 8 characters and then two blanks, as in
        // "09:05:07  ".
        line.assign(when, (size_t)core_date_to_text(today, "HH24:MI:SS", when, sizeof when));
        line += "  ";
    }
    line += text;
    char *copy = rmem_strdup(rc, line.c_str());
    if (!copy)
        return CAXNM_ERR_ALLOC;
    t.pending[t.pending_count++] = copy;
    return 0;
}

// Translates one option word into a bit by comparing it with the message texts 32461 to 32468, so
// the accepted words are those of the message file. Returns 0 when the word is known, or 716 after
// showing the message. Bits are added to those already set, so several words combine.
uint32_t add_option_word(run_context *rc, const char *word)
{
    for (int32_t n = 32461; n <= 32468; ++n) {
        std::string text = text_of(rc, n);
        if (text.empty())
            return frame(rc, "rxtgeto", 4);
        if (!words_equal(rc, text, word ? word : ""))
            continue;
        // For these program types the third word is reported with message 718 and then skipped.
        // Returning 0 lets trc_start go on with the remaining words.
        if (n == 32463 && (rc->program_type == 2 || rc->program_type == 5 || rc->program_type == 6 ||
                           rc->program_type == 7)) {
            errfr_frame f{};
            f.index = -1;
            errfr_set_code(rc, &f, 718);
            errfr_set_arg_text(rc, &f, 0, word);
            char out[1024];
            int32_t size = sizeof out;
            errfr_format(rc, &f, 1, out, &size);
            errfr_clear(rc, &f);
            err_emit_message(rc, out);
            return 0;
        }
        // The position follows the message number: 32463 - 32461 = 2 selects bit 4. The last
        // entry, 127, is the sum of the seven before it, so the eighth word switches on
        // everything.
        static const uint8_t bits[] = {1, 2, 4, 8, 16, 32, 64, 127};
        rc->trace->options = static_cast<uint8_t>(rc->trace->options | bits[n - 32461]);
        return 0;
    }
    errfr_frame f{};
    f.index = -1;
    errfr_set_code(rc, &f, 716);
    errfr_set_arg_text(rc, &f, 0, word);
    char out[1024];
    int32_t size = sizeof out;
    errfr_format(rc, &f, 1, out, &size);
    errfr_clear(rc, &f);
    err_emit_message(rc, out);
    return 716;
}

// User and database of the run's connect string, split from its shown form, in which every
// password (also one inside the database part) is already replaced.
// Before the run has logged on, its connect string is the one it was given to log on with.
void connect_target(run_context *rc, std::string *user, std::string *database)
{
    char shown[UPI_MAX_CONNECT + 1];
    const char *connect = rc->connect_string;
    if (!connect && rc->options && rc->options->userid)
        connect = rc->options->userid;
    // Hiding the password comes before splitting, so none of the parts produced below ever held
    // it. A run without any connect string gives empty parts.
    upi_redacted_connect(connect ? connect : "", shown, sizeof shown);
    char u[512], p[512], d[512];
    util_split_userid(shown, u, p, d, sizeof u);
    std::memset(p, 0, sizeof p);
    *user = u;
    *database = d;
    // These variables are consulted only when the connect string names no database. TWO_TASK is
    // first, and QUENDAL_SID is not read once a database has been found.
    for (const char *variable : {"TWO_TASK", "QUENDAL_SID"}) {
        if (!database->empty())
            break;
        char value[513];
        int n = core_config_get(nullptr, variable, std::strlen(variable), value, 512);
        if (n > 0)
            database->assign(value, static_cast<size_t>(n));
    }
}

// Joins the target into one comparable string. It must be built exactly as in write_connect_lines,
// which stores the value that trc_write_logon_header compares with this one. The newline keeps the
// two parts apart, so "ab" with "c" differs from "a" with "bc".
std::string header_target(run_context *rc)
{
    std::string user, database;
    connect_target(rc, &user, &database);
    return database + '\n' + user;
}

uint32_t write_connect_lines(run_context *rc)
{
    std::string user, database;
    connect_target(rc, &user, &database);
    // The old target is released before the new one is stored, since this runs again when the run
    // logs on somewhere else. Keeping the target first means that the next logon is compared with
    // the header now being written.
    rmem_free(rc, rc->trace->header_target);
    rc->trace->header_target = rmem_strdup(rc, (database + '\n' + user).c_str());
    uint32_t e = add_line(rc, (text_of(rc, 32002) + database).c_str(), false);
    if (!e)
        e = add_line(rc, (text_of(rc, 32003) + user).c_str(), false);
    // The empty line closes the header. Together with the title and report lines from
    // trc_write_header, this makes the five lines of a complete header.
    if (!e)
        e = add_line(rc, "", false);
    return e;
}

// Builds the part of a line before the object name: lead, one mark per nesting level, direction
// and kind. The flag missing is only ever set here, so the caller has to start it as false. A text
// that is absent still yields a line, which the caller must then discard.
std::string indent_prefix(run_context *rc, int32_t lead, int32_t enter_leave, const std::string &word,
                          bool *missing)
{
    std::string lead_text = text_of(rc, lead);
    std::string marks = text_of(rc, 32016);
    std::string direction = text_of(rc, enter_leave);
    if (lead_text.empty() || marks.empty() || direction.empty() || word.empty())
        *missing = true;
    std::string out = lead_text;
    // Deep nesting stops indenting at 79 marks, while the depth itself keeps counting so that
    // leaving still matches entering.
    int32_t depth = rc->trace->depth < 79 ? rc->trace->depth : 79;
    if (!marks.empty())
        out.append(static_cast<size_t>(depth), marks[0]);
    out += direction;
    out += word;
    return out;
}

// Any value other than TRC_ENTER counts as leaving. A leave without an enter stays at 0, which
// keeps the depth valid as a repeat count in indent_prefix.
void step_depth(run_context *rc, int32_t enter_leave)
{
    if (enter_leave == TRC_ENTER)
        ++rc->trace->depth;
    else if (rc->trace->depth > 0)
        --rc->trace->depth;
}

// "%2ld" hundredths print with a blank; the statistics show them as two digits.
std::string zero_fill(std::string line)
{
    // The blank is replaced only between a point and a digit, so " 1. 5 seconds" becomes " 1.05
    // seconds" while a blank after the end of a sentence stays. Starting at 1 and stopping one
    // short keeps both neighbours inside the string.
    for (size_t i = 1; i + 1 < line.size(); ++i)
        if (line[i] == ' ' && line[i - 1] == '.' && std::isdigit(static_cast<unsigned char>(line[i + 1])))
            line[i] = '0';
    return line;
}

} // namespace

void trc_set_clock(const trc_clock *clock)
{
    // The structure is copied, so the caller's clock need not outlive the call, although its
    // functions must. Null brings back the system clock.
    g_clock = clock ? *clock : trc_clock{system_now_ms, core_current_date_value};
}

int32_t stat_clock_ms(void)
{
    return g_clock.now_ms();
}

int32_t stat_timing_off(void)
{
    return 0;
}

// Calling it again keeps the existing settings, including lines still waiting. The raw memory is
// filled with initial values before the run gets to see it.
uint32_t trc_settings_create(run_context *rc)
{
    if (rc->trace)
        return 0;
    auto *t = static_cast<trc_settings *>(rmem_alloc(rc, sizeof(trc_settings)));
    if (!t)
        return CAXNM_ERR_ALLOC;
    *t = trc_settings{};
    rc->trace = t;
    return 0;
}

// Lines still waiting are released, not written. A run that wants them in the file has to call
// trc_close first.
void trc_settings_free(run_context *rc)
{
    trc_settings *t = rc->trace;
    if (!t)
        return;
    for (int32_t i = 0; i < t->pending_count; ++i)
        rmem_free(rc, t->pending[i]);
    rmem_free(rc, t->file_name);
    rmem_free(rc, t->header_target);
    rmem_free(rc, t);
    rc->trace = nullptr;
}

// Chooses the output file and the option bits from the run's options, then puts the header into
// the buffer. A trace file takes precedence over an error file, and that over a profile file;
// those not chosen still contribute their option bits. When none is given it returns 0 and tracing
// stays off. The file is not opened here, so a bad name shows up at the first flush.
uint32_t trc_start(run_context *rc)
{
    if (!rc->trace)
        return 0;
    trc_settings &t = *rc->trace;
    // A trace still running is closed first, which writes its waiting lines and clears its file
    // name and options before the new ones are set.
    if (t.active)
        if (uint32_t e = trc_close(rc))
            return e;
    const run_options *o = rc->options;
    if (!o || (!o->tracefile && !o->errfile && !o->profile))
        return 0;
    if (t.active)
        return frame(rc, "rxtsmod", 1);
    // This has to be set before the header is written, because add_line drops lines while tracing
    // is off.
    t.active = 1;
    if (o->tracefile) {
        if (t.file_name)
            return frame(rc, "rxtsfil", 2);
        if (!*o->tracefile)
            return frame(rc, "rxtsfil", 3);
        t.file_name = rmem_strdup(rc, o->tracefile);
        t.mode = o->tracemode && words_equal(rc, o->tracemode, text_of(rc, 32451)) ? TRC_MODE_REPLACE
                                                                                 : TRC_MODE_APPEND;
        t.first_write = 1;
        // With words given, the bits outside TRC_OPT_KEEP are cleared first and just the named
        // ones are added. An empty list counts as no list and switches on everything.
        if (o->traceopts && calpnitems(rc->ca, o->traceopts) > 0) {
            t.options &= TRC_OPT_KEEP;
            for (int32_t i = 0; i < calpnitems(rc->ca, o->traceopts); ++i) {
                auto *word = reinterpret_cast<const char *>(calpitem(rc->ca, o->traceopts, i));
                // An unknown word undoes the start: tracing goes off and the name is released. If
                // the name stayed set, the next start would stop at the check for a name already
                // present.
                if (uint32_t e = add_option_word(rc, word)) {
                    t.active = 0;
                    rmem_free(rc, t.file_name);
                    t.file_name = nullptr;
                    return e;
                }
            }
        } else {
            t.options |= TRC_OPT_ALL;
        }
        if (o->errfile)
            t.options |= TRC_OPT_ERR;
        if (o->profile)
            t.options |= TRC_OPT_PRF;
    } else {
        t.mode = TRC_MODE_APPEND;
        t.first_write = 1;
        if (o->errfile) {
            t.options |= TRC_OPT_ERR;
            if (o->profile)
                t.options |= TRC_OPT_PRF;
            t.file_name = rmem_strdup(rc, o->errfile);
        } else {
            t.options |= TRC_OPT_PRF;
            t.file_name = rmem_strdup(rc, o->profile);
        }
    }
    t.depth = 0;
    // Timing begins before the header is produced, so the elapsed time includes writing it.
    if (t.options & TRC_OPT_PRF)
        if (uint32_t e = trc_start_timing(rc))
            return e;
    return trc_write_header(rc);
}

// The order matters. The flush needs the file name and empties the buffer, and the statistics come
// after it, since they may be appended to the same file. The name is released last because
// stat_write_timing falls back to it when no profile file is set.
uint32_t trc_close(run_context *rc)
{
    if (!rc->trace)
        return 0;
    trc_settings &t = *rc->trace;
    trc_flush_buffer(rc);
    // False also when the flush has just failed to open the file. No statistics are written then,
    // and the name stays until trc_settings_free.
    if (t.active) {
        if (t.options & TRC_OPT_PRF)
            trc_stop_timing(rc);
        t.active = 0;
        t.options &= TRC_OPT_KEEP;
        rmem_free(rc, t.file_name);
        t.file_name = nullptr;
        rmem_free(rc, t.header_target);
        t.header_target = nullptr;
    }
    return 0;
}

uint32_t trc_write_header(run_context *rc)
{
    if (uint32_t e = add_line(rc, text_of(rc, 32000).c_str(), false))
        return e;
    // The title line is already in the buffer when another program type is turned away here.
    const int type = rc->program_type;
    if (!(type == 1 || type == 2 || type == 5 || type == 6 || type == 7))
        return frame(rc, "rxtfba", 6);
    // The report name given in the options comes first; otherwise the current module is asked
    // through the run's callback. With neither, the line holds just its label.
    std::string line = text_of(rc, 32001);
    if (rc->options && rc->options->report)
        line += rc->options->report;
    else if (rc->current_module && rc->module_name)
        line += rc->module_name(rc, rc->current_module);
    if (uint32_t e = add_line(rc, line.c_str(), false))
        return e;
    return write_connect_lines(rc);
}

// Writes a second header when the run logs on to another user or database, so the lines that
// follow can be assigned to the right one.
uint32_t trc_write_logon_header(run_context *rc)
{
    if (!trc_active(rc))
        return 0;
    if (!rc->trace->file_name)
        return frame(rc, "rxtflg", 3);
    // The run's first logon is to the database the trace's own header named already.
    if (rc->trace->header_target && header_target(rc) == rc->trace->header_target)
        return 0;
    if (uint32_t e = add_line(rc, text_of(rc, 32000).c_str(), false))
        return e;
    return write_connect_lines(rc);
}

uint32_t trc_write_message(run_context *rc, int32_t number, const char *text)
{
    if (!trc_active(rc))
        return 0;
    std::string line = text_of(rc, number);
    if (text)
        line += text;
    // The numbers 32000 to 32003 are the header texts, which carry no time stamp; every other
    // number gets one if the option is on.
    return add_line(rc, line.c_str(), !(number >= 32000 && number <= 32003));
}

// Appends the waiting lines to the file and empties the buffer. An empty buffer still opens the
// file, which creates it or, at the first flush in replace mode, clears it.
uint32_t trc_flush_buffer(run_context *rc)
{
    if (!trc_active(rc))
        return 0;
    trc_settings &t = *rc->trace;
    if (!t.file_name)
        return frame(rc, "rxtflbuf", 1);
    const bool truncate = t.first_write && t.mode == TRC_MODE_REPLACE;
    // The trace holds what the run did: only its user reads it, and a link planted at its
    // name is refused rather than followed to overwrite another file.
    FILE *file = util_open_own_output(t.file_name, truncate, 0600);
    // Cleared after the first attempt, whether or not it succeeded, so that a later flush cannot
    // truncate what an earlier one wrote.
    t.first_write = 0;
    if (!file) {
        // Tracing goes off before the message is reported, so a trace line attempted during the
        // report is dropped instead of starting another flush. The result is 0 because the run
        // itself is to continue.
        t.active = 0;
        for (int32_t i = 0; i < t.pending_count; ++i) {
            rmem_free(rc, t.pending[i]);
            t.pending[i] = nullptr;
        }
        t.pending_count = 0;
        run_context *current = run_current() ? run_current() : rc;
        err_set_message_arg(current, 0, t.file_name, 1);
        err_report_message(current, K25_TRACE_FILE_CANNOT_BE_OPENED_TRACING, nullptr);
        return 0;
    }
    for (int32_t i = 0; i < t.pending_count; ++i) {
        std::fputs(t.pending[i], file);
        std::fputc('\n', file);
        rmem_free(rc, t.pending[i]);
        t.pending[i] = nullptr;
    }
    t.pending_count = 0;
    std::fclose(file);
    return 0;
}

// The type decides how object is read: 32043 as a query, 32044 as a group and anything else as a
// layout object. A caller passing the wrong type would have the pointer read as the wrong
// structure. A null object is allowed and is shown with the replacement text 32400.
uint32_t trc_write_event(run_context *rc, const void *object, int32_t type, int32_t enter_leave)
{
    if (!trc_active(rc))
        return 0;
    // Types without a case keep their value as the message number. That is how 32043 and 32044
    // work, being the numbers of their own texts.
    int32_t kind = type;
    switch (type) {
    case 0: kind = 32032; break;
    case 2: kind = rc->formatter_mode_word == 1 ? 32039 : rc->formatter_mode_word == 3 ? 32040 : 32031; break;
    case 4: kind = 32034; break;
    case 5: kind = 32033; break;
    case 16: kind = 32037; break;
    case 17: kind = 32035; break;
    case 18: kind = 32038; break;
    default:
        if (type >= 6 && type <= 15)
            kind = 32036;
        break;
    }
    // Entry counts the new level in its own line; exit steps back before writing.
    const bool entering = enter_leave == TRC_ENTER;
    // Done before the texts are checked, so the nesting stays right even if this line ends in an
    // error.
    step_depth(rc, enter_leave);
    bool missing = false;
    std::string line = indent_prefix(rc, entering ? 32006 : 32007, enter_leave, text_of(rc, kind), &missing);
    if (missing)
        return frame(rc, "rxtg3m", 3);
    std::string name;
    if (type == 32043) {
        auto *q = static_cast<const rt_query *>(object);
        name = q && q->name ? q->name : "";
    } else if (type == 32044) {
        auto *g = static_cast<const rt_group *>(object);
        name = g && g->name ? g->name : "";
        // Only the entry line of a group shows its two counters.
        if (g && entering)
            name += text_of(rc, 32401) + std::to_string(g->counters[0]) + text_of(rc, 32402) +
                    std::to_string(g->counters[1]);
    } else {
        auto *o = static_cast<const fmt_object *>(object);
        name = o && o->name ? o->name : "";
        // Names of layout objects are cut at 80 characters; query names are not.
        if (type < 32043 && name.size() > 80)
            name.resize(80);
    }
    if (name.empty()) {
        name = text_of(rc, 32400);
        if (name.empty())
            return frame(rc, "rxtapo", 3);
    }
    line += name;
    return add_line(rc, line.c_str(), true);
}

uint32_t trc_write_program_unit(run_context *rc, const rt_program_unit *unit, int32_t enter_leave)
{
    if (!trc_active(rc))
        return 0;
    if (!unit)
        return frame(rc, "rxtpls", 4);
    const uint32_t f = unit->kind_flags;
    // The tests run from the strongest mark to the weakest and the first match wins: flags 68 (64
    // + 4) give 32080, 64 gives 32081, 16 gives 32082 and 2 or 3 give 32083. The lowest bit alone
    // changes nothing, so 0 and 1 both keep 32084.
    int32_t word = 32084;
    if (f & (4 | 8))
        word = 32080;
    else if (f >= 64)
        word = 32081;
    else if (f & (16 | 32))
        word = 32082;
    else if (f & ~1u)
        word = 32083;
    const bool entering = enter_leave == TRC_ENTER;
    step_depth(rc, enter_leave);
    bool missing = false;
    std::string line = indent_prefix(rc, entering ? 32008 : 32009, enter_leave, text_of(rc, word), &missing);
    std::string name = unit->name && *unit->name ? unit->name : text_of(rc, 13003);
    if (missing || name.empty())
        return frame(rc, "rxtpls", 5);
    return add_line(rc, (line + name).c_str(), true);
}

// Indents at the current depth without changing it, since a breakpoint lies inside a unit that was
// already entered. Only two kinds are distinguished here, by whether any flag besides the lowest
// bit is set.
uint32_t trc_write_breakpoint(run_context *rc, const rt_program_unit *unit)
{
    if (!trc_active(rc))
        return 0;
    if (!unit)
        return frame(rc, "rxtplb", 4);
    const int32_t word = (unit->kind_flags & ~1u) ? 32083 : 32084;
    std::string lead = text_of(rc, 32014);
    std::string marks = text_of(rc, 32016);
    std::string line = lead;
    if (!marks.empty())
        line.append(static_cast<size_t>(rc->trace->depth < 79 ? rc->trace->depth : 79), marks[0]);
    line += text_of(rc, 32015) + text_of(rc, word);
    std::string name = unit->name && *unit->name ? unit->name : text_of(rc, 13003);
    if (lead.empty() || name.empty())
        return frame(rc, "rxtplb", 5);
    return add_line(rc, (line + name).c_str(), true);
}

// Writes the statement text with a time stamp, then two heading lines and one line per column
// without stamps. A statement without columns ends after its text. Missing data is pushed on the
// error stack and returned as its code; lines added before the failure stay in the trace.
uint32_t trc_write_row(run_context *rc, const rt_query *query)
{
    if (!trc_active(rc))
        return 0;
    const trc_statement *s = query ? query->statement : nullptr;
    if (!s) {
        caxer0push(rc->ca, caxidencode("cavaa", 21));
        return caxercode(rc->ca);
    }
    if (!s->text) {
        caxer0push(rc->ca, caxidencode("cavaa", 22));
        return caxercode(rc->ca);
    }
    if (uint32_t e = add_line(rc, (text_of(rc, 32010) + s->text).c_str(), true))
        return e;
    if (s->column_count <= 0)
        return 0;
    if (uint32_t e = add_line(rc, text_of(rc, 32017).c_str(), false))
        return e;
    if (uint32_t e = add_line(rc, text_of(rc, 32018).c_str(), false))
        return e;
    for (int32_t i = 0; i < s->column_count; ++i) {
        const trc_row_column &c = s->columns[i];
        if (!c.name) {
            caxer0push(rc->ca, caxidencode("cavaa", 21));
            return caxercode(rc->ca);
        }
        std::string line(22, ' ');
        line += c.name;
        // The value starts at the 51st character; a longer name is overwritten by it.
        line.resize(50, ' ');
        // A null value is printed as the word NULL, which looks the same as a column holding that
        // text.
        line += c.value ? c.value : "NULL";
        if (uint32_t e = add_line(rc, line.c_str(), false))
            return e;
    }
    return 0;
}

// A question that can be answered with 1 just once per start: it clears the error bit it tests.
// Calling it merely to look therefore changes what the next caller gets.
int32_t trc_option_enabled(run_context *rc)
{
    if (trc_active(rc) && (rc->trace->options & TRC_OPT_ERR)) {
        rc->trace->options = static_cast<uint8_t>(rc->trace->options & ~TRC_OPT_ERR);
        return 1;
    }
    return 0;
}

// Resets the run's totals and start time if statistics are wanted, then passes the switch to each
// query's statement and clears its counters. Queries are visited also when timing is off, so that
// a switch left on from before is cleared. A query added to the list later is not covered until
// this is called again.
uint32_t trc_start_timing(run_context *rc)
{
    run_timing &m = rc->timing;
    m.on = 0;
    if (trc_options(rc) & TRC_OPT_PRF) {
        m = run_timing{};
        m.on = 1;
        m.start = stat_clock_ms();
    }
    ca_list *queries = rc->formatter_queries;
    for (int32_t i = 0; queries && i < calpnitems(rc->ca, queries); ++i) {
        auto *q = reinterpret_cast<rt_query *>(calpitem(rc->ca, queries, i));
        if (!q->statement) {
            caxer0push(rc->ca, caxidencode("cavaa", 21));
            return caxercode(rc->ca);
        }
        q->statement->timing_switch = m.on;
        for (int32_t &t : q->statement->operation_times)
            t = 0;
        q->statement->further_time = 0;
    }
    return 0;
}

// Adds up the counters of the queries and writes the statistics. The totals are added to, not set,
// so they rely on the reset in trc_start_timing; a second call without it would count each
// statement twice.
uint32_t trc_stop_timing(run_context *rc)
{
    run_timing &m = rc->timing;
    ca_list *queries = rc->formatter_queries;
    for (int32_t i = 0; queries && i < calpnitems(rc->ca, queries); ++i) {
        auto *q = reinterpret_cast<rt_query *>(calpitem(rc->ca, queries, i));
        // Queries that have no cursor or are marked as left out add nothing to the database time,
        // so whatever they took appears as report time.
        if (!q->has_cursor || q->left_out_of_statistics || !q->statement)
            continue;
        for (int32_t k = 0; k < STAT_OPERATIONS; ++k) {
            m.statement_total += q->statement->operation_times[k];
            m.operation_totals[k] += q->statement->operation_times[k];
        }
        m.second_total += q->statement->further_time;
    }
    return stat_write_timing(rc);
}

uint32_t stat_write_timing(run_context *rc)
{
    run_timing &m = rc->timing;
    const char *name = rc->options && rc->options->profile ? rc->options->profile : (rc->trace ? rc->trace->file_name : nullptr);
    // An empty profile name means that no statistics are wanted; it is turned into null and the
    // call ends without a message.
    if (name && !*name) {
        rc->options->profile = nullptr;
        return 0;
    }
    if (!name) {
        std::string word = text_of(rc, 10235);
        err_set_message_arg(rc, 0, word.c_str(), 1);
        err_report_message(rc, K25_NO_FILE_IS_GIVEN_FOR, nullptr);
        return 0;
    }
    // Opened for appending, because the name may be that of the trace file, whose lines were
    // written just before. If it cannot be opened, the statistics are left out and the result is
    // still 0.
    FILE *file = util_open_own_output(name, false, 0600);
    if (!file)
        return 0;
    const long e = stat_clock_ms() - m.start;
    // Database time is the sum of the statement operations and the further time. What remains of
    // the elapsed time is counted as report time: 1234 - 305 = 929 ms.
    const long d = static_cast<long>(m.statement_total) + m.second_total;
    const long r = e - d;
    m.report_time = static_cast<int32_t>(r);
    m.database_time = static_cast<int32_t>(d);
    const std::string unit = text_of(rc, 26325);
    char line[1024];
    // Each line passes through zero_fill, since the formats print hundredths with a leading blank.
    auto put = [&](const char *text) { std::fputs(zero_fill(text).c_str(), file); };
    auto amount = [&](const char *format, int32_t label, long ms) {
        // Milliseconds are split into seconds and hundredths by cutting: 1234 gives 1 and 23.
        std::snprintf(line, sizeof line, format, text_of(rc, label).c_str(), ms / 1000, (ms % 1000) / 10,
                      unit.c_str());
        put(line);
    };
    auto share = [&](long ms) {
        // Whole percent first, then hundredths from the remainder: for 305 of 1234 ms, 30500 /
        // 1234 is 24 remainder 884, and 88400 / 1234 is 71, giving 24.71. An elapsed time of 0
        // gives 0.00 instead of a division by zero.
        long whole = e ? 100 * ms / e : 0;
        long part = e ? (100 * ms % e) * 100 / e : 0;
        std::snprintf(line, sizeof line, " (%2ld.%2ld%% %s)\n", whole, part, text_of(rc, 26326).c_str());
        put(line);
    };
    std::snprintf(line, sizeof line, "\n\t\t\t%s", text_of(rc, 26321).c_str());
    put(line);
    std::snprintf(line, sizeof line, "\n\t\t\t%s", text_of(rc, 26322).c_str());
    put(line);
    std::snprintf(line, sizeof line, "\n\t\t\t%s\n", text_of(rc, 26321).c_str());
    put(line);
    amount("\n             %s %7ld.%2ld %s\n", 26323, e);
    amount("\n%s %7ld.%2ld %s", 26324, r);
    share(r);
    amount("\n%s %7ld.%2ld %s", 26327, d);
    share(d);
    amount("\n%s %7ld.%2ld %s", 26328, m.statement_total);
    amount("\n%s %7ld.%2ld %s\n", 26329, m.second_total);
    std::snprintf(line, sizeof line, "\n%s N/A\n\n", text_of(rc, 26330).c_str());
    put(line);
    std::fclose(file);
    m.on = 0;
    return 0;
}
