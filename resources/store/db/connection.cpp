// The base of the database back end: the dialect chosen from the logon text, logon and logoff,
// database failures recorded in the handle's error state, the single-call primitives (execute,
// execute n, array fetch, commit, rollback, close), the fetch-cache arena and the opening and
// release of a handle's database side.
//
// Entry points: robcon, robcre, robdst (exported); roblon, roblof, robvsn, robtxw, roberr,
// robexe, robexn, robafc, robcom, robrol, robcls; ros::db::open and ros::db::release, called
// by the handle's open and close in store_handle.cpp.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

#include "db_backend.h"
#include "store_memory.h"

using namespace ros;

namespace {

// Builds and tears down the database side of a handle and wraps the call interface for the code
// that runs statements. Opening picks a dialect, takes over or makes a connection, then allocates
// the fetch cache; releasing frees the statement entries first, then the connection, then the
// cache. The wrappers find the server through the logon area in st->connection, so they need a
// handle that has one. Those that report through roberr leave code, status and message in the
// handle and return a plain result, while robafc hands the raw code to its caller.
const rob_dialect native_dialect = {200};

// The user name that owner columns hold: the logon text up to its "/" or "@", in capitals,
// which is what the database's USER gives for the same logon.
void take_user(ros_store *st, const char *text)
{
    // The loop stops one short of the array so the closing zero fits, and a null text gives an
    // empty name. For example "scott/pw@db" gives "SCOTT".
    size_t n = 0;
    while (text && text[n] && text[n] != '/' && text[n] != '@' && n + 1 < sizeof st->user) {
        st->user[n] = (char)std::toupper((unsigned char)text[n]);
        n++;
    }
    st->user[n] = 0;
}

}  // namespace

extern "C" {

int32_t robcon(ut_context *, const char *text)
{
    // The prefix counts only when something follows it: "ODBC:x" gives 220, while "ODBC:" alone is
    // five characters long and gives 200.
    if (text && std::strlen(text) > 5 && strncasecmp(text, "ODBC:", 5) == 0) return 220;
    return 200;
}

void *robcre(ut_context *, int32_t dialect)
{
    // Dialect 220 gets null here, which open turns into rosBADSTORE. The record is a shared
    // constant, so robdst has nothing to free.
    return dialect == 200 ? const_cast<rob_dialect *>(&native_dialect) : nullptr;
}

int32_t robdst(ut_context *, void *) { return 0; }

}  // extern "C"

// Reads the message out of the logon area, so it must run before that area is freed. Without a
// connection the text becomes empty, but number and status are still set.
void roberr(ut_context *, ros_store *st, const char *, const char *, int32_t number)
{
    st->detail = number;
    st->status = rosUPI;
    char text[256] = "";
    if (db::area(st)) upigem(db::area(st), text, sizeof text);
    std::snprintf(st->text, sizeof st->text, "%s", text);
}

upi_logon_area *roblon(ut_context *ctx, ros_store *st, const char *text, const char *password)
{
    if (!text) text = "";
    if (!password) password = "";
    upi_logon_area *a = static_cast<upi_logon_area *>(sys_alloc(ctx, sizeof(upi_logon_area)));
    if (!a) return nullptr;
    std::memset(static_cast<void *>(a), 0, sizeof *a);
    // Set before the logon because roberr finds the area through the handle; set later, a failed
    // logon would leave no message text.
    st->connection = a;
    db::clear_error(st);
    int r = upilon(a, text, (int)std::strlen(text), password, (int)std::strlen(password), 0);
    if (r == 0) {
        char banner[128];
        int32_t v = upivsn(a, banner, sizeof banner);
        if (v) st->server_version = v;
        r = upicof(a);
        if (r == 0) return a;
        // The error is recorded before upilof, while the area still holds the message of the
        // failed upicof.
        roberr(ctx, st, "upicof", "hostP", r);
        upilof(a);
    } else {
        roberr(ctx, st, "upilon", "hostP", r);
    }
    sys_free(ctx, a);
    st->connection = nullptr;
    return nullptr;
}

// Having no connection counts as success. The area is freed even when the logoff fails, so the
// handle's pointer must not be used afterwards; release clears it.
int32_t roblof(ut_context *ctx, ros_store *st)
{
    db::clear_error(st);
    if (!st->connection) return 1;
    int r = upilof(db::area(st));
    if (r) roberr(ctx, st, "upilof", "hostP", r);
    sys_free(ctx, st->connection);
    return r ? 0 : 1;
}

