// Removal of the files a run leaves: on a stopping signal its own, at a later run's start
// those of processes that died without removing theirs (SIGKILL, a crash).
//
// The handler may run at any moment of the run, so it uses only calls that are safe in a
// signal handler: the watched pairs and the line are copied into fixed buffers beforehand,
// folders are read with getdents64 into a buffer on the stack, and nothing allocates. The
// pairs and the line are process-wide, as the signals are.
#include "sosd/sca_leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <mutex>
#include <set>
#include <string>

namespace {

constexpr int kPairs = 16;
constexpr size_t kPath = 4096;

struct Watched {
    char folder[kPath];
    char stem[64];
};
Watched g_watched[kPairs];
std::atomic<int> g_count{0};
char g_line[512];
char g_log[kPath];

struct linux_dirent64 {
    ino64_t d_ino;
    off64_t d_off;
    unsigned short d_reclen;
    unsigned char d_type;
    char d_name[];
};

size_t length(const char *s)
{
    size_t n = 0;
    while (s[n])
        ++n;
    return n;
}

bool starts_with(const char *s, const char *prefix)
{
    for (; *prefix; ++s, ++prefix)
        if (*s != *prefix)
            return false;
    return true;
}

void put(int fd, const char *s)
{
    for (size_t n = length(s), done = 0; done < n;) {
        const ssize_t w = write(fd, s + done, n - done);
        if (w <= 0)
            return;
        done += size_t(w);
    }
}

// Calls f(name, type) for every entry of the open folder but "." and "..".
template <typename F>
void each_entry(int dir, F f)
{
    alignas(8) char buffer[8192];
    for (;;) {
        const long n = syscall(SYS_getdents64, dir, buffer, sizeof buffer);
        if (n <= 0)
            return;
        for (long at = 0; at < n;) {
            auto *e = reinterpret_cast<linux_dirent64 *>(buffer + at);
            at += e->d_reclen;
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                f(e->d_name, e->d_type);
        }
    }
}

// Removes the entry of the folder; a folder with the files it holds (one level: ours hold
// only files).
void remove_entry(int dir, const char *name)
{
    if (unlinkat(dir, name, 0) == 0 || (errno != EISDIR && errno != EPERM))
        return;
    const int inner = openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (inner >= 0) {
        each_entry(inner, [&](const char *child, unsigned char) { unlinkat(inner, child, 0); });
        close(inner);
    }
    unlinkat(dir, name, AT_REMOVEDIR);
}

void remove_watched()
{
    const int count = g_count.load();
    for (int i = 0; i < count; ++i) {
        const int dir = open(g_watched[i].folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0)
            continue;
        // Names are collected first: removing while reading could make getdents skip some.
        char names[32][256];
        int found = 0;
        each_entry(dir, [&](const char *name, unsigned char) {
            if (found < 32 && starts_with(name, g_watched[i].stem) && length(name) < 256)
                std::strcpy(names[found++], name);
        });
        for (int k = 0; k < found; ++k)
            remove_entry(dir, names[k]);
        close(dir);
    }
}

void on_signal(int number)
{
    remove_watched();
    const char *name = number == SIGINT ? "SIGINT" : number == SIGTERM ? "SIGTERM" : "SIGHUP";
    if (g_line[0]) {
        put(2, g_line);
        put(2, " (");
        put(2, name);
        put(2, ")\n");
        if (g_log[0]) {
            const int fd = open(g_log, O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
            if (fd >= 0) {
                put(fd, g_line);
                put(fd, " (");
                put(fd, name);
                put(fd, ")\n");
                close(fd);
            }
        }
    }
    signal(number, SIG_DFL);
    raise(number);
}

// The process number in a name "<tag><pid>.<...>", or 0.
long owner_of(const char *name, const char *tag)
{
    if (!starts_with(name, tag))
        return 0;
    char *end = nullptr;
    const long pid = std::strtol(name + length(tag), &end, 10);
    return end && *end == '.' && pid > 0 ? pid : 0;
}

bool is_watched(const char *dir, const char *stem)
{
    const int count = g_count.load();
    for (int i = 0; i < count; ++i)
        if (!std::strcmp(g_watched[i].folder, dir) && !std::strcmp(g_watched[i].stem, stem))
            return true;
    return false;
}

}  // namespace

namespace {

std::atomic<pid_t> g_pid{0};

}  // namespace

pid_t scab_own_pid()
{
    static const bool forks_forget = pthread_atfork(nullptr, nullptr, [] { g_pid.store(0); }) == 0;
    if (!forks_forget)
        return getpid();
    pid_t pid = g_pid.load(std::memory_order_relaxed);
    if (pid == 0) {
        pid = getpid();
        g_pid.store(pid, std::memory_order_relaxed);
    }
    return pid;
}

void scab_leftover_stem(const char *tag, char *out, unsigned size)
{
    std::snprintf(out, size, "%s%ld.", tag, static_cast<long>(scab_own_pid()));
}

void scab_random_letters(char *out, unsigned count)
{
    static const char letters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    constexpr uint64_t kLetters = sizeof letters - 1;
    // 62 to the 8th is far below 2 to the 64th, so eight letters taken from one draw are as good
    // as uniform; a draw each letter cost a lock and a system call each.
    constexpr unsigned kPerDraw = 8;
    uint64_t bits = 0;
    for (unsigned i = 0; i < count; ++i) {
        if (i % kPerDraw == 0)
            arc4random_buf(&bits, sizeof bits);
        out[i] = letters[bits % kLetters];
        bits /= kLetters;
    }
    out[count] = '\0';
}

int scab_leftover_watch(const char *folder, const char *tag)
{
    const char *dir = folder && *folder ? folder : ".";
    char stem[64];
    scab_leftover_stem(tag, stem, sizeof stem);
    if (is_watched(dir, stem))
        return 0;
    const int count = g_count.load();
    if (count == kPairs || length(dir) >= kPath || length(stem) >= sizeof g_watched[0].stem)
        return -1;
    std::strcpy(g_watched[count].folder, dir);
    std::strcpy(g_watched[count].stem, stem);
    g_count.store(count + 1);
    return 0;
}

namespace {

// Removes the folder's entries of any of the tags that belong to this user's processes that
// no longer run, reading the folder once.
int sweep_tags(const char *folder, const char *const *tags, int count)
{
    const int dir = open(folder && *folder ? folder : ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0)
        return 0;
    std::string dead;
    each_entry(dir, [&](const char *name, unsigned char) {
        long pid = 0;
        for (int i = 0; i < count && !pid; ++i)
            pid = owner_of(name, tags[i]);
        if (!pid || pid == scab_own_pid() || kill(pid_t(pid), 0) == 0 || errno != ESRCH)
            return;
        struct stat st{};
        if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) == 0 && st.st_uid == geteuid()) {
            dead += name;
            dead += '\0';
        }
    });
    int removed = 0;
    for (size_t at = 0; at < dead.size(); at += std::strlen(dead.c_str() + at) + 1, ++removed)
        remove_entry(dir, dead.c_str() + at);
    close(dir);
    return removed;
}

