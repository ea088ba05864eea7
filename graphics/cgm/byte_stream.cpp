// Big-endian byte streams of the CGM code: a whole file in memory as a chain of 64000-byte
// blocks. Entry points: vgubop, vgubcl, vgubdi, vgubsk, vgubal, the gets vgubgu1..4, vgubgs1..4 and
// vgubgst, the puts vgubpu1..4, vgubps1..4 and vgubpst.
//
// Invariants:
//   1. The chain holds ceil(length / 64000) blocks; byte p lies in block p / 64000 at p % 64000.
//   2. `current` is the block that holds `position`; every move goes through vgubsk, which
//      finds it again from the first block.
//   3. A write stream touches no file before close: it writes a temporary file beside the
//      destination and renames it over the destination only after every byte went out and the
//      file closed, so a failed write leaves the old file as it was.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include "cgm.h"

namespace {

// Clears the pointer before the call, so callers can test it as well as the status: both a nonzero
// status and a null block count as failure.
vg_status allocate(graphics_context *ctx, void **out, size_t size) {
    *out = nullptr;
    return ctx->allocate(ctx->user_data, out, size);
}

void release(graphics_context *ctx, void *block) {
    if (block)
        ctx->release(ctx->user_data, block);
}

// Returns null on failure and leaves the allocator's status in `status`. That may be 0 when only
// the pointer was null, so vgubop turns a 0 into VG_POOL_NO_MEMORY.
char *copy_text(graphics_context *ctx, const std::string &text, vg_status *status) {
    void *p = nullptr;
    vg_status s = allocate(ctx, &p, text.size() + 1);
    if (s != 0 || !p) {
        *status = s;
        return nullptr;
    }
    std::memcpy(p, text.c_str(), text.size() + 1);
    return static_cast<char *>(p);
}

// Appends a fresh block to the chain.
vg_status add_block(vgub_stream *s, vgub_block **added) {
    void *node = nullptr, *data = nullptr;
    vg_status status = allocate(s->context, &node, sizeof(vgub_block));
    if (status != 0 || !node)
        return status ? status : VG_POOL_NO_MEMORY;
    status = allocate(s->context, &data, VGUB_BLOCK_SIZE);
    if (status != 0 || !data) {
        // The node is not linked yet, so releasing it leaves the chain as it was before the call.
        release(s->context, node);
        return status ? status : VG_POOL_NO_MEMORY;
    }
    auto *block = static_cast<vgub_block *>(node);
    block->next = nullptr;
    block->data = static_cast<uint8_t *>(data);
    // The zeros matter to write streams: bytes that vgubsk passes over without a put, such as the
    // pad byte of vgubal, go out as 0.
    std::memset(block->data, 0, VGUB_BLOCK_SIZE);
    // Only the first block becomes `current`. Later ones are linked at the end and are reached
    // when vgubsk next works out the position.
    if (!s->first) {
        s->first = block;
        s->current = block;
    } else {
        vgub_block *last = s->first;
        while (last->next)
            last = last->next;
        last->next = block;
    }
    *added = block;
    return 0;
}

void free_blocks(vgub_stream *s) {
    for (vgub_block *b = s->first; b;) {
        vgub_block *next = b->next;
        release(s->context, b->data);
        release(s->context, b);
        b = next;
    }
    s->first = s->current = nullptr;
}

void free_record(vgub_stream *s) {
    graphics_context *ctx = s->context;
    release(ctx, s->destination);
    release(ctx, s->temporary);
    release(ctx, s);
}

// Gives null when the position lies just past a full last block. With 64000 bytes in one block,
// position 64000 takes one step and runs off the chain.
vgub_block *block_at(const vgub_stream *s, uint32_t position) {
    vgub_block *b = s->first;
    for (uint32_t n = position / VGUB_BLOCK_SIZE; b && n > 0; --n)
        b = b->next;
    return b;
}

// Shifts earlier bytes up, so the first byte read is the highest: FF FE at width 2 gives 0xFFFE,
// which the cast to int16_t makes -2. When the data runs out midway, `value` stays untouched but
// the bytes already read stay consumed.
template <typename T> vg_status get_bytes(vgub_stream *s, int width, T *value) {
    uint32_t v = 0;
    for (int i = 0; i < width; ++i) {
        uint8_t byte = 0;
        if (vgubgu1(s, &byte) == VGUB_END_OF_DATA)
            return VGUB_END_OF_DATA;
        v = (v << 8) | byte;
    }
    *value = static_cast<T>(v);
    return 0;
}

// Sends the highest byte first: 0x1234 at width 2 goes out with shift 8 as 0x12, then with shift 0
// as 0x34. No mask is needed because vgubpu1 keeps just the low eight bits.
vg_status put_bytes(vgub_stream *s, int width, uint32_t value) {
    for (int shift = 8 * (width - 1); shift >= 0; shift -= 8)
        if (vgubpu1(s, value >> shift) == VGUB_END_OF_DATA)
            return VGUB_END_OF_DATA;
    return 0;
}

} // namespace

