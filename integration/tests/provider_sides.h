// The two sides of a data exchange used by the tests and the peer program: a provider of a
// small fixed table in the calling program, and a service that reads the caller's rows
// through a remote data source and a data transfer cursor.
#pragma once
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "ca_context.h"
#include "jorvane.h"

// Rows of three text columns; every fourth value of the last column is null.
struct TableProvider {
    static std::vector<std::vector<std::string>> rows() {
        std::vector<std::vector<std::string>> out;
        for (int i = 1; i <= 23; ++i)
            out.push_back({std::to_string(i), "name " + std::to_string(i), i % 4 ? "note " + std::to_string(i * 7) : ""});
        return out;
    }
    static std::string text() {
        std::string out;
        int i = 0;
        for (auto &r : rows()) {
            ++i;
            out += r[0] + "|" + r[1] + "|" + (i % 4 ? r[2] : "") + "\n";
        }
        return out;
    }
    static int32_t describe(void *, const char *query, uint16_t position, uint16_t *count, uint32_t *sizes,
                            uint8_t *types, char **names, uint32_t *name_lengths, uint8_t *a1, uint8_t *a2) {
        static const char *const column_names[] = {"ID", "NAME", "NOTE"};
        if (std::strcmp(query, "q1") != 0) return 1;
        if (position > 3) return static_cast<int32_t>(NNIP_NO_MORE_COLUMNS);
        uint16_t n = static_cast<uint16_t>(std::min<int>(*count, 4 - position));
        for (uint16_t i = 0; i < n; ++i) {
            const char *name = column_names[position - 1 + i];
            uint32_t length = std::min<uint32_t>(static_cast<uint32_t>(std::strlen(name)), name_lengths[i]);
            std::memcpy(names[i], name, length);
            name_lengths[i] = length;
            sizes[i] = 40;
            types[i] = 1;
            a1[i] = static_cast<uint8_t>(position + i);
            a2[i] = 1;
        }
        *count = n;
        return 0;
    }
    static int32_t fetch_rows(void *, const char *, uint32_t first, uint16_t n, uint16_t *rows, const uint32_t *sizes,
                              const uint8_t *, void **buffers, uint32_t *lengths, int8_t *indicators) {
        auto all = TableProvider::rows();
        if (first > all.size()) return static_cast<int32_t>(NNIP_NO_MORE_ROWS);
        uint16_t got = 0;
        for (; got < *rows && first - 1 + got < all.size(); ++got)
            for (uint16_t c = 0; c < n; ++c) {
                const std::string &v = all[first - 1 + got][c];
                size_t at = size_t(got) * n + c;
                bool null = c == 2 && (first + got) % 4 == 0;
                indicators[at] = null ? -1 : 0;
                lengths[at] = std::min<uint32_t>(static_cast<uint32_t>(v.size()), sizes[c]);
                std::memcpy(buffers[at], v.data(), lengths[at]);
            }
        *rows = got;
        return 0;
    }
    static int32_t fetch_one(void *user, const char *query, uint32_t row, uint16_t n, const uint32_t *sizes,
                             const uint8_t *types, void **buffers, uint32_t *lengths, int8_t *indicators) {
        uint16_t rows = 1;
        return fetch_rows(user, query, row, n, &rows, sizes, types, buffers, lengths, indicators);
    }
    static nnip_provider record() {
        nnip_provider r;
        r.describe = &describe;
        r.fetch_one = &fetch_one;
        r.fetch_rows = &fetch_rows;
        return r;
    }
};

inline uint32_t checksum(const std::string &text) {
    uint32_t h = 2166136261u;
    for (unsigned char c : text) h = (h ^ c) * 16777619u;
    return h & 0x7FFFFFFF;
}

// Reads the caller's query "q1" in batches of the first argument and returns the checksum of
// its rows joined as the tools print them ('|' between columns, nothing for null).
inline std::string remote_rows;
inline int32_t read_remote(snnl_manager_vector *vector, void *, int32_t, int32_t argc, char **argv) {
    snnl_process *self = snnl_process_of(vector);
    const snnl_function_table *ops = snnlpmldi(self, "nnitini");
    if (!ops) return -1;
    auto open = reinterpret_cast<nnip_open_source_fn>(const_cast<void *>(ops->entries[1]));
    auto close = reinterpret_cast<nnip_close_source_fn>(const_cast<void *>(ops->entries[3]));
    void *base = snnlcmall(snnl_context_manager_of(vector), 64);
    const nnip_provider *source = open(static_cast<nnip_record *>(ops->owner), vector, base, 0);
    if (!source) return -2;
    ca_context *c = caxcreate(nullptr);
    nndt_cursor *cursor = nullptr;
    uint16_t batch = static_cast<uint16_t>(argc > 1 ? std::atoi(argv[1]) : 10);
    int32_t result = -3;
    if (nndtnew(c, c, "q1", 0, source, batch, 0, nullptr, &cursor) == 0) {
        uint16_t n = 0;
        nndt_column **columns = nullptr;
        nndtget(cursor, &n, &columns);
        std::string out;
        int32_t row = 0;
        while (nndtnxt(cursor, &row) == 0 && row > 0) {
            for (uint16_t i = 0; i < n; ++i) {
                if (i) out += '|';
                if (columns[i]->indicator == 0) out.append(reinterpret_cast<char *>(columns[i]->value), columns[i]->length - 1);
            }
            out += '\n';
        }
        remote_rows = out;
        result = n == 3 && columns[2]->attribute1 == 3 ? static_cast<int32_t>(checksum(out)) : -4;
        nndtfre(cursor, 1);
    }
    caxdestroy(c);
    close(static_cast<nnip_record *>(ops->owner), 0, &source);
    return result;
}
