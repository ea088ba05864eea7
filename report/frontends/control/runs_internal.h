// What the control's run files share: the run record, the remote client and connection, the
// machine-wide server lock and the workers' entry points.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <vector>

#include "ivelmont.h"
#include "mospren.h"

// Every server call of every control in every process of this user is made while holding
// this lock: an exclusive flock on one per-user file ("TV/ActiveX:TarvexServerCall").
class ServerLock {
public:
    ServerLock();
    ~ServerLock();
    bool held() const { return fd_ >= 0; }
    // The file every control locks.
    static std::string path();

private:
    int fd_ = -1;
};

struct RemoteClient {
    yulct_context *context = nullptr;
    std::string language;
};

struct RemoteConnection {
    yulct_context *context = nullptr;  // a context of the run's own, so that runs never share one
    int32_t slot = -1;
    int32_t job = 0;
    std::string reply;
    int32_t queue_position = -1;
    std::string server;
};

uint32_t CreateRemoteClient(const std::string &language, std::unique_ptr<RemoteClient> &client);
void DestroyRemoteClient(std::unique_ptr<RemoteClient> &client);
uint32_t ConnectToServer(RemoteClient *client, const std::string &server, RemoteConnection &connection);
void DisconnectFromServer(RemoteConnection &connection);
uint32_t MapClientError(uint32_t code);
uint32_t MapJobId(int32_t job);
uint32_t MapJobStatus(const yulct_status_value *status);
uint32_t MapKillStatus(int32_t answer);

// The descriptor on which a local runner finds the file with its user id (CMDFILE=/dev/fd/3).
constexpr int kCommandFileDescriptor = 3;

// A run that has finished (5), reached its time limit (6) or been terminated (7).
inline bool run_has_ended(int32_t state)
{
    return state == 5 || state == 6 || state == 7;
}

struct RunRecord {
    int32_t handle = 0;
    std::mutex owner_lock;          // guards `control` and every event fired through it
    CRunnerCtrl *control = nullptr; // null once the control is gone
    std::chrono::steady_clock::time_point start, progress;
    int32_t timeout = -1, frequency = -1;  // milliseconds, -1 none
    int32_t call_mode = 0;
    std::atomic<int32_t> state{0};
    std::vector<std::string> argv;  // a local run's program and arguments
    std::string command_line;       // what GetCommandLine gave; a remote run sends it
    std::string command_file;       // the runner's name for the file holding the user id
    int command_fd = -1;            // that file, until the runner has its copy
    std::string output_name;
    int32_t destination = 0;
    std::atomic<uint32_t> result{0};
    std::mutex connection_lock;
    RemoteConnection connection;
    bool remote = false;
    std::atomic<pid_t> child{-1};

    // Moves the run on to `next` unless it has ended: a TerminateReport or a timeout made while
    // the worker is between two steps is never undone by the worker's next step (a runner
    // spawned just then would otherwise run on as if nobody had asked to end it). Whether the
    // run moved.
    bool advance(int32_t next)
    {
        int32_t current = state.load();
        while (!run_has_ended(current))
            if (state.compare_exchange_weak(current, next))
                return true;
        return false;
    }
    // The first failure wins.
    void set_result(uint32_t code)
    {
        uint32_t current = result.load();
        while (!ctl_failed(current) && !result.compare_exchange_weak(current, code)) {
        }
    }
    int32_t state_code();
    // Whether the run goes on; fires the progress event when it is due.
    bool tick();
    void fire_before();
    void fire_after(int32_t code);
    void fire_progress(int32_t code);
    void close_command_file()
    {
        if (command_fd >= 0)
            close(command_fd);
        command_fd = -1;
    }
    ~RunRecord() { close_command_file(); }
    int32_t wait_interval() const { return frequency > 0 && frequency < 5000 ? frequency : 5000; }
};

void LocalRunWorker(RunRecord &record);
void SyncRunWorker(RunRecord &record);
void AsyncRunWorker(RunRecord &record);
