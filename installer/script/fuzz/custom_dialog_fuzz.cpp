// The custom dialog's description, rule and update lists, each written on one line as
// { items }, numbers, "strings", TRUE/FALSE and atoms, assembled in silent mode: every list is
// either refused with a signal or answered with one result per element.
#include "pendrax.h"

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Notation {
    yvmmctx *context;
    yvsytable *atoms;
    yvnsspace *space;
    const char *at, *end;
    int depth = 0;

    yvvl kept(yvvl value)
    {
        if (value)
            yvnsao(context, space, value);
        return value;
    }
    void blanks()
    {
        while (at < end && (*at == ' ' || *at == ','))
            ++at;
    }
    yvvl value()
    {
        blanks();
        if (at >= end)
            return kept(yvvlms(context, yvsgmk(context, "")));
        if (*at == '{' && depth < 32) {
            ++at;
            ++depth;
            std::vector<yvvl> items;
            for (blanks(); at < end && *at != '}' && items.size() < 256; blanks())
                items.push_back(value());
            if (at < end)
                ++at;
            --depth;
            void *list = yvlsmk(context);
            kept(yvvlml(context, list));
            for (size_t i = items.size(); i-- > 0;) {
                list = yvlscs(context, items[i], list);
                kept(yvvlml(context, list));
            }
            return yvvlml(context, list);
        }
        if (*at == '"') {
            const char *close = static_cast<const char *>(std::memchr(at + 1, '"', size_t(end - at - 1)));
            std::string text(at + 1, close ? close : end);
            at = close ? close + 1 : end;
            return kept(yvvlms(context, yvsgmk(context, text.c_str())));
        }
        const char *start = at;
        while (at < end && *at != ' ' && *at != ',' && *at != '}' && *at != '{' && *at != '"')
            ++at;
        if (at == start)
            ++at;
        std::string word(start, at);
        if (std::isdigit(static_cast<unsigned char>(word[0])))
            return kept(yvvlmn(context, yvnmmk(context, uint32_t(std::strtoul(word.c_str(), nullptr, 10)))));
        if (word == "TRUE" || word == "FALSE")
            return yvvlmb(context, word == "TRUE");
        return yvvlma(context, yvammk(context, atoms, word.c_str()));
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 8 * 1024)
        return 0;
    std::string text(reinterpret_cast<const char *>(data), size);
    std::vector<std::string> lines(3);
    for (size_t i = 0, line = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && line < 2)
            ++line;
        else
            lines[line] += text[i];
    }
    yvinsession session{};
    session.context = yvmmst();
    if (yvininit(&session, nullptr) != 0)
        std::abort();
    yvmmctx *context = session.context;
    yvnsspace *space = yvingp(context, session.record);
    yvinsbv(context, session.record, yvingg(context, session.record), "silent_mode", 1);
    yvpsparser *parser = yvpsmk(context, session.record, space, 0);
    yvvl lists[3];
    for (int i = 0; i < 3; ++i) {
        Notation notation{context, yvinga(context, session.record), space, lines[size_t(i)].data(),
                          lines[size_t(i)].data() + lines[size_t(i)].size()};
        lists[i] = notation.value();
    }
    int32_t code = -1;
    yvvl result = yvcumd(&session, parser, space, 1, 0, lists[0], lists[1], lists[2], "", "", 0, 0, 0, &code);
    if (yvvltp(result) != YVVL_SIGNAL && yvvltp(result) != YVVL_LIST)
        std::abort();
    if (yvvltp(result) == YVVL_SIGNAL)
        yvsnds(context, result, [](yvmmctx *c, void *v) { yvvlds(c, v); });
    yvpsds(context, parser);
    yvinds(context, session.record);
    yvmmds(context);
    return 0;
}
