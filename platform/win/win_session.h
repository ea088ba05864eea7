// The end of the user's session: the system asks the programs whether it may end
// (WIN_QUERYENDSESSION, lparam nonzero for a log-off), and a program may end the session
// itself by logging the user off or shutting the computer down. Headless, nothing ends: the
// requests are counted, so that tests see what a program asked for.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

enum { WIN_QUERYENDSESSION = 0x0011, WIN_ENDSESSION = 0x0016 };
enum { WIN_EWX_LOGOFF = 0x0, WIN_EWX_SHUTDOWN = 0x1 };

// Asks the system to end the session as the flags say; 1 (accepted).
int win_exit_windows(uint32_t flags);
// Enables the right to shut the computer down for the process; 1 (granted).
int win_enable_shutdown_privilege(void);
// How many session ends were asked for since the last reset, the flags of the last one, and
// how many times the shut-down right was asked for.
int win_exit_windows_count(uint32_t *last_flags, int *privileges);
void win_exit_windows_reset(void);

#ifdef __cplusplus
}
#endif
