// The session services of the forms runtime (see session_services.h). The connect and the
// release go through the precompiler runtime; everything else through the call interface. A
// password travels only in its own argument and is overwritten wherever a copy is freed.
#include "session_services.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "ifgc.h"
#include "iccd.h"
#include "precomp.h"
#include "sif.h"

namespace {

// Takes the pointer by reference so the context's own field becomes null; iczlog_connect_user and
// ifkr_logon read a null field as empty text.
void clear_text(char *&text)
{
    ic_wipe_secret(text);
    sif_free(text);
    text = nullptr;
}

// Creates the context's error record on first use, zeroed, so a reader finds length 0 and number 0
// before any error is stored. Null means the allocation failed, and callers must test for it.
icv_error_record *record_of(hicgc c)
{
    if (!c->db_error) {
        c->db_error = static_cast<icv_error_record *>(sif_alloc(sizeof(icv_error_record)));
        if (c->db_error) std::memset(c->db_error, 0, sizeof *c->db_error);
    }
    return c->db_error;
}

bool connected(hicgc c) { return (c->icgc_flg & ICGC_CONNECTED) && c->connection; }

}  // namespace

void ic_wipe_secret(char *text)
{
    if (!text) return;
    // Writing through volatile keeps the compiler from dropping the stores as dead just before a
    // free. The loop stops at the first zero byte, so the text must be terminated.
    volatile char *p = text;
    while (*p) *p++ = 0;
}

size_t iczlog_connect_user(hicgc c, char *buffer, size_t size)
{
    std::string user = c->user_name ? c->user_name : "";
    if (c->connect_string && *c->connect_string) user += std::string("@") + c->connect_string;
    // Text that doesn't fit is cut to leave room for the terminator: "ann@sales" with size 8 gives
    // "ann@sal" and returns 7. Size 0 writes nothing and returns 0.
    const size_t n = user.size() < size ? user.size() : (size ? size - 1 : 0);
    if (size) {
        std::memcpy(buffer, user.data(), n);
        buffer[n] = '\0';
    }
    return n;
}

// On 0 the caller owns both texts, allocated with sif_alloc; on any other answer both are null. A
// context without an engine or dialog gives 1, and the dialog's own non-zero answer is passed on
// unchanged.
int32_t iczlog_logon_dialog(hicgc c, char **user, char **password, uint32_t)
{
    *user = *password = nullptr;
    ifgc *e = c->engine;
    if (!e || !e->logon_dialog) return 1;
    char name[257] = {}, secret[257] = {};
    const int32_t answer = e->logon_dialog(e, name, sizeof name, secret, sizeof secret, e->logon_dialog_data);
    if (answer != 0) {
        ic_wipe_secret(secret);
        return answer;
    }
    // The dialog's database field comes back behind the user name; it joins the password.
    std::string u = name, p = secret;
    ic_wipe_secret(secret);
    // Splits at the first "@": name "ann@sales" with password "pw" becomes "ann" and "pw@sales". A
    // bare trailing "@" is dropped and the password stays as typed.
    const size_t at = u.find('@');
    if (at != std::string::npos) {
        if (at + 1 < u.size()) p += "@" + u.substr(at + 1);
        u.resize(at);
    }
    *user = static_cast<char *>(sif_alloc(u.size() + 1));
    *password = static_cast<char *>(sif_alloc(p.size() + 1));
    if (!*user || !*password) {
        sif_free(*user);
        sif_free(*password);
        *user = *password = nullptr;
        std::fill(p.begin(), p.end(), '\0');
        return 7;
    }
    std::memcpy(*user, u.c_str(), u.size() + 1);
    std::memcpy(*password, p.c_str(), p.size() + 1);
    std::fill(p.begin(), p.end(), '\0');
    return 0;
}

// The two precompiled statements of the runtime: CONNECT with the user text (holding "@" and
// the database when one is given) and the password, and the release of the session. Each answers
// 0 or the negated database error.
int32_t icklon(const char *user, uint16_t user_length, const char *password, uint16_t password_length)
{
    return precomp_connect_user(user, user_length, password, password_length);
}

int32_t icklof() { return precomp_logoff(); }

// Returns 0 when connected, 5 with the positive database error filled in when the connect is
// refused, and 1 when no usable connection area follows.
int32_t ifkr_logon(hicgc c, int32_t *database_error, uint8_t session_record[16])
{
    if (database_error) *database_error = 0;
    char user[600];
    const size_t n = iczlog_connect_user(c, user, sizeof user);
    const char *password = c->password ? c->password : "";
    const int32_t answer = icklon(user, uint16_t(n), password, uint16_t(std::strlen(password)));
    if (answer != 0) {
        const int32_t error = -answer;
        // Error 1075 doesn't fail the logon: the session already present is taken over, and
        // ICGC_ADOPTED later makes icklof_logoff leave it open.
        if (error != 1075) {
            if (database_error) *database_error = error;
            return 5;
        }
        c->icgc_flg |= ICGC_ADOPTED;
    }
    upi_logon_area *area = precomp_current_connection();
    if (!area || !(upilgn(area) & 0xFF)) return 1;
    c->connection = area;
    uint8_t record[16];
    // If the session record can't be read, a zeroed one is put to use instead and the logon
    // continues. The context keeps the first 8 bytes, the caller gets all 16.
    if (upi_session_record(area, record) != 0) std::memset(record, 0, sizeof record);
    upi_use_session_record(area, record);
    std::memcpy(c->session_record, record, 8);
    if (session_record) std::memcpy(session_record, record, 16);
    c->icgc_flg |= ICGC_CONNECTED;
    ++c->connection_identity;
    char banner[256];
    c->server_version = uint32_t(upivsn(area, banner, sizeof banner));
    ickds_detect_db_kind(c, banner, nullptr);
    if (std::strstr(banner, "ODBC")) c->icgc_flg |= ICGC_ODBC;
    return 0;
}

