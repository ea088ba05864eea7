// The container's status codes and their texts: the table that maps OLE result codes to
// statuses (101 to 117, and 12 for memory), the texts callers read through uidcem, and the
// caption of the container's message boxes.
#include <cstring>

#include "olecontainer_internal.h"

namespace {

struct error_row {
    uint32_t result;
    int status;
    const char *text;
};

const char out_of_memory[] = "Out of memory. Try after closing some applications.";
const char registry_read[] = "An error occurred while reading the registration database.";

// Rows in the order they are searched; a result code of 0 ends the search by code, the rows
// of 101 and 102 after it are found by status.
const error_row table[] = {
    {0x8007000E, 12, out_of_memory},
    {0x800401F5, 103, "The server application could not be found."},
    {0x800401F7, 104, "An unknown error occurred in the server application."},
    {0x800401FE, 105, "The server application was launched, but it didn't register a classfactory. Verify that "
                      "the server application was properly installed."},
    {0x800401F8, 106, "The server DLL  could not be found."},
    {0x800401F9, 107, "An unknown error occurred in the server DLL."},
    {0x80040150, 108, registry_read},
    {0x80040151, 109, "An error occurred while writing to the registration database."},
    {0x80040152, 108, registry_read},
    {0x80040153, 108, registry_read},
    {0x80040155, 108, registry_read},
    {0x80040154, 110, "The class not registered in the registration database."},
    {0x80030008, 12, out_of_memory},
    {0x80030004, 111, "Out of file handles. Can not open another file."},
    {0x80030002, 112, "The file does not exist."},
    {0x80030070, 113, "Out of space on storage medium."},
    {0x8004000A, 114, "Not able to bind to the source."},
    {0x80040009, 115, "Not able to get the moniker of the object."},
    {0x8004000B, 116, "The object is static, operation not allowed."},
    {0x00040180, 117, "The object does not recognize this verb"},
    {0, 101, "Class of the OLE object is not one of the valid classes for this container."},
    {0, 102, "The type of the tenant is not one of the valid types for this container."},
    {0, 0, nullptr},
};

char caption[80];

} // namespace

int kestrum_map_result(HRESULT result)
{
    for (const error_row &row : table) {
        if (row.result == 0) break;
        if (row.result == static_cast<uint32_t>(result)) return row.status;
    }
    return result < 0 ? 1 : 0;
}

const char *kestrum_status_text(int status)
{
    for (const error_row &row : table)
        if (row.text && row.status == status) return row.text;
    return nullptr;
}

int kestrum_raise(int status)
{
    return status > 100 ? status + UIDC_RAISE : status;
}

void kestrum_set_caption(const char *text)
{
    std::strncpy(caption, text ? text : "", sizeof caption - 1);
    caption[sizeof caption - 1] = 0;
}

const char *kestrum_caption(void)
{
    return caption;
}

extern "C" int uidcem(ut_context *, int32_t status, uidc_error_text *out)
{
    if (status < 4352 || status > 4368) return 1;
    const char *text = kestrum_status_text(status - UIDC_RAISE);
    if (!text) return 1;
    if (out) *out = uidc_error_text{text, -1, 0};
    return 0;
}
