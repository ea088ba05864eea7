// The client utilities: user and machine names, the unique client string, RC4, the six-bit
// encoding over the Base64 alphabet (bits taken least significant first), and UTF-8 / UCS-2.
// None keeps state; randomness comes from the kernel (getrandom), never from a seeded
// generator that a tick count could rebuild.
#include "mospren.h"

#include <pwd.h>
#include <sys/random.h>
#include <unistd.h>

#include <cstdlib>
#include <utility>
#include <cstring>

namespace {

const char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/=";

void put_name(const char *name, char *buffer)
{
    if (!name || !*name) {
        std::strcpy(buffer, "?");
        return;
    }
    std::strncpy(buffer, name, 62);
    buffer[62] = '\0';
}

int alphabet_position(char c)
{
    const char *at = static_cast<const char *>(std::memchr(kAlphabet, c, 64));
    return at ? static_cast<int>(at - kAlphabet) : 0;
}

} // namespace

int32_t syulctun_GetUserName(void *, char *buffer)
{
    const char *name = std::getenv("USER");
    if (!name || !*name) {
        const passwd *pw = getpwuid(getuid());
        name = pw ? pw->pw_name : nullptr;
    }
    put_name(name, buffer);
    return 0;
}

int32_t syulctmn_GetMachName(void *, char *buffer)
{
    char host[256] = {};
    put_name(gethostname(host, sizeof host - 1) == 0 ? host : nullptr, buffer);
    return 0;
}

int32_t syulctqs_GetUniqueStr(void *, char *buffer)
{
    uint8_t random[37];
    if (getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random))
        std::abort();  // the kernel's generator does not fail for requests this small
    const int32_t n = random[0] % 33 + 4;
    // Six random bits per character: the string is the alphabet over fresh randomness.
    for (int32_t i = 0; i < n; ++i)
        buffer[i] = kAlphabet[random[1 + i] & 0x3f];
    return n;
}

uint32_t yulencm_EncryptMem(const char *key, const void *input, int32_t length, void *output)
{
    if (length <= 0)
        return 0;
    const size_t key_length = key ? std::strlen(key) : 0;
    if (key_length == 0 || key_length > 256)
        return YULENC_BAD_KEY;
    uint8_t s[256];
    for (int i = 0; i < 256; ++i)
        s[i] = static_cast<uint8_t>(i);
    for (int i = 0, j = 0; i < 256; ++i) {
        j = (j + static_cast<uint8_t>(key[i % key_length]) + s[i]) & 0xff;
        std::swap(s[i], s[j]);
    }
    const uint8_t *in = static_cast<const uint8_t *>(input);
    uint8_t *out = static_cast<uint8_t *>(output);
    for (int32_t k = 0, x = 0, y = 0; k < length; ++k) {
        x = (x + 1) & 0xff;
        y = (y + s[x]) & 0xff;
        std::swap(s[x], s[y]);
        out[k] = in[k] ^ s[(s[x] + s[y]) & 0xff];
    }
    return 0;
}

int32_t yulencf_EncryptFile(void)
{
    return 0;
}

int32_t yulencb_EncodeBase64(int32_t mode, const void *input, int32_t length, char *output)
{
    if (length <= 0)
        return length;
    const uint8_t *in = static_cast<const uint8_t *>(input);
    if (mode & 0xff) {
        const int64_t groups = static_cast<int64_t>(length) * 8 / 6;
        int32_t out = 0;
        int32_t at = 0;  // the current input byte
        for (int64_t g = 0; g < groups; ++g) {
            int value = 0;
            switch (g % 4) {
            case 0: value = in[at] & 0x3f; break;
            case 1: value = (in[at] >> 6) | ((in[at + 1] & 0x0f) << 2); ++at; break;
            case 2: value = (in[at] >> 4) | ((in[at + 1] & 0x03) << 4); ++at; break;
            default: value = in[at] >> 2; ++at; break;
            }
            output[out++] = kAlphabet[value];
        }
        const int rest = static_cast<int>((static_cast<int64_t>(length) * 8) % 6);
        if (rest) {
            output[out++] = kAlphabet[in[at] >> (8 - rest)];
            output[out++] = '=';
            if (rest == 4)
                output[out++] = '=';
        }
        output[out] = '\0';
        return out;
    }
    const char *text = static_cast<const char *>(input);
    int32_t count = length;
    if (count >= 2 && text[count - 2] == '=')
        count -= 2;
    else if (text[count - 1] == '=')
        count -= 1;
    uint8_t *out = reinterpret_cast<uint8_t *>(output);
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i) {
        const int p = alphabet_position(text[i]);
        switch (i % 4) {
        case 0: out[n] = static_cast<uint8_t>(p); break;
        case 1:
            out[n] = static_cast<uint8_t>(out[n] | (p << 6));
            out[++n] = static_cast<uint8_t>(p >> 2);
            break;
        case 2:
            out[n] = static_cast<uint8_t>(out[n] | (p << 4));
            out[++n] = static_cast<uint8_t>(p >> 4);
            break;
        default:
            out[n] = static_cast<uint8_t>(out[n] | (p << 2));
            ++n;
            break;
        }
    }
    out[n] = 0;
    return n;
}

int32_t yuluutc_UTF8toUCS2(const char *text, uint16_t *output)
{
    const uint8_t *in = reinterpret_cast<const uint8_t *>(text);
    int32_t result = 0;
    while (*in) {
        const uint8_t lead = *in;
        if (lead < 0x80) {
            *output++ = lead;
            ++in;
        } else if (lead < 0xe0) {
            if (!in[1])
                break;
            *output++ = static_cast<uint16_t>(((lead & 0x1f) << 6) + (in[1] & 0x3f));
            in += 2;
        } else if (lead < 0xf0) {
            if (!in[1] || !in[2])
                break;
            *output++ = static_cast<uint16_t>((lead << 12) + ((in[1] & 0x3f) << 6) + (in[2] & 0x3f));
            in += 3;
        } else {
            // Beyond the 16-bit plane: no unit can hold it, and reading it as three bytes
            // would make a wrong character and misread the byte that follows.
            result = -1;
            break;
        }
    }
    *output = 0;
    return result;
}

void yuluuct_UCS2toUTF8(const uint16_t *text, char *output)
{
    uint8_t *out = reinterpret_cast<uint8_t *>(output);
    for (; *text; ++text) {
        const uint16_t u = *text;
        if (u < 0x80) {
            *out++ = static_cast<uint8_t>(u);
        } else if (u < 0x800) {
            *out++ = static_cast<uint8_t>(0xc0 | (u >> 6));
            *out++ = static_cast<uint8_t>(0x80 | (u & 0x3f));
        } else {
            *out++ = static_cast<uint8_t>(0xe0 | (u >> 12));
            *out++ = static_cast<uint8_t>(0x80 | ((u >> 6) & 0x3f));
            *out++ = static_cast<uint8_t>(0x80 | (u & 0x3f));
        }
    }
    *out = 0;
}
