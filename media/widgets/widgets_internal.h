// What the widget library's parts share: the library state in word 4 of the media slot
// record, the player list in word 5, and the set and get operations of each item kind.
#pragma once

#include "mm_widgets.h"
#include "rem.h"

namespace mmmw {

constexpr int kStateWord = 4;
constexpr int kPlayerWord = 5;

struct State {
    uint8_t use_count;
    rem_resource_file *resources;
    int32_t direction;
    int32_t spare[2];
};

// A list entry of the dialogs: the message text's name and the value it stands for.
struct Named {
    const char *name;
    int32_t value;
};
// The rate codes and the sound data types as the sound dialogs offer them, in this order.
inline constexpr Named kRateNames[] = {
    {"RATE_4KHZ", 1},   {"RATE_5KHZ", 2},   {"RATE_7KHZ", 4},    {"RATE_8KHZ", 8},    {"RATE_11KHZ", 16},
    {"RATE_16KHZ", 32}, {"RATE_22KHZ", 64}, {"RATE_32KHZ", 128}, {"RATE_44KHZ", 256}, {"RATE_48KHZ", 512}};
inline constexpr Named kSoundTypeNames[] = {{"DATATYPE_8BITMONOAUDIO", 0x800},
                                            {"DATATYPE_8BITSTEREOAUDIO", 0x1000},
                                            {"DATATYPE_16BITMONOAUDIO", 0x2000},
                                            {"DATATYPE_16BITSTEREOAUDIO", 0x4000}};

void **media_word(ut_context *ctx, int word);
State *state(ut_context *ctx);
void *allocate(ut_context *ctx, size_t size);
void release(ut_context *ctx, void *block);

// The window attribute record of the common attributes' window groups; the window groups of
// the common attributes read from a window, the texts copied for mmmwf.
ui_window_attrs window_attributes(const mmmw_attributes &common);
int32_t window_get(ut_context *ctx, ui_window *window, mmmw_attributes *attributes);

int32_t player_set(ut_context *ctx, mmvp_player *player, const mmmw_attributes *attributes);
int32_t player_get(ut_context *ctx, mmvp_player *player, mmmw_attributes *attributes);

int32_t sound_dialog_set(ut_context *ctx, mmsd_dialog *dialog, const mmmw_attributes *attributes);
int32_t sound_dialog_get(ut_context *ctx, mmsd_dialog *dialog, mmmw_attributes *attributes);

// The window system's cursor by the toolkit's cursor name ("default", "busy", "mmmagcur",
// "mmhandcur", ...): 0, or 1 when it cannot be set. The library's own cursors, the image
// viewer's magnifier "mmmagcur" and hand "mmhandcur", are registered with the window system
// by register_cursors (idempotent; false when it refuses them).
int32_t named_cursor(ut_context *ctx, const char *name);
bool register_cursors();

int32_t import_export_set(ut_context *ctx, mmio_dialog *dialog, const mmmw_attributes *attributes);
int32_t import_export_get(ut_context *ctx, mmio_dialog *dialog, mmmw_attributes *attributes);

} // namespace mmmw
