// The run's side of its tools-integration registration that stands without the host: the
// service block with its magic word, the reply texts a started service hands back, and the
// growing argument vectors of a service start.
#include <cstring>
#include <string>

#include "runctl.h"

namespace {

bool valid(const svc_service_block *block)
{
    return block && block->magic == SVC_BLOCK_MAGIC;
}

} // namespace

void svc_block_init(run_context *rc, svc_service_block *block)
{
    std::memset(block, 0, sizeof *block);
    block->magic = SVC_BLOCK_MAGIC;
    block->rc = rc;
    block->service_names[0] = "zqn_ym20_run";
    block->service_names[1] = "zqn_zb20_batch";
    block->service_names[2] = "zb20batchinit";
    block->flags = 6;
}

void svc_block_free(svc_service_block *block)
{
    if (valid(block) && block->reply_text) {
        rmem_free(block->rc, block->reply_text);
        block->reply_text = nullptr;
    }
}

uint32_t svc_host_append_message(svc_service_block *block, int32_t status, int32_t count, const svc_text *texts)
{
    if (!valid(block))
        return SVC_BAD_BLOCK;
    run_context *rc = block->rc;
    std::string reply = block->reply_text ? block->reply_text : "";
    if (!block->reply_text)
        block->reply_status = status;
    for (int32_t i = 0; i < count; ++i) {
        if (!reply.empty())
            reply += '\n';
        reply.append(texts[i].text, texts[i].length);
    }
    char *copy = rmem_strdup(rc, reply.c_str());
    if (!copy)
        return SVC_BAD_BLOCK;
    rmem_free(rc, block->reply_text);
    block->reply_text = copy;
    return 0;
}

uint32_t svc_append_arg(run_context *rc, const char *argument, int32_t *count, char ***vector)
{
    auto **grown = static_cast<char **>(*vector ? rmem_realloc(rc, *vector, sizeof(char *) * (*count + 1))
                                                : rmem_alloc(rc, sizeof(char *)));
    if (!grown)
        return 0x102ED601;
    grown[(*count)++] = const_cast<char *>(argument);
    *vector = grown;
    return 0;
}

uint32_t svc_join_args(run_context *rc, int32_t count, const char *const *texts, char **out)
{
    std::string joined;
    for (int32_t i = 0; i < count; ++i)
        joined += texts[i] ? texts[i] : "";
    *out = rmem_strdup(rc, joined.c_str());
    return *out ? 0 : 0x102ED601;
}