extern "C" {

vg_status vgubop(graphics_context *ctx, vgub_stream **out, const char *path, uint8_t mode) {
    *out = nullptr;
    std::string temporary;
    FILE *file = nullptr;
    if (mode) {
        file = svgbfo(path, "rb");
        if (!file)
            return VGUB_NO_READ_FILE;
    } else {
        // The name extends the destination's own path, so both files share a directory and the
        // rename at close does not have to cross file systems. mkstemp fills in the X characters
        // in place, hence the writable data().
        temporary = std::string(path) + ".XXXXXX";
        int fd = mkstemp(temporary.data());
        if (fd < 0)
            return VGUB_NO_WRITE_FILE;
        // The file keeps the permissions a replaced one had, or gets those any new file of the
        // user gets (mkstemp makes it private).
        struct stat existing {};
        mode_t permissions = 0;
        if (stat(path, &existing) == 0) {
            // The mask strips the file type bits from st_mode and keeps the permission bits.
            permissions = existing.st_mode & 07777;
        } else {
            // umask can be read only by setting it, so the old value is put back at once. A mask
            // of 022 gives 0666 & ~022 = 0644.
            const mode_t mask = umask(0);
            umask(mask);
            permissions = 0666 & ~mask;
        }
        file = fchmod(fd, permissions) == 0 ? fdopen(fd, "wb") : nullptr;
        if (!file) {
            // Without a FILE the descriptor is still owned here and must be closed directly. Once
            // fdopen has succeeded it belongs to `file`, and the later exits close it through
            // svgbfc.
            close(fd);
            std::remove(temporary.c_str());
            return VGUB_NO_WRITE_FILE;
        }
    }
    void *record = nullptr;
    vg_status status = allocate(ctx, &record, sizeof(vgub_stream));
    if (status != 0 || !record) {
        svgbfc(file);
        if (!mode)
            std::remove(temporary.c_str());
        return status ? status : VG_POOL_NO_MEMORY;
    }
    // The block comes raw from the allocator. Setting it to an empty vgub_stream makes both names
    // null, which the test of `temporary` below and free_record rely on.
    auto *s = static_cast<vgub_stream *>(record);
    *s = vgub_stream{};
    s->context = ctx;
    s->file = file;
    s->mode = mode;
    if (!mode) {
        s->destination = copy_text(ctx, path, &status);
        if (s->destination)
            s->temporary = copy_text(ctx, temporary, &status);
        // One test covers both copies: if the destination could not be copied, the second copy was
        // never tried and `temporary` is still null.
        if (!s->temporary) {
            svgbfc(file);
            std::remove(temporary.c_str());
            free_record(s);
            return status ? status : VG_POOL_NO_MEMORY;
        }
        *out = s;
        return 0;
    }
    *out = s;
    vg_status result = 0;
    for (;;) {
        vgub_block *block = nullptr;
        status = add_block(s, &block);
        if (status != 0) {
            vgehfk(&result, status);
            break;
        }
        // With an item size of 1 the result counts bytes, so a short count marks the last block. A
        // file of exactly 128000 bytes fills two blocks, and the third read returns 0.
        size_t got = svgbfr(block->data, 1, VGUB_BLOCK_SIZE, file);
        if (got == 0) {
            // The empty block just added is the last one: take it off the chain again.
            if (s->first == block) {
                s->first = s->current = nullptr;
            } else {
                vgub_block *b = s->first;
                while (b->next != block)
                    b = b->next;
                b->next = nullptr;
            }
            release(ctx, block->data);
            release(ctx, block);
            break;
        }
        s->length += static_cast<uint32_t>(got);
        if (got < VGUB_BLOCK_SIZE)
            break;
    }
    return result;
}

// Frees the stream whatever the result, so the caller must not use it afterwards. A null stream is
// reported as VGUB_CLOSE_FAILED, whereas vgubdi ignores it.
vg_status vgubcl(vgub_stream *s) {
    if (!s)
        return VGUB_CLOSE_FAILED;
    vg_status result = 0;
    bool written = true;
    if (!s->mode) {
        uint32_t remaining = s->length;
        for (vgub_block *b = s->first; b && remaining > 0; b = b->next) {
            // The last block is cut to the bytes in use: a length of 64010 writes 64000 bytes and
            // then 10.
            uint32_t n = remaining < VGUB_BLOCK_SIZE ? remaining : uint32_t{VGUB_BLOCK_SIZE};
            if (svgbfw(b->data, 1, n, s->file) != n)
                written = false;
            remaining -= n;
        }
    }
    free_blocks(s);
    // Closing flushes what stdio still buffers, so its result has to be known before the rename
    // may replace the destination.
    vg_status closed = svgbfc(s->file);
    if (closed != 0)
        written = false;
    if (!s->mode) {
        if (!written) {
            std::remove(s->temporary);
            vgehfk(&result, VGUB_CLOSE_FAILED);
        } else if (std::rename(s->temporary, s->destination) != 0) {
            std::remove(s->temporary);
            vgehfk(&result, VGUB_CLOSE_FAILED);
        }
    } else if (closed != 0) {
        vgehfk(&result, closed);
    }
    // Comes last because the remove and rename calls above use the names held in the record.
    free_record(s);
    return result;
}

void vgubdi(vgub_stream *s) {
    if (!s)
        return;
    free_blocks(s);
    svgbfc(s->file);
    if (!s->mode)
        std::remove(s->temporary);
    free_record(s);
}

// Moves relative to the present position and leaves it unchanged on failure. A read stream cannot
// pass its length, and once at its end it refuses every move, even a backward one. A write stream
// grows when moved past its length and may go back to overwrite earlier bytes.
vg_status vgubsk(vgub_stream *s, int32_t delta) {
    if (!s)
        return VGUB_BAD_SEEK;
    // The sum is taken in 64 bits so it cannot overflow before the check. The upper limit exists
    // because `position` is an int32_t.
    int64_t target = static_cast<int64_t>(s->position) + delta;
    if (target < 0 || target > INT32_MAX)
        return VGUB_BAD_SEEK;
    if (s->mode) {
        if (static_cast<uint32_t>(s->position) >= s->length || target > s->length)
            return VGUB_END_OF_DATA;
    } else if (target > s->length) {
        // Both counts round up. Going from length 64000 to 64001 raises the need from 1 block to 2
        // and adds one, while going from 63999 to 64000 adds none.
        uint64_t blocks = (static_cast<uint64_t>(target) + VGUB_BLOCK_SIZE - 1) / VGUB_BLOCK_SIZE;
        uint64_t have = (static_cast<uint64_t>(s->length) + VGUB_BLOCK_SIZE - 1) / VGUB_BLOCK_SIZE;
        for (; have < blocks; ++have) {
            vgub_block *added = nullptr;
            vg_status status = add_block(s, &added);
            if (status != 0 && vg_is_fatal(status))
                return status;
        }
        s->length = static_cast<uint32_t>(target);
    }
    s->position = static_cast<int32_t>(target);
    s->current = block_at(s, static_cast<uint32_t>(s->position));
    return 0;
}

// On a write stream at its end an odd position gains one zero byte. A read stream whose data ends
// at an odd offset gets VGUB_END_OF_DATA.
vg_status vgubal(vgub_stream *s) {
    if (s && (s->position & 1))
        return vgubsk(s, 1);
    return 0;
}

vg_status vgubgu1(vgub_stream *s, uint8_t *value) {
    // This test must come before `current` is used, which is null in an empty stream and after the
    // last byte of a full last block.
    if (static_cast<uint32_t>(s->position) >= s->length)
        return VGUB_END_OF_DATA;
    *value = s->current->data[s->position % VGUB_BLOCK_SIZE];
    return vgubsk(s, 1);
}
vg_status vgubgu2(vgub_stream *s, uint16_t *value) { return get_bytes(s, 2, value); }
vg_status vgubgu3(vgub_stream *s, uint32_t *value) { return get_bytes(s, 3, value); }
vg_status vgubgu4(vgub_stream *s, uint32_t *value) { return get_bytes(s, 4, value); }
vg_status vgubgs1(vgub_stream *s, int8_t *value) { return get_bytes(s, 1, value); }
vg_status vgubgs2(vgub_stream *s, int16_t *value) { return get_bytes(s, 2, value); }
// The cast in get_bytes cannot extend a sign from bit 23, so it is done here: FF FF FE reads as
// 0xFFFFFE, becomes 0xFFFFFFFE and yields -2.
vg_status vgubgs3(vgub_stream *s, int32_t *value) {
    uint32_t v = 0;
    vg_status status = get_bytes(s, 3, &v);
    if (status == 0)
        *value = (v & 0x800000u) ? static_cast<int32_t>(v | 0xFF000000u) : static_cast<int32_t>(v);
    return status;
}
vg_status vgubgs4(vgub_stream *s, int32_t *value) { return get_bytes(s, 4, value); }

// The caller supplies room for `count` bytes at `*buffer`. The pointer is not advanced and no
// terminating zero is added.
vg_status vgubgst(vgub_stream *s, uint32_t, uint8_t **buffer, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i)
        if (vgubgu1(s, *buffer + i) == VGUB_END_OF_DATA)
            return VGUB_END_OF_DATA;
    return 0;
}

