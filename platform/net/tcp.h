// TCP connections and event waits of the network services stand-in: the report client
// services' connections to a report server run over these, on loopback in the tests.
//
// Entry points: net_tcp_listen, net_tcp_accept, net_tcp_connect, net_tcp_send, net_tcp_recv,
// net_tcp_recv_now, net_tcp_set_deadline, net_tcp_peer_uid, net_tcp_close, net_tcp_shutdown,
// net_event_wait.
#pragma once
#include <cstddef>
#include <cstdint>

// Listens on host:port (port 0 picks a free one); 0 with the socket and the port in use,
// else the errno.
int net_tcp_listen(const char *host, int port, int *fd, int *bound_port);
// Accepts one waiting connection; 0 with the socket, else the errno (EAGAIN: none waiting).
int net_tcp_accept(int listen_fd, int *fd);
// Connects within timeout_ms; 0 with the socket, else the errno (ECONNREFUSED when nothing
// listens, ETIMEDOUT when the peer does not answer in time).
int net_tcp_connect(const char *host, int port, int timeout_ms, int *fd);
// Sends all bytes: the count, or -1 when the connection is gone.
long net_tcp_send(int fd, const void *data, size_t length);
// Receives what is there, waiting for at least one byte: the count, 0 when the peer closed,
// -1 on any other failure.
long net_tcp_recv(int fd, void *data, size_t capacity);
// Receives what is there without waiting: the count, 0 when the peer closed, -1 on any other
// failure, -2 when nothing is there yet.
long net_tcp_recv_now(int fd, void *data, size_t capacity);
// Every later receive and send on the socket that waits longer than ms fails (-1), so that a
// peer that stops halfway cannot hold its caller for ever. 0, or the errno.
int net_tcp_set_deadline(int fd, int ms);
// The user id of the process at the other end of a loopback connection (from the kernel's
// table of TCP sockets): 0 and the id, else the errno (ENOENT: not found there).
int net_tcp_peer_uid(int fd, unsigned *uid);
void net_tcp_close(int fd);
// Ends both directions of the connection: a receive or send another thread waits in on it
// fails at once. The socket stays open until closed.
void net_tcp_shutdown(int fd);
// Waits up to timeout_ms (-1: for ever) until one of the sockets is readable or closed; the
// indexes of the ready ones go into ready (room for count). The count of ready sockets, 0 on
// time-out, -1 on failure.
int net_event_wait(const int *fds, size_t count, int timeout_ms, size_t *ready);
