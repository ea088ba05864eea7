// The start of the report runner: the command-line splitter of a whole command-line text,
// the choice of the service the first argument may name, the run service itself, and the
// program's main function.
//
// A start that fails exits with 1, so that scripts see it; the argument vector has 64 slots
// and a longer command line is refused rather than cut. The passwords of the process's own
// arguments are blanked first thing, the run keeping a copy, so that process listings never
// show them.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

#include <ctime>

#include "blank_at_start.h"
#include "db.h"
#include "mospren.h"
#include "langsupport.h"
#include "runctl.h"
#include "run_context.h"
#include "sosd/sca_leftovers.h"
#include "win.h"
#include "win_font.h"
#include "k25_messages.h"

namespace {

const char *const kDefaultService = "zqn_ym20_runw";
const char *const kEngineService = "zqn_ym20_3tng";
// The first word of a test run's command line, taken off before anything reads the line; the
// run's end is then broadcast to the test driver's windows.
const char *const kTestWord = "zqntst";
const char *const kTestExitMessage = "WM_QUENDAL_EXIT_ZQNTST";
constexpr uintptr_t kTestExitWord = 0xDDDD;
constexpr int kMessageQueueSize = 96;

// The toolkit's message file with its messages loaded, or none when it cannot be read.
ls_msgfile *fatal_msg_open(ls_env *env)
{
    int status = 0;
    ls_msgfile *file = ls_msg_open("ZM23", "uiw", ls_env_default_handle(env), env, &status, nullptr);
    if (file && ls_msg_load(file) != 0) {
        ls_msg_close(file);
        return nullptr;
    }
    return file;
}

void fatal_msg_close(ls_msgfile *file)
{
    ls_msg_close(file);
}

// Message N of an open message file, or "" when it cannot be read.
std::string fatal_msg_text(ls_msgfile *file, uint32_t number)
{
    const char *found = ls_msg_text(file, number, nullptr);
    return found ? found : "";
}

// The host's message callback of a command-line run: the terminal's standard error.
void show_messages(run_context *rc)
{
    for (int32_t i = 0; rc->message_list && i < calpnitems(rc->ca, rc->message_list); ++i)
        std::fprintf(stderr, "%s\n", reinterpret_cast<const char *>(calpitem(rc->ca, rc->message_list, i)));
    std::fflush(stderr);
}

// The run's messages handed to the host that started it (every one, or the last only).
void tell_host(run_context *rc, int32_t code, bool last_only)
{
    std::vector<const char *> texts;
    const int32_t count = rc->message_list ? calpnitems(rc->ca, rc->message_list) : 0;
    for (int32_t i = last_only && count > 0 ? count - 1 : 0; i < count; ++i)
        texts.push_back(reinterpret_cast<const char *>(calpitem(rc->ca, rc->message_list, i)));
    svc_tell_host(rc, code, int32_t(texts.size()), texts.data());
}

// The userid argument: keyword form anywhere, or the second value given without keywords
// before the first keyword=value pair.
void blank_password_arguments(int32_t argc, char **argv)
{
    const size_t keyword = std::strlen("userid=");
    int32_t positional = 0;
    bool pairs = false;
    for (int32_t i = 1; i < argc; ++i) {
        char *arg = argv[i];
        if (strncasecmp(arg, "userid=", keyword) == 0) {
            upi_blank_passwords(arg + keyword);
            pairs = true;
        } else if (std::strchr(arg, '=')) {
            pairs = true;
        } else if (!pairs && ++positional == 2) {
            upi_blank_passwords(arg);
        }
    }
}

} // namespace

int32_t svc_split_command_line(char *line, char **argv, int32_t first, int32_t slots)
{
    int32_t count = first;
    char *in = line;
    while (*in) {
        while (*in == ' ' || *in == '\t')
            ++in;
        if (!*in)
            break;
        if (count >= slots)
            return -1;
        char *out = in;
        argv[count++] = out;
        bool quoted = false;
        while (*in && (quoted || (*in != ' ' && *in != '\t'))) {
            if (*in == '\\') {
                size_t backslashes = 0;
                while (in[backslashes] == '\\')
                    ++backslashes;
                if (in[backslashes] == '"') {
                    for (size_t k = 0; k < backslashes / 2; ++k)
                        *out++ = '\\';
                    in += backslashes;
                    if (backslashes % 2) {
                        *out++ = '"';
                        ++in;
                    }
                } else {
                    for (size_t k = 0; k < backslashes; ++k)
                        *out++ = *in++;
                }
                continue;
            }
            if (*in == '"') {
                quoted = !quoted;
                ++in;
                continue;
            }
            *out++ = *in++;
        }
        const bool more = *in != '\0';
        if (more)
            ++in;
        *out = '\0';
    }
    return count;
}

