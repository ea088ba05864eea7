// The stand-alone parse driver: a host that scans the text itself feeds its tokens one at a time
// and the engine's parser checks their order, reporting syntax errors back through the host's
// own callback. All memory it uses comes from the host's allocation callback.
#include "mcode.h"

#include "front.h"
#include "langsupport.h"

#include <cstring>
#include <new>

namespace {

enum { PARSER_STATE_BYTES = 18160, MESSAGE_BLOCK_BYTES = 248, RESULT_UNUSABLE_FILE = 254, RESULT_ERROR = 255 };
enum { TOKEN_NEXT = 1, TOKEN_REPORT = 16, TOKEN_RELEASE = 64, MESSAGE_STACK_FULL = 6, MESSAGE_SYNTAX = 103 };

static_assert(sizeof(pxn_parser) + 64 <= PARSER_STATE_BYTES, "the parser fits its state block");

// A message block: the open message file and its error word.
struct message_block {
    ls_msgfile *file;
    int error;
};
static_assert(sizeof(message_block) <= MESSAGE_BLOCK_BYTES, "a message handle fits its block");

// What the parser state block holds besides the parser.
struct parser_state {
    pxn_parser parser;
    const char *source_name;
    uint32_t kept[2];
    uint32_t step_word;
    void *further;
    uint8_t result;
};
static_assert(sizeof(parser_state) <= PARSER_STATE_BYTES, "the parser state fits its block");

void open_messages(message_block *block, const char *product, const char *facility, const ls_handle *language,
                   ls_env *env)
{
    int status = 0;
    size_t size = 0;
    block->file = ls_msg_open(product, facility, language, env, &status, &size);
    block->error = !block->file ? (status ? status : 1) : ls_msg_load(block->file);
}

void close_messages(message_block *block)
{
    if (block->file)
        ls_msg_close(block->file);
    block->file = nullptr;
}

uint16_t half_at(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
uint32_t word_at(const uint8_t *p)
{
    return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
}

// Reports message `number` of the parser's file at the token through the token callback.
void report(const message_block *px, uint32_t number, quarro_token_callback token, void *token_context, void *host,
            const uint8_t *record)
{
    size_t length = 0;
    const char *text = px->file && !px->error ? ls_msg_text(px->file, number, &length) : nullptr;
    char missing[128];
    if (!text) {
        ls_msg_not_found_text("QUARRO23", "PX", number, missing, sizeof missing);
        text = missing;
    }
    token(token_context, host, TOKEN_REPORT, text, half_at(record + 4), half_at(record + 2), word_at(record + 8));
}

} // namespace

extern "C" {

intptr_t quarro(uint32_t, void *host, uint32_t kept_word, uint32_t, void *token_context,
                uint32_t step_word, const char *product, void *result, uint32_t result_length, int single_step,
                quarro_token_callback token, quarro_alloc_callback allocate, quarro_release_callback release,
                void *further, uint8_t *status, uint32_t kept_word2, const ls_handle *language, ls_env *env)
{
    void *state_block = allocate(host, PARSER_STATE_BYTES);
    void *first_block = allocate(host, MESSAGE_BLOCK_BYTES);
    void *second_block = allocate(host, MESSAGE_BLOCK_BYTES);
    if (!state_block || !first_block || !second_block) {
        *status = RESULT_UNUSABLE_FILE;
        if (first_block)
            release(host, first_block);
        if (second_block)
            release(host, second_block);
        return state_block ? release(host, state_block) : 0;
    }
    message_block *qro = new (first_block) message_block{nullptr, 0};
    message_block *px = new (second_block) message_block{nullptr, 0};
    open_messages(qro, product ? product : "QUARRO23", "qro", language, env);
    size_t length = 0;
    if (!qro->error && !ls_msg_text(qro->file, 1, &length))
        qro->error = 1;
    if (qro->error) {
        *status = RESULT_UNUSABLE_FILE;
    } else {
        open_messages(px, "QUARRO23", "PX", language, env);
        parser_state *s = new (state_block) parser_state{};
        const char *const *name = static_cast<const char *const *>(token_context);
        s->source_name = name && *name ? *name : "noname";
        s->kept[0] = kept_word;
        s->kept[1] = kept_word2;
        s->step_word = step_word;
        s->further = further;
        pxnspus(&s->parser);
        *status = 0;
        // Once a syntax error was reported the outcome stays an error, even when recovery lets
        // the parse run on to the end: a mended text is still no valid one.
        bool met_error = false;
        for (;;) {
            s->result = 0;
            const uint8_t *record = reinterpret_cast<const uint8_t *>(token(token_context, host, TOKEN_NEXT, nullptr, 0, 0, 0));
            // A host with no token left ends the text.
            static const uint8_t end_of_text[12] = {};
            if (!record)
                record = end_of_text;
            const int32_t kind = half_at(record + 2);
            pxnmove(&s->parser, kind);
            int32_t moved = pxnmstt(&s->parser);
            while (moved == PXN_SYNTAX_ERROR) {
                met_error = true;
                report(px, MESSAGE_SYNTAX, token, token_context, host, record);
                if (pxnrcov(&s->parser, kind) != 1)
                    break;
                // Recovered: the same token moves again.
                pxnmove(&s->parser, kind);
                moved = pxnmstt(&s->parser);
            }
            if (moved == PXN_MESSAGE) {
                report(px, MESSAGE_STACK_FULL, token, token_context, host, record);
                met_error = true;
            }
            if (met_error)
                s->result = RESULT_ERROR;
            if (moved == PXN_ACCEPTED) {
                *status = s->result;
                const uint32_t value = s->parser.values[s->parser.top];
                const uint8_t bytes[4] = {static_cast<uint8_t>(value), static_cast<uint8_t>(value >> 8),
                                          static_cast<uint8_t>(value >> 16), static_cast<uint8_t>(value >> 24)};
                if (result)
                    std::memcpy(result, bytes, result_length < 4 ? result_length : 4);
                break;
            }
            // The end of the text the host did not give is not the host's to release.
            if (record != end_of_text)
                token(token_context, host, TOKEN_RELEASE, record, 0, 0, 0);
            if (moved != PXN_RUNNING || single_step) {
                *status = s->result;
                break;
            }
        }
        s->~parser_state();
    }
    close_messages(px);
    close_messages(qro);
    release(host, first_block);
    release(host, second_block);
    return release(host, state_block);
}

} // extern "C"