// The folders this process has settled with each tag, "<folder>\0<stem>": kept apart from
// the watched pairs, whose table stops growing when full while settling goes on. The stem
// names the process, so a forked child settles anew.
std::mutex g_settle_lock;
std::set<std::string> g_settled;

std::string settled_key(const std::string &dir, const char *tag)
{
    char stem[64];
    scab_leftover_stem(tag, stem, sizeof stem);
    return dir + '\0' + stem;
}

}  // namespace

int scab_leftover_sweep(const char *folder, const char *tag)
{
    return sweep_tags(folder, &tag, 1);
}

int scab_leftover_settle(const char *folder, const char *tag)
{
    // One folder has one name here, with or without a closing slash.
    std::string dir = folder && *folder ? folder : ".";
    while (dir.size() > 1 && dir.back() == '/')
        dir.pop_back();
    std::lock_guard<std::mutex> hold(g_settle_lock);
    int removed = 0;
    if (!g_settled.count(settled_key(dir, tag))) {
        const char *const system[] = {SCAB_TAG_DEFINITION, SCAB_TAG_RUN, SCAB_TAG_PAGE_FILE, SCAB_TAG_OUTPUT};
        const char *tags[1 + std::size(system)] = {tag};
        int count = 1;
        for (const char *other : system)
            if (std::strcmp(other, tag) && !g_settled.count(settled_key(dir, other)))
                tags[count++] = other;
        removed = sweep_tags(dir.c_str(), tags, count);
        for (int i = 0; i < count; ++i)
            g_settled.insert(settled_key(dir, tags[i]));
    }
    scab_leftover_watch(dir.c_str(), tag);
    return removed;
}

void scab_leftover_signals(const char *line, const char *log)
{
    std::snprintf(g_line, sizeof g_line, "%s", line ? line : "");
    std::snprintf(g_log, sizeof g_log, "%s", log ? log : "");
    struct sigaction action{};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGINT, SIGTERM, SIGHUP})
        sigaddset(&action.sa_mask, number);
    for (int number : {SIGINT, SIGTERM, SIGHUP})
        sigaction(number, &action, nullptr);
}
