// Logon, logoff and the session-level statements of the forms runtime: the logon dialog, the
// connect with the stored user, password and database texts, logoff, commit, the statement
// trace, and the text and number of the last database error.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ic.h"

struct icv_error_record {
    char *text;
    size_t capacity;
    size_t length;
    int32_t number;  // kept negative
};

// The version from which the server takes the statement trace (6.0.27.0.0).
inline constexpr uint32_t ICZLOG_TRACE_VERSION = 100773887u;

int32_t icklon(const char *user, uint16_t user_length, const char *password, uint16_t password_length);
int32_t icklof();
int32_t iczlog_logon_dialog(hicgc c, char **user, char **password, uint32_t flags);
int32_t ifkr_logon(hicgc c, int32_t *database_error, uint8_t session_record[16]);
int32_t icklof_logoff(hicgc c, int32_t *database_error);
int32_t iczlog_commit(hicgc c);
int32_t ifkr_enable_sql_trace(hicgc c, int32_t *database_error);
size_t icv_db_error_text(hicgc c, char *buffer, size_t size, size_t *length);
int32_t icv_last_db_error(hicgc c, char *buffer, size_t size, size_t *length, int32_t *number);
void icv_set_db_error(hicgc c, const char *text, size_t length, int32_t number);
void icv_free_error_record(hicgc c);
// The text the connect is made with: the user name, "@" and the database when one is stored.
// The password never joins it.
size_t iczlog_connect_user(hicgc c, char *buffer, size_t size);
// Overwrites a secret's bytes before its memory is given back.
void ic_wipe_secret(char *text);
