// The product-row reader: one row of a product file, read with the script language's tokens,
// becomes a product. The lexer keeps its tokens in its history, so the reader copies what it
// keeps and never frees a token; a wrong token drops the copies taken so far.
//
// Entry points: yvpspd (one row), yvpsip.
#include "model_internal.h"

#include <cstdlib>
#include <cstring>

using namespace pendrax_model;

namespace {

constexpr uint32_t kInstantiated = 1024;

struct Row {
    yvmmctx *context;
    yvlxlexer *lexer;
    void *strings[6] = {};  // file name, version, label, location, description, volume
    void *numbers[2] = {};  // id, size

    ~Row()
    {
        for (void *string : strings)
            yvsgds(context, string);
        for (void *number : numbers)
            yvnmds(context, number);
    }

    void *next() { return yvlxgt(context, lexer); }

    bool number(int slot)
    {
        void *token = next();
        if (yvtkkd(token) != YVTK_NUMBER)
            return false;
        numbers[slot] = yvnmcp(context, yvtkgd(context, token));
        return numbers[slot] != nullptr;
    }

    void *variable()
    {
        void *token = next();
        return yvtkkd(token) == YVTK_VARIABLE ? yvtkgd(context, token) : nullptr;
    }

    // A string cell as written, or with its %name% references replaced when the lexer left
    // them in (a lexer that does not expand).
    void *instantiated(void *token)
    {
        const char *text = yvsgrd(context, yvtkgd(context, token));
        if (!text)
            return nullptr;
        if (yvtkkd(token) != YVTK_STRING_PERCENT)
            return yvsgmk(context, text);
        char *buffer = static_cast<char *>(std::malloc(kInstantiated + 1));
        if (!buffer)
            return nullptr;
        yvnsspace *space = yvlxgs(context, lexer);
        void *made = nullptr;
        if (yvistt(context, &space, text, buffer, kInstantiated, 0, nullptr, "M", "K") == 0) {
            buffer[kInstantiated] = '\0';
            made = yvsgmk(context, buffer);
        }
        std::free(buffer);
        return made;
    }

    bool string(int slot, bool expand)
    {
        void *token = next();
        if (!yvtisg(context, token))
            return false;
        strings[slot] = expand ? instantiated(token) : yvsgcp(context, yvtkgd(context, token));
        return strings[slot] != nullptr;
    }

    // true or false, or a string that reads as one of them once its references are replaced.
    int flag()
    {
        void *token = next();
        if (yvtkkd(token) == YVTK_BOOLEAN)
            return yvtkgd(context, token) == yvvlmb(context, 1) ? 1 : 0;
        if (!yvtisg(context, token))
            return -1;
        void *text = instantiated(token);
        void *truth = yvsgmk(context, "true"), *falsity = yvsgmk(context, "false");
        int answer = !text ? -1 : yvsgsm(context, text, truth) ? 1 : yvsgsm(context, text, falsity) ? 0 : -1;
        yvsgds(context, text);
        yvsgds(context, truth);
        yvsgds(context, falsity);
        return answer;
    }
};

}  // namespace

extern "C" {

void *yvpspd(yvmmctx *context, yvlxlexer *lexer)
{
    if (!usable(context) || !lexer)
        return nullptr;
    Row row{context, lexer};
    if (!row.number(0))
        return nullptr;
    void *name = row.variable();
    if (!name)
        return nullptr;
    void *parent = row.variable();
    if (!parent)
        return nullptr;
    for (int slot = 0; slot < 4; ++slot)
        if (!row.string(slot, false))
            return nullptr;
    if (!row.number(1))
        return nullptr;
    int visible = row.flag(), selected = visible < 0 ? -1 : row.flag(), open = selected < 0 ? -1 : row.flag();
    if (open < 0 || !row.string(4, true) || !row.string(5, false))
        return nullptr;
    void *system_product = yvspmk(context, row.strings[5]);
    if (!system_product)
        return nullptr;
    row.strings[5] = nullptr;
    void *product = yvpdmk(context, name, row.numbers[0], parent, row.strings[0], row.strings[1], row.strings[2],
                           row.strings[3], row.numbers[1], uint32_t(visible), uint32_t(selected), uint32_t(open),
                           row.strings[4], system_product);
    if (!product) {
        yvspds(context, system_product);
        return nullptr;
    }
    std::memset(row.strings, 0, sizeof row.strings);
    std::memset(row.numbers, 0, sizeof row.numbers);
    return product;
}

// Kept for callers that start the reader before use; it has nothing to prepare.
void yvpsip(void) {}

}  // extern "C"