int32_t icklof_logoff(hicgc c, int32_t *database_error)
{
    if (database_error) *database_error = 0;
    if (c->icgc_flg & ICGC_CONNECTED) {
        // The database kind is cleared even for an adopted session, whose connection, connected
        // flag and stored logon texts all remain.
        ic_dbkind_set(c, nullptr, 0, IC_DBKIND_NONE);
        // A session that was there before the logon stays.
        if (c->icgc_flg & ICGC_ADOPTED) return 0;
        const int32_t answer = icklof();
        // The context lets go of the connection whatever the release answered; the answer is
        // reported only after the generation has been raised.
        c->icgc_flg &= ~uint32_t(ICGC_CONNECTED);
        c->connection = nullptr;
        if (icgc_bump_generation(c) != 0) return 1;
        if (answer != 0) {
            if (database_error) *database_error = -answer;
            return 5;
        }
    }
    // Also reached when nothing was connected, so logon texts stored without a successful connect
    // are wiped too.
    clear_text(c->user_name);
    clear_text(c->password);
    clear_text(c->connect_string);
    return 0;
}

int32_t iczlog_commit(hicgc c)
{
    if (!c->connection) return 1;
    return iccd_map_db_error(c, upicom(c->connection));
}

int32_t ifkr_enable_sql_trace(hicgc c, int32_t *database_error)
{
    if (database_error) *database_error = 0;
    // Tracing is optional, so no connection or an older server counts as success. The constant is
    // 0x0601AFFF, one below 0x0601B000 for 6.0.27.0.0, which is why an equal version is still
    // refused.
    if (!connected(c) || c->server_version <= ICZLOG_TRACE_VERSION) return 0;
    return iccd_execute_text(c, "ALTER SESSION SET SQL_TRACE TRUE", database_error);
}

void icv_set_db_error(hicgc c, const char *text, size_t length, int32_t number)
{
    icv_error_record *r = record_of(c);
    if (!r) return;
    // Set before the text is handled, so the number survives a null text or a failed allocation.
    r->number = number;
    if (!text) {
        r->length = 0;
        return;
    }
    // The buffer only grows. If growing fails, the old one stays and the text is cut to it:
    // capacity 10 keeps 9 bytes of a 20-byte message.
    if (length + 1 > r->capacity) {
        if (auto *bigger = static_cast<char *>(sif_realloc(r->text, length + 1))) {
            r->text = bigger;
            r->capacity = length + 1;
        }
    }
    if (!r->text) {
        r->length = 0;
        return;
    }
    const size_t n = length < r->capacity ? length : r->capacity - 1;
    std::memcpy(r->text, text, n);
    r->text[n] = '\0';
    r->length = n;
}

size_t icv_db_error_text(hicgc c, char *buffer, size_t size, size_t *length)
{
    if (length) *length = 0;
    if (!c->connection) return 0;
    char text[1024];
    const int n = upigem(c->connection, text, sizeof text);
    int number = 0;
    // Three letters are tried first, then four, since the first pattern fails when a fourth letter
    // stands where "-" is expected. "ORA-01017:" yields 1017, stored as -1017; without a match the
    // number is 0.
    if (std::sscanf(text, "%*3[A-Za-z]-%d:", &number) != 1) std::sscanf(text, "%*4[A-Za-z]-%d:", &number);
    const size_t copied = iccd_convert_into(c, buffer, size, text, n > 0 ? n : 0, 0);
    icv_set_db_error(c, buffer, copied, -(number < 0 ? -number : number));
    if (length) *length = copied;
    return copied;
}

int32_t icv_last_db_error(hicgc c, char *buffer, size_t size, size_t *length, int32_t *number)
{
    *length = 0;
    *number = 0;
    if (!c->connection) return 0;
    // A pending error refreshes the record through icv_db_error_text; the scratch copy is
    // discarded. With return code 0 the previously stored error is reported again.
    if (c->connection->return_code != 0) {
        char scratch[1024];
        icv_db_error_text(c, scratch, sizeof scratch, nullptr);
    }
    icv_error_record *r = record_of(c);
    if (!r) return 0;
    // The copied text gets no terminator, so callers must use *length. A result of 3 says the text
    // was cut to size.
    const size_t n = r->length < size ? r->length : size;
    if (n) std::memcpy(buffer, r->text, n);
    *length = n;
    *number = r->number;
    return r->length > size ? 3 : 0;
}

void icv_free_error_record(hicgc c)
{
    if (!c->db_error) return;
    sif_free(c->db_error->text);
    sif_free(c->db_error);
    // Nulling the pointer lets record_of build a fresh record if another error is stored later.
    c->db_error = nullptr;
}
