// The queue's journal: every job the server accepts is on disk (written and synced) before
// the caller is told, and its end is noted when it leaves the queue, so that a server that is
// killed or stopped loses none. A restarted server queues again, in their order, the jobs
// whose end the journal does not hold, the one that was running among them.
//
// The file holds one line per record: "A id name userid args..." for an accepted job, each
// text in hexadecimal so that any byte of an argument survives, and "D id" for a job that has
// left the queue. It is made with mode 0600, since a job's connect string is in it; a recovery
// writes it again with only the jobs still to run.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "server.h"

namespace {

std::string hex(const std::string &text)
{
    static const char digits[] = "0123456789abcdef";
    std::string out = "x";  // an empty text is still one word
    for (unsigned char c : text) {
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

bool unhex(const std::string &word, std::string *out)
{
    if (word.empty() || word[0] != 'x' || word.size() % 2 == 0)
        return false;
    out->clear();
    auto value = [](char c) { return c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1; };
    for (size_t i = 1; i + 1 < word.size(); i += 2) {
        const int high = value(word[i]), low = value(word[i + 1]);
        if (high < 0 || low < 0)
            return false;
        *out += static_cast<char>(high * 16 + low);
    }
    return true;
}

std::string accepted_record(const server_job &job)
{
    std::string line = "A " + std::to_string(job.id) + " " + hex(job.name) + " " + hex(job.userid);
    for (const std::string &arg : job.args)
        line += " " + hex(arg);
    return line + "\n";
}

// Appends the text and syncs it to the disk; false when either failed.
bool append_synced(const std::string &file, const std::string &text)
{
    const int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    bool ok = true;
    for (size_t done = 0; ok && done < text.size();) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        ok = n > 0;
        done += ok ? size_t(n) : 0;
    }
    ok = fdatasync(fd) == 0 && ok;
    return close(fd) == 0 && ok;
}

}  // namespace

bool srv_journal_accept(server_state *state, server_job *job)
{
    job->id = ++state->last_job_id;
    return state->journal_file.empty() || append_synced(state->journal_file, accepted_record(*job));
}

void srv_journal_done(server_state *state, const server_job &job)
{
    if (!state->journal_file.empty() && job.id)
        append_synced(state->journal_file, "D " + std::to_string(job.id) + "\n");
}

int32_t srv_journal_recover(server_state *state)
{
    if (state->journal_file.empty())
        return 0;
    std::ifstream in(state->journal_file, std::ios::binary);
    std::map<uint64_t, server_job> open_jobs;
    for (std::string line; std::getline(in, line);) {
        std::istringstream words(line);
        std::string kind, id_text;
        words >> kind >> id_text;
        const uint64_t id = std::strtoull(id_text.c_str(), nullptr, 10);
        if (!id)
            continue;
        state->last_job_id = std::max(state->last_job_id, id);
        if (kind == "D") {
            open_jobs.erase(id);
            continue;
        }
        // A record cut by a crash while it was written was never acknowledged: it is dropped.
        server_job job;
        job.id = id;
        std::string word, text;
        bool whole = kind == "A" && (words >> word) && unhex(word, &job.name) && (words >> word) &&
                     unhex(word, &job.userid);
        while (whole && (words >> word)) {
            whole = unhex(word, &text);
            job.args.push_back(text);
        }
        if (whole && !line.empty())
            open_jobs[id] = std::move(job);
    }
    in.close();
    // The journal again, holding only the jobs still to run.
    const std::string fresh = state->journal_file + ".new";
    std::string text;
    for (const auto &[id, job] : open_jobs)
        text += accepted_record(job);
    unlink(fresh.c_str());
    if (!append_synced(fresh, text) || std::rename(fresh.c_str(), state->journal_file.c_str()) != 0)
        return SRV_MSG_OS_ERROR;
    for (auto &[id, job] : open_jobs) {
        auto *queued = new server_job(std::move(job));
        queued->state = SRV_JOB_WAITING;
        queued->progress = 0;
        state->queue.push_back(queued);
    }
    if (!state->queue.empty())
        srv_post_timer(state);
    return 0;
}
