// Message files of the forms runtime: one per facility ("FMF" for the engine, "FMC" for the
// common services), opened under the product code MERROW45 through the language-support
// layer, and the text reported when a facility's file cannot be opened.
#include <cstdlib>
#include <cstring>
#include <string>

#include "ic.h"
#include "sif.h"

namespace {
// Opens a facility's message file into a handle that also owns a text buffer, and copies messages
// out of it by number. Opening goes through the same reopen step that can later switch the handle
// to another file. Separate helpers compose the text for a file that cannot be opened and show a
// message in a box.
constexpr const char *kProduct = "MERROW45";

// Where the language-support layer looks for a facility's file.
std::string message_file_name(const char *facility)
{
    char dir[4096];
    const size_t length = ls_msg_dir(dir, sizeof dir);
    // A length that fills the array is rejected too; the empty name makes the caller fall back to
    // its other text.
    if (length == 0 || length >= sizeof dir) return {};
    return std::string(dir) + "/" + kProduct + "/" + facility + ".msg";
}
}  // namespace

icstat ic_msgfile_open(hicgc c, const char *facility, size_t buffer_size, ic_msgfile **out)
{
    auto *handle = static_cast<ic_msgfile *>(sif_alloc(sizeof(ic_msgfile)));
    char *buffer = handle ? static_cast<char *>(sif_alloc(buffer_size)) : nullptr;
    // Covers both failures, since buffer stays null when the handle could not be allocated.
    if (!buffer) {
        sif_free(handle);
        return IC_NO_MEMORY;
    }
    handle->buffer = buffer;
    handle->size = buffer_size;
    if (ic_msgfile_reopen(c, handle, facility) != IC_OK) {
        sif_free(buffer);
        sif_free(handle);
        return IC_NO_MESSAGE_FILE;
    }
    *out = handle;
    return IC_OK;
}

icstat ic_msgfile_reopen(hicgc c, ic_msgfile *handle, const char *facility)
{
    // The old file goes first, so a failed reopen leaves the handle without one, and
    // ic_msgfile_text returns null until a reopen succeeds.
    if (handle->file) ls_msg_close(handle->file);
    handle->file = nullptr;
    handle->open = 0;
    int status = 0;
    ls_msgfile *file = ls_msg_open(kProduct, facility, &c->language, c->language_area, &status, nullptr);
    if (!file) return IC_NO_MESSAGE_FILE;
    if (ls_msg_load(file) != 0) {
        ls_msg_close(file);
        return IC_NO_MESSAGE_FILE;
    }
    handle->file = file;
    handle->open = 1;
    return IC_OK;
}

void ic_msgfile_close(hicgc, ic_msgfile *handle)
{
    if (!handle) return;
    if (handle->file) ls_msg_close(handle->file);
    sif_free(handle->buffer);
    sif_free(handle);
}

const char *ic_msgfile_text(hicgc, ic_msgfile *handle, uint32_t number, char *destination, size_t size,
                            size_t *length)
{
    if (!handle || !handle->open) return nullptr;
    size_t found = 0;
    const char *text = ls_msg_text(handle->file, number, &found);
    // An unknown number yields an empty string; null is kept for a handle that is not open or a
    // target without room.
    if (!text) {
        text = "";
        found = 0;
    }
    // Without a destination the text lands in the handle's own buffer, where the next such call
    // overwrites it.
    char *target = destination ? destination : handle->buffer;
    const size_t room = destination ? size : handle->size;
    if (room == 0) return nullptr;
    // Keeps one byte for the NUL: 10 bytes found with room for 4 copies 3, and length reports 3.
    const size_t copied = found < room ? found : room - 1;
    std::memcpy(target, text, copied);
    target[copied] = '\0';
    if (length) *length = copied;
    return target;
}

void ic_locate_message_file(const char *facility, char *destination, size_t size)
{
    if (size > 26) {
        const std::string name = message_file_name(facility);
        // The fixed words take 25 bytes and the NUL one more, so a 40-byte name passes from a size
        // of 67 up.
        if (!name.empty() && name.size() + 26 < size) {
            std::snprintf(destination, size, "Message file %s not found.\n", name.c_str());
            return;
        }
    }
    if (size >= 50) std::snprintf(destination, size, "Couldn't open message file %sus.msb.\n", facility);
}

void ic_show_message(hicgc c, uint32_t number)
{
    auto *block = static_cast<char *>(sif_alloc(255));
    if (!block) return;
    icgc_message_text(c, number, block, 255, nullptr);
    // The common alert of the headless user interface is the message box.
    sif_message_box(block);
    sif_free(block);
}
