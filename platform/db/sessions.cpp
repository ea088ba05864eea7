// Sessions and distributed transaction branches (upi_sessions.h) over the call interface's
// logons: a session is a logon of its own on the server (a "link"), and a logon area is
// switched between sessions by pointing it at the current session's connection, so that
// every call of db.h on the area goes there.
//
// Entry points: upi_global_id upipi upiahs upiscr upiscl upissw upisdl upi_session_logoff
// upi_release_connection upi2lg upixast upixaxs upisdt upixado upixapr upixacm upi2re upi2en
// upi_process_id upi_date_time upi_thread_id upi_expand_home, and the test hooks.
//
// Design notes:
//  1. The process keeps one table of live branches, by global id. A live branch has its own
//     link, whose transaction is the branch's work, and is attached to at most one area at
//     a time; an area that wants it while another holds it waits up to its time-out for the
//     detach (one condition variable for the table).
//  2. The table and the areas' records change only under the process lock; the work on a
//     link (SQL, commit, prepare) is done outside it by the one area the branch is attached
//     to, or that took it off the table.
//  3. A branch that is prepared, committed or rolled back leaves the table; a prepared one
//     lives on as the server's pending entry, reached by its global id from any session.
//  4. Links of finished branches are kept for new branches of the same area, up to its
//     session cache size; with a size of 0 each one is logged off at once.
//  5. The login session and its clone each have a link of their own, which belongs to the
//     area.
#include "upi_sessions.h"

#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "backend.h"
#include "connect_string.h"

