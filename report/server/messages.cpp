// The server's message texts, read from the report programs' message file, and its log
// lines.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <vector>

#include "langsupport.h"
#include "server.h"

namespace {

// The report programs' message file, opened at the first text the server needs; the server
// has one thread.
struct message_file {
    std::vector<unsigned char> env_memory;
    ls_env *env = nullptr;
    ls_msgfile *file = nullptr;
    bool tried = false;
    ~message_file()
    {
        if (file)
            ls_msg_close(file);
        if (env)
            ls_env_end(env);
    }
};

message_file g_messages;

const char *lookup(int32_t number)
{
    message_file &m = g_messages;
    if (!m.tried) {
        m.tried = true;
        char setting[128];
        m.env_memory.resize(ls_env_size());
        auto *env = reinterpret_cast<ls_env *>(m.env_memory.data());
        if (ls_default_setting(setting, sizeof setting) == 0 && ls_env_init(env, setting) == 0) {
            m.env = env;
            int status = 0;
            size_t size = 0;
            m.file = ls_msg_open("ym25", "k25", ls_env_default_handle(env), env, &status, &size);
            if (m.file && ls_msg_load(m.file) != 0) {
                ls_msg_close(m.file);
                m.file = nullptr;
            }
        }
    }
    size_t length = 0;
    const char *text = m.file ? ls_msg_text(m.file, static_cast<uint32_t>(number), &length) : nullptr;
    return text ? text : "";
}

}  // namespace

std::string srv_message(int32_t number, const char *arg0, const char *arg1)
{
    const char *text = lookup(number);
    std::string out;
    // The text between the argument places goes in as one piece each.
    const char *piece = text;
    for (const char *p = text; *p; ++p) {
        if (p[0] == '$' && (p[1] == '0' || p[1] == '1')) {
            out.append(piece, p);
            const char *arg = p[1] == '0' ? arg0 : arg1;
            out += arg ? arg : "";
            piece = ++p + 1;
        }
    }
    return out.append(piece);
}

srv_log_descriptor::~srv_log_descriptor()
{
    if (fd >= 0)
        close(fd);
}

namespace {

// The log file open for appending: the descriptor of the last line while the log's name still
// leads to its file, else the file of that name (made when missing). A log renamed away (a
// rotation) or removed goes on in a new file of its name, as it did when each line opened it.
int log_descriptor(server_state *state)
{
    srv_log_descriptor &kept = state->log_open;
    struct stat st;
    if (kept.fd >= 0 && (kept.path != state->log_file || lstat(state->log_file.c_str(), &st) != 0 ||
                         uint64_t(st.st_dev) != kept.device || uint64_t(st.st_ino) != kept.inode)) {
        close(kept.fd);
        kept.fd = -1;
    }
    if (kept.fd >= 0)
        return kept.fd;
    const int fd = open(state->log_file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0)
        return -1;
    if (fstat(fd, &st) != 0) {
        close(fd);
        return -1;
    }
    kept.fd = fd;
    kept.path = state->log_file;
    kept.device = uint64_t(st.st_dev);
    kept.inode = uint64_t(st.st_ino);
    return fd;
}

}  // namespace

void srv_log_line(server_state *state, const std::string &line)
{
    state->log.push_back(line);
    // A shown log pane shows the line at once: a job's failure is there when the job ends.
    srv_refresh_log(state, 0);
    if (state->log_file.empty())
        return;
    // Written as it happens, so that a server that is killed has logged every job it did.
    const int fd = log_descriptor(state);
    if (fd < 0)
        return;
    std::string text = line;
    if (text.empty() || text.back() != '\n')
        text += '\n';
    for (size_t done = 0; done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0)
            break;
        done += size_t(n);
    }
}

void srv_state_init(server_state *state)
{
    state->clock = [] {
        // The standard time-to-text conversion: fixed width, ends in a line feed.
        time_t now = time(nullptr);
        char buffer[32];
        struct tm local;
        localtime_r(&now, &local);
        strftime(buffer, sizeof buffer, "%a %b %e %H:%M:%S %Y\n", &local);
        return std::string(buffer);
    };
}

void srv_state_free(server_state *state)
{
    for (server_job *job : state->queue)
        delete job;
    state->queue.clear();
    srv_logon_close(state);
    // The runner's check keeps its keyword list, on a run context of its own, for the
    // server's lifetime.
    state->runner.check = nullptr;
}
