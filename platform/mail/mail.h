// The project's stand-in for the platform's simple mail library: a session, recipient names
// resolved into descriptors, and a message with file attachments sent over SMTP to the
// server named in QUENDAL_SMTP_SERVER ("host:port"), or, without one, written as a message
// file into the outbox directory (QUENDAL_MAIL_OUTBOX, default "outbox" in the current
// directory). The sender is QUENDAL_MAIL_FROM, default "brisolt@localhost".
//
// Every call answers one of the library's result codes below.
#pragma once

#include <stddef.h>
#include <stdint.h>

extern "C" {

enum {
    MAIL_SUCCESS = 0, MAIL_USER_ABORT = 1, MAIL_E_FAILURE = 2, MAIL_E_LOGIN_FAILURE = 3,
    MAIL_E_DISK_FULL = 4, MAIL_E_INSUFFICIENT_MEMORY = 5, MAIL_E_TOO_MANY_FILES = 9,
    MAIL_E_TOO_MANY_RECIPIENTS = 10, MAIL_E_ATTACHMENT_NOT_FOUND = 11, MAIL_E_ATTACHMENT_OPEN_FAILURE = 12,
    MAIL_E_ATTACHMENT_WRITE_FAILURE = 13, MAIL_E_UNKNOWN_RECIPIENT = 14, MAIL_E_TEXT_TOO_LARGE = 18,
    MAIL_E_INVALID_SESSION = 19, MAIL_E_TYPE_NOT_SUPPORTED = 20, MAIL_E_AMBIGUOUS_RECIPIENT = 21,
    MAIL_E_NOT_SUPPORTED = 26,
};

// Flags of logon, resolve and send.
enum : uint32_t { MAIL_LOGON_UI = 0x1, MAIL_NEW_SESSION = 0x2, MAIL_DIALOG = 0x8 };

enum { MAIL_TO = 1 };

struct mail_recipient {
    uint32_t reserved;
    uint32_t recipient_class;  // MAIL_TO
    char *name;
    char *address;
    uint32_t entry_id_size;
    void *entry_id;
};

struct mail_attachment {
    uint32_t reserved;
    uint32_t flags;
    int32_t position;          // -1: not placed in the text
    const char *path_name;     // the file sent
    const char *file_name;     // the name the receiver sees
    void *file_type;
};

struct mail_message {
    const char *subject;       // may be null
    const char *note_text;     // may be null
    uint32_t recipient_count;
    const mail_recipient *recipients;
    uint32_t file_count;
    const mail_attachment *files;
};

int mail_logon(const char *profile, const char *password, uint32_t flags, uintptr_t *session);
int mail_logoff(uintptr_t session);
// Resolves one name into a new descriptor (freed with mail_free_buffer). A name that is not
// one plain address (local part, "@", domain; no blanks, controls or angle brackets) is an
// unknown recipient.
int mail_resolve_name(uintptr_t session, const char *name, uint32_t flags, mail_recipient **out);
int mail_free_buffer(void *buffer);
int mail_send(uintptr_t session, const mail_message *message, uint32_t flags);

}
