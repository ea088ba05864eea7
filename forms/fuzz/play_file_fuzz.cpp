// Fuzz target: play files read statement by statement through the event keywords; every
// statement read is written again and must read back as the same words.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "forms/test_host.h"
#include "fuzz_scratch.h"
#include "iq.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static forms_contexts *f = new forms_contexts;
    if (!f->ready() || size > 1 << 16) return 0;
    FuzzScratch scratch;
    const std::string in = scratch.file("in.play"), out = scratch.file("out.play");
    if (FILE *file = std::fopen(in.c_str(), "wb")) {
        std::fwrite(data, 1, size, file);
        std::fclose(file);
    }
    iq_statement_file *reader = iq_stmt_create(f->common, iq_event_keywords, 13);
    iq_statement_file *writer = iq_stmt_create(f->common, iq_event_keywords, 13);
    iq_statement_file *again = iq_stmt_create(f->common, iq_event_keywords, 13);
    if (reader && writer && again && iq_stmt_open(reader, in.c_str(), 0) == IQ_OK) {
        for (int32_t n = 0; n < 256; ++n) {
            iq_event event;
            const int32_t status = iq_stmt_read(reader, &event);
            if (status == IQ_EOF || status == IQ_NOT_OPEN) break;
            if (status == IQ_UNKNOWN) continue;  // only the table's keywords are ever written
            std::vector<std::string> words(reader->words, reader->words + reader->count);
            size_t total = 0;
            for (const std::string &w : words) total += 2 * w.size() + 3;
            // A statement whose escaped words fit one line reads back word for word.
            if (words.empty() || total > IQ_LINE) continue;
            iq_stmt_open(writer, out.c_str(), 1);
            std::vector<const char *> rest;
            for (size_t i = 1; i < words.size(); ++i) rest.push_back(words[i].c_str());
            iq_stmt_write(writer, 0, 0, words[0].c_str(), int32_t(rest.size()), rest.data());
            iq_stmt_close(writer);
            iq_stmt_open(again, out.c_str(), 0);
            iq_stmt_read(again, &event);
            if (std::vector<std::string>(again->words, again->words + again->count) != words) std::abort();
            iq_stmt_close(again);
        }
    }
    iq_stmt_destroy(again);
    iq_stmt_destroy(writer);
    iq_stmt_destroy(reader);
    return 0;
}
