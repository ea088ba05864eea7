// A call round trip between two programs carrying a 4 KB text: through the call protocol
// (initiation, CALL, DONE with the served result, on the socket stand-in) against the same
// method call through a private dbus-daemon with libdbus-1 (a 4 KB byte array in, an int32
// back). Ends with "ratio dbus: X" (D-Bus's time over ours).
#include <benchmark/benchmark.h>
#include <dbus/dbus.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_ratio.h"
#include "jorvane.h"

extern char **environ;

namespace {

// The call carries c_str(), and the served strlen stops at the terminator, so 4095 comes back. The
// D-Bus side sends payload.size() bytes, also 4095, without the NUL, so both loops check for the
// same answer.
const std::string payload(4095, 'q');  // 4 KB with its NUL

// ---- ours ----

const snnl_service_row table[] = {
    {"take", nullptr, "calls_server", 2, 0},
    {"stop", nullptr, "calls_server", 2, 0},
    {nullptr, nullptr, nullptr, 0, 0},
};

// Both pointers are filled by start_ours and used until the end of main, which hands them back
// after the last call.
snnl_manager_vector *vector = nullptr;
snnl_session_record *session = nullptr;

bool start_ours() {
    if (!snnslsaiv(sizeof(snnl_manager_vector), &vector, &session)) return false;
    session->table = table;
    snnl_interface_record interface;
    snnslsgif(session, &interface, 0);
    snnslsini(session, vector, 0);
    // The initialisers run in index order, and the first non-zero result abandons the start.
    for (int i = 0; i < 3; ++i)
        if (interface.initialisers[i](vector, 0) != 0) return false;
    return true;
}

void ours(benchmark::State &state) {
    snnl_process *main = snnl_main_process(vector);
    char *args[] = {const_cast<char *>(payload.c_str())};
    for (auto _ : state) {
        // The 1 counts the entries of args. The serving side sees one more, since its take reads
        // the text from argv[1] and answers -1 when argc is below 2.
        int32_t r = snnlpmcal(main, "take", 0, 1, args, nullptr, 0, nullptr);
        if (r != 4095) {
            state.SkipWithError("the call failed");
            break;
        }
    }
}

// ---- D-Bus ----

std::string bus_address;
pid_t bus_pid = -1, bus_server = -1;

// Starts the daemon with its standard output on a pipe and reads from there the address it chose,
// which bus_connect needs.
bool start_bus(const std::string &folder) {
    int out[2];
    if (pipe(out) != 0) return false;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string address = "--address=unix:dir=" + folder;
    // --nofork keeps the daemon in the spawned process, so bus_pid stays the right target for the
    // kill and waitpid at the end of main. Descriptor 1 is the pipe by then.
    const char *argv[] = {"/usr/bin/dbus-daemon", "--session", "--nofork", "--print-address=1", address.c_str(), nullptr};
    int r = posix_spawn(&bus_pid, argv[0], &actions, nullptr, const_cast<char **>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent must drop its own write end. Otherwise, if the daemon died without printing, the
    // read below would block instead of returning 0.
    close(out[1]);
    if (r != 0) return false;
    char buffer[512];
    ssize_t n = read(out[0], buffer, sizeof buffer - 1);
    close(out[0]);
    if (n <= 0) return false;
    // The buffer has no terminator, so the length from read is used. The line ending printed after
    // the address is then trimmed, as it is no part of it.
    bus_address.assign(buffer, static_cast<size_t>(n));
    while (!bus_address.empty() && (bus_address.back() == '\n' || bus_address.back() == '\r')) bus_address.pop_back();
    return true;
}

// Opens a connection that libdbus does not share, so its owner must close it as well as drop the
// reference. A connection opened by address has to be registered with the bus before other
// messages can go through it.
DBusConnection *bus_connect() {
    DBusError error;
    dbus_error_init(&error);
    DBusConnection *c = dbus_connection_open_private(bus_address.c_str(), &error);
    if (!c || !dbus_bus_register(c, &error)) {
        std::fprintf(stderr, "bench_calls: D-Bus: %s\n", error.message ? error.message : "no connection");
        dbus_error_free(&error);
        return nullptr;
    }
    return c;
}

// The D-Bus server: answers Take(ay) with the array's length, until Stop().
[[noreturn]] void bus_serve() {
    // This runs in the forked child, which opens a connection of its own; the parent opens its
    // client after the fork, so the two processes share none.
    DBusConnection *c = bus_connect();
    if (!c) _exit(1);
    DBusError error;
    dbus_error_init(&error);
    dbus_bus_request_name(c, "org.quendal.Bench", DBUS_NAME_FLAG_DO_NOT_QUEUE, &error);
    for (;;) {
        // Blocks without a time limit until there is traffic. One read can bring in several
        // messages, so the inner loop empties the queue before blocking again.
        dbus_connection_read_write(c, -1);
        while (DBusMessage *m = dbus_connection_pop_message(c)) {
            bool stop = dbus_message_is_method_call(m, "org.quendal.Bench", "Stop");
            if (dbus_message_is_method_call(m, "org.quendal.Bench", "Take") || stop) {
                const unsigned char *bytes = nullptr;
                int length = 0;
                DBusMessageIter it;
                // Without arguments the iterator fails to initialise, length stays 0 and the reply
                // says 0.
                if (!stop && dbus_message_iter_init(m, &it)) {
                    DBusMessageIter sub;
                    dbus_message_iter_recurse(&it, &sub);
                    // The array is not copied: bytes points into m and is valid until m is
                    // released.
                    dbus_message_iter_get_fixed_array(&sub, &bytes, &length);
                }
                DBusMessage *reply = dbus_message_new_method_return(m);
                dbus_int32_t n = length;
                dbus_message_append_args(reply, DBUS_TYPE_INT32, &n, DBUS_TYPE_INVALID);
                dbus_connection_send(c, reply, nullptr);
                // Sending just queues the reply. Without the flush, the _exit after Stop could
                // lose it and leave the caller without an answer.
                dbus_connection_flush(c);
                dbus_message_unref(reply);
            }
            dbus_message_unref(m);
            if (stop) {
                dbus_connection_close(c);
                _exit(0);
            }
        }
    }
}

DBusConnection *client = nullptr;

int32_t bus_call(const char *method) {
    DBusMessage *m = dbus_message_new_method_call("org.quendal.Bench", "/org/quendal/Bench", "org.quendal.Bench", method);
    // The first letter tells Take, which carries the payload, from Stop, which has no argument.
    if (method[0] == 'T') {
        const unsigned char *bytes = reinterpret_cast<const unsigned char *>(payload.c_str());
        int length = static_cast<int>(payload.size());
        dbus_message_append_args(m, DBUS_TYPE_ARRAY, DBUS_TYPE_BYTE, &bytes, length, DBUS_TYPE_INVALID);
    }
    DBusError error;
    dbus_error_init(&error);
    DBusMessage *reply = dbus_connection_send_with_reply_and_block(client, m, -1, &error);
    dbus_message_unref(m);
    if (!reply) {
        dbus_error_free(&error);
        return -1;
    }
    // Stays -1 if the reply holds no int32, so a malformed answer fails the caller's check like a
    // missing one.
    dbus_int32_t n = -1;
    dbus_message_get_args(reply, &error, DBUS_TYPE_INT32, &n, DBUS_TYPE_INVALID);
    dbus_message_unref(reply);
    return n;
}

void bus(benchmark::State &state) {
    for (auto _ : state) {
        if (bus_call("Take") != 4095) {
            state.SkipWithError("the D-Bus call failed");
            break;
        }
    }
}

}  // namespace

int main(int argc, char **argv) {
    char folder_template[] = "/tmp/quendal-bench-calls.XXXXXX";
    const char *folder = mkdtemp(folder_template);
    if (!folder) return 1;
    setenv("QUENDAL_NET_DIR", (std::string(folder) + "/sockets").c_str(), 1);
    if (!start_bus(folder)) {
        std::fprintf(stderr, "bench_calls: the private dbus-daemon did not start\n");
        return 1;
    }
    // Forked after start_bus, so the child inherits bus_address, and before the parent opens any
    // D-Bus connection.
    bus_server = fork();
    if (bus_server == 0) bus_serve();
    client = bus_connect();
    // Wait for the server's name before timing anything.
    while (client && !dbus_bus_name_has_owner(client, "org.quendal.Bench", nullptr)) usleep(1000);
    if (!client || !start_ours()) return 1;

    benchmark::RegisterBenchmark("calls_ours", ours)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
    benchmark::RegisterBenchmark("calls_dbus", bus)->Unit(benchmark::kMicrosecond)->MinTime(0.5);
    RatioReporter::initialise(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    snnlpmcal(snnl_main_process(vector), "stop", 0, 0, nullptr, nullptr, 0, nullptr);
    bus_call("Stop");
    dbus_connection_close(client);
    dbus_connection_unref(client);
    // The server leaves by itself after answering Stop, so it is reaped first; the daemon has to
    // be told by signal.
    waitpid(bus_server, nullptr, 0);
    kill(bus_pid, SIGTERM);
    waitpid(bus_pid, nullptr, 0);
    snnl_layer_free(vector);
    snnslsfiv(vector, session);
    std::string remove = std::string("rm -rf ") + folder;
    (void)!std::system(remove.c_str());
    reporter.ratio("dbus", "calls_dbus", "calls_ours", 2);
    return 0;
}
