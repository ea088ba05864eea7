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

void **media_word(ut_context *ctx, int word);
State *state(ut_context *ctx);
void *allocate(ut_context *ctx, size_t size);
void release(ut_context *ctx, void *block);

int32_t player_set(ut_context *ctx, mmvp_player *player, const mmmw_attributes *attributes);
int32_t player_get(ut_context *ctx, mmvp_player *player, mmmw_attributes *attributes);

} // namespace mmmw
