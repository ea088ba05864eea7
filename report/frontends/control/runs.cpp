// Report runs of the control: the run record behind each report handle, the worker thread
// that runs it and fires the three events, the state codes and the queries; and the local
// run, which starts the runner and watches it.
//
// A record is shared between the control's run map and its worker: the worker never reaches
// a control that is gone (the destructor clears the record's control under its lock).
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "langsupport.h"
#include "runs_internal.h"

extern char **environ;

namespace {

int32_t elapsed_ms(std::chrono::steady_clock::time_point since)
{
    return static_cast<int32_t>(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count());
}

} // namespace

int32_t RunRecord::state_code()
{
    const int32_t s = state.load();
    const uint32_t r = result.load();
    switch (s) {
    case 0: return 57;
    case 1: return 56;
    case 2: return call_mode == 0 ? 58 : 55;
    case 4: return 63;
    case 6: return 35;
    case 7: return 53;
    case 3:
    case 5:
        if (((r >> 16) & 0xfff) == 10 && (r & 0xffff) > 4096)
            return static_cast<int32_t>((r & 0xffff) - 4096);
        if (((r >> 16) & 0xfff) == 10 && (r & 0xffff) == 4096)
            return ctl_failed(r) ? 1 : 0;
        if (s == 5)
            return ctl_failed(r) ? 51 : 50;
        return ctl_failed(r) ? 1 : 47;
    default: return 1;
    }
}

bool RunRecord::tick()
{
    bool goes_on = !run_has_ended(state.load());
    if (goes_on && timeout >= 0 && elapsed_ms(start) >= timeout) {
        goes_on = false;
        set_result(kCtlTimeout);
        advance(6);
    }
    if (frequency > 0 && (!goes_on || elapsed_ms(progress) > frequency)) {
        progress = std::chrono::steady_clock::now();
        fire_progress(state_code());
    }
    return goes_on;
}

void RunRecord::fire_before()
{
    std::lock_guard<std::mutex> hold(owner_lock);
    if (control && control->Events())
        control->Events()->BeforeRunReport(handle);
}

void RunRecord::fire_after(int32_t code)
{
    std::lock_guard<std::mutex> hold(owner_lock);
    if (control && control->Events())
        control->Events()->AfterRunReport(handle, code);
}

void RunRecord::fire_progress(int32_t code)
{
    std::lock_guard<std::mutex> hold(owner_lock);
    if (control && control->Events())
        control->Events()->RunReportProgress(handle, code);
}

// The worker frame every run shares.
struct RunWorker {
    static void run(std::shared_ptr<RunRecord> record)
    {
        // A thread has a nice value of its own here: one step below the caller's.
        const char *lower = std::getenv("TVOCX_LOWER_PRIORITY_THREADS");
        if (lower && *lower)
            setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), getpriority(PRIO_PROCESS, 0) + 1);
        record->fire_before();
        if (record->call_mode == 0)
            LocalRunWorker(*record);
        else if (record->call_mode == 2)
            AsyncRunWorker(*record);
        else
            SyncRunWorker(*record);
        record->fire_after(run_has_ended(record->state.load()) ? record->state_code() : 1);
        // The container may still ask about the run for a second after its end.
        std::this_thread::sleep_for(std::chrono::milliseconds(1000));
        std::lock_guard<std::mutex> hold(record->owner_lock);
        if (record->control)
            record->control->ReleaseRunRecord(record->handle, false);
        DisconnectFromServer(record->connection);
    }
};

CRunnerCtrl::~CRunnerCtrl()
{
    std::map<int32_t, std::shared_ptr<RunRecord>> runs;
    {
        std::lock_guard<std::mutex> hold(map_lock_);
        runs.swap(runs_);
    }
    for (auto &[handle, record] : runs) {
        std::lock_guard<std::mutex> hold(record->owner_lock);
        record->control = nullptr;
    }
    DestroyRemoteClient(remote_);
}

void CRunnerCtrl::ReleaseRunRecord(int32_t handle, bool)
{
    std::lock_guard<std::mutex> hold(map_lock_);
    runs_.erase(handle);
}

