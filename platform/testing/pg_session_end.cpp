// The sessions' processes are waited for by their ids: a server reached through a socket path is
// on this machine, so its process ids are ours to watch.
#include "pg_session_end.h"

#include "db.h"
#include "process_end.h"

#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// The connection's server process, when that server is on this machine; 0 otherwise.
int local_backend(PGconn *connection)
{
    if (!connection || PQstatus(connection) != CONNECTION_OK)
        return 0;
    const char *host = PQhost(connection);
    return host && host[0] == '/' ? PQbackendPID(connection) : 0;
}

}  // namespace

int pg_session_process(upi_logon_area *lda)
{
    int cursor = 0;
    if (upiopn(lda, &cursor, -1) != 0)
        return 0;
    char pid[32] = "";
    int16_t indicator = -1;
    const bool asked = upiosq(lda, cursor, "SELECT pg_backend_pid() FROM dual", -1) == 0 &&
                       upidfn(lda, cursor, 1, pid, sizeof pid, UPI_STRING, &indicator) == 0 &&
                       upiexe(lda, cursor) == 0 && upifcn(lda, cursor, 1) == 0 && indicator == 0;
    upicls(lda, cursor);
    if (!asked)
        return 0;
    // A server elsewhere answers with an id that may name some other process here.
    std::string name;
    std::getline(std::ifstream("/proc/" + std::string(pid) + "/comm"), name);
    return name == "postgres" ? std::atoi(pid) : 0;
}

void finish_pg_connection(PGconn *connection)
{
    const int backend = local_backend(connection);
    PQfinish(connection);
    wait_for_process_end(backend);
}

void wait_for_pg_sessions(const char *conninfo)
{
    PGconn *connection = PQconnectdb(conninfo);
    const int own = local_backend(connection);
    std::vector<int> others;
    if (own) {
        // Every process of the server is a child of its first one, until that reaps it: a session's
        // process that has left pg_stat_activity but not yet ended is still among them.
        int server = 0;
        std::ifstream status("/proc/" + std::to_string(own) + "/status");
        for (std::string line; std::getline(status, line);)
            if (line.rfind("PPid:", 0) == 0)
                server = std::atoi(line.c_str() + 5);
        std::ifstream children("/proc/" + std::to_string(server) + "/task/" + std::to_string(server) + "/children");
        for (int pid; children >> pid;)
            if (pid != own)
                others.push_back(pid);
        // The server's own processes (the checkpointer, the writers, autovacuum's) are no session;
        // read after the children, so that any of them among those is listed.
        PGresult *r = PQexec(connection, "SELECT pid FROM pg_stat_activity WHERE backend_type <> 'client backend'");
        if (PQresultStatus(r) == PGRES_TUPLES_OK)
            for (int i = 0; i < PQntuples(r); ++i)
                std::erase(others, std::atoi(PQgetvalue(r, i, 0)));
        else
            others.clear();
        PQclear(r);
    }
    finish_pg_connection(connection);
    for (const int pid : others)
        wait_for_process_end(pid);
}
