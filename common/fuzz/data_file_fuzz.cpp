// Fuzz target: a data cache's data file with arbitrary contents, read back through a
// thread cursor, partial reads into key columns and positional blob reads, as a cache
// would read a file whose bytes went wrong. The walk is bounded so that cycles end.
#include "datacache/cadc.h"
#include "fuzz_scratch.h"

#include <cstring>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size > 65536)
        return 0;
    FuzzScratch dir;
    ca_context *c = caxcreate(nullptr);
    ca_page_pool *pool = scafcreate(c, 4);
    int32_t id = 0;
    char text[65] = {};
    cadc_column key{CADC_INTEGER, "ID", 4, &id, 4, 0, 0, 0, 0};
    cadc_column body{CADC_CHAR, "BODY", 64, text, 0, 0, 0, 0, 0};
    cadc_column *cols[] = {&key, &body};
    cadc_index_descriptor none{CADC_RANDOM, 0, 0, nullptr, 0};
    cadc_thread_descriptor threads[] = {{2, 1, cols, &none}};
    cadc_file *cache = nullptr;
    std::string dp = dir.file("dat"), ip = dir.file("idx");
    if (cadcftcreate(c, c, pool, dp.c_str(), ip.c_str(), 1, threads, &cache) == 0) {
        scafvmove(c, pool, cache->data_view, const_cast<uint8_t *>(data), static_cast<uint32_t>(size), 1);
        cache->data_end = static_cast<uint32_t>(size);
        cadc_thread *t = &cache->threads[0];
        t->first_record = size ? 0u : uint32_t(CADC_NONE);
        t->record_count = 64;
        for (int fixed = 0; fixed < 2; ++fixed) {
            t->fixed_size = fixed ? 1 : 0;
            cadc_cursor *cur = nullptr;
            if (cadcfnwcurs(cache, nullptr, 0, -1, 0, -1, &cur) == 0) {
                uint8_t end = 0;
                for (int steps = 0; steps < 64 && !end; ++steps)
                    if (cadcmrnxt(cache, cur, 0, &end) != 0)
                        break;
                cadcffrcurs(cache, cur);
            }
            caxerclear(c);
        }
        unsigned char key_value[5];  // a key column's buffer holds max length + 1 bytes
        cadcbva key_column{&key, key_value, 4, CADC_ASCENDING, CADC_INTEGER, 0, 0, 0, 0, 0, 0};
        cadcbva *columns[] = {&key_column, nullptr};
        unsigned char header[16];
        cadcdrbv(cache, t, columns, 0, header);
        void *blob = nullptr;
        uint32_t length = 0;
        if (cadcmrfpblb(cache, 0, &blob, &length) == 0)
            c->free(c, blob);
        caxerclear(c);
        cadcfdestroy(cache);
    }
    scafdestroy(c, pool);
    caxdestroy(c);
    return 0;
}
