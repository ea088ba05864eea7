// Sending a file to a printer's port (the character-mode printer output): the port of a
// device text, a raw print job copying the file once per copy, and the whole send.
#pragma once

#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

struct run_context;

// The port of a device text: after its last comma (one blank after the comma skipped), else
// the second word of the printer's "PrinterPorts" entry; none when there is no entry. The port
// text lies within buffer.
const char *prt_printer_port(const char *device, char *buffer, size_t size);
// Prints the open file `copies` times on the printer the device text names up to its first
// comma, to the port (for "FILE:" the file the user names in the save dialog). 0, 1848 when
// the printer, the dialog or the job cannot start, 1849 when a page or the job's end fails
// (the job is aborted then).
uint32_t prt_print_file(run_context *rc, const char *port, FILE *file, const char *device, const char *document,
                        int32_t copies);
// Tells the run's user where a finished print job went (run message 1899): the printer and
// the file its queue holds the job in; nothing when the job's place is not known.
void prt_tell_printed(run_context *rc, const char *printer, const char *where);
// Finds the device's port and prints the file there; 1848 without a port or a readable file.
// A failure is pushed on the error stack. With delete_after the file is deleted in every case.
uint32_t prt_send_file_to_port(run_context *rc, const char *path, const char *device, const char *document,
                               int32_t copies, int32_t delete_after);
// The run's printing of a finished file (its destination calls): the file sent to the port of
// the printer named, `copies` times; 0 or the message pushed (1848, 1849). With delete_file the
// file is deleted afterwards in every case.
uint32_t rsvc_print_file(struct run_context *rc, const char *file, const char *printer, void *caller_data,
                         int32_t copies, int32_t delete_file);