// The cache file of a job: "%.8ld.ext" from the process and job ids, made exclusively so that
// no other job's file is ever taken over; a name already in use gives way to a fresh one.
std::string eng_make_cache_file(const std::string &directory, int32_t job, const char *extension)
{
    uint32_t number = (static_cast<uint32_t>(getpid() & 0x7fff) << 11) + (static_cast<uint32_t>(job) & 0x7ff);
    number = ((number * 0xd1c98fu) & 0x3ffffffu) ^ 0x697637u;
    char name[32];
    std::snprintf(name, sizeof name, "%.8ld.%s", static_cast<long>(number), extension);
    std::string path = directory + "/" + name;
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        std::string pattern = directory + "/rXXXXXX";
        fd = mkstemp(pattern.data());
        if (fd < 0)
            return std::string();
        path = pattern;
    }
    close(fd);
    return path;
}

bool eng_status_due(const eng_stamp &a, const eng_stamp &b)
{
    // Elapsed seconds between the stamps, so that a report at 12:00:58 is not due at 12:01:02.
    auto seconds = [](const eng_stamp &s) {
        tm parts{};
        parts.tm_year = s.year - 1900;
        parts.tm_mon = s.month - 1;
        parts.tm_mday = s.day;
        parts.tm_hour = s.hour;
        parts.tm_min = s.minute;
        parts.tm_sec = s.second;
        return static_cast<int64_t>(timegm(&parts));
    };
    return seconds(b) - seconds(a) > 5;
}

