// A small report server for the tests of the report client services: a job queue on the daemon
// callbacks, and report engines started as runner processes that take the jobs one by one.
// It is test support, not a deliverable: the real server program is outside the system.
//
//   quendal_report_server NAME DIRECTORY RUNNER ENGINES [SLOTS [SILENCE [IDLE]]]
// writes DIRECTORY/port once it listens, keeps output files in DIRECTORY/server/cache (the
// engines run with YM25=DIRECTORY) and ends when
// a client shuts it down. An engine that ends (its life used up, or lost) is replaced by a new
// one; the job a lost engine held fails with a text that says so, and its synchronous caller
// hears it. An engine that says nothing for SILENCE seconds (600 by default) while it holds a
// job is taken as lost and stopped. An engine left without a job for IDLE seconds (30 by
// default) is told to end (its command is the empty line) and replaced: the server ends it, not
// the engine's own wait for a command, so that no job is ever handed to an engine that is
// ending at that moment; the engine's own wait, longer, only frees it from a server that stopped
// answering. A killed job (job operation 0), and a synchronous job whose
// caller's connection ends before the job does, is cancelled: a queued one leaves the queue at
// once, a running one hears its cancel in the engine's next status, destination or file reply.
// DIRECTORY/engines lists the engines' process ids in the order they started; DIRECTORY/jobs
// each job's number, state (1 queued, 3 running, 4 finished, 5 failed, 7 cancelled) and final
// text, one a line; DIRECTORY/commands the command lines that
// clients sent, one a line. A command line holding "jobname=refuse-N"
// is refused with the job id -N, as a server answers a line it cannot take; one holding
// "jobname=end-N" is taken and ends at once in the state N, run by no engine, so that a
// client's handling of each end can be tried. One holding "jobname=at-idle-end" is held
// until an idle engine's IDLE runs out and queued in that same step, so that a job can be sent
// at the very moment an engine ends. The words meant for
// the server itself are not the engine's: SERVER and JOBNAME are dropped, and a local-file destination (the
// client copies the output) runs into the cache. Only programs of the user that runs the server
// are served, and the commands file shows no password.
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <map>
#include <string>
#include <strings.h>
#include <vector>

#include "db.h"
#include "mospren.h"

