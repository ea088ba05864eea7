// The tool-call library bolstrim: another program starts one of the report tools with an
// argument text and waits for it to end.
#pragma once

#include <cstdint>

extern "C" {
// Text-and-length and zero-terminated forms, one pair per tool. The result is the tool's
// exit code, -1 when it cannot be started, 3802 when the entry has no tool.
int32_t ym2run(const char *text, const int32_t *length);
int32_t ymcrun(const char *text);
int32_t ym2rrb(const char *text, const int32_t *length);
int32_t ymcrrb(const char *text);
int32_t ym2srb(const char *text, const int32_t *length);
int32_t ymcsrb(const char *text);
int32_t ym2con(const char *text, const int32_t *length);
int32_t ymccon(const char *text);
int32_t ym2mov(const char *text, const int32_t *length);
int32_t ymcmov(const char *text);
int32_t ym2srv(const char *text, const int32_t *length);
int32_t ymcsrv(const char *text);
}
