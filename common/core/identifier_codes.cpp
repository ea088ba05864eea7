// Identifier codes: five letters of a module name packed 5 bits each from bit 31 down to
// bit 7, and a 7-bit number below them. Error codes and property keys are made this way.
#include "ca_context.h"

extern "C" {

const char caxidalphabet[27] = "abcdefghijklmnopqrstuvwxyz";

uint32_t caxidcharval(int character)
{
    if (character >= 'a' && character <= 'z')
        return static_cast<uint32_t>(character - 'a');
    if (character >= 'A' && character <= 'Z')
        return static_cast<uint32_t>(character - 'A');
    return 0;
}

uint32_t caxidbase(const char *name)
{
    uint32_t code = 0;
    for (int i = 0; i < 5 && name && name[i]; ++i)
        code |= caxidcharval(static_cast<unsigned char>(name[i])) << (27 - 5 * i);
    return code;
}

uint32_t caxidencode(const char *name, uint32_t number)
{
    return caxidbase(name) | (number & 0x7Fu);
}

// Values 26..31 have no letter of their own; they read back as the last one.
static char letter_of(uint32_t value)
{
    return caxidalphabet[value > 25 ? 25 : value];
}

uint32_t caxiddecode(uint32_t code, char *out)
{
    for (int i = 0; i < 5; ++i)
        out[i] = letter_of((code >> (27 - 5 * i)) & 0x1Fu);
    return code & 0x7Fu;
}

int caxidextract(uint32_t code, int i)
{
    if (i >= 0 && i < 5)
        return letter_of((code >> (27 - 5 * i)) & 0x1Fu);
    if (i == 5)
        return static_cast<int>(code & 0x7Fu);
    return 'a';
}
}
