// The run's logons, shared by connect string, and the split and join of connect strings
// "user/password@database".
//
// The logon table is keyed by the SHA-256 digest of the connect string, never by the text
// itself: the text holds the password, and the table's keys outlive the logon call. Logons
// go straight to the database call interface, each with its own logon area, so that two
// logons as the default user are two connections. The password leaves this file only
// inside the connect string handed to the call interface; the errors raised here carry the
// interface's own message, which never quotes it.
//
// The digest is made by the library's plain SHA-256 routines: going through its provider
// lookup instead loads the library's configuration and its table of algorithm names, which
// cost a one-page run more than its logon does.
#define OPENSSL_SUPPRESS_DEPRECATED
#include "bridge.h"

#include "db.h"

#include <openssl/sha.h>

#include <cstdio>
#include <cstring>
#include <new>

namespace {

constexpr uint32_t kDatabaseError = 300;
constexpr int32_t kLogonTableSize = 37;

std::string digest_key(const char *connect)
{
    unsigned char md[SHA256_DIGEST_LENGTH];
    SHA256_CTX context;
    SHA256_Init(&context);
    SHA256_Update(&context, connect, std::strlen(connect));
    SHA256_Final(md, &context);
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string hex(2 * SHA256_DIGEST_LENGTH, '0');
    for (unsigned int i = 0; i < SHA256_DIGEST_LENGTH; ++i) {
        hex[2 * i] = kDigits[md[i] >> 4];
        hex[2 * i + 1] = kDigits[md[i] & 0xf];
    }
    return hex;
}

// Raises the database error of `area` (the interface's text) as error 300.
uint32_t database_error(run_context *rc, upi_logon_area *area, int code)
{
    char text[512] = {};
    if (area)
        upigem(area, text, sizeof text);
    if (!text[0])
        std::snprintf(text, sizeof text, "ZQN-%05d", code < 0 ? -code : code);
    caxer1push(rc->ca, kDatabaseError, text);
    return kDatabaseError;
}

} // namespace

namespace {

dbx_logon_table *logon_table(run_context *rc)
{
    if (!rc->logon_table) {
        rc->logon_table = new (std::nothrow) dbx_logon_table;
        if (!rc->logon_table)
            return nullptr;
        rc->release_logons = dbx_release_logons;
    }
    if (!rc->logon_table->keys)
        rc->logon_table->keys = kwtab_create(rc, kLogonTableSize);
    return rc->logon_table->keys ? rc->logon_table : nullptr;
}

} // namespace

void dbx_release_logons(run_context *rc)
{
    dbx_logon_table *t = rc->logon_table;
    if (!t)
        return;
    for (upi_logon_area *area : t->areas)
        if (area) {
            upilof(area);
            delete area;
        }
    kwtab_destroy(rc, t->keys);
    delete t;
    rc->logon_table = nullptr;
    rc->release_logons = nullptr;
}

uint32_t dbx_logon(run_context *rc, const char *connect, int32_t *database_code, upi_logon_area **logon)
{
    *database_code = 0;
    *logon = nullptr;
    dbx_logon_table *b = logon_table(rc);
    if (!b) {
        caxer0push(rc->ca, 0x102ED601u);
        return 0x102ED601u;
    }
    const bool keyed = connect && connect[0];
    std::string key;
    if (keyed) {
        key = digest_key(connect);
        kwtab_table *t = b->keys;
        int32_t index;
        if (kwtab_lookup_value(rc, t, key.c_str(), &index) != 0)
            return caxercode(rc->ca);
        if (index >= 0 && t->entries[index].stack) {
            *logon = b->areas[static_cast<size_t>(t->entries[index].stack->value - 1)];
            return 0;
        }
    }
    auto *area = new (std::nothrow) upi_logon_area{};
    if (!area) {
        caxer0push(rc->ca, 0x102ED601u);
        return 0x102ED601u;
    }
    int32_t started = rc->timing.on ? stat_clock_ms() : 0;
    // Without a connect string the logon is the run's own user's, made afresh each time.
    const char *text = keyed ? connect : rc->connect_string ? rc->connect_string : "";
    // A database file that is not there is a mistake to report, not a new empty database.
    int result = upilon(area, text, -1, "", 0, UPI_LOGON_EXISTING);
    if (rc->timing.on)
        rc->timing.database_time += stat_clock_ms() - started;
    if (result != 0) {
        *database_code = -result;
        uint32_t e = database_error(rc, area, result);
        delete area;
        return e;
    }
    b->areas.push_back(area);
    if (keyed) {
        int32_t index;
        caxersavestack(rc->ca);
        if (kwtab_push_value(rc, b->keys, key.c_str(), static_cast<int32_t>(b->areas.size()), &index)) {
            uint32_t e = caxercode(rc->ca);
            b->areas.pop_back();
            upilof(area);
            delete area;
            caxerrestorestack(rc->ca);
            caxer0push(rc->ca, e);
            return e;
        }
        caxerrestorestack(rc->ca);
    }
    *logon = area;
    return 0;
}

