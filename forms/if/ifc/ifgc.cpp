// The engine global context: made after the common-services context and destroyed before it,
// with the engine's message buffer, window table and the kind-numbered field access.
#include <cstring>

#include "ca_check.h"
#include "ifz.h"
#include "ickds.h"
#include "ifksql.h"
#include "iftm.h"
#include "iq.h"
#include "iftmnu_menus.h"
#include "item_types.h"
#include "iwed.h"
#include "ifzmac.h"
#include "jorvane.h"

namespace {
constexpr const char *kSource = "if/ifc/ifgc";
}

int32_t ifgc_create(pifgc *out, hicgc common)
{
    // The block must come zeroed, because ifgc_destroy reads fields that are never set here, also
    // when it cleans up after a failed start.
    auto *c = static_cast<ifgc *>(sif_alloc(sizeof(ifgc)));
    if (!c) return 1;
    c->type_code = 2;
    c->common = common;
    if (const int32_t status = ipgc_create(&c->language, common)) {
        // Nothing but the bare block exists yet, so it is freed directly instead of through
        // ifgc_destroy.
        sif_free(c);
        return status;
    }
    iwed_clear_failure_code(common);
    c->next_cursor = 1000;
    c->message_buffer = static_cast<char *>(sif_alloc(1024));
    c->windows = static_cast<ifgc_window_entry *>(sif_alloc(15 * sizeof(ifgc_window_entry)));
    if (!c->message_buffer || !c->windows) {
        ifgc_destroy(c);
        return 1;
    }
    // A first word of -1 marks an unused window entry; ifgc_destroy relies on it to tell which
    // entries own memory.
    for (int i = 0; i < 15; ++i) c->windows[i].words[0] = c->windows[i].words[1] = -1;
    // Check boxes, display items, push buttons, radio groups and list items are the engine's
    // own; the text item row is filled by the runtime's start.
    iw_register_item_types(c, 0);
    // Linked once every allocation has succeeded, so a failed creation leaves neither the common
    // context nor the caller's pointer referring to it.
    common->engine = c;
    *out = c;
    return 0;
}

// The common context must still be alive, as the parameter list is released through its common
// area. The helpers take the engine context itself, so its own block is freed last.
void ifgc_destroy(pifgc c)
{
    if (!c) return;
    if (c->windows)
        for (int i = 0; i < 15; ++i)
            if (c->windows[i].words[0] != -1) sif_free(reinterpret_cast<void *>(c->windows[i].words[3]));
    sif_free(c->windows);
    sif_free(c->drawing);
    sif_free(c->message_buffer);
    sif_free(c->reference_value);
    ickds_erase_all_globals(c);
    sif_free(c->failed_statement);
    sif_free(c->system_value);
    ifksql_free_statements(c);
    ifkdb_free_state(c);
    ifrg_release_record_manager(c);
    iq_close_recorder(c);
    iftm_free_timers(c);
    iftmnu_free_default_menu(c);
    ipgc_destroy(c->language);
    if (c->parameters) nnpmlde(c->common->common_area, c->parameters);
    // The link is cleared only if it still points to this context, so another engine registered
    // meanwhile keeps its place.
    if (c->common && c->common->engine == c) c->common->engine = nullptr;
    sif_free(c);
}

void *ifgc_get_pointer(pifgc c, int32_t kind)
{
    switch (kind) {
    case IFGC_KIND_COMMON: return c->common;
    case IFGC_KIND_LANGUAGE: return c->language;
    // The current image is held through the common context, not in the engine's own fields.
    case IFGC_KIND_CURRENT_IMAGE: return ifz_current_image(c->common);
    case IFGC_KIND_MENU: return c->menu;
    case IFGC_KIND_SLOT_6: return c->slot6;
    case IFGC_KIND_INTEGRATION: return c->integration;
    case IFGC_KIND_DISPLAY: return c->display;
    case IFGC_KIND_MESSAGE_BUFFER: return c->message_buffer;
    case IFGC_KIND_MESSAGE_FILE: return c->message_file;
    case IFGC_KIND_LAST_ERROR: return c->last_error;
    case IFGC_KIND_LAST_MESSAGE: return c->last_message;
    case IFGC_KIND_PARAMETERS: return c->parameters;
    default: IFZ_CHECK(!"kind of ifgc_get_pointer", kSource); return nullptr;
    }
}

// Stores the pointer without releasing the one it replaces. The display, the message buffer and
// the last error and message can be read by kind but not set.
void ifgc_set_pointer(pifgc c, int32_t kind, void *value)
{
    switch (kind) {
    case IFGC_KIND_COMMON: c->common = static_cast<hicgc>(value); break;
    case IFGC_KIND_LANGUAGE: c->language = value; break;
    case IFGC_KIND_CURRENT_IMAGE: ifz_set_current_image(c->common, static_cast<sif_image *>(value)); break;
    case IFGC_KIND_MENU: c->menu = value; break;
    case IFGC_KIND_SLOT_6: c->slot6 = value; break;
    case IFGC_KIND_INTEGRATION: c->integration = value; break;
    case IFGC_KIND_MESSAGE_FILE: c->message_file = static_cast<ic_msgfile *>(value); break;
    case IFGC_KIND_PARAMETERS: c->parameters = static_cast<nnpm_list *>(value); break;
    default: IFZ_CHECK(!"kind of ifgc_set_pointer", kSource); break;
    }
}

const char *iffm_trigger_name(pifgc, const iffm *form, int32_t kind)
{
    if (kind >= 0 && kind <= 119) return ifzmac_trigger_table[kind].name;
    // Negative kinds number the form's own triggers from -1, with names in 31-byte slots: -3
    // starts at offset 62. The pointer leads into the form, so it is good only as long as the form
    // is loaded.
    if (kind < 0 && form && uint32_t(-kind) <= form->user_trigger_count)
        return form->user_triggers + size_t(-kind - 1) * 31;
    return "unknown";
}