namespace {

// ---- The multi-tier engine worker -------------------------------------------------------
//
// The report server starts the runner as one of its engines ("brisolt zqn_ym20_3tng SERVER
// [ENGINE]"): it connects to the server as an engine and runs one command after another as a
// batch report into the server's cache, reporting progress, the destination and every output
// file, until the server sends no command or the engine's life is used up. The database
// connection stays from job to job while the USERID stays the same, rolled back in between.

struct eng_job_record {
    run_context *engine = nullptr;  // the engine's own run (configuration, message texts)
    eng_server_config config{};
    yulct_context *client = nullptr;
    int32_t slot = -1;
    run_context *logon = nullptr;  // the kept logon (its own run context)
    std::string logon_userid;
    int32_t status[4] = {};        // status, detail, (text), progress value
    bool progress_set = false;
    eng_stamp last{};
};

eng_stamp eng_now()
{
    const time_t t = std::time(nullptr);
    tm parts{};
    localtime_r(&t, &parts);
    return eng_stamp{static_cast<int16_t>(parts.tm_year + 1900), static_cast<uint8_t>(parts.tm_mon + 1),
                     static_cast<uint8_t>(parts.tm_mday), static_cast<uint8_t>(parts.tm_hour),
                     static_cast<uint8_t>(parts.tm_min), static_cast<uint8_t>(parts.tm_sec)};
}

eng_job_record *job_of(run_context *rc)
{
    return static_cast<eng_job_record *>(rc->cancel_data);
}

int32_t send_status(eng_job_record *job, const char *text, uint32_t bytes)
{
    return yulctst_RunStatus(job->client, job->slot, job->status[0], job->status[1], text, bytes) == YULCT_CANCELLED;
}

int32_t eng_cancel_check(run_context *rc)
{
    eng_job_record *job = job_of(rc);
    if (rc->cancel_state == 2) {
        caxer0push(rc->ca, 99);
        return 99;
    }
    if (!job || !job->progress_set)
        return 0;
    const eng_stamp now = eng_now();
    if (!eng_status_due(job->last, now))
        return 0;
    if (send_status(job, nullptr, 0)) {
        rc->cancel_state = 2;
        caxer0push(rc->ca, 99);
        return 99;
    }
    job->last = now;
    return 0;
}

void eng_progress(run_context *rc, int32_t detail, int32_t value)
{
    eng_job_record *job = job_of(rc);
    if (!job)
        return;
    if (detail == 0) {
        job->status[3] = value;
        job->progress_set = true;
        return;
    }
    // The steps of the report's triggers and an interrupt are the status window's, not the
    // server's job status.
    if (detail < -1)
        return;
    job->status[0] = 3;
    job->status[1] = detail;
    if (send_status(job, nullptr, rc->output_total))
        rc->cancel_state = 2;
    job->last = eng_now();
}

int32_t eng_add_cache_file(run_context *rc, const char *path)
{
    eng_job_record *job = job_of(rc);
    if (!job)
        return 0;
    const char *name = std::strrchr(path, '/');
    const char *back = std::strrchr(path, '\\');
    if (back && (!name || back > name))
        name = back;
    name = name ? name + 1 : path;
    if (yulctas_AddCacheFile(job->client, job->slot, name, rc->output_total) == YULCT_CANCELLED) {
        rc->cancel_state = 2;
        caxer0push(rc->ca, 99);
        return 99;
    }
    return 0;
}

void eng_clear_callbacks(run_context *rc)
{
    rc->cancel_check = nullptr;
    rc->progress = nullptr;
    rc->output_file = nullptr;
    rc->cancel_data = nullptr;
}

void drop_logon(eng_job_record *job)
{
    if (job->logon)
        run_cleanup(job->logon, nullptr, 0);
    job->logon = nullptr;
    std::fill(job->logon_userid.begin(), job->logon_userid.end(), '\0');
    job->logon_userid.clear();
}

std::string collected_messages(run_context *rc)
{
    std::string text;
    while (rc && rc->message_list && calpnitems(rc->ca, rc->message_list) > 0) {
        auto *m = reinterpret_cast<char *>(calpitem(rc->ca, rc->message_list, 0));
        calpdelete(rc->ca, rc->message_list, 0);
        text += m;
        text += "\n";
        rmem_free(rc, m);
    }
    return text;
}

// A kept logon for the USERID: the same one rolled back, or a fresh one.
run_context *eng_logon(eng_job_record *job, const std::string &userid, std::string *failure)
{
    if (job->logon && job->logon_userid == userid &&
        upidss(static_cast<upi_logon_area *>(job->logon->database)) == 0)
        return job->logon;
    drop_logon(job);
    char empty[] = "";
    char *line[] = {empty};
    run_context *rc = nullptr;
    const bool ready = run_init(nullptr, nullptr, RUN_TYPE_SERVER, 1, nullptr, 0, 0, line, &rc) != 0;
    if (ready)
        rc->program = job->engine->program;
    if (!ready || !fe_logon(rc, userid.c_str()) || !rc->database) {
        // The logon's own message names the database's reason.
        *failure = collected_messages(rc);
        run_cleanup(rc, nullptr, 0);
        return nullptr;
    }
    job->logon = rc;
    job->logon_userid = userid;
    return rc;
}

// Runs a parsed command's report into the server's cache (or its own destination), with the
// progress, cancel and file callbacks installed for the output: 0 or a message number.
int32_t eng_run_job_report(eng_job_record *job, run_context *rc, int32_t id)
{
    int32_t result = 0;
    std::string cache_path;
    run_options *o = rc->options;
    const bool character = o->mode == 22042;
    const char *format = o->desformat ? o->desformat : "";
    const int32_t kind = character ? 1 : strcasecmp(format, "HTML") == 0 ? 2 : strcasecmp(format, "PDF") == 0 ? 3 : 4;
    static const char *const extensions[] = {"txt", "htm", "pdf", "out"};
    int32_t destination = 4;
    if (o->destype == 22052)
        destination = 1;
    else if (o->destype == 22053)
        destination = 2;
    else if (o->destype == 22055)
        destination = 3;
    const std::string cache = job->config.cachedir ? job->config.cachedir : ".";
    // The cache destination always has an output name in the cache; the others only when the
    // command asks for one with MODULE.
    if (destination == 4 || (o->module && *o->module)) {
        cache_path = eng_make_cache_file(cache, id, extensions[kind - 1]);
        if (cache_path.empty())
            result = 189;
    }
    const char *slash = std::strrchr(cache_path.c_str(), '/');
    const std::string output_name = slash ? slash + 1 : cache_path;
    if (!result && yulctud_JobDestUpdate(job->client, job->slot, kind, destination,
                                         destination == 4 ? nullptr : o->desname, output_name.c_str()) ==
                       YULCT_CANCELLED)
        result = 99;
    if (!result) {
        if (destination == 4) {
            rmem_free(rc, const_cast<char *>(o->desname));
            o->desname = rmem_strdup(rc, cache_path.c_str());
            o->destype = 22052;
        }
        rc->cancel_data = job;
        rc->cancel_check = eng_cancel_check;
        rc->progress = eng_progress;
        rc->output_file = cache_path.empty() ? nullptr : eng_add_cache_file;
        job->last = eng_now();
        result = run_report(rc);
        eng_clear_callbacks(rc);
    }
    return result;
}

void eng_run_job(eng_job_record *job, const char *line, int32_t id)
{
    job->status[0] = 3;
    job->status[1] = 0;
    job->status[3] = 0;
    job->progress_set = false;
    // The job's line is read by the runner's own parser, as the runner's command line is:
    // a value between quotes stays one value whatever it holds, so what a client quoted
    // reaches the run unchanged.
    std::string userid;
    int32_t result = cmdl_run_request_userid(job->engine->ca, line, &userid) ? 159 : 0;
    std::string messages;
    run_context *logon = result || userid.empty() ? nullptr : eng_logon(job, userid, &messages);
    if (!result && userid.empty())
        result = 504;
    else if (!result && !logon)
        result = 501;
    std::fill(userid.begin(), userid.end(), '\0');
    std::string text = line;
    run_context *rc = nullptr;
    if (!result) {
        char *whole[] = {text.data()};
        if (!run_init(nullptr, nullptr, RUN_TYPE_ENGINE, 1, logon, RUN_SHARE_CONNECTION | RUN_SHARE_TOOLKIT, 0,
                      whole, &rc))
            result = 159;
        else if (!rc->options || !rc->options->report)
            result = 503;
        else if (rc->options->destype == 22051 || rc->options->destype == 22056)
            result = 188;
    }
    if (!result)
        result = eng_run_job_report(job, rc, id);
    std::fill(text.begin(), text.end(), '\0');
    job->status[0] = result ? 5 : 4;
    messages += collected_messages(rc);
    if (result && messages.empty()) {
        char formatted[512];
        std::snprintf(formatted, sizeof formatted, "KVX-%04d: %s", result, msg_text(job->engine, result));
        messages = formatted;
    }
    yulctst_RunStatus(job->client, job->slot, job->status[0], result, messages.empty() ? nullptr : messages.c_str(),
                      result ? 0 : (rc ? rc->output_size : 0));
    if (rc)
        run_cleanup(rc, logon, RUN_SHARE_CONNECTION | RUN_SHARE_TOOLKIT);
}

int32_t eng_service_main(snnl_manager_vector *host, void *, int32_t mode, int32_t argc, char **argv)
{
    if (mode != 0 || argc < 2 || !argv[1] || !*argv[1])
        return 3;
    const char *server = argv[1];
    const char *engine_name = argc >= 3 ? argv[2] : "";
    eng_job_record job;
    char empty[] = "";
    char *line[] = {empty};
    if (!run_init(host, nullptr, RUN_TYPE_ENGINE, 1, nullptr, 0, 0, line, &job.engine)) {
        run_cleanup(job.engine, nullptr, RUN_LOG_ALWAYS);
        return 3;
    }
    win_use_headless();
    char directory[256];
    int length = 0;
    const char home[] = "%YM25%/server";
    if (upifnx(nullptr, home, sizeof home - 1, directory, sizeof directory, &length) != 0 ||
        eng_read_server_config(job.engine->ca, server, directory, &job.config) != 0) {
        run_cleanup(job.engine, nullptr, RUN_LOG_ALWAYS);
        return 3;
    }
    yulct_create_parameters p;
    p.flags = 1 | 2;
    p.kind = 2;
    p.environment = job.engine->ca;
    int32_t result = 3;
    if (yulctcr_Create(&p, &job.client) == 0 && yulctce_EngineConnect(job.client, server, engine_name, &job.slot) == 0) {
        const uint32_t life = job.config.englife ? job.config.englife : 200;
        for (uint32_t n = 0; n < life; ++n) {
            const char *command = nullptr;
            int32_t id = 0;
            if (yulctgc_GetCommand(job.client, job.slot, &command, &id) != 0 || !command || !*command)
                break;
            const std::string copy = command;
            eng_run_job(&job, copy.c_str(), id);
        }
        yulctdi_Disconnect(job.client, job.slot);
        result = 0;
    } else {
        std::fprintf(stderr, "brisolt: the engine worker cannot connect to the report server %s.\n", server);
    }
    yulctde_Destroy(job.client);
    drop_logon(&job);
    eng_free_server_config(job.engine->ca, &job.config);
    run_cleanup(job.engine, nullptr, result ? uint32_t{RUN_LOG_ALWAYS} : 0u);
    return result;
}

// The runner's service table: tools integration's own entries first, then the run service,
// the services other programs serve for it, and the engine worker's row (chosen by argument 1).
const snnl_service_row kServiceTable[] = {
    {"nnitini", reinterpret_cast<snnl_entry>(&nnitini), "", 1, 0},
    {"nnmsini", reinterpret_cast<snnl_entry>(&nnmsini), "", 1, 0},
    {kDefaultService, &runw_service_entry, "", 1, 0},
    {"zqn_ym20_run", nullptr, "cardovix", 2, 0},
    {"zqn_zb20_batch", nullptr, "zb20batch", 2, 0},
    {kEngineService, &eng_service_main, nullptr, 1, 0},
    {nullptr, nullptr, "", 0, 0},
};

} // namespace

