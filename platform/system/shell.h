// The shell stand-in: the program groups' execute commands ("[CreateGroup(...)]" and the
// rest) are recorded and carried out as freedesktop .desktop entries, one folder per group
// under QUENDAL_PROGRAM_GROUPS (else ~/.local/share/applications/quendal), and the versions of
// the shell and of the system are told as QUENDAL_SHELL_VERSION and QUENDAL_SYSTEM_VERSION say.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// Carries out one execute command of the program manager; 0, or -1 for a command it does not
// know, a malformed one, or one that cannot be done (an item without an open group).
int sys_shell_execute(const char *command);
// The group's contents as the program manager answers a request for it: the group's name and
// "\r\n", then one line per item ("name\r\n"); -1 when there is no such group or it does not fit.
int sys_shell_request(const char *group, char *answer, size_t size);
// The index-th command executed in this process (recorded whether or not it could be done); -1
// past the last one.
int sys_shell_recorded(size_t index, char *command, size_t size);
void sys_shell_forget(void);

// The shell's version ("4.0" unless QUENDAL_SHELL_VERSION says "3.51" or the like).
int sys_shell_version(uint32_t *major, uint32_t *minor);
// The system's kind ("nt" or "win95") and version: QUENDAL_SYSTEM_VERSION as "nt 4.0", else nt 4.0.
int sys_system_version(char *kind, size_t size, uint32_t *major, uint32_t *minor);

#ifdef __cplusplus
}
#endif
