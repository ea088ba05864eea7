// Services that the runtime's built-ins, its user-interface start and its OLE items share:
// the common alert, the alerts a form defines (found by name or id, shown, answered), the
// table of product services, the default dialog size, the platform's resource file, two empty
// hooks, and lock bytes over a memory segment in which OLE items keep their storage.
#pragma once

#include <cstddef>
#include <cstdint>

#include "ifgc.h"

struct ui_alert_attrs;
struct mmmm_segment;
struct ILockBytes;
struct IStorage;

// A counted text of an alert record.
struct iwed_text {
    const char *text;
    uint32_t length;
};
// What the built-ins set while the form runs (zero-terminated copies; none: not set).
struct iwed_alert_runtime {
    char *title;
    uint32_t title_length;
    char *labels[3];
};
struct iwed_alert_definition {
    iwed_alert_runtime runtime;
    char *message;  // at most 200 characters once set at run time
    uint32_t message_length;
    int32_t coordinates;  // 0: the form's
};
// Alert flags: style 1 or 2 (neither: 3), and the default button.
enum : uint32_t {
    IWED_STYLE_1 = 1, IWED_STYLE_2 = 2, IWED_DEFAULT_1 = 8, IWED_DEFAULT_2 = 16, IWED_DEFAULT_3 = 32,
};
struct iwed_alert {
    iwed_alert *next;
    const char *name;
    uint32_t name_length;
    int32_t identifier;
    iffm *form;
    iwed_text title{};
    iwed_text labels[3]{};
    uint32_t flags = 0;
    const int32_t *colours = nullptr;  // the visual attribute's first and second colour index, or none
    iwed_alert_definition definition{};
};

int32_t ic_common_alert(hicgc context, int32_t style, const char *text, int32_t button1, int32_t button2,
                        int32_t button3, int32_t default_button);
int32_t iwed_find_alert_by_name(pifgc context, iffm *form, const char *name, size_t length, iwed_alert **alert);
int32_t iwed_find_alert(pifgc context, iffm *form, int32_t identifier, iwed_alert **alert);
int32_t iwed_show_alert(pifgc context, iwed_alert *alert);
// The toolkit alert record that showing an alert builds (its texts point into the alert).
void iwed_alert_attrs(pifgc context, const iwed_alert *alert, ui_alert_attrs *attrs, int32_t *motif);

int32_t iwed_product_service_name(int32_t product, int32_t batch, int32_t *separate_program);
int32_t iwed_default_screen_size(int32_t platform, int32_t *width, int32_t *height);
int32_t iwed_resource_file_name(hicgc context, int32_t platform, char *name, size_t name_size, char *suffix,
                                size_t suffix_size);
int32_t iwed_platform_suffix(int32_t platform, const char **text);
int32_t iwed_find_resource_file(hicgc context, char *name, size_t name_size, int32_t file_kind, int32_t language_variant,
                                int32_t extra, const char **product, const char **release);
void iwed_noop_logon_hook(hicgc context);
void iwed_noop_print_hook(hicgc context, void *work, const char *file);
void iwed_clear_failure_code(hicgc context);

int32_t iwed_segment_lockbytes(hicgc context, ILockBytes **object, mmmm_segment **slot);
int32_t ic_release_com_pair(hicgc context, IStorage *storage, ILockBytes *object);
mmmm_segment *iwed_lockbytes_owner(hicgc context, ILockBytes *object);
