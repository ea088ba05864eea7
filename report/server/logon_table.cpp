// Reuse of one logon between consecutive jobs. The server keeps the logon of the last job
// open; a job with the same connect string runs on it after a rollback, so one requester's
// transaction never reaches the next job. The table keeps a salted SHA-256 digest of the
// connect string, never its text, so a password is not held beyond the logon itself. The
// digest is made by the library's plain SHA-256 routines: its provider lookup loads the
// library's configuration and its table of algorithm names at the first digest, which cost
// the server more than a job's run.
//
// An unattended server never opens a connect dialog: a job without a user id ends with 504,
// a logon that fails with 501.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <sys/random.h>

#include <openssl/sha.h>

#include <cstring>

#include "server.h"

std::array<uint8_t, 32> srv_logon_digest(const srv_logon_table &table, const std::string &userid)
{
    std::array<uint8_t, 32> digest{};
    if (!table.salted || table.salted_with != table.salt) {
        auto salted = std::make_shared<SHA256_CTX>();
        SHA256_Init(salted.get());
        SHA256_Update(salted.get(), table.salt.data(), table.salt.size());
        table.salted = std::move(salted);
        table.salted_with = table.salt;
    }
    SHA256_CTX context = *table.salted;
    SHA256_Update(&context, userid.data(), userid.size());
    SHA256_Final(digest.data(), &context);
    return digest;
}

void srv_logon_close(server_state *state)
{
    srv_logon_table &table = state->logons;
    if (table.handle && state->runner.logoff)
        state->runner.logoff(table.handle);
    table.handle = nullptr;
    table.digest.fill(0);
}

int32_t srv_logon_for_job(server_state *state, const std::string &userid, void **handle)
{
    srv_logon_table &table = state->logons;
    *handle = nullptr;
    if (userid.empty()) {
        srv_logon_close(state);
        return SRV_MSG_NO_LOGON;
    }
    if (table.salt == std::array<uint8_t, 16>{})
        if (getrandom(table.salt.data(), table.salt.size(), 0) != static_cast<ssize_t>(table.salt.size()))
            table.salt.fill(0x5a);
    std::array<uint8_t, 32> digest = srv_logon_digest(table, userid);
    if (table.handle && digest == table.digest && state->runner.rollback &&
        state->runner.rollback(table.handle) == 0) {
        *handle = table.handle;
        return 0;
    }
    srv_logon_close(state);
    if (!state->runner.logon || state->runner.logon(userid, &table.handle) != 0 || !table.handle) {
        table.handle = nullptr;
        return SRV_MSG_LOGON_FAILED;
    }
    table.digest = digest;
    *handle = table.handle;
    return 0;
}
