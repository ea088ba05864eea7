// A scripted report server for the queue manager's tests: a daemon of the client services in a
// child process that answers listings from a script file the test writes and logs every
// request it gets, one line each.
#pragma once

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "queue_document.h"

namespace scripted {

// ---- the scripted server (runs in the child) ----------------------------------------------

inline std::string g_dir;
// The entries of a reply hold raw pointers into these strings, so the vector must outlive the
// callback that filled it. It is emptied only when the next listing with non-zero flags starts.
inline std::vector<std::string> g_texts;   // the texts of the last listing, kept for the reply

// The stream is opened in append mode and closed again for each line, which flushes it: a test in
// the parent process can read the line while the server still runs.
inline void log_line(const std::string &line)
{
    std::ofstream(g_dir + "/log", std::ios::app) << line << '\n';
}

// The script: a first line "year month day sequence queue-state", then one entry a line:
// id|type|name|owner|sub-status|status|path|state|progress|message|unit|count|time5-year
inline int32_t on_listing(void *, int32_t, uint32_t *flags, uint32_t limit, const char *, uint32_t *count,
                   yulct_queue_entry *entries, yulct_date *date, uint32_t *sequence, int32_t *state)
{
    // Logged before the script is read, so a request shows up even when the script is missing.
    // Flags 1 with a limit of 50 give "listing 0x1 50".
    std::ostringstream asked;
    asked << "listing 0x" << std::hex << *flags << std::dec << " " << limit;
    log_line(asked.str());
    // Opened afresh for each request, so a test can rewrite the script between two listings.
    std::ifstream in(g_dir + "/script");
    int year = 0, month = 0, day = 0;
    in >> year >> month >> day >> *sequence >> *state;
    date->year = int16_t(year);
    date->month = uint8_t(month);
    date->day = uint8_t(day);
    // With no flags set the caller gets the date, sequence and state alone, and the texts of the
    // previous listing stay in place.
    if (*flags == 0) {
        *count = 0;
        return 0;
    }
    g_texts.clear();
    // Four texts for each possible entry, so the push_back calls below never reallocate. A short
    // string may keep its characters inside the string object, and moving it would leave the
    // pointers of earlier entries dangling.
    g_texts.reserve(4 * YULCT_LISTING_MAX);
    uint32_t n = 0;
    std::string line;
    // The numbers above were read up to the end of the state; this takes the rest of that first
    // line, so that the loop starts at the first entry.
    std::getline(in, line);
    while (std::getline(in, line) && n < YULCT_LISTING_MAX) {
        std::vector<std::string> f;
        std::stringstream fields(line);
        for (std::string part; std::getline(fields, part, '|');)
            f.push_back(part);
        // An empty last field is not counted by getline: a line that ends in "|" with no year
        // after it has twelve fields and is skipped.
        if (f.size() < 13)
            continue;
        yulct_queue_entry &e = entries[n++];
        e.job_id = std::stoi(f[0]);
        e.kind = std::stoi(f[1]);
        // The order of this list fixes the offsets from base below: name 0, owner 1, path 2,
        // message 3.
        for (int i : {2, 3, 6, 9}) {
            // An entry has to fit on one script line, so a line break within a text is written as
            // a backslash and an "n" and turned back here.
            for (size_t at; (at = f[size_t(i)].find("\\n")) != std::string::npos;)
                f[size_t(i)].replace(at, 2, "\n");
            g_texts.push_back(f[size_t(i)]);
        }
        const size_t base = g_texts.size() - 4;
        e.text1 = g_texts[base].data();
        e.text2 = g_texts[base + 1].data();
        e.number1 = std::stoi(f[4]);
        e.number2 = std::stoi(f[5]);
        e.text3 = g_texts[base + 2].data();
        e.status.tag = std::stoi(f[7]);
        e.status.number = std::stoi(f[8]);
        // An empty message is sent as a null pointer, while the other three texts stay empty
        // strings.
        e.status.text = g_texts[base + 3].empty() ? nullptr : g_texts[base + 3].data();
        e.number3 = std::stoi(f[10]);
        e.unsigned_number = uint32_t(std::stoul(f[11]));
        e.times[4].year = int16_t(std::stoi(f[12]));
        e.times[4].month = e.times[4].day = 1;
    }
    *count = n;
    return 0;
}

// The type behind argument depends on the operation: a text or null for 1, a pointer to a 32-bit
// number for 2. For other operations it is not looked at.
inline int32_t on_operation(void *, int32_t, int32_t job, int32_t operation, const void *argument, const char *, int32_t *r)
{
    static const char *const names[] = {"kill", "reschedule", "order", "engine"};
    std::string line = std::string(operation >= 0 && operation <= 3 ? names[operation] : "?") + " " + std::to_string(job);
    if (operation == 1)
        line += std::string(" ") + (argument ? static_cast<const char *>(argument) : "(none)");
    if (operation == 2)
        line += " " + std::to_string(*static_cast<const int32_t *>(argument));
    // Logged before the result is set, so a refused request is in the log too.
    log_line(line);
    *r = job == 13 ? 4 : 0;   // job 13 is refused
    return 0;
}

// For operation 0 the argument is an array of two texts, a name and a password. A login without a
// name succeeds, one with a name needs the password "secret" and otherwise gets 3. The password is
// not logged.
inline int32_t on_admin(void *, int32_t, int32_t operation, const void *argument, int32_t *r)
{
    if (operation == 0) {
        const auto *texts = static_cast<const char *const *>(argument);
        log_line(std::string("login ") + (texts[0] ? texts[0] : "(none)"));
        *r = texts[0] && std::string(texts[1] ? texts[1] : "") != "secret" ? 3 : 0;
        return 0;
    }
    log_line("admin " + std::to_string(operation));
    *r = 0;
    return operation == 2;
}

// The none_ callbacks answer 0 without a log line; apart from the status none_job clears, they
// leave their outputs untouched.
inline int32_t none_connection(void *, int32_t, int32_t, int32_t, const char *) { return 0; }
inline int32_t none_run(void *, int32_t, const char *, const char *, int32_t, int32_t *, int32_t *) { return 0; }
inline int32_t none_status(void *, int32_t, yulct_status_value *, uint32_t, int32_t *) { return 0; }
inline int32_t none_command(void *, int32_t) { return 0; }
inline int32_t none_server(void *, int32_t, uint32_t *, uint32_t *, yulct_date *) { return 0; }
inline int32_t none_job(void *, int32_t, int32_t, const char *, int32_t *status, yulct_status_value *, char **, int32_t *,
                 int32_t *)
{
    *status = 0;
    return 0;
}
inline int32_t none_destination(void *, int32_t, int32_t, int32_t, const char *, const char *, int32_t *) { return 0; }
inline int32_t none_cache(void *, int32_t, const char *, uint32_t, int32_t *) { return 0; }
inline int32_t none_next(void *, int32_t, int32_t, const char *, uint32_t, char **, int32_t *) { return 0; }

// Forks the server and hands its port back through a pipe. A port of 0 means the child did not get
// as far as listening; the returned process id is the caller's to stop and wait for.
inline pid_t start_server(const std::string &dir, int *port)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // The default action of the alarm signal ends the child after two minutes, so a test that
        // dies early leaves no server behind.
        alarm(120);
        g_dir = dir;
        static const yulct_daemon_callbacks callbacks = {none_connection, none_run, none_status, none_command,
                                                         none_server,     on_listing, none_job, on_operation,
                                                         on_admin,        none_destination, none_cache, none_next,
                                                         nullptr};
        yulct_create_parameters p;
        p.flags = 1 | 0x10 | 0x20 | 0x40;
        p.kind = 1;
        // Port 0 lets the system pick a free port, so that tests running side by side do not
        // collide; yulct_listen_port tells which one it was.
        p.listen_address = "(ADDRESS=(HOST=127.0.0.1)(PORT=0))";
        p.callbacks = &callbacks;
        p.source_dir = dir.c_str();
        p.cache_dir = dir.c_str();
        yulct_context *daemon = nullptr;
        // Leaving without a write closes the pipe, which the parent sees as port 0. _exit skips
        // the exit handlers and stream buffers inherited from the test process.
        if (yulctcr_Create(&p, &daemon) || yulctid_InitDaemon(daemon))
            _exit(2);
        const int32_t bound = yulct_listen_port(daemon);
        if (write(fds[1], &bound, sizeof bound) != sizeof bound)
            _exit(2);
        close(fds[1]);
        yulctll_ListenLoop(daemon);
        yulctde_Destroy(daemon);
        _exit(0);
    }
    // The parent must drop its own write end first: while it is open, the read below would wait
    // forever for a child that ended without writing.
    close(fds[1]);
    int32_t bound = 0;
    if (read(fds[0], &bound, sizeof bound) != sizeof bound)
        bound = 0;
    close(fds[0]);
    *port = bound;
    return pid;
}

}  // namespace scripted
