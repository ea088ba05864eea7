// The system's common dialogs, headless: the open and save file dialogs, the folder browser
// and the colour chooser take their answers from the dialog scripts of the calling thread
// (tests and scripted runs). A file dialog takes the next scripted text as what the user
// typed before pressing OK (a name without directory is in the dialog's directory), and an
// empty text, or none left, as Cancel; the colour chooser takes the next scripted answer of
// win_script_dialog_answer as the colour chosen (0x00BBGGRR), a negative one as Cancel, and
// with none queued answers OK with the colour it was opened with, as the Return key would.
// The registry keeps string values under keys in the file named by WIN_REGISTRY (else
// ".quendal-registry" in the home folder), so that they last from one run to the next.
//
// Entry points: win_script_dialog_text, win_get_file_name, win_browse_folder,
// win_print_dialog, win_choose_colour, win_registry_get, win_registry_set.
#pragma once

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

void win_script_dialog_text(const char *text);
// 1 and the text (cut to fit) when one was queued, else 0.
int win_take_dialog_text(char *buffer, size_t size);

// A file dialog's request. The filter holds pairs of description and pattern, each ended by
// a NUL, the list by one more. On OK the hook (when given) sees the full path and the
// description of the selected filter and may keep the dialog open (non-zero); the answer
// is then taken again.
typedef struct win_file_request {
    int save;
    const char *filter;
    int filter_index;            // 1-based
    char file[256];              // in: the initial name; out: the full path
    const char *initial_dir;
    const char *title;
    int (*ok_hook)(void *user, const char *path, const char *filter_description);
    void *user;
} win_file_request;
// 1 for OK, 0 for Cancel.
int win_get_file_name(win_file_request *request);
// The folder browser: the chosen folder into path; the hook as above, with no filter.
int win_browse_folder(const char *title, const char *initial_dir, char *path, size_t size,
                      int (*ok_hook)(void *user, const char *path, const char *unused), void *user);

// The colour chooser: 1 with the colour chosen, 0 for Cancel; the sixteen custom colours may
// be changed by the user either way.
int win_choose_colour(uint32_t *colour, uint32_t custom[16]);

// The print and page set-up dialogs. In: the printer shown (device, driver, port), its
// settings, the page range and the flags; out: what the user chose. Headless, the next
// scripted text holds the user's changes as "key=value" items separated by ";": printer
// (a configured device, optionally ", port"), from, to (a page range), all=1 (every page),
// copies, landscape (0 or 1), file (print to file, 0 or 1; ignored when the dialog does not
// let it change). An empty text is Cancel; with no text queued the dialog answers OK with
// what it showed, as the Return key would.
enum {
    WIN_PD_PAGENUMS = 0x2, WIN_PD_PRINTTOFILE = 0x20, WIN_PD_PRINTSETUP = 0x40,
    WIN_PD_DISABLEPRINTTOFILE = 0x80000,
};
typedef struct win_print_request {
    uint32_t flags;
    char device[64], driver[32], port[64];
    struct win_devmode *settings;
    int from_page, to_page;
} win_print_request;
// 1 for OK, 0 for Cancel (also for a scripted printer that is not configured).
int win_print_dialog(win_print_request *request);

// String values of the registry: 1 and the value (cut to fit) when it exists, else 0; a set
// makes the key when missing and answers 1, or 0 when the registry cannot be written.
int win_registry_get(const char *key, const char *name, char *buffer, size_t size);
int win_registry_set(const char *key, const char *name, const char *value);

#ifdef __cplusplus
}
#endif
