// The widget library's counted start and shut-down, its resource file "mmmw.res" with the
// message texts, the layout direction, and the common item attributes dispatched by tag.
#include "widgets_internal.h"

#include "mm_image_viewer.h"

#include "kolvane_search.h"
#include "mm_codec.h"
#include "mm_segment.h"
#include "mm_stream.h"
#include "quorvel_controls.h"
#include "rem_ui.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>

namespace mmmw {

void **media_word(ut_context *ctx, int word)
{
    auto *slot = ctx ? static_cast<mm_media_slot *>(ctx->slot[UT_SLOT_MEDIA]) : nullptr;
    return slot ? &slot->word[word] : nullptr;
}

State *state(ut_context *ctx)
{
    void **w = media_word(ctx, kStateWord);
    return w ? static_cast<State *>(*w) : nullptr;
}

void *allocate(ut_context *ctx, size_t size)
{
    void *p = mmzapcal(ctx, uint32_t(size));
    if (p)
        std::memset(p, 0, size);
    return p;
}

void release(ut_context *ctx, void *block)
{
    if (block)
        mmzapcfr(ctx, block);
}

} // namespace mmmw

using namespace mmmw;

extern "C" int32_t mmmw_find_resource_file(const char *name, char *path)
{
    if (!name || !path)
        return 1;
    char base[512];
    std::snprintf(base, sizeof base, "%s", name);
    // The file search adds the extension itself: a name that holds it loses its last four
    // characters (only those, however often ".res" occurs).
    const size_t length = std::strlen(base);
    if (std::strstr(base, ".res") && length >= 4)
        base[length - 4] = '\0';
    sl_result result{};
    sl_search search{};
    char found[512] = "";
    if (!slfindinit(&result, &search))
        return 1;
    search.prefix = "mm";
    search.product = "20";
    const int n = slfindfile(&result, &search, 1, base, 1, 0, found, sizeof found);
    slfinddispose(&search);
    std::snprintf(path, 4096, "%s", n > 0 && result.status >= 0 ? found : "");
    return path[0] ? 0 : 1;
}

extern "C" void mmmw_text_free(ut_context *ctx, mmmw_text *text)
{
    if (!text)
        return;
    if (text->text.text)
        remcfr(ctx, text->text.text);
    release(ctx, text);
}

extern "C" mmmw_text *mmmw_message_text(ut_context *ctx, const char *name)
{
    State *s = state(ctx);
    if (!name || !s || !s->resources || std::strlen(name) > 58)
        return nullptr;
    rem_node *root = remncr(ctx);
    if (!root)
        return nullptr;
    auto *text = static_cast<mmmw_text *>(allocate(ctx, sizeof(mmmw_text)));
    if (!text) {
        remndy(ctx, root, nullptr);
        return nullptr;
    }
    char key[64];
    std::snprintf(key, sizeof key, "mmMSG:%s", name);
    const bool ok = remnct(ctx, root, "c") && remrgc(ctx, s->resources, key, "msg_string", root, "c") == 0 &&
                    remngsg(ctx, root, "c.text", &text->text) == 0;
    remndy(ctx, root, nullptr);
    if (!ok) {
        if (text->text.text)
            remcfr(ctx, text->text.text);
        release(ctx, text);
        return nullptr;
    }
    return text;
}

extern "C" int32_t mmmw_direction(ut_context *ctx)
{
    State *s = state(ctx);
    return s ? s->direction : 0;
}

