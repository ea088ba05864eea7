// The queue's journal: every job the server accepts is on disk (written and synced) before
// the caller is told, and its end is noted when it leaves the queue, so that a server that is
// killed or stopped loses none. A restarted server queues again, in their order, the jobs
// whose end the journal does not hold, the one that was running among them.
//
// The file holds one line per record: "A id name userid args..." for an accepted job, each
// text in hexadecimal so that any byte of an argument survives, "D id" for a job that has
// left the queue without failing, "F id N text" for one whose run failed with message N,
// that message's line in hexadecimal, and "R id" for one taken out of the queue while it
// waited: neither a failed job nor one that never ran is recorded as done. It is made with mode 0600 in a folder of mode 0700, since a job's connect
// string is in it. Behind the records the file holds room written ahead, zero bytes in whole
// blocks (kRoom at a time), which the next records overwrite: the records end at the last line
// end before the first zero byte. A record written into that room changes neither the file's
// length nor its blocks, so its sync writes the record alone, not the file's size with it as
// an appended record's would.
//
// Invariants:
//  1. An accepted job's record is synced before its caller hears it was accepted: after a
//     machine stop no accepted job is missing.
//  1a. A job's end record is written before the server takes the next job (a killed server
//     loses none) and reaches the disk with the journal's next sync: an accepted job's, which
//     covers every record written before it, or else the journal's own thread's
//     (srv_journal_syncer), at most kEndSyncDelay after the record was written, while the
//     server goes on with its jobs. The server never waits for the disk between jobs, and a
//     queue worked off quickly costs one sync a while, not one a job: every sync stalls the
//     server's writes to the disk while it lasts. A machine stop before the sync brings back
//     the jobs whose end had not reached the disk, at most those that ended within that
//     while; a job whose end record was synced never runs again. The state's end waits for
//     the thread's last sync.
//  2. A record that fails to be written leaves the records' end where it was: the next record
//     is written over what of it was, so that no later record is glued to half a record and
//     lost with it, and what is left of it has no line end and is not read. Room that could not
//     all be written is cut away again, leaving the file as long as it was.
//  2a. Between the records' end and the first zero byte after it there is no line end; a sync
//     of a record in the room writes its own bytes only (the room was written, and synced with
//     the record that made it), and a record torn by a machine stop (a later part of it on disk
//     and an earlier one not) has zero bytes before its line end and is not read.
//  3. The journal is written anew (by a recovery, and whenever finished jobs make the larger
//     part of a journal past its limit) only as a whole: the new text goes into
//     "NAME.new", is synced, renamed over the journal and the folder synced, before anything
//     is appended again. Until the rename the old journal holds every job, ended or not; after
//     it the new one holds the same unfinished jobs. A left-over "NAME.new" is never read.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

#include "server.h"

namespace {

// How much room is written ahead of the records at a time: one sync in this many bytes of
// records also writes the file's new size.
constexpr uint64_t kRoom = 64 * 1024;

// The records of a journal's text: up to the first zero byte, the room after them.
std::string_view records_of(std::string_view text)
{
    return text.substr(0, text.find('\0'));
}

// The length of the file's text with room written ahead of it to the next whole kRoom.
uint64_t with_room(uint64_t length)
{
    return (length + kRoom - 1) / kRoom * kRoom;
}

// The text's hexadecimal word appended to *line after a blank.
void put_hex(std::string *line, const std::string &text)
{
    static const char digits[] = "0123456789abcdef";
    size_t at = line->size();
    line->resize(at + 2 + 2 * text.size());
    char *out = line->data();
    out[at++] = ' ';
    out[at++] = 'x';  // an empty text is still one word
    for (unsigned char c : text) {
        out[at++] = digits[c >> 4];
        out[at++] = digits[c & 15];
    }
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
    size_t length = 27 + 2 * (job.name.size() + job.userid.size());
    for (const std::string &arg : job.args)
        length += 2 + 2 * arg.size();
    std::string line;
    line.reserve(length);
    line += "A ";
    line += std::to_string(job.id);
    put_hex(&line, job.name);
    put_hex(&line, job.userid);
    for (const std::string &arg : job.args)
        put_hex(&line, arg);
    line += '\n';
    return line;
}

// How long an end record waits for a sync that covers it anyway (invariant 1a).
constexpr std::chrono::milliseconds kEndSyncDelay(50);

}  // namespace