uint32_t CRunnerCtrl::ChooseRuntimeProgram(std::string &path)
{
    const char *use = std::getenv("TVOCX_USE_RUNTIME");
    const std::string program = use && *use ? "brisolt" : "dremvik";
    // Only the product home's programs are started: a folder of the search path or the
    // current folder could hold anybody's program of that name.
    std::vector<std::string> folders;
    std::string folder;
    if (GetProductFolder(3, folder) == 0) {
        if (folder.size() >= 228)
            return kCtlLocalExeNotFound;
        folders.push_back(folder + "bin/");
    } else {
        // No product home registered: the home the suite's own programs find from where they
        // lie, the build tree's or an install prefix's, whose programs lie in the prefix's bin.
        char home[PATH_MAX] = {};
        const size_t length = ls_product_home(home, sizeof home);
        if (length == 0 || length >= sizeof home)
            return kCtlLocalExeNotFound;
        std::string found(home, length);
        while (found.size() > 1 && found.back() == '/')
            found.pop_back();
        folders.push_back(found + "/bin/");
        const std::string share = "/share/quendal";
        if (found.size() > share.size() && found.compare(found.size() - share.size(), share.size(), share) == 0)
            folders.push_back(found.substr(0, found.size() - share.size()) + "/bin/");
    }
    for (const std::string &candidate : folders) {
        path = candidate + program;
        if (FileExists(path) && access(path.c_str(), X_OK) == 0)
            return 0;
    }
    return kCtlLocalExeNotFound;
}

namespace {

// The words of a piece of command line: separated by blanks and tabs outside quotation marks,
// the marks kept for the runner to read.
std::vector<std::string> command_line_words(const std::string &text)
{
    std::vector<std::string> words;
    std::string word;
    char quote = 0;
    for (char c : text) {
        if (quote) {
            word += c;
            if (c == quote)
                quote = 0;
        } else if (c == ' ' || c == '\t') {
            if (!word.empty())
                words.push_back(word);
            word.clear();
        } else {
            if (c == '\'' || c == '"')
                quote = c;
            word += c;
        }
    }
    if (!word.empty())
        words.push_back(word);
    return words;
}

}  // namespace

uint32_t CRunnerCtrl::PrepareRunRecord(std::shared_ptr<RunRecord> &record)
{
    record = std::make_shared<RunRecord>();
    RunRecord &r = *record;
    std::string userid_item;
    std::vector<std::string> items;
    BuildRunItems(items, &userid_item);
    BuildRunCommandLine(r.command_line);
    r.destination = numbers_[kOutputDestination];
    r.output_name = r.destination == 7 ? std::string() : strings_[kOutputName];
    r.control = this;
    r.timeout = numbers_[kCallTimeout];
    r.frequency = numbers_[kCallFrequency];
    r.start = r.progress = std::chrono::steady_clock::now();
    if (numbers_[kCallMode] != 0) {
        r.call_mode = numbers_[kCallMode] == 2 ? 2 : 1;
        r.remote = true;
        if (!remote_)
            return kCtlListenerNone;
        const uint32_t status = ConnectToServer(remote_.get(), strings_[kTarvexServer], r.connection);
        r.set_result(status);
        return status;
    }
    r.call_mode = 0;
    std::string program;
    if (const uint32_t status = ChooseRuntimeProgram(program))
        return status;
    // The user id (with its password) travels in a command file only this user can read,
    // never in the arguments every process of the machine can see.
    std::string file_text = userid_item + "\n";
    const std::string command_file_item = strings_[kCommandFile].empty() ? std::string() : items.back();
    if (!strings_[kCommandFile].empty()) {
        std::ifstream in(strings_[kCommandFile], std::ios::binary);
        std::stringstream whole;
        whole << in.rdbuf();
        file_text += whole.str() + "\n";
    }
    // The file is memory of its own, never a name in a folder: the runner reads it through the
    // descriptor it inherits, and nothing of it outlives the two processes, however either ends.
    const int made = memfd_create("cmdfile", MFD_CLOEXEC);
    // Never on the runner's number itself: a copy onto its own number would keep
    // close-on-exec, and the runner would start without it.
    const int fd = made >= 0 ? fcntl(made, F_DUPFD_CLOEXEC, kCommandFileDescriptor + 1) : -1;
    if (made >= 0)
        close(made);
    if (fd < 0)
        return kCtlLocalFileBad;
    fchmod(fd, 0600);
    const bool written = write(fd, file_text.data(), file_text.size()) == static_cast<ssize_t>(file_text.size());
    std::fill(file_text.begin(), file_text.end(), '\0');
    r.command_fd = fd;
    r.command_file = "/dev/fd/" + std::to_string(kCommandFileDescriptor);
    if (!written)
        return kCtlLocalFileBad;
    r.argv.push_back(program);
    const std::string &user_defined = strings_[kUserDefinedParameters];
    for (const std::string &item : items) {
        if (item == userid_item || (item == command_file_item && !command_file_item.empty()))
            continue;
        // The user's own parameters are a piece of command line: each of its words is an
        // argument of its own, as the runner's command line would have split them.
        if (!user_defined.empty() && item == user_defined) {
            for (const std::string &word : command_line_words(item))
                r.argv.push_back(word);
            continue;
        }
        r.argv.push_back(item);
    }
    r.argv.push_back("CMDFILE=" + r.command_file);
    r.command_line = program + " " + r.command_line;
    return 0;
}