namespace upi {

namespace {

struct Link {
    upi_logon_area area{};
    Link() = default;
    Link(const Link &) = delete;
    Link &operator=(const Link &) = delete;
    ~Link() {
        if (upilgn(&area)) upilof(&area);
    }
};

struct Branch {
    std::shared_ptr<Link> link;
    const upi_logon_area *attached = nullptr;
    upi_branch_status status{};
};

struct Session {
    std::shared_ptr<Link> link;
    std::string branch;   // global id of the branch it carries; empty for login and clones
    upi_session *storage = nullptr;
};

struct Server {
    std::string target = "pg:";
    std::string user;
    std::string password;
    int cache_size = 20;
    bool drop_after_use = false;
    Session *current = nullptr;
    std::set<Session *> sessions;
    std::vector<std::shared_ptr<Link>> kept;
    std::string last_entry;   // the pending entry upi2re looked at last
    int last_state = 0;
};

struct Injected {
    int state;
    int count;
};

std::mutex g_lock;
std::condition_variable g_detached;
std::map<const upi_logon_area *, Server> g_servers;
std::map<std::string, Branch> g_branches;
std::map<std::string, Injected> g_injected;
bool g_clock_injected = false;
int g_clock[6];

void wipe(std::string &s) {
    std::fill(s.begin(), s.end(), '\0');
    s.clear();
}

Server *server_of(const upi_logon_area *lda) {
    auto it = g_servers.find(lda);
    return it == g_servers.end() ? nullptr : &it->second;
}

Session *session_of(const upi_session *s) { return s != nullptr ? static_cast<Session *>(s->record) : nullptr; }

// Points the area at a session's connection (or at none).
void make_current(upi_logon_area *lda, Server &srv, Session *s) {
    srv.current = s;
    lda->connection = s != nullptr ? s->link->area.connection : nullptr;
    lda->flags = s != nullptr ? UPI_LOGON_LOGGED_ON : 0;
}

// Ends a session record; the area stops pointing at it.
void forget_session(upi_logon_area *lda, Server &srv, Session *s) {
    if (srv.current == s) make_current(lda, srv, nullptr);
    srv.sessions.erase(s);
    if (s->storage != nullptr && s->storage->record == s) s->storage->record = nullptr;
    delete s;
}

// A finished branch's link goes back to the area's kept links or is logged off (outside the
// lock: a log-off talks to the server).
void put_back(Server &srv, std::shared_ptr<Link> link, int *dropped) {
    if (!srv.drop_after_use && srv.cache_size > 0 && static_cast<int>(srv.kept.size()) < srv.cache_size &&
        upilgn(&link->area)) {
        srv.kept.push_back(std::move(link));
        if (dropped != nullptr) *dropped = 0;
        return;
    }
    if (dropped != nullptr) *dropped = 1;
}

int fail_text(upi_logon_area *lda, int code, const char *text) { return area_fail(lda, code, text); }

// The failure of a call made on a link, copied into the caller's area.
int fail_link(upi_logon_area *lda, Link &link, int code) {
    char text[512];
    upigem(&link.area, text, sizeof text);
    const char *message = std::strncmp(text, "ZQN-", 4) == 0 && std::strchr(text, ' ') ? std::strchr(text, ' ') + 1 : text;
    return area_fail(lda, code, message);
}

int fail_db(upi_logon_area *lda, const DbError &e) {
    return area_fail(lda, e.code != 0 ? e.code : 600, e.message.empty() ? "database error" : e.message);
}

const char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

void base64(const unsigned char *p, int n, std::string &out) {
    for (int i = 0; i < n; i += 3) {
        unsigned v = static_cast<unsigned>(p[i]) << 16;
        if (i + 1 < n) v |= static_cast<unsigned>(p[i + 1]) << 8;
        if (i + 2 < n) v |= p[i + 2];
        out += kBase64[(v >> 18) & 63];
        out += kBase64[(v >> 12) & 63];
        out += i + 1 < n ? kBase64[(v >> 6) & 63] : '=';
        out += i + 2 < n ? kBase64[v & 63] : '=';
    }
}

bool global_id(const upi_xid *xid, std::string &out) {
    if (xid == nullptr || xid->gtrid_length < 0 || xid->gtrid_length > 64 || xid->bqual_length < 0 ||
        xid->bqual_length > 64 || (xid->gtrid_length > 0 && xid->gtrid == nullptr) ||
        (xid->bqual_length > 0 && xid->bqual == nullptr))
        return false;
    char head[16];
    std::snprintf(head, sizeof head, "%d_", static_cast<int>(xid->format_id));
    out = head;
    base64(xid->gtrid, xid->gtrid_length, out);
    out += '_';
    base64(xid->bqual, xid->bqual_length, out);
    return true;
}

int bad_xid(upi_logon_area *lda) { return fail_text(lda, UPI_TOO_LONG, "transaction branch id out of the XA limits"); }

// A new link for a branch of the area: a kept one, or a logon with the login's user.
int new_link(upi_logon_area *lda, Server &srv, std::unique_lock<std::mutex> &held, std::shared_ptr<Link> &out) {
    if (!srv.kept.empty()) {
        out = std::move(srv.kept.back());
        srv.kept.pop_back();
        return 0;
    }
    const std::string text = srv.user + "@" + srv.target;
    const std::string password = srv.password;
    held.unlock();
    auto link = std::make_shared<Link>();
    int r = upilon(&link->area, text.c_str(), static_cast<int>(text.size()), password.c_str(),
                   static_cast<int>(password.size()), UPI_LOGON_EXISTING);
    held.lock();
    if (r != 0) return fail_link(lda, *link, r);
    out = std::move(link);
    return 0;
}

Session *new_session(Server &srv, std::shared_ptr<Link> link, const std::string &branch, upi_session *storage) {
    auto *s = new Session{std::move(link), branch, storage};
    srv.sessions.insert(s);
    if (storage != nullptr) storage->record = s;
    return s;
}

// Waits until nobody but lda holds the branch, at most timeout seconds. Null when the
// branch is gone; otherwise the caller sees whether someone else still holds it.
Branch *wait_for(std::unique_lock<std::mutex> &held, const std::string &gid, const upi_logon_area *lda, int timeout) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(timeout);
    while (true) {
        auto it = g_branches.find(gid);
        if (it == g_branches.end()) return nullptr;
        if (it->second.attached == nullptr || it->second.attached == lda || timeout <= 0 ||
            g_detached.wait_until(held, until) == std::cv_status::timeout) {
            it = g_branches.find(gid);
            return it == g_branches.end() ? nullptr : &it->second;
        }
    }
}

// The answer of a switch-and-complete call that finds no live branch: stage 1, error 22.
int no_branch(upi_logon_area *lda, int *stage, int *word) {
    *stage = 1;
    *word = UPI_NO_BRANCH;
    area_fail(lda, UPI_NO_BRANCH, "no such transaction branch");
    return 0;
}

bool held_elsewhere(const Branch *b, const upi_logon_area *lda) { return b->attached != nullptr && b->attached != lda; }

// Attaches a live branch to the area as the session in storage, with its status handed out.
void attach(upi_logon_area *lda, Server &srv, Branch *b, const std::string &gid, upi_session *storage, upi_branch_status *status) {
    b->attached = lda;
    if (status != nullptr) *status = b->status;
    if (storage != nullptr && session_of(storage) != nullptr && srv.sessions.count(session_of(storage)))
        forget_session(lda, srv, session_of(storage));
    make_current(lda, srv, new_session(srv, b->link, gid, storage));
}


// Takes a live branch off the table for the area's own work on it (prepare, commit, roll
// back): nobody can attach it afterwards. Its link comes back in link.
std::shared_ptr<Link> take_branch(const std::string &gid) {
    auto it = g_branches.find(gid);
    std::shared_ptr<Link> link = std::move(it->second.link);
    g_branches.erase(it);
    g_detached.notify_all();
    return link;
}

// Drops the area's session records that carry gid (the branch is gone).
void forget_branch_sessions(upi_logon_area *lda, Server &srv, const std::string &gid) {
    std::vector<Session *> gone;
    for (Session *s : srv.sessions)
        if (s->branch == gid) gone.push_back(s);
    for (Session *s : gone) forget_session(lda, srv, s);
}

}  // namespace

}  // namespace upi

