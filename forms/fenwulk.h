// The exported entries of the forms runtime libraries (fenwulk debug, gorlith release).
#pragma once

#include <cstdint>

extern "C" {
// Runs the forms runtime with a command line (word 0 the program name): 0 the first form ran,
// 2 its run failed, 3 the start failed. A non-zero skip returns 0 at once.
int32_t if4man(void *caller, void *engine_link, int32_t skip, int32_t count, char **vector);
// The same, with the user interface started after the engine has read its own keywords.
int32_t if4cal(void *caller, void *engine_link, int32_t skip, int32_t count, char **vector);
// Run a command text as a child process and wait: the child's result, 3 without a text.
int32_t ifzcal(char *command, int32_t length);
int32_t kafcal(const char *command);
// A user exit's error text for the running form.
int32_t exiterr(const char *text);
// The editor service of tools integration.
int32_t merrow_editor(void *service_context, int32_t quiet, int32_t request, void *unused, void **table);
}