// Moves first, because the move is what adds the block and extends the length. The byte then goes
// to the old position, looked up anew: `current` already belongs to the next position and is null
// after the last byte of a block with none behind it.
vg_status vgubpu1(vgub_stream *s, uint32_t value) {
    int32_t old = s->position;
    vg_status status = vgubsk(s, 1);
    if (status != 0)
        return status;
    block_at(s, static_cast<uint32_t>(old))->data[old % VGUB_BLOCK_SIZE] = static_cast<uint8_t>(value);
    return 0;
}
vg_status vgubpu2(vgub_stream *s, uint32_t value) { return put_bytes(s, 2, value); }
vg_status vgubpu3(vgub_stream *s, uint32_t value) { return put_bytes(s, 3, value); }
vg_status vgubpu4(vgub_stream *s, uint32_t value) { return put_bytes(s, 4, value); }
// The conversion to unsigned keeps the two's complement bits, so -2 written by vgubps2 goes out as
// FF FE and vgubgs2 reads it back as -2.
vg_status vgubps1(vgub_stream *s, int32_t value) { return put_bytes(s, 1, static_cast<uint32_t>(value)); }
vg_status vgubps2(vgub_stream *s, int32_t value) { return put_bytes(s, 2, static_cast<uint32_t>(value)); }
vg_status vgubps3(vgub_stream *s, int32_t value) { return put_bytes(s, 3, static_cast<uint32_t>(value)); }
vg_status vgubps4(vgub_stream *s, int32_t value) { return put_bytes(s, 4, static_cast<uint32_t>(value)); }

// A null text writes nothing and succeeds, whatever `count` says.
vg_status vgubpst(vgub_stream *s, uint32_t, const uint8_t *text, uint32_t count) {
    if (!text)
        return 0;
    for (uint32_t i = 0; i < count; ++i)
        if (vgubpu1(s, text[i]) == VGUB_END_OF_DATA)
            return VGUB_END_OF_DATA;
    return 0;
}

} // extern "C"