namespace {

struct job {
    int32_t id = 0;
    std::string line;
    std::string user;
    int32_t state = 1;  // 1 queued, 3 running, 4 finished, 5 failed, 7 cancelled
    int32_t engine = -1;
    int32_t waiter = -1;  // the slot of a synchronous run
    std::string text;
    std::string output;
    int32_t kind = 0;
    std::vector<std::string> added;
    bool cancel = false;  // asked by a client: the engine hears it in its next reply
};

struct server {
    yulct_context *daemon = nullptr;
    std::map<int32_t, job> jobs;
    std::deque<int32_t> queue;
    std::map<int32_t, int32_t> engines;  // slot -> running job id (0 none)
    std::deque<int32_t> idle;            // engine slots waiting for a command
    std::map<int32_t, std::chrono::steady_clock::time_point> idle_since;
    std::chrono::milliseconds idle_wait{30000};
    std::vector<int32_t> held;  // jobs queued only when an idle engine is ended
    int32_t next_id = 1;
    std::string name, directory, runner;
    std::vector<pid_t> children;
    char text[1024] = {};
    uint32_t open = 0, peak = 0;  // connections open now and at most
    int wanted = 0;               // engines kept running
    int started = 0;              // engines started so far, which names the next
    std::map<std::string, pid_t> pids;  // engine name -> process
    std::map<int32_t, std::string> names;  // engine slot -> engine name
    // When each engine that holds a job was last heard from.
    std::map<int32_t, std::chrono::steady_clock::time_point> heard;
    std::chrono::milliseconds silence{600000};
    bool stopping = false;
};

server *g = nullptr;

void start_engine()
{
    const std::string engine = "engine" + std::to_string(g->started++);
    const pid_t pid = fork();
    if (pid == 0) {
        // A process group of its own: a test stops an engine (SIGSTOP), and the kernel hangs up
        // every stopped process of a group that loses its last parent outside it (the shell that
        // started the test ending, say).
        setpgid(0, 0);
        execl(g->runner.c_str(), g->runner.c_str(), "zqn_ym20_3tng", g->name.c_str(), engine.c_str(),
              static_cast<char *>(nullptr));
        _exit(127);
    }
    if (pid < 0)
        return;
    g->children.push_back(pid);
    g->pids[engine] = pid;
    std::ofstream(g->directory + "/engines", std::ios::app) << pid << "\n";
}

// DIRECTORY/jobs, written whole and renamed into place so a reader never sees half of it.
void write_jobs()
{
    const std::string path = g->directory + "/jobs";
    {
        std::ofstream out(path + ".tmp", std::ios::trunc);
        for (const auto &[id, j] : g->jobs) {
            std::string text = j.text;
            for (char &c : text)
                if (c == '\n' || c == '\r')
                    c = ' ';
            out << id << " " << j.state << " " << text << "\n";
        }
    }
    rename((path + ".tmp").c_str(), path.c_str());
}

// A job's end: its state and text, told to a synchronous caller.
void finish(job &j, int32_t state, const std::string &text)
{
    j.state = state;
    j.text = text;
    if (j.waiter >= 0) {
        yulctsd_SyncJobDone(g->daemon, j.waiter, j.id, state, 0, j.text.c_str());
        j.waiter = -1;
    }
    write_jobs();
}

// A cancel: a queued job ends here, a running one when its engine has heard it.
void cancel(job &j)
{
    if (j.state == 1) {
        g->queue.erase(std::remove(g->queue.begin(), g->queue.end(), j.id), g->queue.end());
        finish(j, 7, "");
    } else if (j.state == 3) {
        j.cancel = true;
    }
}

void dispatch()
{
    const bool handed = !g->queue.empty() && !g->idle.empty();
    while (!g->queue.empty() && !g->idle.empty()) {
        const int32_t slot = g->idle.front();
        g->idle.pop_front();
        g->idle_since.erase(slot);
        job &j = g->jobs[g->queue.front()];
        g->queue.pop_front();
        j.state = 3;
        j.engine = slot;
        g->engines[slot] = j.id;
        g->heard[slot] = std::chrono::steady_clock::now();
        if (yulctcl_CommandLine(g->daemon, slot, j.user.c_str(), j.line.c_str(), j.id) != 0) {
            j.state = 1;
            g->engines[slot] = 0;
            g->heard.erase(slot);
            g->queue.push_front(j.id);
        }
    }
    if (handed)
        write_jobs();
}

int32_t on_connection(void *, int32_t slot, int32_t opened, int32_t kind, const char *engine)
{
    // Only this user's programs are served: another local user could otherwise fetch any
    // job's output by its number and run jobs that write where this user may.
    uint32_t peer = 0;
    if (opened && (yulct_peer_uid(g->daemon, slot, &peer) != 0 || peer != geteuid()))
        return 1;
    if (opened) {
        if (++g->open > g->peak)
            g->peak = g->open;
        if (kind == 2) {
            g->engines[slot] = 0;
            g->names[slot] = engine ? engine : "";
        }
        return 0;
    }
    --g->open;
    // A synchronous job exists for its caller alone: a caller gone (ended, or cut off at its
    // own time limit) cancels it, so that no output is made that nobody takes.
    for (auto &[id, j] : g->jobs)
        if (j.waiter == slot) {
            j.waiter = -1;
            cancel(j);
        }
    auto at = g->engines.find(slot);
    if (at == g->engines.end())
        return 0;
    // An engine that vanished mid-job may have done part of it (written a file, sent a
    // mail): running it again could do that twice, so the job fails and says why.
    if (at->second) {
        job &j = g->jobs[at->second];
        if (j.state == 3) {
            j.engine = -1;
            finish(j, 5, "The report engine that ran the job ended before the job did.");
        }
    }
    g->engines.erase(at);
    g->heard.erase(slot);
    g->idle_since.erase(slot);
    g->pids.erase(g->names[slot]);
    g->names.erase(slot);
    for (auto it = g->idle.begin(); it != g->idle.end(); ++it)
        if (*it == slot) {
            g->idle.erase(it);
            break;
        }
    // Whatever ended the engine, a fresh one takes its place.
    if (!g->stopping)
        start_engine();
    dispatch();
    return 0;
}

// The words of a client's line as the runner's parser splits them (a value between quotes,
// its doubled quotes inside, is one word whatever it holds), with the blanks between them:
// each word goes through `change`, the blanks stay.
template <typename Change>
std::string rewrite_words(const std::string &line, Change change)
{
    std::string out;
    size_t at = 0;
    while (at < line.size()) {
        if (line[at] == ' ' || line[at] == '\t') {
            out += line[at++];
            continue;
        }
        const size_t begin = at;
        char quote = 0;
        for (; at < line.size(); ++at) {
            const char c = line[at];
            if (quote) {
                if (c == quote && at + 1 < line.size() && line[at + 1] == quote)
                    ++at;
                else if (c == quote)
                    quote = 0;
            } else if (c == '\'' || c == '"') {
                quote = c;
            } else if (c == ' ' || c == '\t') {
                break;
            }
        }
        out += change(line.substr(begin, at - begin));
    }
    return out;
}

// A word's value without its quotes.
std::string bare_value(const std::string &word)
{
    std::string value;
    for (char c : word.substr(word.find('=') + 1))
        if (c != '\'' && c != '"')
            value += c;
    return value;
}

// The line an engine runs: without SERVER and JOBNAME and with a local-file destination turned into the
// cache.
std::string engine_line(const std::string &line)
{
    return rewrite_words(line, [](const std::string &word) {
        if (strncasecmp(word.c_str(), "server=", 7) == 0 || strncasecmp(word.c_str(), "jobname=", 8) == 0)
            return std::string();
        if (strncasecmp(word.c_str(), "destype=", 8) == 0 && strcasecmp(bare_value(word).c_str(), "localfile") == 0)
            return std::string("destype=cache");
        return word;
    });
}

// The line as the commands file keeps it: every USERID's password shown as "*", as the
// runner shows a connect string.
std::string recorded_line(const std::string &line)
{
    return rewrite_words(line, [](const std::string &word) {
        if (strncasecmp(word.c_str(), "userid=", 7) != 0)
            return word;
        std::vector<char> shown(word.size() + 16);
        upi_redacted_connect(bare_value(word).c_str(), shown.data(), static_cast<int>(shown.size()));
        return "userid=" + std::string(shown.data());
    });
}

int32_t on_run(void *, int32_t slot, const char *user, const char *line, int32_t sync, int32_t *id, int32_t *pending)
{
    // The tests read what a client asked for in DIRECTORY/commands, one line a run.
    std::ofstream(g->directory + "/commands", std::ios::app) << recorded_line(line) << "\n";
    if (const char *refuse = std::strstr(line, "jobname=refuse-")) {
        *id = -std::atoi(refuse + std::strlen("jobname=refuse-"));
        return 0;
    }
    job j;
    j.id = g->next_id++;
    j.line = engine_line(line);
    j.user = user ? user : "";
    *id = j.id;
    if (const char *end = std::strstr(line, "jobname=end-")) {
        j.state = std::atoi(end + std::strlen("jobname=end-"));
        g->jobs[j.id] = j;
        write_jobs();
        return 0;
    }
    if (sync) {
        j.waiter = slot;
        *pending = 1;
    }
    g->jobs[j.id] = j;
    if (std::strstr(line, "jobname=at-idle-end"))
        g->held.push_back(j.id);
    else
        g->queue.push_back(j.id);
    write_jobs();
    dispatch();
    return 0;
}

// The cancel flag of the job an engine runs.
int32_t cancel_of(int32_t slot)
{
    auto at = g->engines.find(slot);
    return at != g->engines.end() && at->second && g->jobs[at->second].cancel;
}

int32_t on_status(void *, int32_t slot, yulct_status_value *status, uint32_t, int32_t *cancel)
{
    *cancel = cancel_of(slot);
    auto at = g->engines.find(slot);
    if (at == g->engines.end() || !at->second)
        return 0;
    g->heard[slot] = std::chrono::steady_clock::now();
    job &j = g->jobs[at->second];
    if (status->tag != 4 && status->tag != 5)
        return 0;
    at->second = 0;
    g->heard.erase(slot);
    finish(j, j.cancel && status->tag == 5 ? 7 : status->tag, status->text ? status->text : "");
    return 0;
}

int32_t on_command(void *, int32_t slot)
{
    g->idle.push_back(slot);
    g->idle_since[slot] = std::chrono::steady_clock::now();
    dispatch();
    return 0;
}

int32_t on_server(void *, int32_t, uint32_t *counters, uint32_t *counter8, yulct_date *)
{
    counters[0] = static_cast<uint32_t>(g->queue.size());
    counters[1] = static_cast<uint32_t>(g->engines.size());
    counters[2] = g->peak;
    *counter8 = 0;
    return 0;
}

int32_t on_listing(void *, int32_t, uint32_t *, uint32_t limit, const char *, uint32_t *count,
                   yulct_queue_entry *entries, yulct_date *, uint32_t *, int32_t *)
{
    uint32_t n = 0;
    for (auto &[id, j] : g->jobs) {
        if (n >= limit || n >= YULCT_LISTING_MAX)
            break;
        entries[n].job_id = id;
        entries[n].kind = j.state;
        ++n;
    }
    *count = n;
    return 0;
}

int32_t on_job(void *, int32_t, int32_t id, const char *, int32_t *status, yulct_status_value *value, char **name,
               int32_t *kind, int32_t *more)
{
    auto at = g->jobs.find(id);
    if (at == g->jobs.end())
        return 0;
    job &j = at->second;
    *status = j.state;
    value->tag = j.state == 4 && !j.output.empty() ? 4 : j.state;
    if (j.state == 5 || j.state == 7) {
        std::snprintf(g->text, sizeof g->text, "%s", j.text.c_str());
        value->text = g->text;
    }
    *name = j.output.empty() ? nullptr : const_cast<char *>(j.output.c_str());
    *kind = j.kind;
    *more = !j.added.empty();
    return 0;
}

int32_t on_operation(void *, int32_t, int32_t id, int32_t operation, const void *, const char *, int32_t *result)
{
    auto at = g->jobs.find(id);
    *result = at == g->jobs.end() || operation != 0;
    if (!*result)
        cancel(at->second);
    return 0;
}

int32_t on_admin(void *, int32_t, int32_t operation, const void *, int32_t *result)
{
    *result = 0;
    if (operation == 2)
        g->stopping = true;
    return operation == 2;
}

int32_t on_destination(void *, int32_t slot, int32_t kind, int32_t, const char *, const char *file, int32_t *cancel)
{
    *cancel = cancel_of(slot);
    auto at = g->engines.find(slot);
    if (at != g->engines.end() && at->second) {
        g->heard[slot] = std::chrono::steady_clock::now();
        job &j = g->jobs[at->second];
        j.output = file ? file : "";
        j.kind = kind;
        j.added.clear();
    }
    return 0;
}

int32_t on_cache_file(void *, int32_t slot, const char *file, uint32_t, int32_t *cancel)
{
    *cancel = cancel_of(slot);
    auto at = g->engines.find(slot);
    if (at != g->engines.end() && at->second)
        g->heard[slot] = std::chrono::steady_clock::now();
    if (at != g->engines.end() && at->second && file)
        g->jobs[at->second].added.push_back(file);
    return 0;
}

int32_t on_next(void *, int32_t, int32_t id, const char *, uint32_t sequence, char **name, int32_t *more)
{
    auto at = g->jobs.find(id);
    if (at == g->jobs.end() || sequence == 0 || sequence > at->second.added.size())
        return 0;
    *name = const_cast<char *>(at->second.added[sequence - 1].c_str());
    *more = sequence < at->second.added.size();
    return 0;
}

int32_t on_idle(void *)
{
    // Reap engines that ended; they leave the list, so that no later process of the same
    // number is signalled.
    for (pid_t ended; (ended = waitpid(-1, nullptr, WNOHANG)) > 0;)
        g->children.erase(std::remove(g->children.begin(), g->children.end(), ended), g->children.end());
    // An engine silent too long in a job is stopped; its connection's end fails the job.
    const auto now = std::chrono::steady_clock::now();
    for (const auto &[slot, when] : g->heard)
        if (now - when > g->silence) {
            auto pid = g->pids.find(g->names[slot]);
            if (pid != g->pids.end())
                kill(pid->second, SIGKILL);
        }
    // An engine idle too long leaves the idle list before its end is sent, so that no job
    // reaches it afterwards; its connection's end starts its replacement.
    bool ended = false;
    for (auto it = g->idle.begin(); it != g->idle.end();) {
        const int32_t slot = *it;
        if (now - g->idle_since[slot] < g->idle_wait) {
            ++it;
            continue;
        }
        it = g->idle.erase(it);
        g->idle_since.erase(slot);
        yulctcl_CommandLine(g->daemon, slot, nullptr, "", 0);
        ended = true;
    }
    if (ended && !g->held.empty()) {
        g->queue.insert(g->queue.end(), g->held.begin(), g->held.end());
        g->held.clear();
        dispatch();
    }
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 5) {
        std::fprintf(stderr, "usage: quendal_report_server NAME DIRECTORY RUNNER ENGINES [SLOTS [SILENCE [IDLE]]]\n");
        return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    server state;
    g = &state;
    state.name = argv[1];
    state.directory = argv[2];
    state.runner = argv[3];
    state.wanted = std::atoi(argv[4]);
    if (argc > 6)
        state.silence = std::chrono::seconds(std::atoi(argv[6]));
    if (argc > 7)
        state.idle_wait = std::chrono::seconds(std::atoi(argv[7]));
    // The engines read the server directory %YM25%/server, whose cache they write into.
    const std::string cache = state.directory + "/server/cache";
    mkdir((state.directory + "/server").c_str(), 0700);
    mkdir(cache.c_str(), 0700);
    static const yulct_daemon_callbacks callbacks = {on_connection, on_run,  on_status,      on_command, on_server,
                                                     on_listing,    on_job,  on_operation,   on_admin,   on_destination,
                                                     on_cache_file, on_next, on_idle};
    yulct_create_parameters p;
    p.flags = 1 | 8 | 0x10 | 0x20 | 0x40;
    p.kind = 1;
    p.slots = argc > 5 ? static_cast<uint32_t>(std::atoi(argv[5])) : 192;
    p.listen_address = "(ADDRESS=(HOST=127.0.0.1)(PORT=0))";
    p.callbacks = &callbacks;
    p.source_dir = cache.c_str();
    p.cache_dir = cache.c_str();
    if (yulctcr_Create(&p, &state.daemon) || yulctid_InitDaemon(state.daemon)) {
        std::fprintf(stderr, "quendal_report_server: cannot listen\n");
        return 1;
    }
    const int port = yulct_listen_port(state.daemon);
    // The engines find the server by name, in a system names file of the server's directory.
    const std::string admin = state.directory + "/network";
    mkdir(admin.c_str(), 0700);
    std::ofstream(admin + "/kubnames.zqn", std::ios::trunc)
        << state.name << " = (ADDRESS=(HOST=127.0.0.1)(PORT=" << port << "))\n";
    setenv("KUB_ADMIN", admin.c_str(), 1);
    std::ofstream(state.directory + "/engines", std::ios::trunc).flush();
    for (int i = 0; i < state.wanted; ++i)
        start_engine();
    {
        std::ofstream out(state.directory + "/port.tmp");
        out << port << "\n";
    }
    rename((state.directory + "/port.tmp").c_str(), (state.directory + "/port").c_str());
    yulctll_ListenLoop(state.daemon);
    state.stopping = true;
    yulctde_Destroy(state.daemon);
    for (pid_t child : state.children)
        kill(child, SIGTERM);
    while (wait(nullptr) > 0) {
    }
    return 0;
}
