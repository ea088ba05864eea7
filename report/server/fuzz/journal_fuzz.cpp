// Feeds journal text to the server's recovery: whatever the file holds, the jobs it queues
// again must be written back to a journal that a second recovery reads to the same jobs.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "server.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    if (size > 1 << 16)
        return 0;
    char name[] = "/tmp/cardovix-journal-fuzzXXXXXX";
    const int fd = mkstemp(name);
    if (fd < 0)
        return 0;
    if (write(fd, data, size) != static_cast<ssize_t>(size)) {
        close(fd);
        unlink(name);
        return 0;
    }
    close(fd);
    server_state first, second;
    srv_state_init(&first);
    srv_state_init(&second);
    first.journal_file = second.journal_file = name;
    if (srv_journal_recover(&first) == 0 && srv_journal_recover(&second) == 0) {
        if (first.queue.size() != second.queue.size())
            __builtin_trap();
        for (size_t i = 0; i < first.queue.size(); ++i)
            if (first.queue[i]->id != second.queue[i]->id || first.queue[i]->args != second.queue[i]->args ||
                first.queue[i]->userid != second.queue[i]->userid || first.queue[i]->name != second.queue[i]->name)
                __builtin_trap();
    }
    srv_state_free(&first);
    srv_state_free(&second);
    unlink(name);
    return 0;
}