using namespace upi;

extern "C" {

int upi_global_id(const upi_xid *xid, char *buffer, int size) {
    std::string gid;
    if (!global_id(xid, gid) || buffer == nullptr || size <= static_cast<int>(gid.size())) return -1;
    std::memcpy(buffer, gid.c_str(), gid.size() + 1);
    return static_cast<int>(gid.size());
}

int upipi(int) { return 0; }

int upiahs(upi_logon_area *lda, const char *connect, int length) {
    if (lda == nullptr) return UPI_NOT_LOGGED_ON;
    std::string text(connect != nullptr ? connect : "", connect == nullptr ? 0 : length < 0 ? std::strlen(connect) : static_cast<size_t>(length));
    std::lock_guard<std::mutex> held(g_lock);
    g_servers[lda].target = text;
    return 0;
}

int upiscr(upi_logon_area *lda, upi_session *session, const char *user, int user_length, const char *password,
           int password_length, const char *, int, int, int cache_size) {
    if (lda == nullptr || session == nullptr) return UPI_NOT_LOGGED_ON;
    std::string u(user != nullptr ? user : "", user == nullptr ? 0 : user_length < 0 ? std::strlen(user) : static_cast<size_t>(user_length));
    std::string p(password != nullptr ? password : "",
                  password == nullptr ? 0 : password_length < 0 ? std::strlen(password) : static_cast<size_t>(password_length));
    std::string target;
    {
        std::lock_guard<std::mutex> held(g_lock);
        target = g_servers[lda].target;
    }
    ConnectSpec spec;
    std::string message;
    if (int r = parse_connect(u + "@" + target, p, spec, message)) {
        wipe(p);
        return area_fail(lda, r, message);
    }
    wipe(spec.password);
    if (spec.kind != ConnectSpec::postgres) {
        wipe(p);
        return fail_text(lda, UPI_NOT_SUPPORTED, "distributed transactions need a PostgreSQL database; SQLite logons are refused");
    }
    auto link = std::make_shared<Link>();
    const std::string text = u + "@" + target;
    int r = upilon(&link->area, text.c_str(), static_cast<int>(text.size()), p.c_str(), static_cast<int>(p.size()), UPI_LOGON_EXISTING);
    if (r != 0) {
        wipe(p);
        return fail_link(lda, *link, r);
    }
    std::lock_guard<std::mutex> held(g_lock);
    Server &srv = g_servers[lda];
    srv.user = u;
    wipe(srv.password);
    srv.password = std::move(p);
    srv.cache_size = cache_size;
    make_current(lda, srv, new_session(srv, std::move(link), std::string(), session));
    return 0;
}

int upiscl(upi_logon_area *lda, const upi_session *from, upi_session *to, int, int, int *drop) {
    std::unique_lock<std::mutex> held(g_lock);
    Server *srv = server_of(lda);
    if (srv == nullptr || session_of(from) == nullptr || to == nullptr) return fail_text(lda, UPI_NOT_LOGGED_ON, "no session to clone");
    if (drop != nullptr && *drop) srv->drop_after_use = true;
    // A clone is a logon of its own: it completes prepared branches outside whatever
    // transaction the session it was cloned from has open.
    const std::string text = srv->user + "@" + srv->target;
    std::string password = srv->password;
    held.unlock();
    auto link = std::make_shared<Link>();
    int r = upilon(&link->area, text.c_str(), static_cast<int>(text.size()), password.c_str(), static_cast<int>(password.size()),
                   UPI_LOGON_EXISTING);
    wipe(password);
    if (r != 0) return fail_link(lda, *link, r);
    held.lock();
    if ((srv = server_of(lda)) == nullptr) return fail_text(lda, UPI_NOT_LOGGED_ON, "not logged on");
    new_session(*srv, std::move(link), std::string(), to);
    return 0;
}

int upissw(upi_logon_area *lda, upi_session *session) {
    std::lock_guard<std::mutex> held(g_lock);
    Server *srv = server_of(lda);
    if (srv == nullptr) return fail_text(lda, UPI_NOT_LOGGED_ON, "no connection");
    Session *s = session_of(session);
    if (session != nullptr && (s == nullptr || srv->sessions.count(s) == 0))
        return fail_text(lda, UPI_NOT_LOGGED_ON, "no such session on this connection");
    if (s != nullptr && !upilgn(&s->link->area)) return fail_text(lda, UPI_NOT_CONNECTED, "the session's connection is lost");
    make_current(lda, *srv, s);
    return 0;
}

int upisdl(upi_logon_area *lda, upi_session *session, const char *, int, int, int *dropped) {
    std::unique_lock<std::mutex> held(g_lock);
    Server *srv = server_of(lda);
    Session *s = session_of(session);
    if (srv == nullptr || s == nullptr || srv->sessions.count(s) == 0) {
        if (dropped != nullptr) *dropped = 0;
        return 0;
    }
    const std::string gid = s->branch;
    std::shared_ptr<Link> link = s->link;
    forget_session(lda, *srv, s);
    if (gid.empty()) {
        if (dropped != nullptr) *dropped = 0;
        return 0;
    }
    // The session carried a branch: its work is rolled back and the branch is no more.
    auto it = g_branches.find(gid);
    if (it != g_branches.end() && it->second.link == link) take_branch(gid);
    held.unlock();
    if (Backend *b = area_backend(&link->area)) {
        DbError e;
        b->rollback(e);
    }
    held.lock();
    if ((srv = server_of(lda)) != nullptr) put_back(*srv, std::move(link), dropped);
    return 0;
}

int upi_session_logoff(upi_logon_area *lda) {
    std::lock_guard<std::mutex> held(g_lock);
    Server *srv = server_of(lda);
    if (srv == nullptr) return fail_text(lda, UPI_NOT_LOGGED_ON, "not logged on");
    std::vector<Session *> all(srv->sessions.begin(), srv->sessions.end());
    for (Session *s : all)
        if (s->branch.empty()) forget_session(lda, *srv, s);
    make_current(lda, *srv, nullptr);
    return 0;
}

int upi_release_connection(upi_logon_area *lda) {
    std::vector<std::shared_ptr<Link>> links;
    std::vector<std::string> branches;
    {
        std::lock_guard<std::mutex> held(g_lock);
        Server *srv = server_of(lda);
        if (srv == nullptr) return 0;
        make_current(lda, *srv, nullptr);
        for (Session *s : std::vector<Session *>(srv->sessions.begin(), srv->sessions.end())) {
            if (!s->branch.empty()) {
                auto it = g_branches.find(s->branch);
                if (it != g_branches.end() && it->second.attached == lda) {
                    links.push_back(take_branch(s->branch));
                }
            }
            forget_session(lda, *srv, s);
        }
        for (auto &k : srv->kept) links.push_back(std::move(k));
        wipe(srv->password);
        g_servers.erase(lda);
    }
    links.clear();   // logs each link off, rolling back what it held
    return 0;
}

int upi2lg(upi_logon_area *lda, const char *, int, const char *, int) {
    Backend *b = area_backend(lda);
    if (b == nullptr) return fail_text(lda, UPI_NOT_LOGGED_ON, "not logged on");
    DbError e;
    int prepared = 0;
    if (b->two_phase(Backend::TwoPhase::enabled, std::string(), prepared, e) != 0) return fail_db(lda, e);
    if (prepared <= 0)
        return fail_text(lda, UPI_NOT_SUPPORTED,
                         "the server keeps no prepared transactions (max_prepared_transactions is 0)");
    return 0;
}

int upixast(upi_logon_area *lda, int command, const upi_xid *xid, int timeout, upi_session *, const char *, int,
            upi_session *session, upi_branch_status *status, int *) {
    std::string gid;
    if (!global_id(xid, gid)) return bad_xid(lda);
    std::unique_lock<std::mutex> held(g_lock);
    Server *srv = server_of(lda);
    if (srv == nullptr) return fail_text(lda, UPI_NOT_LOGGED_ON, "not logged on");
    if (command == 1) {
        if (g_branches.count(gid)) return fail_text(lda, UPI_XID_IN_USE, "the transaction branch id is in use");
        std::shared_ptr<Link> link;
        if (int r = new_link(lda, *srv, held, link)) return r;
        // A prepared branch has left this process for the database, which still holds its id
        // until the branch is completed, whoever prepared it.
        held.unlock();
        DbError e;
        int prepared = 0;
        Backend *backend = area_backend(&link->area);
        int looked = backend != nullptr ? backend->two_phase(Backend::TwoPhase::lookup, gid, prepared, e) : 0;
        held.lock();
        if ((srv = server_of(lda)) == nullptr) return fail_text(lda, UPI_NOT_LOGGED_ON, "not logged on");
        if (looked != 0) {
            srv->kept.push_back(std::move(link));
            e.code = looked;
            return fail_db(lda, e);
        }
        if (g_branches.count(gid) || prepared != 0) {
            srv->kept.push_back(std::move(link));
            return fail_text(lda, UPI_XID_IN_USE, "the transaction branch id is in use");
        }
        Branch &b = g_branches[gid];
        b.link = link;
        b.attached = lda;
        if (status != nullptr) *status = b.status;
        make_current(lda, *srv, new_session(*srv, std::move(link), gid, session));
        return 0;
    }
    if (!g_branches.count(gid)) return fail_text(lda, UPI_NO_BRANCH_SESSION, "no session holds the transaction branch");
    Branch *b = wait_for(held, gid, lda, timeout);
    if ((srv = server_of(lda)) == nullptr) return fail_text(lda, UPI_NOT_LOGGED_ON, "not logged on");
    if (b == nullptr) return fail_text(lda, UPI_NO_BRANCH_SESSION, "no session holds the transaction branch");
    if (held_elsewhere(b, lda)) return fail_text(lda, UPI_BRANCH_BUSY, "the transaction branch is attached elsewhere");
    attach(lda, *srv, b, gid, session, status);
    return 0;
}

int upixaxs(upi_logon_area *lda, int mode, const upi_xid *xid, int timeout, upi_session *, const char *, int,
            upi_session *session, upi_branch_status *status, int *answer) {
    if (answer != nullptr) *answer = 0;
    std::string gid;
    if (!global_id(xid, gid)) return bad_xid(lda);
    std::unique_lock<std::mutex> held(g_lock);
    Server *srv = server_of(lda);
    if (srv == nullptr) return fail_text(lda, UPI_NOT_LOGGED_ON, "not logged on");
    if (!g_branches.count(gid)) return fail_text(lda, UPI_NO_BRANCH, "no such transaction branch");
    if (mode != 3) return 0;
    Branch *b = wait_for(held, gid, lda, timeout);
    if ((srv = server_of(lda)) == nullptr) return fail_text(lda, UPI_NOT_LOGGED_ON, "not logged on");
    if (b == nullptr) return fail_text(lda, UPI_NO_BRANCH, "no such transaction branch");
    if (held_elsewhere(b, lda)) {
        if (answer != nullptr) *answer = UPI_BRANCH_BUSY;
        return 0;
    }
    attach(lda, *srv, b, gid, session, status);
    return 0;
}

int upisdt(upi_logon_area *lda, int, uint32_t status, int *) {
    std::lock_guard<std::mutex> held(g_lock);
    Server *srv = server_of(lda);
    if (srv == nullptr || srv->current == nullptr || srv->current->branch.empty())
        return fail_text(lda, UPI_NOT_LOGGED_ON, "no branch session is current");
    Session *s = srv->current;
    auto it = g_branches.find(s->branch);
    if (it != g_branches.end()) {
        it->second.attached = nullptr;
        it->second.status = upi_status_of_word(status);
    }
    forget_session(lda, *srv, s);
    g_detached.notify_all();
    return 0;
}

int upixado(upi_logon_area *lda, int command, upi_session *session, const char *, int, int, int *outcome, int *dropped) {
    std::unique_lock<std::mutex> held(g_lock);
    Server *srv = server_of(lda);
    Session *s = session_of(session);
    if (srv == nullptr || s == nullptr || srv->sessions.count(s) == 0 || s->branch.empty())
        return fail_text(lda, UPI_NO_BRANCH, "no branch session to finish");
    const std::string gid = s->branch;
    std::shared_ptr<Link> link = s->link;
    forget_session(lda, *srv, s);
    auto it = g_branches.find(gid);
    if (it != g_branches.end() && it->second.link == link) take_branch(gid);
    held.unlock();
    int rc = 0, out = 3;
    DbError e;
    Backend *b = area_backend(&link->area);
    if (b == nullptr) {
        rc = UPI_NOT_CONNECTED;
        e.message = "the session's connection is lost";
    } else if (command == 4) {
        if (b->commit_one_phase(out, e) != 0) {
            DbError ignored;
            b->rollback(ignored);
            out = 3;
        }
    } else {
        rc = b->rollback(e);
        out = 3;
    }
    held.lock();
    if (outcome != nullptr) *outcome = out;
    if ((srv = server_of(lda)) != nullptr) put_back(*srv, std::move(link), dropped);
    if (rc != 0) {
        e.code = rc;
        return fail_db(lda, e);
    }
    return 0;
}

int upixapr(upi_logon_area *lda, const upi_xid *xid, int, upi_session *, const char *, int, upi_session *, int *stage,
            int *word, int *outcome, int *dropped) {
    *stage = 0;
    *word = 0;
    *outcome = 0;
    if (dropped != nullptr) *dropped = 0;
    std::string gid;
    if (!global_id(xid, gid)) return bad_xid(lda);
    std::unique_lock<std::mutex> held(g_lock);
    Server *srv = server_of(lda);
    if (srv == nullptr) return fail_text(lda, UPI_NOT_LOGGED_ON, "not logged on");
    auto it = g_branches.find(gid);
    if (it == g_branches.end()) return no_branch(lda, stage, word);
    if (it->second.attached != nullptr) {
        *stage = 3;
        *word = UPI_BRANCH_BUSY;
        return 0;
    }
    if ((it->second.status.flags & 1) != 0 || it->second.status.count > 0) {
        *stage = 4;
        *word = static_cast<int>(upi_status_word(it->second.status));
        return 0;
    }
    forget_branch_sessions(lda, *srv, gid);
    std::shared_ptr<Link> link = take_branch(gid);
    held.unlock();
    DbError e;
    int answer = 3, rc = UPI_NOT_CONNECTED;
    if (Backend *b = area_backend(&link->area)) rc = b->two_phase(Backend::TwoPhase::prepare, gid, answer, e);
    held.lock();
    if ((srv = server_of(lda)) != nullptr) put_back(*srv, std::move(link), dropped);
    // A server that refused to prepare took the branch's work away with its transaction.
    *outcome = rc != 0 ? 3 : answer;
    if (rc != 0) {
        e.code = rc;
        fail_db(lda, e);
    }
    return 0;
}

int upixacm(upi_logon_area *lda, const upi_xid *xid, int timeout, upi_session *, const char *, int, upi_session *,
            int *stage, int *error, int command, upi_branch_status *status, int *outcome, int *dropped) {
    *stage = 0;
    *error = 0;
    *outcome = 0;
    if (dropped != nullptr) *dropped = 0;
    std::string gid;
    if (!global_id(xid, gid)) return bad_xid(lda);
    std::unique_lock<std::mutex> held(g_lock);
    Server *srv = server_of(lda);
    if (srv == nullptr) return fail_text(lda, UPI_NOT_LOGGED_ON, "not logged on");
    if (!g_branches.count(gid)) return no_branch(lda, stage, error);
    Branch *b = wait_for(held, gid, lda, timeout);
    if ((srv = server_of(lda)) == nullptr) return fail_text(lda, UPI_NOT_LOGGED_ON, "not logged on");
    if (b == nullptr) return no_branch(lda, stage, error);
    if (status != nullptr) *status = b->status;
    if (held_elsewhere(b, lda) || command != 4) {
        // Attached elsewhere, or asked to commit in two phases what was never prepared.
        *stage = 3;
        *error = UPI_BRANCH_BUSY;
        return 0;
    }
    if ((b->status.flags & 1) != 0 || b->status.count > 0) {
        *stage = 4;
        return 0;
    }
    forget_branch_sessions(lda, *srv, gid);
    std::shared_ptr<Link> link = take_branch(gid);
    held.unlock();
    DbError e;
    int answer = 3, rc = UPI_NOT_CONNECTED;
    if (Backend *bk = area_backend(&link->area)) {
        rc = bk->commit_one_phase(answer, e);
        if (rc != 0) {
            DbError ignored;
            bk->rollback(ignored);
        }
    }
    held.lock();
    if ((srv = server_of(lda)) != nullptr) put_back(*srv, std::move(link), dropped);
    if (rc != 0) {
        *stage = 5;
        *error = rc;
        e.code = rc;
        fail_db(lda, e);
        return 0;
    }
    *outcome = answer;
    return 0;
}

int upi2re(upi_logon_area *lda, int mode, const upi_xid *xid, int *end_state) {
    std::string gid;
    if (!global_id(xid, gid)) return bad_xid(lda);
    Backend *b = area_backend(lda);
    if (b == nullptr) return fail_text(lda, UPI_NOT_LOGGED_ON, "not logged on");
    {
        std::lock_guard<std::mutex> held(g_lock);
        Server *srv = server_of(lda);
        if (srv != nullptr) srv->last_entry = gid;
        auto it = g_injected.find(gid);
        if (it != g_injected.end()) {
            *end_state = it->second.state;
            if (srv != nullptr) srv->last_state = *end_state;
            if (it->second.count > 0 && --it->second.count == 0) g_injected.erase(it);
            return 0;
        }
    }
    Backend::TwoPhase op = mode == 3   ? Backend::TwoPhase::commit_prepared
                           : mode == 0 ? Backend::TwoPhase::rollback_prepared
                                       : Backend::TwoPhase::lookup;
    DbError e;
    int state = 0;
    if (b->two_phase(op, gid, state, e) != 0) return fail_db(lda, e);
    *end_state = state;
    std::lock_guard<std::mutex> held(g_lock);
    if (Server *srv = server_of(lda)) srv->last_state = state;
    return 0;
}

int upi2en(upi_logon_area *lda, int command, int, int, int, int *out_command) {
    std::lock_guard<std::mutex> held(g_lock);
    Server *srv = server_of(lda);
    if (srv == nullptr) return fail_text(lda, UPI_NOT_LOGGED_ON, "not logged on");
    if (command == 7 && !srv->last_entry.empty()) g_injected.erase(srv->last_entry);
    srv->last_entry.clear();
    if (out_command != nullptr) *out_command = command;
    return 0;
}

int upi_process_id(char *buffer, int size) {
    if (buffer == nullptr || size <= 0) return -1;
    int n = std::snprintf(buffer, static_cast<size_t>(size), "%ld", static_cast<long>(getpid()));
    return n < size ? n : -1;
}

int upi_date_time(int parts[6]) {
    {
        std::lock_guard<std::mutex> held(g_lock);
        if (g_clock_injected) {
            std::memcpy(parts, g_clock, sizeof g_clock);
            return 0;
        }
    }
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    if (localtime_r(&now, &tm) == nullptr) return -1;
    parts[0] = tm.tm_year + 1900;
    parts[1] = tm.tm_mon + 1;
    parts[2] = tm.tm_mday;
    parts[3] = tm.tm_hour;
    parts[4] = tm.tm_min;
    parts[5] = tm.tm_sec;
    return 0;
}

int upi_thread_id(char *buffer, int size) {
    if (buffer == nullptr || size <= 0) return -1;
    int n = std::snprintf(buffer, static_cast<size_t>(size), "%lu", static_cast<unsigned long>(pthread_self()) % 100000000000UL);
    return n < size ? n : -1;
}

int upi_expand_home(const char *path, char *buffer, int size) {
    if (path == nullptr || buffer == nullptr || size <= 0) return -1;
    const char *home = std::getenv("QUENDAL_HOME");
    std::string out;
    for (const char *p = path; *p; ++p) {
        if (*p == '?') out += home != nullptr && *home ? home : ".";
        else out += *p;
    }
    if (static_cast<int>(out.size()) >= size) return -1;
    std::memcpy(buffer, out.c_str(), out.size() + 1);
    return static_cast<int>(out.size());
}

void upi_inject_entry_state(const upi_xid *xid, int end_state, int count) {
    std::string gid;
    if (!global_id(xid, gid)) return;
    std::lock_guard<std::mutex> held(g_lock);
    g_injected[gid] = Injected{end_state, count};
}

void upi_inject_date_time(const int *parts) {
    std::lock_guard<std::mutex> held(g_lock);
    g_clock_injected = parts != nullptr;
    if (parts != nullptr) std::memcpy(g_clock, parts, sizeof g_clock);
}

}
