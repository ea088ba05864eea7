// Printer definitions of character-mode output: the record a definition file fills, its
// named codes, and the reader of the file language.
//
// Entry points: prdef_read (read a definition file by name), prdef_parse_text (the same
// over bytes in memory), prdef_get_code / prdef_set_code / prdef_find_code / prdef_code_key
// (named codes), prdef_set_defaults, prdef_free.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

struct run_context;

// Indexes of the predefined codes; the "off" code of cell attribute a is (a & 15), its "on"
// code (a & 15) + 9.
enum {
    PRDEF_PLAIN_OFF = 0, PRDEF_BOX_OFF = 8, PRDEF_PLAIN_ON = 9, PRDEF_BOX_ON = 17, PRDEF_RETURN = 18,
    PRDEF_LINEFEED = 19, PRDEF_BEFORE_REPORT = 20, PRDEF_BETWEEN_PAGES = 21, PRDEF_AFTER_REPORT = 22,
    PRDEF_BACKSPACE = 23, PRDEF_LANDSCAPE = 24, PRDEF_AFTER_PAGE = 25, PRDEF_PREDEFINED = 26,
};

// Highlight modes.
enum { PRDEF_HILIGHT_NONE = 0, PRDEF_HILIGHT_CODES = 1, PRDEF_HILIGHT_BACKSPACE = 2, PRDEF_HILIGHT_OVERSTRIKE = 3 };

// Language settings a definition sets for the run.
enum {
    PRDEF_NLS_BIDI = 0x01, PRDEF_NLS_HEBREW = 0x02, PRDEF_NLS_ARABIC = 0x04, PRDEF_NLS_LAYOUT = 0x08,
    PRDEF_NLS_SHAPING = 0x10, PRDEF_NLS_LOGICAL = 0x20, PRDEF_NLS_VISUAL = 0x40, PRDEF_NLS_CHARSET = 0x80,
};

// Results of prdef_read besides 0 and the messages of the file language (1850 to 1898).
enum { PRDEF_NOT_FOUND = 1804, PRDEF_READ_ERROR = 1883, PRDEF_WRITER_FORMAT = 1920 };

struct prdef_code {
    std::string key;
    std::string bytes;
};

struct printer_definition {
    int16_t page_width = 0;   // 0: not given
    int16_t page_height = 0;  // 0: not given
    uint32_t postscript = 0;
    uint8_t box[16] = {};
    std::vector<prdef_code> codes;
    uint32_t automargin = 0, autopage = 0;
    uint32_t after_page = 0;  // an `after page` statement gave an empty sequence
    uint32_t highlight = PRDEF_HILIGHT_NONE;
    // The run-wide language settings of the definition (cleared at every read).
    uint32_t language_flags = 0;
    uint32_t printer_charset = 0;
};

// Reads the definition named `name` along the printer search path (extension "prt" or
// none). 0 when read; 1920 for the PDF or HTML format name; 1804 when no file is found;
// 1883 on a read error; else the number of the first error of the file language, which was
// reported: a definition with errors does not print.
int32_t prdef_read(run_context *rc, const char *name, printer_definition *definition);
// The file language over bytes in memory; `name` is used in messages.
int32_t prdef_parse_text(run_context *rc, const char *name, const uint8_t *bytes, size_t length,
                         printer_definition *definition);

void prdef_set_defaults(printer_definition *definition);
std::string prdef_code_key(const char *name, size_t length);
int32_t prdef_find_code(const printer_definition *definition, const std::string &key);
// The bytes of the code named `name`; false when there is no such code.
bool prdef_get_code(const printer_definition *definition, const char *name, std::string *bytes);
void prdef_set_code(printer_definition *definition, const char *name, const std::string &bytes);
void prdef_free(printer_definition *definition);