int32_t robvsn(ut_context *, ros_store *st)
{
    char banner[128];
    return upivsn(db::area(st), banner, sizeof banner);
}

// Looks at the top byte of the version, unsigned so that the shift brings in zeros: 0x07304000
// gives 7 and so 2000, any other top byte gives 255.
int32_t robtxw(ut_context *, ros_store *st) { return ((uint32_t)st->server_version >> 24) == 7 ? 2000 : 255; }

int32_t robexe(ut_context *ctx, ros_store *st, int cursor)
{
    st->round_trips++;
    int r = upiexe(db::area(st), cursor);
    if (r) {
        roberr(ctx, st, "upiexe", "(hostP,cursor)", r);
        return 0;
    }
    st->status = 1;
    return 1;
}

int32_t robexn(ut_context *ctx, ros_store *st, int cursor, int rows)
{
    st->round_trips++;
    int r = upiexn(db::area(st), cursor, rows, 0);
    if (r) {
        roberr(ctx, st, "upiexn", "(hostP,cursor)", r);
        // Failure is rosUPI here but 0 in robexe, so callers should test for 1.
        return rosUPI;
    }
    return 1;
}

int32_t robafc(ut_context *, ros_store *st, int cursor, int rows, int32_t *out)
{
    // The raw code goes out through the last parameter and nothing is recorded in the handle; the
    // caller decides what a nonzero code means.
    st->round_trips++;
    int r = upifcn(db::area(st), cursor, rows);
    *out = r;
    return r == 0 ? 1 : 0;
}

int32_t robcom(ut_context *ctx, ros_store *st)
{
    int r = upicom(db::area(st));
    if (r) {
        roberr(ctx, st, "upicom", "rosID", r);
        return 0;
    }
    return 1;
}

int32_t robrol(ut_context *ctx, ros_store *st)
{
    int r = upirol(db::area(st));
    if (r) {
        roberr(ctx, st, "upirol", "rosID", r);
        return 0;
    }
    return 1;
}

int32_t robcls(ut_context *ctx, ros_store *st, int cursor)
{
    int r = upicls(db::area(st), cursor);
    if (r) {
        roberr(ctx, st, "upicls", "(hostP,cursor)", r);
        return 0;
    }
    return 1;
}