extern "C" int32_t mmmwst(ut_context *ctx)
{
    void **word = media_word(ctx, kStateWord);
    if (!word)
        return 9;
    if (State *s = state(ctx)) {
        ++s->use_count;
        return 0;
    }
    // The image viewer's class goes in while the image library runs; otherwise the first
    // viewer registers it.
    if (media_word(ctx, 0) && *media_word(ctx, 0) && mmivst(ctx) != 0)
        return 1;
    if (remusu(ctx) != 0 || remucsi(ctx) != 0 || ucbxsu(ctx) != 0 || ucbxreg(ctx) != 0)
        return 1;
    auto *s = static_cast<State *>(allocate(ctx, sizeof(State)));
    if (!s) {
        remusd(ctx);
        return 12;
    }
    *word = s;
    auto *path = static_cast<char *>(allocate(ctx, 4096));
    if (!path) {
        remusd(ctx);
        return 12;
    }
    rem_file_request request{0x1, path, 0, nullptr, nullptr, 0};
    s->resources = mmmw_find_resource_file("mmmw.res", path) == 0 ? remfop(ctx, &request) : nullptr;
    release(ctx, path);
    if (!s->resources) {
        release(ctx, s);
        *word = nullptr;
        remusd(ctx);
        return 1;
    }
    mmmw_text *direction = mmmw_message_text(ctx, "DIRECTION");
    if (!direction || !direction->text.text) {
        mmmw_text_free(ctx, direction);
        remusd(ctx);
        return 4117;
    }
    s->direction = std::memcmp(direction->text.text, "to_right", 9) == 0 ? 1 : 2;
    s->use_count = 1;
    mmmw_text_free(ctx, direction);
    return 0;
}

extern "C" void mmmwsd(ut_context *ctx)
{
    State *s = state(ctx);
    if (!s)
        return;
    const uint8_t before = s->use_count;
    if (before)
        --s->use_count;
    if (before != 1)
        return;
    remfcl(ctx, s->resources);
    remusd(ctx);
    release(ctx, s);
    *media_word(ctx, kStateWord) = nullptr;
}

namespace {

// The import and export dialogs' tags.
bool import_export_kind(const char *tag)
{
    static const char *const tags[] = {"MMII", "MMIE", "MMSI", "MMSE", "MMVI"};
    for (const char *t : tags)
        if (std::memcmp(tag, t, 5) == 0)
            return true;
    return false;
}

} // namespace

extern "C" int32_t mmmws(ut_context *ctx, void *item, const mmmw_attributes *attributes)
{
    if (!item || !attributes)
        return 102;
    const char *tag = static_cast<const char *>(item);
    if (std::memcmp(tag, "MMVP", 5) == 0)
        return player_set(ctx, static_cast<mmvp_player *>(item), attributes);
    if (std::memcmp(tag, "MMSD", 5) == 0)
        return sound_dialog_set(ctx, static_cast<mmsd_dialog *>(item), attributes);
    if (import_export_kind(tag))
        return import_export_set(ctx, static_cast<mmio_dialog *>(item), attributes);
    return 4117;
}

extern "C" int32_t mmmwg(ut_context *ctx, void *item, mmmw_attributes *attributes)
{
    if (!item || !attributes)
        return 102;
    const char *tag = static_cast<const char *>(item);
    if (std::memcmp(tag, "MMVP", 5) == 0)
        return player_get(ctx, static_cast<mmvp_player *>(item), attributes);
    if (std::memcmp(tag, "MMSD", 5) == 0)
        return sound_dialog_get(ctx, static_cast<mmsd_dialog *>(item), attributes);
    if (import_export_kind(tag))
        return import_export_get(ctx, static_cast<mmio_dialog *>(item), attributes);
    return 4117;
}

extern "C" void mmmwf(ut_context *ctx, mmmw_attributes *attributes)
{
    if (!attributes)
        return;
    if ((attributes->mask & MMMW_TITLE) && attributes->title.text) {
        release(ctx, attributes->title.text);
        attributes->title.text = nullptr;
    }
    if (attributes->mask & MMMW_TEXTS) {
        for (ut_tkstring *t : {&attributes->text1, &attributes->text2})
            if (t->text) {
                release(ctx, t->text);
                t->text = nullptr;
            }
    }
}

extern "C" void mmmwqv(ut_context *, uint16_t *a, uint16_t *b, uint16_t *c, uint16_t *d, uint16_t *e, uint16_t *f)
{
    const uint16_t v[6] = {2, 0, 8, 1, 0, 0};
    uint16_t *out[6] = {a, b, c, d, e, f};
    for (int i = 0; i < 6; ++i)
        if (out[i])
            *out[i] = v[i];
}