// The thread that syncs end records (invariant 1a): from the first record handed to it since
// its last sync it waits kEndSyncDelay at most, then one sync of the journal's descriptor
// covers every record written before it began. A descriptor the server has set aside
// meanwhile (the journal written anew, removed, or named again) is synced and closed here, as
// the thread may still be syncing it. A sync of the journal on the server's own thread covers
// what waits: it takes the journal's descriptor away.
struct srv_journal_syncer {
    std::mutex lock;
    std::condition_variable wake;
    int kept = -1;
    std::vector<int> retired;
    std::chrono::steady_clock::time_point first_handed;
    bool ending = false;
    std::thread worker;

    bool waiting() const { return kept >= 0 || !retired.empty(); }

    void run()
    {
        std::unique_lock<std::mutex> hold(lock);
        for (;;) {
            wake.wait(hold, [this] { return ending || waiting(); });
            wake.wait_until(hold, first_handed + kEndSyncDelay, [this] { return ending || !waiting(); });
            if (!waiting()) {
                if (ending)
                    return;
                continue;
            }
            const int fd = kept;
            kept = -1;
            std::vector<int> taken;
            taken.swap(retired);
            hold.unlock();
            if (fd >= 0)
                fdatasync(fd);
            for (int old : taken) {
                fdatasync(old);
                close(old);
            }
            hold.lock();
        }
    }
};

void srv_journal_syncer_end(srv_journal_syncer *syncer)
{
    {
        std::lock_guard<std::mutex> hold(syncer->lock);
        syncer->ending = true;
    }
    syncer->wake.notify_one();
    syncer->worker.join();
    delete syncer;
}

srv_journal_file::~srv_journal_file()
{
    if (fd >= 0)
        close(fd);
}

namespace {

// The journal's records written so far reach the disk with its next sync: on the syncing
// thread, started on first use, or here without one.
void hand_for_sync(server_state *state, int fd)
{
    if (!state->journal_syncer) {
        auto syncer = std::make_unique<srv_journal_syncer>();
        try {
            syncer->worker = std::thread([s = syncer.get()] { s->run(); });
            state->journal_syncer.reset(syncer.release());
        } catch (const std::system_error &) {
        }
    }
    if (srv_journal_syncer *syncer = state->journal_syncer.get()) {
        bool first = false;
        {
            std::lock_guard<std::mutex> hold(syncer->lock);
            first = !syncer->waiting();
            if (first)
                syncer->first_handed = std::chrono::steady_clock::now();
            syncer->kept = fd;
        }
        // The thread waits for the first record; the later ones wait with it.
        if (first)
            syncer->wake.notify_one();
        return;
    }
    fdatasync(fd);
}

// After a sync of the journal on the server's own thread: the records waiting for the syncing
// thread are on disk with it.
void covered(server_state *state)
{
    if (srv_journal_syncer *syncer = state->journal_syncer.get()) {
        std::lock_guard<std::mutex> hold(syncer->lock);
        syncer->kept = -1;
    }
}

// The journal's descriptor is set aside: the next record opens the journal by its name again.
void set_aside(server_state *state)
{
    srv_journal_file &file = state->journal_open;
    if (file.fd < 0)
        return;
    if (srv_journal_syncer *syncer = state->journal_syncer.get()) {
        std::lock_guard<std::mutex> hold(syncer->lock);
        if (syncer->kept == file.fd)
            syncer->kept = -1;
        if (!syncer->waiting())
            syncer->first_handed = std::chrono::steady_clock::now();
        syncer->retired.push_back(file.fd);
        syncer->wake.notify_one();
    } else {
        close(file.fd);
    }
    file.fd = -1;
    file.path.clear();
    file.end = 0;
    file.folder_device = file.folder_inode = 0;
}

// Where the records of the open journal end: after the last line end before the first zero
// byte (invariant 2a). Read only when the journal is opened by its name.
bool find_records_end(int fd, uint64_t length, uint64_t *end)
{
    std::string text(length, '\0');
    size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = pread(fd, text.data() + done, text.size() - done, off_t(done));
        if (n < 0)
            return false;
        if (n == 0)
            break;
        done += size_t(n);
    }
    text.resize(done);
    const size_t line_end = records_of(text).rfind('\n');
    *end = line_end == std::string_view::npos ? 0 : line_end + 1;
    return true;
}

// The journal's link count and length (*st) as its descriptor gives them. Its times are not
// asked for: a file whose times were looked at gets a time of its own at its next write, which
// then has to reach the disk with the record's sync, where an unseen file's time stays as it
// was for writes that follow each other closely.
bool look_at(int fd, struct statx *st)
{
    return statx(fd, "", AT_EMPTY_PATH, STATX_NLINK | STATX_SIZE, st) == 0;
}

