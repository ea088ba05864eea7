// A run context with a virtual-memory file paging into a temporary folder, and helpers to
// write and read the cells of a character-mode page.
#pragma once

#include <cstdlib>
#include <cstring>
#include <string>

#include "datacache/ca_vm.h"
#include "output_run.h"
#include "page.h"
#include "run_context.h"
#include "temporary_folder.h"

struct PageRun {
    TemporaryFolder folder{"fmtpage"};
    run_context *rc;
    ca_virtual_memory *vm = nullptr;
    chr_settings settings{};

    PageRun() : rc(run_context_create(1))
    {
        rc->message_list = calpcreate(rc->ca, 0, nullptr);
        // A report run's printer, mail and graphics display calls, as the run installs them.
        rc->destinations = out_destination_calls();
        setenv("TARVEX25_TMP", folder.str().c_str(), 1);
        // Small arenas, so that stored pieces really go out to the page file.
        vm = tmp_create_virtual_file(rc, 16384, 2);
        settings.destination = CHR_DEST_FILE;
        settings.report_direction = 1;
    }
    ~PageRun()
    {
        page_free_block_pools(rc);
        if (vm)
            cavdestroy(vm);
        run_context_destroy(rc);
    }
    page_buffer *page(int32_t width, int32_t height, int32_t wide = 0)
    {
        page_buffer *p = nullptr;
        if (page_buffer_create(rc, width, height, 0, wide, vm, &settings, &p) != 0)
            return nullptr;
        return p;
    }
};

inline void put_text(page_buffer *p, int32_t row, int32_t column, const std::string &text)
{
    std::memcpy(page_text_row(p, row) + column, text.data(), text.size());
}

inline std::string row_text(page_buffer *p, int32_t row)
{
    return std::string(reinterpret_cast<const char *>(page_text_row(p, row)), p->width);
}
