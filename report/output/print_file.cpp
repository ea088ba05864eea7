// Sending a finished file to a printer's port: the port a device text names, and the raw
// print job that copies the file to the printer once per copy. Character-mode output for a
// printer is printed this way.
#include "print_file.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "ca_context.h"
#include "run_context.h"
#include "win_dialogs.h"
#include "win_printer.h"

namespace {

enum { MSG_CANNOT_SEND = 1848, MSG_PRINT_FAILED = 1849, MSG_PRINTED = 1899 };

constexpr size_t kPortBuffer = 282, kTransfer = 4096;

}  // namespace

const char *prt_printer_port(const char *device, char *buffer, size_t size)
{
    if (!device || !buffer || size == 0)
        return nullptr;
    std::snprintf(buffer, size, "%s", device);
    if (char *comma = std::strrchr(buffer, ',')) {
        char *port = comma + 1;
        return *port == ' ' ? port + 1 : port;
    }
    // The printers' ports: "device=driver,port,timeout,timeout"; the port is the second word.
    char entry[kPortBuffer];
    win_profile_string("PrinterPorts", device, ",", entry, sizeof entry);
    char *save = nullptr;
    const char *first = strtok_r(entry, ", ", &save);
    const char *port = first ? strtok_r(nullptr, ", ", &save) : nullptr;
    if (!port)
        return nullptr;
    std::snprintf(buffer, size, "%s", port);
    return buffer;
}

void prt_tell_printed(run_context *rc, const char *printer, const char *where)
{
    if (!where || !*where)
        return;
    err_set_message_arg(rc, 0, printer ? printer : "", 1);
    err_set_message_arg(rc, 1, where, 1);
    err_report_message(rc, MSG_PRINTED, nullptr);
}

uint32_t prt_print_file(run_context *rc, const char *port, std::FILE *file, const char *device, const char *document,
                        int32_t copies)
{
    std::string name = device ? device : "";
    name = name.substr(0, name.find(','));
    win_printer *printer = win_open_printer(name.c_str());
    if (!printer)
        return MSG_CANNOT_SEND;
    // A port that prints to a file asks the user which file.
    std::string output = port ? port : "";
    if (output == "FILE:") {
        win_file_request request{};
        request.save = 1;
        request.filter = "Text Files\0*.prn\0";
        request.filter_index = 1;
        request.title = "Print to FILE:";
        if (!win_get_file_name(&request)) {
            win_close_printer(printer);
            return MSG_CANNOT_SEND;
        }
        output = request.file;
    }
    // The printer's processor may take the file as text, as raw bytes, or as its default.
    int job = -1;
    for (const char *datatype : {"TEXT", "RAW", static_cast<const char *>(nullptr)})
        if ((job = win_start_doc_printer(printer, document, output.c_str(), datatype)) > 0)
            break;
    if (job <= 0) {
        win_close_printer(printer);
        return MSG_CANNOT_SEND;
    }
    uint32_t status = 0;
    char transfer[kTransfer];
    for (int32_t copy = 0; copy < copies && !status; ++copy) {
        if (win_start_page_printer(printer) <= 0) {
            status = MSG_PRINT_FAILED;
            break;
        }
        for (size_t n; !status && (n = std::fread(transfer, 1, sizeof transfer, file)) > 0;) {
            size_t written = 0;
            if (win_write_printer(printer, transfer, n, &written) <= 0 || written != n)
                status = MSG_PRINT_FAILED;
        }
        if (!status && (std::ferror(file) || win_end_page_printer(printer) <= 0))
            status = MSG_PRINT_FAILED;
        std::rewind(file);
    }
    if (status)
        win_abort_printer(printer);
    else if (win_end_doc_printer(printer) <= 0) {
        win_abort_printer(printer);
        status = MSG_PRINT_FAILED;
    } else {
        prt_tell_printed(rc, name.c_str(), win_printer_job_path(printer));
    }
    win_close_printer(printer);
    return status;
}

uint32_t prt_send_file_to_port(run_context *rc, const char *path, const char *device, const char *document,
                               int32_t copies, int32_t delete_after)
{
    char buffer[kPortBuffer];
    const char *port = prt_printer_port(device, buffer, sizeof buffer);
    uint32_t status = MSG_CANNOT_SEND;
    if (port && path)
        if (std::FILE *file = std::fopen(path, "rb")) {
            status = prt_print_file(rc, port, file, device, document, copies);
            std::fclose(file);
        }
    if (status)
        caxer0push(rc->ca, status);
    if (delete_after && path)
        std::remove(path);
    return status;
}

uint32_t rsvc_print_file(run_context *rc, const char *file, const char *printer, void *, int32_t copies,
                         int32_t delete_file)
{
    // The spooler shows a job by its document name: the file's.
    return prt_send_file_to_port(rc, file, printer, file, copies, delete_file);
}
