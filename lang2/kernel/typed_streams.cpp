// The typed request stream of remote calls, in the caller's buffer. Layout of an entry:
//   item:  'I', stream type byte, 4-byte big-endian length, the bytes
//   value: 'V', type code byte, 4-byte big-endian length (0xFFFFFFFC for NULL), the bytes
//   end:   'E' (kptrcmf: the request has no OUT arguments to wait for)
// A value longer than the reader's buffer is read in pieces: every piece but the last comes
// back with a negative length. Readers check every length against what is left, so a
// stream from outside can at worst be refused.
#include "kernel_services.h"

#include <cstring>

namespace {

constexpr size_t kHeader = 6;
constexpr uint32_t kNullLength = 0xFFFFFFFCu;

void put32(unsigned char *p, uint32_t v)
{
    p[0] = static_cast<unsigned char>(v >> 24);
    p[1] = static_cast<unsigned char>(v >> 16);
    p[2] = static_cast<unsigned char>(v >> 8);
    p[3] = static_cast<unsigned char>(v);
}

uint32_t get32(const unsigned char *p)
{
    return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}

int32_t write_entry(kptr_stream *s, char tag, uint8_t type, uint32_t length_field, const void *bytes, uint32_t n)
{
    if (s->capacity - s->length < kHeader || s->capacity - s->length - kHeader < n)
        return KPTR_ERR_FULL;
    unsigned char *p = s->data + s->length;
    p[0] = static_cast<unsigned char>(tag);
    p[1] = type;
    put32(p + 2, length_field);
    if (n)
        std::memcpy(p + kHeader, bytes, n);
    s->length += kHeader + n;
    // What goes out over a connection is the peer's to read: the next read finds nothing and
    // takes the peer's answer instead of reading back the request.
    if (s->exchange)
        s->position = s->length;
    return 0;
}

// The header of the next entry, when it is a whole one of this tag and type.
int32_t read_header(kptr_stream *s, char tag, uint8_t type, uint32_t *length_field)
{
    if (s->position >= s->length && s->exchange)
        if (int32_t e = s->exchange(s, s->user))
            return e;
    if (s->position >= s->length)
        return KPTR_ERR_END;
    const unsigned char *p = s->data + s->position;
    if (p[0] != static_cast<unsigned char>(tag))
        return KPTR_ERR_TYPE;
    if (s->length - s->position < kHeader)
        return KPTR_ERR_SIZE;
    if (p[1] != type)
        return KPTR_ERR_TYPE;
    *length_field = get32(p + 2);
    return 0;
}

} // namespace

extern "C" {

int32_t kptrput(kptr_stream *s, const void *buffer, uint32_t size, uint8_t type)
{
    return write_entry(s, 'I', type, size, buffer, size);
}

int32_t kptrget(kptr_stream *s, void *buffer, uint32_t size, uint8_t type)
{
    uint32_t n = 0;
    if (int32_t e = read_header(s, 'I', type, &n))
        return e;
    if (n > size || n > s->length - s->position - kHeader)
        return KPTR_ERR_SIZE;
    if (n)
        std::memcpy(buffer, s->data + s->position + kHeader, n);
    s->position += kHeader + n;
    return 0;
}

int32_t kptrputv(kptr_stream *s, const void *buffer, uint32_t size, uint8_t type_code, int32_t *length)
{
    if (*length == KPTR_NULL_LENGTH)
        return write_entry(s, 'V', type_code, kNullLength, nullptr, 0);
    if (*length < 0 || static_cast<uint32_t>(*length) > size)
        return KPTR_ERR_SIZE;
    return write_entry(s, 'V', type_code, static_cast<uint32_t>(*length), buffer, static_cast<uint32_t>(*length));
}

int32_t kptrgetv(kptr_stream *s, void *buffer, uint32_t size, uint8_t type_code, int32_t *length)
{
    size_t left = s->piece_left;
    if (!left) {
        uint32_t n = 0;
        if (int32_t e = read_header(s, 'V', type_code, &n))
            return e;
        if (n == kNullLength) {
            s->position += kHeader;
            *length = 0;
            return KPTR_NULL;
        }
        if (n > INT32_MAX || n > s->length - s->position - kHeader)
            return KPTR_ERR_SIZE;
        s->position += kHeader;
        if (n == 0) {
            *length = 0;
            return 0;
        }
        left = n;
    }
    if (size == 0)
        return KPTR_ERR_SIZE;
    const size_t take = left < size ? left : size;
    // A piece left over from a value read before others moved the stream on may reach past
    // the stream's end: it is refused, never read.
    if (s->position > s->length || take > s->length - s->position) {
        s->piece_left = 0;
        return KPTR_ERR_SIZE;
    }
    std::memcpy(buffer, s->data + s->position, take);
    s->position += take;
    s->piece_left = left - take;
    *length = s->piece_left ? -static_cast<int32_t>(take) : static_cast<int32_t>(take);
    return 0;
}

int32_t kptrrdt(kptr_stream *, void *, uint32_t length, uint8_t, uint32_t *out_length)
{
    // Both ends of a stream in this system use the database character set.
    *out_length = length;
    return 0;
}

int32_t kptrcmf(kptr_stream *s)
{
    if (s->capacity - s->length < 1)
        return KPTR_ERR_FULL;
    s->data[s->length++] = 'E';
    s->completed = 1;
    return 0;
}

} // extern "C"
