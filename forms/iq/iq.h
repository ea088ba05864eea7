// Event recording, play and the state log: the operator's actions written into an event file,
// an event file played back as if typed, and after every event the changes of the running form
// written to a state log. One statement reader and writer serves all three files.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "ifgc.h"

// Statement file and recorder statuses.
enum : int32_t {
    IQ_OK = 1, IQ_EOF = 2, IQ_BREAKPOINT = 3, IQ_UNKNOWN = 16, IQ_SYNTAX = 32, IQ_NOT_OPEN = 48, IQ_INVALID = 64,
    IQ_NO_MEMORY = 256, IQ_OPEN_FAILED = 512, IQ_OPEN_PLAY = 768, IQ_OPEN_RECORD = 1024, IQ_OPEN_LOG = 1280,
    IQ_USER_EXIT = 1536, IQ_LOCATION = 1792, IQ_MISSING_USER_EXIT = 2048,
};
inline constexpr int32_t IQ_WORDS = 16;
inline constexpr size_t IQ_WORD_SIZE = 2041;
inline constexpr size_t IQ_LINE = 2040;

struct iq_event;
struct iq_statement_file;
// A keyword and the codec that checks a statement's words and makes its event.
struct iq_keyword {
    const char *keyword;
    int32_t (*codec)(iq_statement_file *file, iq_event *event);
};

struct iq_statement_file {
    hicgc common;
    const iq_keyword *keywords;
    int32_t keyword_count;
    FILE *file;
    int32_t mode;  // 1 writing, 0 reading
    char *path;
    uint32_t line;
    int32_t status;
    int32_t count;  // words of the current statement, keyword included
    char *words[IQ_WORDS];
    int32_t row;    // the keyword's row in the table, -1 none
};

// Event kinds: the row of the keyword in iq_event_keywords, from 1.
enum : int32_t {
    IQ_MENU = 1, IQ_KEY, IQ_CLICK, IQ_VALUE, IQ_SCROLL, IQ_LOV, IQ_ALERT, IQ_WINDOW, IQ_TIMER, IQ_NOOP,
    IQ_USER_EXIT_EVENT, IQ_BREAKPOINT_EVENT, IQ_ACTIVATED,
};
struct iq_event {
    int32_t kind = 0;
    const char *text[5]{};   // the words that are texts, in the order of the kind's table
    int32_t number[3]{};     // record number; WINDOW action, width, height; SCROLL record
    int32_t flag = 0;        // VALUE auto-skip
    int32_t count = 0;       // LOV and USER_EXIT: how many texts
    const char *const *texts = nullptr;
};
extern const iq_keyword iq_event_keywords[13];

iq_statement_file *iq_stmt_create(hicgc common, const iq_keyword *keywords, int32_t count);
void iq_stmt_destroy(iq_statement_file *file);
int32_t iq_stmt_open(iq_statement_file *file, const char *path, int32_t write);
void iq_stmt_close(iq_statement_file *file);
// Writes one statement: the keyword indented two blanks per level and padded to width, then
// the words (quoted and escaped where needed), broken after " \" before column 76.
int32_t iq_stmt_write(iq_statement_file *file, int32_t level, int32_t width, const char *keyword, int32_t count,
                      const char *const *words);
// A comment or other line written as it stands.
int32_t iq_stmt_write_line(iq_statement_file *file, const char *line);
// Reads the next statement into the words and makes its event through the keyword's codec.
int32_t iq_stmt_read(iq_statement_file *file, iq_event *event);

struct iq_item_shadow;
struct iq_block_shadow;
struct iq_form_shadow;
struct iq_recorder {
    hicgc common;
    pifgc engine;
    iq_statement_file *record;
    iq_statement_file *play;
    iq_statement_file *log;
    uint32_t entries;
    iq_form_shadow *forms;
    // The pending value event.
    iffm *value_form;
    ifbk *value_block;
    iffi_item *value_item;
    int32_t value_record;
    char *value_text;
    int32_t value_pending;
    int32_t (*replay_alert)(pifgc, const char *const labels[3]);
    void (*record_alert)(pifgc, const char *label);
    uint32_t flags;  // IQ_SUPPRESSED
    char date[32];
};
// The suppress bit of iq_recorder::flags: set while a user exit runs and while iifwru lets the
// window system work off its pending events; the state log then takes only USER_EXIT events.
enum : uint32_t { IQ_SUPPRESSED = 0x1 };

int32_t iq_open_recorder(pifgc context, const char *record, const char *play, const char *log);
void iq_close_recorder(pifgc context);
int32_t iq_engine_status(int32_t status);

int32_t iqffi_write_event(pifgc context, int32_t kind, int32_t count, const intptr_t *arguments);
void iq_post_item_event(pifgc context, iffm *form, ifbk *block, iffi_item *item, int32_t record, const char *value);
int32_t iqfint_record_item_event(pifgc context, int32_t auto_skip);
int32_t iqfint_record_event(pifgc context, iffm *form, ifbk *block, iffi_item *item, int32_t record, const char *text);
int32_t iqfint_record_event2(pifgc context, iffm *form, ifbk *block, iffi_item *item, int32_t record, const char *text);
int32_t iqfint_record_event3(pifgc context, iffm *form, int32_t window, int32_t action, int32_t width, int32_t height);
int32_t iqfint_record_scroll(pifgc context, int32_t direction, int32_t unit);
int32_t iqfint_record_timer(pifgc context, int32_t owner, const char *name);
int32_t iqmint_record_menu_event(pifgc context, int32_t code);
int32_t ifkint_record_key(pifgc context, const char *name);

int32_t iq_write_state_log(pifgc context, const iq_event *event);
int32_t iq_dump_state(pifgc context);

int32_t iqffi_replay_event(pifgc context);
int32_t iqfint_replay_value(pifgc context, const char *form, const char *block, const char *item, int32_t record,
                            const char *value, int32_t auto_skip);
int32_t iqfint_replay_click(pifgc context, const char *form, const char *block, const char *item, int32_t record);
int32_t iqfint_replay_activated(pifgc context, const char *form, const char *block, const char *item, int32_t record,
                                const char *text);
int32_t iqfint_replay_scroll(pifgc context, const char *form, const char *block, const char *direction,
                             const char *unit, int32_t record);
int32_t iqfint_replay_window(pifgc context, const char *form, const char *window, int32_t action, int32_t width,
                             int32_t height);
int32_t iqfint_replay_timer(pifgc context, const char *form, const char *timer);
int32_t iqmint_replay_menu_event(pifgc context, const char *kind, const char *menu, const char *entry);
ifxc *iq_find_form(pifgc context, const char *name);
int32_t iqfint_replay_alert(pifgc context, const char *const labels[3]);
void iqfint_record_alert(pifgc context, const char *label);
int32_t iqffi_read_event(pifgc context, int32_t expected, iq_event *event);
int32_t iq_read_event(pifgc context, iq_event *event);
int32_t iq_report_play_error(pifgc context, int32_t status);
void iqffi_stop_play(pifgc context);
// The mask that stands for the value of a SECURE item in event files and the state log.
inline constexpr const char *IQ_SECURE_MASK = "********";
