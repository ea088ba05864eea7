// Status records (a message and a confirmation callback with defaults on the standard
// files) and the io callbacks: the context's current status record, kept as the property
// "caxio", and the message, confirmation and error-printing operations that go through it.
#include "ca_context.h"
#include "sosd/sca_file.h"

#include <cstring>

namespace {

// Routes messages, confirmations and error printing through the status record that is stored as a
// context property. If no record is set, the default callbacks write to the context's standard
// output and read from its standard input. The property holds only a pointer with no free
// function, so whoever sets a record must keep it alive until it is replaced and must destroy it
// separately.
uint32_t io_key()
{
    return caxidencode("caxio", 0);
}

ca_status_record *stored_record(ca_context *c)
{
    return reinterpret_cast<ca_status_record *>(caxprget(c, io_key()));
}

} // namespace

extern "C" {

ca_status_record *caxstcreate(ca_context *c, const ca_status_attributes *a)
{
    auto *r = static_cast<ca_status_record *>(c->allocate(c, sizeof(ca_status_record)));
    if (!r)
        return nullptr;
    uint32_t mask = a ? a->mask : 0;
    // A callback whose bit is set but whose pointer is null also falls back to the default, so a
    // record created here has both callbacks.
    r->message = (mask & 0x1) && a->message ? a->message : caxstdmessage;
    r->confirm = (mask & 0x2) && a->confirm ? a->confirm : caxstdconfirm;
    r->client = (mask & 0x4) ? a->client : 0;
    return r;
}

uint32_t caxstdestroy(ca_context *c, ca_status_record *record)
{
    c->free(c, record);
    return caxercode(c);
}

// Stores the pointers as given, without the fallback of caxstcreate, so a masked callback must not
// be null: caxstmessage and caxstconfirm call it unchecked.
uint32_t caxstset(ca_context *, ca_status_record *r, const ca_status_attributes *a)
{
    if (a->mask & 0x1)
        r->message = a->message;
    if (a->mask & 0x2)
        r->confirm = a->confirm;
    if (a->mask & 0x4)
        r->client = a->client;
    return 0;
}

uint32_t caxstget(ca_context *, ca_status_record *r, ca_status_attributes *a)
{
    if (a->mask & 0x1)
        a->message = r->message;
    if (a->mask & 0x2)
        a->confirm = r->confirm;
    if (a->mask & 0x4)
        a->client = r->client;
    return 0;
}

uint32_t caxstmessage(ca_context *c, ca_status_record *r, const char *text)
{
    return r->message(c, r, text);
}

uint32_t caxstconfirm(ca_context *c, ca_status_record *r, const char *text)
{
    return r->confirm(c, r, text);
}

uint32_t caxstdmessage(ca_context *c, ca_status_record *, const char *text)
{
    return scabsput(c, c->std_out, text);
}

uint32_t caxstdconfirm(ca_context *c, ca_status_record *, const char *text)
{
    scabsput(c, c->std_out, text);
    scabsput(c, c->std_out, " [y/n]: ");
    scabflush(c, c->std_out);
    char line[21] = {0};
    // A failed read counts as a no.
    if (scabsget(c, c->std_in, line, sizeof line))
        return 0;
    // The answer is the whole line: what is past its first 20 bytes is no next command.
    char rest[21] = {0};
    // Reads on until a newline turns up or a read fails, so a long answer is not taken for the
    // next input.
    for (const char *end = std::strchr(line, '\n'); !end; end = std::strchr(rest, '\n'))
        if (scabsget(c, c->std_in, rest, sizeof rest))
            break;
    // Only the first character decides: "yes" confirms, but " y" with a leading blank does not.
    return line[0] == 'y' || line[0] == 'Y';
}

uint32_t caxioset(ca_context *c, const ca_io_attributes *a)
{
    if (!(a->mask & 0x1))
        return 0;
    // Storing a null status brings the defaults back, because a stored 0 reads like a missing
    // property.
    if (caxprset(c, io_key(), reinterpret_cast<uintptr_t>(a->status), nullptr))
        return caxercode(c);
    return 0;
}

uint32_t caxioget(ca_context *c, ca_io_attributes *a)
{
    if (a->mask & 0x1)
        a->status = stored_record(c);
    return caxercode(c);
}

uint32_t caxiomessage(ca_context *c, const char *text)
{
    ca_status_record *r = stored_record(c);
    return r ? caxstmessage(c, r, text) : caxstdmessage(c, nullptr, text);
}

uint32_t caxioconfirm(ca_context *c, const char *text)
{
    ca_status_record *r = stored_record(c);
    return r ? caxstconfirm(c, r, text) : caxstdconfirm(c, nullptr, text);
}

void caxioperrors(ca_context *c, int clear)
{
    // The count is taken once, so errors pushed while printing do not lengthen the loop.
    int32_t n = caxernerrors(c);
    for (int32_t i = 0; i < n; ++i) {
        char line[82] = "ERROR: ";
        int32_t truncated = 0;
        const size_t prefix = std::strlen(line);
        // The prefix takes 7 bytes and the text at most 73, which leaves room in the 82 bytes for
        // the newline and the terminating zero.
        caxerformat(c, caxerget(c, i), line + prefix, 73, &truncated);
        std::strcat(line, "\n");
        caxiomessage(c, line);
    }
    if (clear)
        caxerclear(c);
}
}
