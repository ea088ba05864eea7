// The OLE user-interface library: the links, prompt and links-progress dialogs answer as a user
// who cancels them; the verb menu of an object of a registered class (ole_classes.h) gives its
// verbs and Convert; the Convert and Insert Object dialogs are dialogs of the window system (on
// the display when there is one, else playing the thread's scripted dialog steps); shading and outlines are
// drawn by the caller's own drawing (the calls only report the rectangle they were given).
#pragma once

#include <stdint.h>

#include "ole_storage.h"

enum : int32_t { OLEUI_OK = 1, OLEUI_CANCEL = 2, OLEUI_PROMPT_LINKS = 900 };

// What the links dialogs talk to. A link is named by an opaque pointer the container gives.
struct IOleUILinkContainer : IUnknown {
    virtual void *GetNextLink(void *link) = 0;
    virtual HRESULT SetLinkUpdateOptions(void *link, uint32_t options) = 0;
    virtual HRESULT GetLinkUpdateOptions(void *link, uint32_t *options) = 0;
    virtual HRESULT SetLinkSource(void *link, const char *name, uint32_t file_part, uint32_t *eaten,
                                  int32_t validate) = 0;
    virtual HRESULT GetLinkSource(void *link, char *name, uint32_t capacity, uint32_t *file_part,
                                  int32_t *available, int32_t *selected) = 0;
    virtual HRESULT OpenLinkSource(void *link) = 0;
    virtual HRESULT UpdateLink(void *link, int32_t error_message, int32_t reserved) = 0;
    virtual HRESULT CancelLink(void *link) = 0;
protected:
    ~IOleUILinkContainer() = default;
};
extern const GUID OLE_IID_OLEUILINKCONTAINER;

// The progress dialog of the automatic links, cancelled before it updates any: 0 (not all
// updated) when there are links to update, 1 when there are none.
int32_t OleUIUpdateLinks(IOleUILinkContainer *links, void *owner, const char *caption, int32_t count);
// Answers cancel (2), never 900.
int32_t OleUIPromptUser(int32_t dialog_template, void *owner, const char *caption);
// The links dialog record (size 40): cancelled, 2.
struct ole_ui_edit_links {
    uint32_t size, flags;
    void *owner;
    IOleUILinkContainer *links;
};
int32_t OleUIEditLinks(ole_ui_edit_links *record);
// The convert dialog record (its stored size is 136). In: the owner window, whether the object
// is a link, its aspect, class, clipboard format and user type. Out on OK: flags 8 (convert to)
// or 16 (activate as) and the class chosen (new_clsid; the object's own when it was kept).
enum : uint32_t { OLEUI_CF_SELECTCONVERTTO = 0x8, OLEUI_CF_SELECTACTIVATEAS = 0x10 };
struct ole_ui_convert {
    uint32_t size, flags;
    void *owner;
    int32_t is_link;
    uint32_t aspect;
    GUID clsid, new_clsid;
    uint16_t format;
    char *user_type;
    void *icon;
};
// The Convert dialog: "Convert to" lists the object's class and every registered class that
// converts objects of it, "Activate as" the object's class and every one that reads them as
// they are; the first list is shown unless no class converts the object. "Display As Icon" is
// checked when the record's aspect is the icon (4). Its controls: OLEUI_CONVERT_TO and
// OLEUI_ACTIVATE_AS (radio buttons), OLEUI_CONVERT_LIST (the classes by their user types),
// OLEUI_CONVERT_ICON (a check box), OK and Cancel. On OK the aspect is 4 with the box checked,
// else 1; checked, icon is the record's picture unless none was given, the object was shown as
// its content or it converts to another class: then the old picture is freed and icon is the
// chosen class's icon (win_ole_get_icon_of_class), a new picture. 1 for OK, 2 for Cancel; a
// link, or a record that is not 136 bytes long, is refused with 2 and no dialog.
enum { OLEUI_CONVERT_TO = 1002, OLEUI_ACTIVATE_AS = 1003, OLEUI_CONVERT_LIST = 1004, OLEUI_CONVERT_ICON = 1005 };
int32_t OleUIConvert(ole_ui_convert *record);

