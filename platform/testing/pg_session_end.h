// The end of a PostgreSQL session's server process, for benchmarks that time work on a server on
// this machine. The server's process for a connection goes on running for a few milliseconds
// after the connection closes, on the core of whoever closed it: a clock started meanwhile counts
// that too. These waits come before a clock starts, never inside a timed part.
//
//   finish_pg_connection   closes a libpq connection and waits for its server process
//   pg_session_process     the server process of a logon through the database call interface,
//                          asked before logging off and waited for after
//   wait_for_pg_sessions   waits for every session's server process on a server whose sessions
//                          have all been closed, for connections a program or a library made,
//                          whose process this program cannot name
// Each wait is bounded (as wait_for_process_end) and skipped for a server reached by TCP, whose
// process ids belong to another machine.
#pragma once

#include <libpq-fe.h>

struct upi_logon_area;

// PQfinish, then the wait for the end of the connection's server process.
void finish_pg_connection(PGconn *connection);
// The server process of a PostgreSQL logon of the call interface (pg_backend_pid()), when it is
// a process on this machine; 0 for another database or when it cannot be told. Ask before the
// logoff, then wait_for_process_end.
int pg_session_process(upi_logon_area *lda);
// Connects to the server `conninfo` names, notes its sessions' processes (its children but its
// own processes, those that have not ended), closes the connection and waits until those and its
// own have ended. A session still open holds the wait to its bound.
void wait_for_pg_sessions(const char *conninfo);
