// The project's stand-in for the precompiler SQL runtime: the process's one current
// connection and the precompiled CONNECT and logoff statements that act on it, a thin layer
// over the database call interface (db.h). Answers are the communication area's result
// codes: 0, or the call interface's error number negated.
//
//   precomp_connect             CONNECT with the connect-string host variable
//   precomp_logoff              logoff of the current connection
//   precomp_current_connection  the logon area of the current connection
#pragma once

#include <cstdint>

#include "db.h"

extern "C" {

// A CONNECT while connected ends the earlier connection first: the new one replaces it.
int32_t precomp_connect(const char *text, uint16_t length);
int32_t precomp_logoff(void);
upi_logon_area *precomp_current_connection(void);

}  // extern "C"
