// The project's stand-in for the help library the runtime opens its help files with: its
// version, opening a help file, choosing a topic, showing it in the help window and bringing
// that window to the front. It also keeps the topics asked for (see viewer.cpp for the file's
// form).
#pragma once

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

// The library's five version numbers: major, minor, release, patch, port.
void hemvsn(uint16_t *major, uint16_t *minor, uint16_t *release, uint16_t *patch, uint16_t *port);

// Opens a help file (mode 2: the runtime's reader); 0 and the handle, or 1 when the file
// cannot be read.
int hemopen(int32_t mode, const char *path, intptr_t *handle);
// Chooses the topic shown next (mask 32 selects the topic); 0, or 1 without an open file.
// Handle 0 here and in hemshow names the help file opened last that is still open.
int hemtopic(intptr_t handle, uint32_t mask, const char *topic);
// Shows the chosen topic in the help window (made on the calling thread), recording it; 0, or
// 1 without a topic or when the window cannot be made.
int hemshow(intptr_t handle);
// Shows the help window and activates it; 0, or 1 when no topic was shown yet.
int hemactivate(void);
// Ends the file's use; the help window goes too.
int hemclose(intptr_t handle);
// The number of topics shown so far and the n-th of them (oldest first; null past the end).
int32_t hemcount(void);
const char *hemshown(int32_t n);

#ifdef __cplusplus
}
#endif
