// Report text reaches the writers as UTF-8, the databases' text and the system's; the PDF
// writer's fonts and the PostScript prologue draw the Windows ANSI set, so text bound for them
// is converted on the way out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// The Unicode character of a byte of the Windows ANSI set; 0 for the five bytes it leaves
// undefined.
uint32_t out_win_ansi_code_point(int byte);

// Appends the text converted to the Windows ANSI set: a character the set lacks becomes "?",
// and a byte that does not begin a well-formed UTF-8 character is kept as it stands (a text
// already held in a single-byte set passes unchanged).
void out_append_win_ansi(const char *text, size_t length, std::string *out);

// The Windows ANSI byte of the character at text[0] (a well-formed UTF-8 character, "?" when
// the set lacks it, or the byte as it stands) and the bytes it takes.
size_t out_next_win_ansi(const char *text, size_t length, unsigned char *byte);

// The character at text[0] and the bytes it takes: its Windows ANSI byte, or 0 when the set
// lacks it, with its Unicode code in *code (the byte as it stands, code 0, for a byte that does
// not begin a well-formed UTF-8 character).
size_t out_next_char(const char *text, size_t length, unsigned char *byte, uint32_t *code);

// Appends a Unicode character as UTF-8.
void out_append_utf8(uint32_t code, std::string *out);

// Appends a text of the Windows ANSI set as UTF-8.
void out_append_utf8_of_win_ansi(const std::string &text, std::string *out);
