// The start of the report runner: the command-line splitter of a whole command-line text,
// the choice of the service the first argument may name, the run service itself, and the
// program's main function.
//
// A start that fails exits with 1, so that scripts see it; the argument vector has 64 slots
// and a longer command line is refused rather than cut. The passwords of the process's own
// arguments are blanked first thing, the run keeping a copy, so that process listings never
// show them.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "db.h"
#include "langsupport.h"
#include "runctl.h"
#include "run_context.h"
#include "sosd/sca_leftovers.h"
#include "win.h"
#include "win_font.h"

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

namespace {

// The report server's engine worker: the runner serves it as one engine of the multi-tier
// server, which it reaches through the report client services. Those services are not part of
// this system, so the worker cannot connect and the service fails.
int32_t eng_service_main(snnl_manager_vector *, void *, int32_t, int32_t, char **)
{
    std::fprintf(stderr, "brisolt: the report server's engine worker is not part of this program.\n");
    return 3;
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
        std::fprintf(stderr, "KVX-0001: Unable to initialize message subsystem.\n");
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
        std::snprintf(cancelled, sizeof cancelled, "KVX-%04d: %s", 99, msg_text(rc, 99));
        scab_leftover_signals(cancelled, RUN_LOG_FILE_NAME);
        const int32_t code = run_batch(rc);
        if (code != 0) {
            show_messages(rc);
            tell_host(rc, code, false);
        }
        result = code != 0 ? 1 : 0;
    } else {
        // The interactive main window is not part of this program: only batch runs here.
        err_report_message(rc, 78, nullptr);
        show_messages(rc);
        tell_host(rc, 78, true);
    }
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

namespace {

// The process's arguments as they were, copied by blank_at_start before it blanked their
// passwords. Process-wide as the arguments themselves; written once before any library is
// initialised and only read afterwards.
int g_start_argc = 0;
char **g_start_argv = nullptr;
char **g_start_copy = nullptr;

// Runs from the program's pre-initialisation array: after the dynamic loader has mapped the
// libraries and before any of their initialisers or main, so that the passwords leave
// /proc/PID/cmdline as early as a process can reach them. Only the C library's allocator and
// string copies are used, since nothing else is initialised yet.
void blank_at_start(int argc, char **argv, char **)
{
    if (argc <= 0 || !argv)
        return;
    auto **copy = static_cast<char **>(std::calloc(size_t(argc) + 1, sizeof(char *)));
    if (!copy)
        return;
    for (int i = 0; i < argc; ++i)
        if (!(copy[i] = strdup(argv[i] ? argv[i] : "")))
            return;
    g_start_copy = copy;
    g_start_argv = argv;
    g_start_argc = argc;
    blank_password_arguments(argc, argv);
}

__attribute__((section(".preinit_array"), used)) void (*const kBlankAtStart)(int, char **, char **) = blank_at_start;

} // namespace

int32_t brisolt_main(int argc, char **argv, const run_program_services *program)
{
    // The run works on a copy of its arguments; the process's own, which /proc/PID/cmdline
    // and ps show, have lost their passwords before main (blank_at_start), or lose them now
    // when this is called with another vector.
    std::vector<std::string> own =
        argv == g_start_argv && argc == g_start_argc ? std::vector<std::string>(g_start_copy, g_start_copy + argc)
                                                     : std::vector<std::string>(argv, argv + argc);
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
    win_font_prepare();
    const char *service = svc_select_service(&count, &vector);
    const int32_t result = svc_start_session(service, count, vector, program);
    if (test_run)
        win_post_broadcast(win_register_message(kTestExitMessage), kTestExitWord, 0);
    return result;
}