const char *svc_select_service(int32_t *argc, char ***argv)
{
    // Only a row without an alias program may be chosen by the first argument.
    if (*argc >= 2)
        for (const snnl_service_row *row = kServiceTable; row->name; ++row)
            if (!row->alias && std::strcmp((*argv)[1], row->name) == 0) {
                ++*argv;
                --*argc;
                return row->name;
            }
    return kDefaultService;
}

int32_t svc_start_session(const char *service, int32_t argc, char **argv, const run_program_services *program)
{
    snnl_session_context context;
    snnl_session_record record;
    snnl_interface_record interface;
    ssnnslsini(&record, &context, kServiceTable);
    record.program = program;
    if (const int32_t status = snnslsgif(&record, &interface, 0))
        return status;
    if (!service)
        return 1;
    snnxpcsfc(&record, nullptr, 1);
    argv[0] = const_cast<char *>(service);
    return snnlslmai(&record, &interface, argc, argv) == 0 ? 0 : 1;
}

int32_t runw_service_entry(snnl_manager_vector *host, void *, int32_t mode, int32_t argc, char **argv)
{
    if (mode != 0)
        return 3;
    // The context word tools integration passes is the process's own slot (an interface keeps
    // its record there), never a service block: the run takes its block from the host.
    return runw_run_service(host, nullptr, argc, argv) != 0 ? 3 : 0;
}