namespace ros::db {

int external_type(uint32_t type)
{
    // The mask drops the low 11 bits, so types that differ only there map alike. The default takes
    // in the signed integers and any type not listed.
    switch (type & 0xF800) {
    case rosTYPE_UB1: case rosTYPE_UB2: case rosTYPE_UB4: return UPI_UNSIGNED;
    case rosTYPE_FLOAT: case rosTYPE_DOUBLE: return UPI_FLOAT;
    case rosTYPE_NUMBER: return UPI_NUMBER;
    case rosTYPE_TEXTCHAR: return UPI_VARCHAR2;
    case rosTYPE_TEXTARR: case rosTYPE_TEXTP: case rosTYPE_DATEP: return UPI_STRING;
    case rosTYPE_BINARYP: return UPI_VARRAW;
    case rosTYPE_VARCHARP: case rosTYPE_VARCBIN: return UPI_VARCHAR;
    case rosTYPE_LTEXTP: return UPI_LONG;
    case rosTYPE_LBINARYP: case rosTYPE_OBJECT: return UPI_LONG_RAW;
    case rosTYPE_ZQNDATE: return UPI_DATE;
    default: return UPI_INTEGER;
    }
}

bool plain_name(const char *name, bool list)
{
    if (!name || !*name) return false;
    const char *p = name;
    while (true) {
        // One dotted name.
        while (true) {
            // Every part must begin with a letter or "_", which also rejects an empty part: "A."
            // fails at the closing zero, and "A, " fails after the separator.
            if (!(std::isalpha((unsigned char)*p) || *p == '_')) return false;
            while (std::isalnum((unsigned char)*p) || *p == '_' || *p == '$' || *p == '#') p++;
            if (*p != '.') break;
            p++;
        }
        if (!*p) return true;
        // With list set, "A.B, C" passes, but "A,B" does not, since exactly one blank must follow
        // the comma.
        if (!list || p[0] != ',' || p[1] != ' ') return false;
        p += 2;
    }
}

void refuse(ros_store *st, int32_t status, int32_t detail, const char *text)
{
    st->status = status;
    st->detail = detail;
    std::snprintf(st->text, sizeof st->text, "%s", text);
}

void *cache_take(ros_store *st, uint32_t bytes)
{
    rob_fetch_cache *fc = static_cast<rob_fetch_cache *>(st->fetchcache);
    // Rounds up to a multiple of four so the next block starts aligned: 5 bytes take 8, 8 take 8.
    uint32_t n = (bytes + 3) & ~3u;
    if (!fc || fc->used + n >= fc->capacity) return nullptr;
    void *p = fc->buffer + fc->used;
    fc->used += n;
    return p;
}

void cache_reset(ros_store *st)
{
    // Only rewinds the arena. Blocks taken earlier will be handed out again, so they must no
    // longer be in use.
    if (st->fetchcache) static_cast<rob_fetch_cache *>(st->fetchcache)->used = 0;
}

bool open(ut_context *ctx, ros_store *st, ros_options *opt)
{
    if (opt->mask & rosOPT_CONNECTION) {
        st->connection = opt->connection;
        // Marks the connection as the caller's, so that release drops the pointer without logging
        // off.
        st->borrowed = 1;
        st->server_version = robvsn(ctx, st);
        st->dialect = robcre(ctx, 200);
        char text[UPI_MAX_CONNECT];
        upicst(area(st), text, sizeof text);
        take_user(st, text);
    } else if (opt->mask & rosOPT_LOGON) {
        const char *text = opt->logon ? opt->logon : "";
        const char *at = std::strchr(text, '@');
        // Only the part after "@" can name another back end; a logon without "@" is always native.
        st->dialect = robcre(ctx, at ? robcon(ctx, at + 1) : 200);
        if (!st->dialect) {
            opt->status = 0;
            opt->detail = rosBADSTORE;
            return false;
        }
        take_user(st, text);
        if (!roblon(ctx, st, text, opt->password)) {
            opt->status = rosUPI;
            opt->detail = -1017;
        }
    }
    st->arraysize = (opt->mask & rosOPT_ARRAYSIZE) ? opt->arraysize : 1;
    st->fetchsize = 20000;
    // The option can only raise the size: 15000 leaves 20000, 64000 is taken.
    if ((opt->mask & rosOPT_FETCHCACHE) && opt->fetchcache > 20000) st->fetchsize = opt->fetchcache;
    rob_fetch_cache *fc = static_cast<rob_fetch_cache *>(rosmal(ctx, st, sizeof(rob_fetch_cache)));
    uint8_t *buf = fc ? static_cast<uint8_t *>(rosmal(ctx, st, st->fetchsize)) : nullptr;
    if (!buf) {
        rosmfr(ctx, st, fc);
        opt->status = 0;
        opt->detail = rosNOMEM;
        return false;
    }
    *fc = rob_fetch_cache{st->fetchsize, 0, buf};
    st->fetchcache = fc;
    // A failed logon ends here with detail still -1017, as does an open given neither a connection
    // nor a logon. The fetch cache is already in the handle by then.
    if (!st->connection) {
        opt->status = 0;
        return false;
    }
    return true;
}

void release(ut_context *ctx, ros_store *st)
{
    if (st->cache) {
        // Entries go before the logoff, so robcfr still finds the connection in the handle. Each
        // freed pointer is cleared while its entry stays in the list, so a second pass skips it;
        // kinds not named here are left untouched.
        for (TableEntry *e = st->cache->head; e; e = e->next) {
            if (!e->ptr) continue;
            switch (e->kind) {
            case robKIND_AFETCH: case robKIND_AINSERT: case robKIND_ADELETE: robcfr(ctx, st, e->ptr); break;
            case robKIND_PRIMARY: case robKIND_REFERENCED: free_keys(ctx, e->ptr, 1); break;
            case robKIND_FOREIGN: case robKIND_REFERENCING: free_keys(ctx, e->ptr, e->value); break;
            case robKIND_INSERT_TEXT: rosmfr(ctx, st, e->ptr); break;
            default: continue;
            }
            e->ptr = nullptr;
        }
    }
    if (st->connection && !st->borrowed) roblof(ctx, st);
    st->connection = nullptr;
    if (rob_fetch_cache *fc = static_cast<rob_fetch_cache *>(st->fetchcache)) {
        rosmfr(ctx, st, fc->buffer);
        rosmfr(ctx, st, fc);
        st->fetchcache = nullptr;
    }
    robdst(ctx, const_cast<void *>(st->dialect));
    st->dialect = nullptr;
}

}  // namespace ros::db
