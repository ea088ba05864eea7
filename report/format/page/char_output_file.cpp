// The character-mode output file: which file a destination writes, writing bytes to it, its
// size, and finishing the destination at the close (copying, printing or mailing the file).
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "ca_context.h"
#include "page.h"
#include "run_context.h"
#include "sosd/sca_file.h"
#include "sosd/sca_fview.h"

namespace {

enum { CHR_NO_OUTPUT = 1809, CHR_CANNOT_OPEN = 1803, CHR_CANNOT_WRITE = 1805, CHR_NAME_ROOM = 1024 };

char *copy_text(run_context *rc, const char *text)
{
    return text ? rmem_strdup(rc, text) : nullptr;
}

void free_output(run_context *rc, chr_output *output)
{
    if (output->file)
        scabdestroy(rc->ca, output->file);
    if (output->file_name && output->file_name != output->destination_name &&
        output->file_name != output->explicit_name)
        rmem_free(rc, output->file_name);
    rmem_free(rc, output->destination_name);
    rmem_free(rc, output->explicit_name);
    rmem_free(rc, output);
}

// A new temporary file name beginning with "guq" in the run's temporary directory.
char *printer_temp_name(run_context *rc)
{
    std::vector<char> prefix(CHR_NAME_ROOM);
    if (path_temp_file_name(rc, "TARVEX25_TMP", "guq", prefix.data()) != 0)
        return nullptr;
    ca_page_pool pool{};
    char *unique = scafzname(rc->ca, &pool, prefix.data());
    if (!unique)
        return nullptr;
    char *name = rmem_strdup(rc, unique);
    rc->ca->free(rc->ca, unique);
    return name;
}

}  // namespace

uint32_t chr_open_output(run_context *rc, void *caller_data, int32_t destination, const char *name, int32_t copies,
                         const char *explicit_name, chr_output **out)
{
    *out = nullptr;
    // Without the run's destination calls no one would print or mail the file at the close.
    if ((destination == CHR_DEST_PRINTER || destination == CHR_DEST_MAIL) && !rc->destinations)
        return CHR_NO_OUTPUT;
    auto *output = static_cast<chr_output *>(rmem_alloc(rc, sizeof(chr_output)));
    if (!output)
        return CHR_NO_OUTPUT;
    output->caller_data = caller_data;
    output->shown_name = nullptr;
    output->destination = destination;
    output->destination_name = copy_text(rc, name);
    output->copies = copies;
    output->explicit_name = copy_text(rc, explicit_name);
    if (output->explicit_name) {
        output->file_name = output->explicit_name;
    } else if (destination == CHR_DEST_FILE) {
        output->file_name = output->destination_name;
    } else if (destination == CHR_DEST_PRINTER) {
        output->file_name = printer_temp_name(rc);
        output->temporary = output->file_name != nullptr;
    } else if (destination == CHR_DEST_SYSTEM_OUTPUT) {
        scab_attributes a{};
        a.kind = SCAB_KIND_STANDARD;
        a.stream = 2;
        output->file = scabcreate(rc->ca, nullptr, &a);
    } else if (destination == CHR_DEST_MAIL) {
        output->file_name = rc->destinations->mail_temp_file_name(rc, 4301);
        if (!output->file_name) {
            free_output(rc, output);
            return CHR_NO_OUTPUT;
        }
        output->temporary = 1;
    }
    *out = output;
    return 0;
}

uint32_t chr_open_output_file(run_context *rc, chr_output *output)
{
    if (output->destination == CHR_DEST_SYSTEM_OUTPUT && !output->explicit_name)
        return 0;
    const char *name = output->file_name ? output->file_name : "";
    output->file = output->file_name ? scabopen(rc->ca, output->file_name, "w") : nullptr;
    if (output->file)
        return 0;
    caxerclear(rc->ca);
    errfr_frame *frame = errfr_create(rc);
    errfr_set_code(rc, frame, CHR_CANNOT_OPEN);
    errfr_set_arg_text(rc, frame, 0, name);
    errfr_raise(rc, frame);
    errfr_destroy(rc, frame);
    return CHR_CANNOT_OPEN;
}