uint32_t dbx_logoff(run_context *rc, upi_logon_area *logon, const char *connect, int32_t *database_code)
{
    *database_code = 0;
    dbx_logon_table *b = rc->logon_table;
    if (connect) {
        int32_t value;
        if (!b || !b->keys) {
            caxer0push(rc->ca, 251);
            return 251;
        }
        if (int32_t e = kwtab_pop_value(rc, b->keys, digest_key(connect).c_str(), &value))
            return static_cast<uint32_t>(e);
    }
    qroenv_forget_logon(rc, logon);
    int result = upilof(logon);
    if (result != 0) {
        *database_code = -result;
        return database_error(rc, logon, result);
    }
    if (b)
        for (upi_logon_area *&area : b->areas)
            if (area == logon) {
                delete area;
                area = nullptr;
            }
    return 0;
}

uint32_t dbx_commit(run_context *rc, upi_logon_area *logon, int32_t *database_code)
{
    int result = upicom(logon);
    *database_code = -result;
    return result ? database_error(rc, logon, result) : 0;
}

uint32_t dbx_rollback(run_context *rc, upi_logon_area *logon, int32_t *database_code)
{
    int result = upirol(logon);
    *database_code = -result;
    return result ? database_error(rc, logon, result) : 0;
}

namespace {

constexpr size_t kPart = 256;

void put(char *out, const std::string &text)
{
    if (!out)
        return;
    size_t n = text.size() < kPart - 1 ? text.size() : kPart - 1;
    std::memcpy(out, text.data(), n);
    out[n] = '\0';
}

void split(const char *text, std::string &user, std::string &password, std::string &database)
{
    user.clear(), password.clear(), database.clear();
    if (std::strcmp(text, "/") == 0) {
        user = "/";
        return;
    }
    const char *p = text;
    while (*p && *p != '/' && *p != '@' && *p != ':')
        ++p;
    if (*p == ':') {
        database = text;
        return;
    }
    user.assign(text, p);
    if (*p == '/') {
        const char *q = ++p;
        while (*p && *p != '@')
            ++p;
        password.assign(q, p);
    }
    if (*p == '@')
        database = p + 1;
    if (text[0] == '/' && (text[1] == '\0' || text[1] == '@'))
        user = "/";
}

} // namespace

void logon_split_connect_string(run_context *, char *text, char *user, char *password, char *database, int flag)
{
    if (flag) {
        put(user, ""), put(password, ""), put(database, "");
        std::string u, p, d;
        split(text, u, p, d);
        put(user, u), put(password, p), put(database, d);
        return;
    }
    std::string u = user ? user : "", p = password ? password : "", d = database ? database : "";
    if (!u.empty() && !p.empty() && d.empty()) {
        std::string uu, up, ud;
        split(u.c_str(), uu, up, ud);
        if (up.empty() && !ud.empty())
            u = uu, d = ud;
    }
    std::string joined = u;
    if (!p.empty())
        joined += "/" + p;
    if (!d.empty())
        joined += (d[0] == '@' ? "" : "@") + d;
    put(text, joined);
}
