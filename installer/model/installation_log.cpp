// The installation log: the file an installer session records its logging periods, product
// tables and trace lines in. The markers are the ones a log reader looks for; the brief block of
// the product tables carries only headings, the detailed block the tables.
//
// Entry points: yvlgof, yvlgcf, yvlggh, yvlggf, yvlglg, yvlgbl, yvlgel, yvlglp, yvlgwi, yvlgid.
#include "distribution_files.h"
#include "model_internal.h"

#include <string>

using namespace pendrax_model;

namespace {

int32_t put(yvflstream *stream, const char *text)
{
    return yvflpt(stream, text);
}

// Products by number, then by name; registrations the same. The table writer asks whether the
// first comes after the second.
template <void *(*Number)(yvmmctx *, void *), void *(*Name)(yvmmctx *, void *)>
int32_t after(yvmmctx *context, yvvl first, yvvl second)
{
    uint32_t a = number_of(context, Number(context, first)), b = number_of(context, Number(context, second));
    if (a != b)
        return a > b;
    return yvsggr(context, Name(context, first), Name(context, second));
}

int32_t is_product(yvmmctx *context, yvvl value) { return yvvlip(context, value); }
int32_t is_registration(yvmmctx *context, yvvl value) { return yvvlir(context, value); }

void product_widths(yvmmctx *context, yvvl value, uint16_t *widths, uint32_t flags)
{
    yvpdwl(context, value, widths, flags, 0);
}

int32_t product_row(yvmmctx *context, yvflstream *stream, yvvl value, uint16_t *widths, uint32_t flags)
{
    return yvpdwr(context, stream, value, widths, flags, 0);
}

void registration_widths(yvmmctx *context, yvvl value, uint16_t *widths, uint32_t flags)
{
    yvrdwl(context, value, widths, flags);
}

int32_t registration_row(yvmmctx *context, yvflstream *stream, yvvl value, uint16_t *widths, uint32_t flags)
{
    return yvrdwr(context, stream, value, widths, flags);
}

template <size_t Columns>
void table(yvmmctx *context, yvflstream *stream, yvnsspace *name_space, yvns_select select, yvns_order order,
           yvns_width width, yvns_writer writer)
{
    uint16_t widths[Columns] = {}, maximum[Columns] = {};
    yvnswl(context, name_space, Columns, widths, maximum, 1, select, order, width);
    yvnswr(context, stream, name_space, maximum, 1, select, order, writer);
}

}  // namespace

extern "C" {

int32_t yvlgof(yvmmctx *context, yvinrecord *record, int32_t append)
{
    const char *name = record ? text_of(context, record->log_name) : nullptr;
    if (!name)
        return 23;
    PathParts parts = split_path(name);
    if (parts.name.empty() && parts.extension.empty())
        return 23;
    yvflstream *stream = nullptr;
    int32_t status = append ? yvfloa(&stream, parts.drive.c_str(), parts.directory.c_str(), parts.name.c_str(),
                                     parts.extension.c_str())
                            : yvflow(&stream, parts.drive.c_str(), parts.directory.c_str(), parts.name.c_str(),
                                     parts.extension.c_str());
    if (status)
        return status;
    if (record->log)
        yvflcl(record->log);
    record->log = stream;
    return 0;
}

int32_t yvlgcf(yvmmctx *, yvinrecord *record)
{
    if (record && record->log) {
        yvflcl(record->log);
        record->log = nullptr;
    }
    return 0;
}

yvflstream *yvlggh(yvmmctx *, yvinrecord *record) { return record ? record->log : nullptr; }
void *yvlggf(yvmmctx *, yvinrecord *record) { return record ? record->log_name : nullptr; }
uint32_t yvlglg(yvmmctx *, yvinrecord *record)
{
    return record && record->session ? record->session->logging : 0;
}

int32_t yvlgbl(yvmmctx *context, yvinrecord *record)
{
    if (!record || none(record->log_name))
        return 0;
    if (!record->log)
        yvlgof(context, record, 1);
    if (!record->log)
        return 0;
    std::string line = "$s$>>>>> Logging Begins at Level " +
                       std::to_string(record->session ? record->session->log_level : 0);
    put(record->log, line.c_str());
    if (record->session)
        record->session->logging = 1;
    return yvflpn(record->log);
}

int32_t yvlgel(yvmmctx *context, yvinrecord *record)
{
    if (!record || !record->log)
        return 0;
    put(record->log, "$s$>>>>> Logging Ends ");
    yvflpn(record->log);
    if (record->session)
        record->session->logging = 0;
    return yvlgcf(context, record);
}

int32_t yvlglp(yvmmctx *context, yvinrecord *record)
{
    if (!record || !record->log)
        return 0;
    yvflstream *log = record->log;
    put(log, "\n$<<b>>>>> Available Products\n(see detailed log file\n>>>>> Installed Products\n"
             "(see detailed log file\n>>$");
    put(log, "$<<d>>>>> Available Products\n\n");
    table<YVPD_COLUMNS>(context, log, yvingp(context, record), is_product, after<yvpdid, yvpdgn>, product_widths,
                        product_row);
    put(log, "\n>>>>> Installed Products\n\n");
    table<YVRD_COLUMNS>(context, log, yvingr(context, record), is_registration, after<yvrdgid, yvrdgn>,
                        registration_widths, registration_row);
    put(log, "\n>>$");
    if (!yvlglg(context, record))
        yvlgcf(context, record);
    return 0;
}

int32_t yvlgwi(yvmmctx *, yvinrecord *record, int32_t extra)
{
    if (!record || !record->log)
        return 0;
    for (int32_t blanks = extra + record->indentation; blanks > 0; --blanks)
        yvflpw(record->log);
    return 0;
}

void yvlgid(yvmmctx *, yvinrecord *record, int32_t amount)
{
    if (record)
        record->indentation = int16_t(record->indentation + amount);
}

}  // extern "C"