// The journal open for writing, and its state in *st: the descriptor kept from the last record
// while it is still the journal's file (the same name, not removed since), else the journal
// opened by its name (made when missing).
int journal_descriptor(server_state *state, struct statx *st)
{
    srv_journal_file &file = state->journal_open;
    if (file.fd >= 0 && (file.path != state->journal_file || !look_at(file.fd, st) || st->stx_nlink == 0))
        set_aside(state);
    if (file.fd >= 0)
        return file.fd;
    const int fd = open(state->journal_file.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return -1;
    if (!look_at(fd, st) || !find_records_end(fd, st->stx_size, &file.end)) {
        const int reason = errno;
        close(fd);
        errno = reason;
        return -1;
    }
    file.fd = fd;
    file.path = state->journal_file;
    return fd;
}

// Writes the text at the end of the journal's records and syncs it to the disk; false when
// either failed. The text goes into the room written ahead; a text the room cannot hold goes
// there with new room behind it (invariant 2a). The records' length afterwards goes to
// state->journal_size. A failed write leaves the records' end where it was and room it added
// cut away again (invariant 2). `later`: the written text is synced by the syncing thread
// instead (invariant 1a), and only a failed write is told.
bool append_synced(server_state *state, const std::string &text, int *error = nullptr, bool later = false)
{
    // The system's reason of the first step that failed, for the caller to name.
    auto failed = [&] {
        if (error && !*error)
            *error = errno;
        return false;
    };
    struct statx before{};
    const int fd = journal_descriptor(state, &before);
    if (fd < 0)
        return failed();
    srv_journal_file &file = state->journal_open;
    const uint64_t at = file.end, length = before.stx_size;
    std::string grown;
    const std::string *out = &text;
    if (at + text.size() > length) {
        grown = text;
        grown.resize(with_room(at + text.size()) - at, '\0');
        out = &grown;
    }
    bool ok = true;
    size_t done = 0;
    while (ok && done < out->size()) {
        const ssize_t n = pwrite(fd, out->data() + done, out->size() - done, off_t(at + done));
        ok = n > 0;
        if (n == 0)
            errno = ENOSPC;
        done += ok ? size_t(n) : 0;
    }
    // A record that is all there is written, whether or not all the room behind it is.
    if (done >= text.size()) {
        ok = true;
        file.end = at + text.size();
    } else {
        failed();
        if (at + done > length && ftruncate(fd, off_t(length)) != 0)
            failed();
    }
    state->journal_size = file.end;
    if (later) {
        hand_for_sync(state, fd);
        return ok;
    }
    if (fdatasync(fd) != 0) {
        failed();
        ok = false;
    }
    return ok;
}

// Puts the text in place of the journal as a whole (invariant 3); false when it could not,
// and the journal is then as it was.
bool replace_journal(server_state *state, const std::string &text)
{
    const std::string &journal = state->journal_file;
    const std::string fresh = journal + ".new";
    unlink(fresh.c_str());
    const int fd = open(fresh.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    // The new journal comes with its room, synced with it; on a disk without space for all of
    // it the text is enough, and the next record makes room or is refused.
    std::string whole = text;
    whole.resize(with_room(text.size()), '\0');
    size_t done = 0;
    for (bool more = true; more && done < whole.size();) {
        const ssize_t n = write(fd, whole.data() + done, whole.size() - done);
        more = n > 0;
        done += more ? size_t(n) : 0;
    }
    bool ok = done >= text.size();
    ok = fdatasync(fd) == 0 && ok;
    ok = close(fd) == 0 && ok;
    if (ok && state->journal_step)
        state->journal_step(1);
    if (!ok || std::rename(fresh.c_str(), journal.c_str()) != 0) {
        unlink(fresh.c_str());
        return false;
    }
    set_aside(state);
    // The new name must be on disk before a job is appended to the new file: a machine that
    // stopped first would otherwise bring back the old journal without that job.
    const size_t slash = journal.rfind('/');
    const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : journal.substr(0, slash);
    const int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ok = dir >= 0 && fsync(dir) == 0;
    if (dir >= 0)
        close(dir);
    state->journal_size = state->journal_live = text.size();
    if (state->journal_step)
        state->journal_step(2);
    return ok;
}

// The journal's folder: a job's connect string, its password with it, is in the journal as a
// restarted server needs it. A missing folder is made for this user alone (mode 0700). One that
// is a link, another user's than this one's or the administrator's, or one that other users may
// write, is refused: the journal could be swapped or read there. No folder is changed.
bool guard_folder(const std::string &journal, struct stat *found = nullptr)
{
    const size_t slash = journal.rfind('/');
    if (slash == std::string::npos)
        return true;
    const std::string folder = slash == 0 ? "/" : journal.substr(0, slash);
    // The folder is there for every job but the first: it is looked at first, made only when
    // missing.
    struct stat st{};
    if (lstat(folder.c_str(), &st) != 0) {
        if (errno != ENOENT || (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) ||
            lstat(folder.c_str(), &st) != 0)
            return false;
    }
    if (S_ISDIR(st.st_mode) && (st.st_uid == geteuid() || st.st_uid == 0) && (st.st_mode & 022) == 0) {
        if (found)
            *found = st;
        return true;
    }
    errno = EACCES;
    return false;
}

}  // namespace

bool srv_journal_accept(server_state *state, server_job *job, int *error)
{
    job->id = ++state->last_job_id;
    if (state->journal_file.empty())
        return true;
    const std::string record = accepted_record(*job);
    // Looked at again for every job: a folder swapped for a link meanwhile takes no record.
    struct stat folder{};
    if (!guard_folder(state->journal_file, &folder)) {
        if (error && !*error)
            *error = errno;
        return false;
    }
    // A folder of the journal's name that is not the one the kept descriptor's journal was
    // found in has the journal to write.
    srv_journal_file &file = state->journal_open;
    if (file.fd >= 0 && (file.folder_device != uint64_t(folder.st_dev) || file.folder_inode != uint64_t(folder.st_ino)))
        set_aside(state);
    if (!append_synced(state, record, error))
        return false;
    file.folder_device = uint64_t(folder.st_dev);
    file.folder_inode = uint64_t(folder.st_ino);
    covered(state);
    job->journal_bytes = record.size();
    state->journal_live += record.size();
    return true;
}

void srv_journal_done(server_state *state, const server_job &job)
{
    if (state->journal_file.empty() || !job.id)
        return;
    // A job still waiting when it leaves the queue was removed by the user before it ran.
    std::string record = (job.state == SRV_JOB_WAITING ? "R " : job.result ? "F " : "D ") + std::to_string(job.id);
    if (job.state != SRV_JOB_WAITING && job.result) {
        record += " " + std::to_string(job.result);
        put_hex(&record, job.result_text);
    }
    record += '\n';
    append_synced(state, record, nullptr, true);
    state->journal_live -= std::min(state->journal_live, job.journal_bytes);
    // Finished jobs' records only grow the file: past its limit, once they are the larger part,
    // the journal is written anew with the queued jobs alone. The job that ends is still in
    // the queue here; jobs after it that leave the queue with it get their end records in the
    // new file.
    if (state->journal_size < state->journal_limit || state->journal_live * 2 > state->journal_size)
        return;
    std::string text;
    for (const server_job *queued : state->queue)
        if (queued->id && queued != &job)
            text += accepted_record(*queued);
    // A journal that cannot be written anew stays as it is: it still holds every job.
    replace_journal(state, text);
}

int32_t srv_journal_recover(server_state *state)
{
    if (state->journal_file.empty())
        return 0;
    if (!guard_folder(state->journal_file))
        return SRV_MSG_OS_ERROR;
    std::string whole;
    {
        std::ifstream file(state->journal_file, std::ios::binary);
        whole.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    }
    // The records, not the room written ahead behind them (invariant 2a).
    std::istringstream in{std::string(records_of(whole))};
    std::map<uint64_t, server_job> open_jobs;
    for (std::string line; std::getline(in, line);) {
        // A last line without its line end was cut by a kill in the middle of its write, or is
        // what is left of a record whose write failed: it was never acknowledged, and what is
        // left of it may read as another record.
        if (in.eof())
            break;
        std::istringstream words(line);
        std::string kind, id_text;
        words >> kind >> id_text;
        const uint64_t id = std::strtoull(id_text.c_str(), nullptr, 10);
        if (!id)
            continue;
        state->last_job_id = std::max(state->last_job_id, id);
        if (kind == "D" || kind == "F" || kind == "R") {
            open_jobs.erase(id);
            continue;
        }
        // A record that does not read whole was never acknowledged: it is dropped.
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
    // The journal again, holding only the jobs still to run.
    std::string text;
    for (auto &[id, job] : open_jobs) {
        const std::string record = accepted_record(job);
        job.journal_bytes = record.size();
        text += record;
    }
    if (!replace_journal(state, text))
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