int32_t runw_run_service(snnl_manager_vector *host, svc_service_block *block, int32_t argc, char **argv)
{
    run_context *rc = nullptr;
    const int32_t ready = run_init(host, block, RUN_TYPE_RUNTIME, 1, nullptr, 0, argc, argv, &rc);
    blank_password_arguments(argc, argv);
    if (!rc) {
        // The message facility itself could not start; its text is fixed in the program.
        msg_print_init_failure();
        return 1;
    }
    int32_t result = 1;
    uint32_t flags = 0;
    if (!ready) {
        show_messages(rc);
        flags = RUN_LOG_ALWAYS;
    } else if (rc->options->batch != 0) {
        // A batch run shows no window, so it never opens the display, even with DISPLAY set.
        win_use_headless();
        // A stopping signal ends the run: its temporary and partial files go, and the run log
        // says it was cancelled.
        char cancelled[512];
        std::snprintf(cancelled, sizeof cancelled, "KVX-%04d: %s", 99, msg_text(rc, K25_RUN_WAS_CANCELLED));
        scab_leftover_signals(cancelled, RUN_LOG_FILE_NAME);
        // The runner's process ends with its run in batch; a nested run has a context of its own.
        rc->ends_process = 1;
        const int32_t code = run_batch(rc);
        if (code != 0) {
            show_messages(rc);
            tell_host(rc, code, false);
        } else if (isatty(STDERR_FILENO)) {
            // Someone at the terminal learns what a good run had to say (where the printer's
            // job went, a character no font holds) without opening the run log.
            show_messages(rc);
        }
        result = code != 0 ? 1 : 0;
    } else if (rc->shell_main && !(rc->options->report && *rc->options->report)) {
        // Without a report the user works in the interactive shell until leaving it; with no
        // display nobody could, and the program would wait for ever.
        char why[256] = "";
        if (win_display_reachable(why, sizeof why) < 0) {
            run_report_no_display(rc, why);
            tell_host(rc, 3000, true);
        } else {
            run_interactive_main(rc);
            result = 0;
        }
    } else if (rc->options->report && rc->program && rc->program->dispatch) {
        // A run of one report not in batch shows its windows: the status window while it
        // runs, and the previewer for the screen and preview destinations. The display is
        // chosen before any window, so that a screen run without one says why once (run_report).
        char why[256];
        win_display_reachable(why, sizeof why);
        rc->status_window_wanted = 1;
        const int32_t code = run_batch(rc);
        if (code != 0)
            tell_host(rc, code, false);
        result = code != 0 ? 1 : 0;
    } else {
        // The interactive main window is not part of this program: a run not in batch needs
        // a report and the program's run windows.
        err_report_message(rc, K25_REPORT_CAN_RUN_HERE_ONLY_IN, nullptr);
        tell_host(rc, 78, true);
    }
    // Outside batch the clean-up writes the run's messages to the terminal; showing them here
    // as well would print each one twice.
    run_cleanup(rc, nullptr, flags);
    return result;
}

