// The start of the report runner: the command-line splitter of a whole command-line text,
// the choice of the service the first argument may name, the run service itself, and the
// program's main function.
//
// A start that fails exits with 1, so that scripts see it; the argument vector has 64 slots
// and a longer command line is refused rather than cut. The runner's own password argument
// is blanked once the run holds its copy, so that process listings never show it.
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "runctl.h"

namespace {

const char *const kDefaultService = "zqn_ym20_runw";
const char *const kEngineService = "zqn_ym20_3tng";

// The host's message callback of a command-line run: the terminal's standard error.
void show_messages(run_context *rc)
{
    for (int32_t i = 0; rc->message_list && i < calpnitems(rc->ca, rc->message_list); ++i)
        std::fprintf(stderr, "%s\n", reinterpret_cast<const char *>(calpitem(rc->ca, rc->message_list, i)));
    std::fflush(stderr);
}

// Overwrites the password part of a connect string in place ("user/password@db"). Only a
// "/" before the "@" starts a password: the database part may be a path.
void blank_password(char *connect)
{
    char *slash = std::strchr(connect, '/');
    const char *at = std::strchr(connect, '@');
    if (!slash || (at && slash > at))
        return;
    for (char *p = slash + 1; *p && *p != '@'; ++p)
        *p = ' ';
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
            blank_password(arg + keyword);
            pairs = true;
        } else if (std::strchr(arg, '=')) {
            pairs = true;
        } else if (!pairs && ++positional == 2) {
            blank_password(arg);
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

const char *svc_select_service(int32_t *argc, char ***argv)
{
    if (*argc >= 2 && std::strcmp((*argv)[1], kEngineService) == 0) {
        ++*argv;
        --*argc;
        return kEngineService;
    }
    return kDefaultService;
}

int32_t runw_run_service(int32_t argc, char **argv)
{
    run_context *rc = nullptr;
    const int32_t ready = run_init(nullptr, nullptr, RUN_TYPE_RUNTIME, 1, nullptr, 0, argc, argv, &rc);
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
        const int32_t code = run_batch(rc);
        if (code != 0)
            show_messages(rc);
        result = code != 0 ? 1 : 0;
    } else {
        // The interactive main window is not part of this program: only batch runs here.
        err_report_message(rc, 78, nullptr);
        show_messages(rc);
    }
    run_cleanup(rc, nullptr, flags);
    return result;
}

int32_t brisolt_main(int argc, char **argv)
{
    if (argc > SVC_MAX_ARGS) {
        std::fprintf(stderr, "brisolt: at most %d arguments are taken; %d were given.\n", SVC_MAX_ARGS - 1,
                     argc - 1);
        return 1;
    }
    int32_t count = argc;
    char **vector = argv;
    const char *service = svc_select_service(&count, &vector);
    if (std::strcmp(service, kEngineService) == 0) {
        std::fprintf(stderr, "brisolt: the report server's engine worker is not part of this program.\n");
        return 1;
    }
    return runw_run_service(count, vector);
}
