// The OLE user-interface library of a machine that shows no OLE dialogs: every dialog is
// cancelled, objects have no verbs, and the shading and outline calls remember what they were
// asked to draw.
#include "ole_dialogs.h"

#include <cstdio>
#include <cstring>

namespace {

int32_t last_shaded[4], last_outlined[4];
int32_t shadings = 0, outlines = 0;

}  // namespace

const GUID OLE_IID_OLEUILINKCONTAINER{0x00029706, 0, 0, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

int32_t OleUIUpdateLinks(IOleUILinkContainer *links, void *, const char *, int32_t count)
{
    return !links || count <= 0 || !links->GetNextLink(nullptr) ? 1 : 0;
}

int32_t OleUIPromptUser(int32_t, void *, const char *)
{
    return OLEUI_CANCEL;
}

int32_t OleUIEditLinks(ole_ui_edit_links *)
{
    return OLEUI_CANCEL;
}

int32_t OleUIConvert(ole_ui_convert *)
{
    return OLEUI_CANCEL;
}

int32_t OleUIAddVerbMenu(IOleObject *object, const char *short_type, ole_ui_menu *menu, int32_t position, uint32_t,
                         uint32_t, int32_t, uint32_t convert_id, ole_ui_menu **cascade)
{
    if (cascade)
        *cascade = nullptr;
    if (!menu || position < 0 || position >= int32_t(sizeof menu->items / sizeof menu->items[0]))
        return 0;
    ole_ui_menu_item &item = menu->items[position];
    std::memset(&item, 0, sizeof item);
    // No server gives verbs: the item names the object's type when it has one.
    char type[64] = "";
    if (short_type)
        std::snprintf(type, sizeof type, "%s", short_type);
    else if (object && object->GetUserType(2, type, sizeof type) < 0)
        type[0] = 0;
    if (type[0])
        std::snprintf(item.text, sizeof item.text, "%s &Object", type);
    else
        std::strcpy(item.text, "&Object");
    item.id = convert_id;
    item.disabled = 1;
    if (menu->count <= position)
        menu->count = position + 1;
    return 0;
}

int32_t OleUIDrawShading(const int32_t rectangle[4], void *, uint32_t, uint32_t)
{
    std::memcpy(last_shaded, rectangle, sizeof last_shaded);
    ++shadings;
    return 1;
}

int32_t OleUIShowObject(const int32_t rectangle[4], void *, int32_t)
{
    std::memcpy(last_outlined, rectangle, sizeof last_outlined);
    ++outlines;
    return 1;
}

void OleUIMetafilePictIconFree(void *) {}

void ole_standin_ui_drawn(int32_t shaded[4], int32_t outlined[4], int32_t *shading_count, int32_t *outline_count)
{
    std::memcpy(shaded, last_shaded, sizeof last_shaded);
    std::memcpy(outlined, last_outlined, sizeof last_outlined);
    *shading_count = shadings;
    *outline_count = outlines;
}
