// Language data files: the input's head is the boot file and what follows its recorded size
// is given as every object file the directory names; every object is loaded and texts are
// converted between every pair of character sets that loaded, and compared by every sort that
// loaded over the texts of each of those sets and of the built-in single-byte set.
#include "lx_convert.h"
#include "lx_objects.h"
#include "lx_sort.h"

#include "fuzz_scratch.h"

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

void write(const std::string &path, const uint8_t *data, size_t size)
{
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char *>(data), std::streamsize(size));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 128 * 1024)
        return 0;
    FuzzScratch scratch;
    size_t boot = size >= 12 ? size_t(data[8] | data[9] << 8) : size;
    boot = boot < size ? boot : size;
    write(scratch.file("lx1boot.nlb"), data, boot);
    setenv("ZQN_NLS32", scratch.path().c_str(), 1);
    int32_t status = 0;
    ulsm::ObjectTable *table = ulsm::load_boot_data(nullptr, false, &status);
    if (!table)
        return 0;
    std::vector<const ulsm::Charset *> sets;
    for (unsigned p = 1; p < table->count && p < 64; ++p) {
        char name[16];
        std::snprintf(name, sizeof name, "lx%1.1x%4.4x.nlb", ulsm::object_kind(table, p) & 0xF,
                      ulsm::object_number(table, p) & 0xFFFF);
        write(scratch.file(name), data + boot, size - boot);
    }
    lxctx context{};
    context.objects = table;
    for (unsigned p = 1; p < table->count && p < 64; ++p)
        if (ulsm::get_object(table, p, &context) && ulsm::object_kind(table, p) == ulsm::kCharacterSet)
            sets.push_back(ulsm::charset_at(table, p, &context));
    const char text[] = "A\x8E\xA2\xA1\xA1\xE3\x81\x82\x82\xA0\xC3\xA9\x0E\xA1\xA1\x0F\xFF";
    char out[64];
    for (const ulsm::Charset *a : sets)
        for (const ulsm::Charset *b : sets)
            ulsm::convert(out, b, sizeof out, text, a, sizeof text - 1, &context);
    unsigned first = 0, end = 0;
    ulsm::ObjectTable *built_in = ulsm::built_in_data();
    ulsm::kind_run(built_in, ulsm::kCharacterSet, &first, &end);
    if (first < end)
        sets.push_back(ulsm::charset_at(built_in, first, &context));
    for (unsigned p = 1; p < table->count && p < 64; ++p) {
        const unsigned char *sort = ulsm::object_kind(table, p) == ulsm::kSort ? ulsm::get_object(table, p, &context) : nullptr;
        if (!sort)
            continue;
        const auto *t = reinterpret_cast<const unsigned char *>(text);
        for (const ulsm::Charset *set : sets) {
            int result = 0;
            if (set)
                ulsm::compare_by_sort(sort, ulsm::object_size(table, p), set, t, sizeof text - 1, t + 3, 9, nullptr,
                                      &context, &result);
        }
    }
    ulsm::release_plans(&context);
    ulsm::free_object_table(table);
    unsetenv("ZQN_NLS32");
    return 0;
}