int32_t fatal_startup_box(int32_t number)
{
    const char *built_in = number == 900 ? "Unable to allocate application stack."
                           : number == 901 ? "Unable to allocate message queue"
                                           : nullptr;
    if (!built_in)
        return 1;
    std::string text, caption;
    char setting[256];
    if (ls_default_setting(setting, sizeof setting) != 0)
        std::strcpy(setting, "AMERICAN_AMERICA.US7ASCII");
    if (auto *env = static_cast<ls_env *>(std::calloc(1, ls_env_size()))) {
        if (ls_env_init(env, setting) == 0) {
            if (ls_msgfile *file = fatal_msg_open(env)) {
                text = fatal_msg_text(file, static_cast<uint32_t>(number));
                caption = text.empty() ? "" : fatal_msg_text(file, 902);
                fatal_msg_close(file);
            }
            ls_env_end(env);
        }
        std::free(env);
    }
    // Without a display the box is its text on standard error, taken at once as the alert
    // stand-in takes a box with the one OK button.
    const bool from_file = !text.empty() && !caption.empty();
    std::fprintf(stderr, "%s: %s\n", from_file ? caption.c_str() : "Fatal Error", from_file ? text.c_str() : built_in);
    std::fflush(stderr);
    return from_file ? 0 : 1;
}

// The passwords leave /proc/PID/cmdline before any library is initialised; the run reads the
// arguments as they were.
UPI_BLANK_AT_START(blank_password_arguments)

int32_t brisolt_main(int argc, char **argv, const run_program_services *program)
{
    // The run works on a copy of its arguments; the process's own, which /proc/PID/cmdline
    // and ps show, have lost their passwords before main (UPI_BLANK_AT_START), or lose them now
    // when this is called with another vector.
    char **started = upi_start_arguments(argc, argv);
    std::vector<std::string> own(started, started + argc);
    blank_password_arguments(argc, argv);
    std::vector<char *> copy;
    for (std::string &arg : own)
        copy.push_back(arg.data());
    copy.push_back(nullptr);
    argv = copy.data();
    if (argc > SVC_MAX_ARGS) {
        std::fprintf(stderr, "brisolt: at most %d arguments are taken; %d were given.\n", SVC_MAX_ARGS - 1,
                     argc - 1);
        return 1;
    }
    int32_t count = argc;
    char **vector = argv;
    // The test word alone as the first argument marks a test run and is taken off the line.
    const bool test_run = count >= 2 && std::strcmp(vector[1], kTestWord) == 0;
    if (test_run) {
        vector[1] = vector[0];
        ++vector;
        --count;
    }
    int size = kMessageQueueSize;
    while (size > 0 && !win_set_message_queue(size))
        --size;
    if (size == 0) {
        fatal_startup_box(901);
        return 1;
    }
    // The font configuration is read while the run opens its report; its output waits for it.
    // That thread reads the environment, so the run's search variables are set before it.
    ls_settle_home();
    win_font_prepare();
    const char *service = svc_select_service(&count, &vector);
    const int32_t result = svc_start_session(service, count, vector, program);
    if (test_run)
        win_post_broadcast(win_register_message(kTestExitMessage), kTestExitWord, 0);
    return result;
}
