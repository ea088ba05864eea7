// mervolt, the installer application: the two entries a setup program calls. The run entry makes
// one whole installation run on the caller's thread (language, resources, wash screen, the
// controller in command-line or interactive mode) and returns the controller's result code; the
// restore entry brings a running installer to the front.
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// argv[0] is the setup program's path; the whole vector is the installer command line. The error
// text, when one is set, is the caller's (free it with free()).
int32_t yvdllRunQuendalInstaller(int32_t argc, char **argv, char **errorText);
// 0 when the installer has no main window, else whether its main window became the active one.
int32_t yvRestoreInstaller(void);

#ifdef __cplusplus
}
#endif