int32_t CRunnerCtrl::RunReport(int32_t *handle)
{
    if (handle)
        *handle = 0;
    ClearError();
    uint32_t status = ValidateRunProperties();
    std::shared_ptr<RunRecord> record;
    if (status == 0)
        status = PrepareRunRecord(record);
    if (status != 0) {
        if (record) {
            record->close_command_file();
            DisconnectFromServer(record->connection);
        }
        return RaiseStatus(status);
    }
    {
        std::lock_guard<std::mutex> hold(map_lock_);
        record->handle = next_handle_++;
        runs_[record->handle] = record;
    }
    try {
        std::thread(RunWorker::run, record).detach();
    } catch (...) {
        std::lock_guard<std::mutex> hold(map_lock_);
        runs_.erase(record->handle);
        return RaiseStatus(kCtlNoResources);
    }
    if (handle)
        *handle = record->handle;
    return 0;
}

int32_t CRunnerCtrl::RunReportSimple()
{
    int32_t handle = 0;
    RunReport(&handle);
    return handle;
}

namespace {

std::shared_ptr<RunRecord> find_run(std::mutex &lock, std::map<int32_t, std::shared_ptr<RunRecord>> &runs,
                                    int32_t handle)
{
    std::lock_guard<std::mutex> hold(lock);
    const auto at = runs.find(handle);
    return at == runs.end() ? nullptr : at->second;
}

} // namespace

RunRecord *CRunnerCtrl::LockRunRecord(int32_t handle)
{
    return find_run(map_lock_, runs_, handle).get();
}

void CRunnerCtrl::UnlockRunRecord(RunRecord *) {}

int32_t CRunnerCtrl::GetReportStateCode(int32_t handle)
{
    const auto record = find_run(map_lock_, runs_, handle);
    return record ? record->state_code() : 45;
}

std::string CRunnerCtrl::GetReportStateString(int32_t handle)
{
    const auto record = find_run(map_lock_, runs_, handle);
    if (!record)
        return std::string();
    const int32_t code = record->state_code();
    std::string message;
    if (!ctl_load_string(4096 + code, &message))
        ctl_load_string(4097, &message);
    std::string format;
    char buffer[4096];
    std::lock_guard<std::mutex> hold(record->connection_lock);
    if (record->remote && !record->connection.reply.empty() && ctl_load_string(4557, &format)) {
        std::snprintf(buffer, sizeof buffer, format.c_str(), message.c_str(), record->connection.reply.c_str());
        return buffer;
    }
    if (code == 46 && record->remote && record->connection.queue_position >= 0 && ctl_load_string(4561, &format)) {
        std::snprintf(buffer, sizeof buffer, format.c_str(), message.c_str(), record->connection.queue_position);
        return buffer;
    }
    if (code == 63 && record->remote && ctl_load_string(4562, &format)) {
        std::snprintf(buffer, sizeof buffer, format.c_str(), message.c_str(), record->output_name.c_str());
        return buffer;
    }
    return message;
}

int32_t CRunnerCtrl::TerminateReport(int32_t handle)
{
    const auto record = find_run(map_lock_, runs_, handle);
    if (!record)
        return 45;
    record->state.store(7);
    return record->state_code();
}

std::string CRunnerCtrl::GetReportOutputName(int32_t handle)
{
    const auto record = find_run(map_lock_, runs_, handle);
    if (!record) {
        RaiseStatus(kCtlNoSuchJob);
        return std::string();
    }
    std::lock_guard<std::mutex> hold(record->connection_lock);
    if (record->state_code() == 50 && !record->output_name.empty())
        return record->output_name;
    RaiseStatus(kCtlNoOutputName);
    return std::string();
}

void LocalRunWorker(RunRecord &r)
{
    // A run terminated before its worker came this far starts no runner.
    if (!r.advance(1))
        return;
    std::vector<char *> argv;
    for (std::string &a : r.argv)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, r.command_fd, kCommandFileDescriptor);
    const int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The runner holds its own copy from here on.
    r.close_command_file();
    if (error != 0) {
        r.set_result(error == ENOENT || error == ENOTDIR ? kCtlLocalExeNotFound
                     : error == ENOEXEC                  ? kCtlExecutableBad
                                                         : 0x80070000u | (static_cast<uint32_t>(error) & 0xffff));
        return;
    }
    r.child.store(pid);
    r.advance(2);
    const int32_t interval = r.wait_interval();
    int status = 0;
    for (;;) {
        bool ended = false;
        for (int32_t waited = 0; waited < interval; waited += 20) {
            if (waitpid(pid, &status, WNOHANG) == pid) {
                ended = true;
                break;
            }
            if (run_has_ended(r.state.load()))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        if (ended) {
            // A runner that reports a failure by its exit status has not finished with
            // success.
            if (!(WIFEXITED(status) && WEXITSTATUS(status) == 0))
                r.set_result(kCtlJobTerminated);
            r.advance(5);
            break;
        }
        if (!r.tick()) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
    }
}
