// The project's stand-in for the help library the runtime opens its help files with: its
// version, opening a help file, choosing a topic and showing it. It shows nothing; it keeps
// the topics asked for, so that a caller can see what the user would have been shown.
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
int hemtopic(intptr_t handle, uint32_t mask, const char *topic);
// Shows the chosen topic, recording it; 0, or 1 without a topic.
int hemshow(intptr_t handle);
int hemclose(intptr_t handle);
// The number of topics shown so far and the n-th of them (oldest first; null past the end).
int32_t hemcount(void);
const char *hemshown(int32_t n);

#ifdef __cplusplus
}
#endif
