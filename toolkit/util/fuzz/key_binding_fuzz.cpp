// Builds key-binding tables from arbitrary binding lists (as a resource file may hold them)
// and checks them against a plain map of sequences: conflicts refused, every binding found.
#include "ut_keybind.h"
#include "ut_memory.h"

#include <cstdint>
#include <cstdlib>
#include <map>
#include <vector>

namespace {

// Keys from a small alphabet, so that shared prefixes and conflicts are common.
ut_key key_of(uint8_t byte)
{
    return ut_key{{uint32_t(byte & 0x7), 1, uint32_t(byte >> 3 & 0x3) << 1, byte}};
}

uint32_t identity(const ut_key &k)
{
    return k.word[0] | (k.word[2] & ~0x2u) << 8;
}

void check(bool ok)
{
    if (!ok)
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    std::vector<std::vector<ut_key>> sequences;
    size_t at = 0;
    while (at < size && sequences.size() < 64) {
        size_t n = data[at++] % 6;
        std::vector<ut_key> keys;
        for (size_t i = 0; i < n && at < size; ++i)
            keys.push_back(key_of(data[at++]));
        sequences.push_back(keys);
    }
    std::vector<ut_binding> records;
    for (size_t i = 0; i < sequences.size(); ++i)
        records.push_back(ut_binding{UTBN_KEYS | UTBN_ACTION, sequences[i].data(),
                                     int32_t(sequences[i].size()), {}, int32_t(i)});
    std::vector<ut_binding *> pointers;
    for (ut_binding &r : records)
        pointers.push_back(&r);
    ut_binding_desc desc{UTBN_BINDINGS, pointers.data(), int32_t(pointers.size())};

    // The expected table: a sequence conflicts with an equal one or with a prefix relation.
    std::map<std::vector<uint32_t>, int32_t> expected;
    bool conflict = false;
    for (size_t i = 0; i < sequences.size() && !conflict; ++i) {
        if (sequences[i].empty())
            continue;
        std::vector<uint32_t> ids;
        for (const ut_key &k : sequences[i])
            ids.push_back(identity(k));
        for (const auto &[other, action] : expected) {
            size_t common = std::min(other.size(), ids.size());
            if (std::equal(ids.begin(), ids.begin() + long(common), other.begin()))
                conflict = true;
        }
        expected[ids] = int32_t(i);
    }

    ut_context *cx = utcnc();
    sutmmst(cx);
    ut_binding_table *t = utbntc(cx, &desc);
    check((t == nullptr) == conflict);
    if (t) {
        ut_binding_state *s = utbnsc(cx, t);
        for (size_t i = 0; i < sequences.size(); ++i) {
            if (sequences[i].empty())
                continue;
            utbnsre(cx, s);
            int32_t action = -1;
            for (size_t k = 0; k < sequences[i].size(); ++k) {
                int r = utbnsap(cx, s, &sequences[i][k], &action);
                check(r == (k + 1 == sequences[i].size() ? UTBN_COMPLETE : UTBN_PARTIAL));
            }
            check(action == int32_t(i));
            check(utbnspc(cx, s) == int32_t(sequences[i].size()));
        }
        utbnsd(cx, s);
        ut_binding_desc got{UTBN_BINDINGS, nullptr, 0};
        check(utbntg(cx, t, &got) == 0);
        check(got.count == int32_t(expected.size()));
        utbntf(cx, &got);
        utbntd(cx, t);
    }
    sutmmsh(cx);
    utcnd(cx);
    return 0;
}