// The Insert Object dialog record (its stored size is 120). In: the owner window, the flags
// (OLEUI_IO_SELECTCREATENEW chooses Create New at the start, else Create from File) and the
// file name buffer with its capacity (at least 1). Out on OK: the flags with either
// OLEUI_IO_SELECTCREATENEW and the class chosen in clsid, or OLEUI_IO_SELECTCREATEFROMFILE and
// the file name typed (cut to the capacity), with OLEUI_IO_CHECKLINK when Link is checked;
// with Display As Icon checked, OLEUI_IO_CHECKDISPLAYASICON and in icon the metafile picture
// of the icon of the object's class (win_ole_get_icon_of_class; OleUIMetafilePictIconFree
// frees it).
enum : uint32_t {
    OLEUI_IO_SHOWHELP = 0x1, OLEUI_IO_SELECTCREATENEW = 0x2, OLEUI_IO_SELECTCREATEFROMFILE = 0x4,
    OLEUI_IO_CHECKLINK = 0x8, OLEUI_IO_CHECKDISPLAYASICON = 0x10,
};
struct ole_ui_insert_object {
    uint32_t size, flags;
    void *owner;
    GUID clsid;
    char *file;
    uint32_t file_capacity;
    void *icon;
};
// The Insert Object dialog: "Create New" with "Object Type:" listing every class this machine
// registered by its user type, or "Create from File" with "File:" and "Link"; "Display As
// Icon" under both. Its controls: OLEUI_INSERT_NEW and OLEUI_INSERT_FILE (radio buttons),
// OLEUI_INSERT_LIST, OLEUI_INSERT_NAME (an edit; typing in it chooses Create from File),
// OLEUI_INSERT_LINK and OLEUI_INSERT_ICON (check boxes), OK and Cancel; Alt and a label's
// underlined letter reach its control. OK with no class chosen or no file name typed beeps and keeps the dialog. 1 for OK,
// 2 for Cancel; a record that is not 120 bytes long or has no buffer is refused with 2 and no
// dialog.
enum { OLEUI_INSERT_NEW = 2100, OLEUI_INSERT_FILE = 2101, OLEUI_INSERT_LIST = 2102, OLEUI_INSERT_NAME = 2103,
       OLEUI_INSERT_LINK = 2104, OLEUI_INSERT_ICON = 2107 };
int32_t OleUIInsertObject(ole_ui_insert_object *record);

// Converts the object kept in storage to class clsid: the storage's class becomes it and its
// "\x01CompObj" stream names the new class's user type and programmatic identifier, keeping
// the object's clipboard format. S_OK, REGDB_E_CLASSNOTREG for a class this machine does not
// know, or the storage's failure.
HRESULT OleStdDoConvert(IStorage *storage, const GUID &clsid);
// Every object of old_clsid is treated as an object of new_clsid on this machine from now on
// (CoTreatAsClass). A user type (none allowed) is kept as old's name when old has none.
HRESULT OleStdDoTreatAsClass(const char *user_type, const GUID &old_clsid, const GUID &new_clsid);
void OleStdFreeString(char *text);
// The cache an object keeps in storage shows the icon picture (a metafile picture, as
// win_metafile_pict_create makes it) as the icon aspect (4): its presentation stream of that
// aspect, a metafile (format 3) of the picture's extent, replaced, or made as the next free
// "\x02OlePres00n". S_OK, E_INVALIDARG without a storage or a sound picture, or the storage's
// failure.
HRESULT OleStdSetIconInCache(IStorage *storage, void *icon);
// The icon picture that cache keeps for the icon aspect, new (OleUIMetafilePictIconFree frees
// it); none when it keeps none.
void *OleStdGetIconFromCache(IStorage *storage);

// A pop-up menu as the library fills it: items with text, command id and a disabled flag, and
// the cascade of the object's verbs (none for an object without verbs).
struct ole_ui_menu_item {
    char text[80];
    uint32_t id;
    int32_t disabled;
    int32_t separator;
};
struct ole_ui_menu {
    ole_ui_menu_item items[32];
    int32_t count;
    ole_ui_menu *cascade;
};
// Fills the item at position with the object's verbs. An object of a registered class gets
// the enabled item "<short type> &Object" with a cascade of its verbs (menu verbs 0 and up, id
// first_id + verb number, at most last_id), then, with add_convert, a separator and
// "&Convert..." (convert_id). Any other object gets the disabled item "<type> &Object" (the
// short type given, else the object's), or "&Object" when it names no type, with the Convert
// id and no cascade. 0.
int32_t OleUIAddVerbMenu(IOleObject *object, const char *short_type, ole_ui_menu *menu, int32_t position,
                         uint32_t first_id, uint32_t last_id, int32_t add_convert, uint32_t convert_id,
                         ole_ui_menu **cascade);
// Shading of an object open in its server and an object's outline: the rectangle drawn last
// ({left, top, right, bottom}) for tests; 1.
int32_t OleUIDrawShading(const int32_t rectangle[4], void *dc, uint32_t mode, uint32_t width);
int32_t OleUIShowObject(const int32_t rectangle[4], void *dc, int32_t link);
void OleUIMetafilePictIconFree(void *icon);
// For tests: the last rectangles shaded and outlined, and how often each call was made.
void ole_standin_ui_drawn(int32_t shaded[4], int32_t outlined[4], int32_t *shadings, int32_t *outlines);
