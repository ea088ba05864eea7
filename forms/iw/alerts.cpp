// The run-time texts of a form's alerts: a changed message (at most 200 bytes, cut on a
// character boundary so that a multi-byte character is never split), title and button labels,
// kept beside the stored ones until the form is unloaded; the alert display takes a changed
// text where one is set and the stored one otherwise.
#include <cstring>

#include "iw.h"
#include "iwed.h"
#include "langsupport.h"
#include "sif.h"

namespace {

constexpr uint32_t kMessageLimit = 200;

char *copy(const char *text, size_t length)
{
    auto *out = static_cast<char *>(sif_alloc(length + 1));
    if (!out) return nullptr;
    if (length) std::memcpy(out, text, length);
    out[length] = '\0';
    return out;
}

}  // namespace

void iwvc_alloc_alert_data(iwed_alert *chain)
{
    for (iwed_alert *a = chain; a; a = a->next) {
        a->definition.runtime = iwed_alert_runtime{};
        a->definition.message = nullptr;
        a->definition.message_length = 0;
    }
}

void iwvc_free_alert_data(iwed_alert *chain)
{
    for (iwed_alert *a = chain; a; a = a->next) {
        sif_free(a->definition.runtime.title);
        for (char *&label : a->definition.runtime.labels) {
            sif_free(label);
            label = nullptr;
        }
        a->definition.runtime.title = nullptr;
        a->definition.runtime.title_length = 0;
        sif_free(a->definition.message);
        a->definition.message = nullptr;
        a->definition.message_length = 0;
    }
}

const char *iwvc_alert_name(const iwed_alert *alert) { return alert->name; }
int32_t iwvc_alert_id(const iwed_alert *alert) { return alert->identifier; }
int32_t iwvc_alert_has_flag(const iwed_alert *alert, uint32_t mask) { return (alert->flags & mask) ? 1 : 0; }

int32_t iwvc_set_alert_message(hicgc c, iwed_alert *alert, const char *text, size_t length)
{
    if (!text) length = 0;
    if (length > kMessageLimit) {
        length = kMessageLimit;
        // Back up to the start of a character: a UTF-8 continuation byte never begins one.
        if (c && !ls_is_single_byte(&c->language, c->language_area))
            while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    }
    char *message = copy(text ? text : "", length);
    if (!message) return 7;
    sif_free(alert->definition.message);
    alert->definition.message = message;
    alert->definition.message_length = uint32_t(length);
    return 0;
}

void iwvc_set_alert_title(iwed_alert *alert, const char *text, size_t length)
{
    sif_free(alert->definition.runtime.title);
    alert->definition.runtime.title = nullptr;
    alert->definition.runtime.title_length = 0;
    if (!text || length == 0) return;
    // Out of memory the title stays unset.
    if (char *title = copy(text, length)) {
        alert->definition.runtime.title = title;
        alert->definition.runtime.title_length = uint32_t(length);
    }
}

void iwvc_set_alert_button_label(iwed_alert *alert, int32_t button, const char *text, size_t length)
{
    if (button < 1 || button > 3) return;
    char *&label = alert->definition.runtime.labels[button - 1];
    sif_free(label);
    label = text ? copy(text, length) : nullptr;
}