const char *shown(const chr_output *output) { return output->shown_name ? output->shown_name : output->file_name; }

// A write the file layer refused (a full disk, a file-size limit): one message that names the
// file and the system's reason, in place of the file layer's own entries.
uint32_t written(run_context *rc, const char *name, uint32_t status, int error)
{
    if (!status)
        return 0;
    caxerclear(rc->ca);
    errfr_frame *frame = errfr_create(rc);
    errfr_set_code(rc, frame, CHR_CANNOT_WRITE);
    errfr_set_arg_text(rc, frame, 0, name ? name : "");
    errfr_set_arg_text(rc, frame, 1, msg_platform_text(rc, std::strerror(error ? error : EIO)).c_str());
    errfr_raise(rc, frame);
    errfr_destroy(rc, frame);
    return CHR_CANNOT_WRITE;
}

uint32_t chr_write_bytes(run_context *rc, chr_output *output, const void *bytes, size_t length)
{
    errno = 0;
    const uint32_t status = scabwrite(rc->ca, output->file, bytes, 1, length, nullptr);
    return written(rc, shown(output), status, errno);
}

uint32_t chr_write_char(run_context *rc, chr_output *output, int byte)
{
    errno = 0;
    const uint32_t status = scabcput(rc->ca, output->file, byte);
    return written(rc, shown(output), status, errno);
}

uint32_t chr_output_size(run_context *rc, chr_output *output, uint32_t *size)
{
    if (!output->file)
        return 0;
    // The size counts every byte written so far, not only those the buffer has passed on. The
    // file layer's flush answers nothing, and the stream forgets a refused flush at its close:
    // the system's reason is looked at here.
    errno = 0;
    scabflush(rc->ca, output->file);
    if (errno == ENOSPC || errno == EFBIG || errno == EDQUOT || errno == EIO)
        return written(rc, shown(output), 1, errno);
    return scabfsize(rc->ca, output->file, size);
}

uint32_t chr_close_output(run_context *rc, chr_output *output)
{
    uint32_t status = 0;
    bool standard = output->destination == CHR_DEST_SYSTEM_OUTPUT && !output->explicit_name;
    if (output->file && !standard) {
        // The last of the buffer reaches the disk here: a full disk shows at the close.
        errno = 0;
        const uint32_t closed = scabclose(rc->ca, output->file);
        status = written(rc, shown(output), closed, errno);
        output->file = nullptr;
    }
    if (status) {
        free_output(rc, output);
        return status;
    }
    switch (output->destination) {
    case CHR_DEST_FILE:
        if (output->explicit_name && output->destination_name) {
            errno = 0;
            const uint32_t copied = scabcopy(rc->ca, output->explicit_name, output->destination_name);
            status = written(rc, output->destination_name, copied, errno);
        }
        break;
    case CHR_DEST_PRINTER:
        if (output->file_name)
            status = rc->destinations->print_file(rc, output->file_name, output->destination_name,
                                                  output->caller_data, output->copies, output->temporary);
        break;
    case CHR_DEST_MAIL:
        if (output->file_name)
            status = static_cast<uint32_t>(rc->destinations->mail_send_output(
                rc, output->file_name, output->destination_name, output->temporary));
        break;
    default:
        break;
    }
    free_output(rc, output);
    return status;
}

void chr_discard_output(run_context *rc, chr_output *output)
{
    if (!output)
        return;
    const bool standard = output->destination == CHR_DEST_SYSTEM_OUTPUT && !output->explicit_name;
    if (output->file && !standard) {
        // The run has failed with its own message; a close that fails as well (the disk that
        // refused the writes refuses the rest) adds nothing to it.
        const int32_t before = caxernerrors(rc->ca);
        if (scabclose(rc->ca, output->file) != 0 && caxernerrors(rc->ca) > before)
            caxerpop(rc->ca);
        output->file = nullptr;
    }
    if (output->temporary && output->file_name)
        std::remove(output->file_name);
    free_output(rc, output);
}
