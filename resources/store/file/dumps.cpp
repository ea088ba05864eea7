// Store dumps to the trace output "ros.log": the page-file header and pages (roixpd), the
// buffer pool table, records by bind descriptor (routxc), internal records (routxr, routxt),
// bind descriptors (routxd) and query descriptors (routxq). The formats are read by people
// and kept exactly.
#include <algorithm>
#include <cstdio>

#include "../record_layer.h"

using namespace ros;

namespace {

long page_no(int32_t addr) { return addr > 0 ? addr / PAGE : addr; }

const char *tname(uint32_t type) { return rortypenames[type_index(type) % 29]; }

void hexdump(const uint8_t *p, long n) { srosmsh(nullptr, p, n, nullptr); }

// Prints one typed value. len -1: the type's size; -2: the counted length.
void print_field(const uint8_t *v, int len, uint32_t type, bool nested, int indent, int counted)
{
    type &= 0xF800;
    const char *name = tname(type);
    if (!v) { tracef("%s  NULLPTR \n", name); return; }
    std::string ind(2 * indent, ' ');
    routlp(ind.c_str());
    if (len == -2) len = counted;
    switch (type) {
    case rosTYPE_BOOL1: case rosTYPE_SB1: tracef("%s %d \n", name, (int8_t)v[0]); break;
    case rosTYPE_BOOL2: case rosTYPE_SB2: tracef("%s %d \n", name, g16(v)); break;
    case rosTYPE_BOOL4: case rosTYPE_SB4: case rosTYPE_LFID: case rosTYPE_TFID: tracef("%s %ld\n", name, (long)g32(v)); break;
    case rosTYPE_UB1: tracef("%s %u \n", name, v[0]); break;
    case rosTYPE_UB2: tracef("%s %u \n", name, gu16(v)); break;
    case rosTYPE_UB4: tracef("%s %lu\n", name, (unsigned long)(uint32_t)g32(v)); break;
    case rosTYPE_FLOAT: { float f; std::memcpy(&f, v, 4); tracef("%s %f \n", name, f); break; }
    case rosTYPE_DOUBLE: { double d; std::memcpy(&d, v, 8); tracef("%s %lf \n", name, d); break; }
    case rosTYPE_TEXTCHAR: tracef("%s'%c'\n", name, v[0]); break;
    case rosTYPE_TEXTARR: case rosTYPE_TEXTP: case rosTYPE_DATEP: {
        if (len <= 0) { tracef("%s NULL(%d)\n", name, len); break; }
        std::string s(reinterpret_cast<const char *>(v), strnlen(reinterpret_cast<const char *>(v), len));
        if (s.empty()) tracef("%s NULLSTR\n", name); else tracef("%s'%s'\n", name, s.c_str());
        break;
    }
    case rosTYPE_VARCHARP: case rosTYPE_VARCBIN: {
        tracef("%s \n", name);
        int n = len <= 0 ? 2 : (gu16(v) >= 256 ? 2 + 16 : 2 + gu16(v));
        if (len > 0) n = std::min(n, len);
        hexdump(v, n);
        break;
    }
    case rosTYPE_OBJECT:
        if (!nested) routxr(nullptr, v);
        break;
    case rosTYPE_OBJID: tracef("%s %ld\n", name, (long)g32(v)); break;
    case rosTYPE_OBJARRP: tracef(g32(v) ? "%s <NON-NULLP ADDR>\n" : "%s <NULLP ADDR>\n", name); break;
    case rosTYPE_ZQNDATE:
        tracef("%s %02d%02d.%02d.%02d %02d:%02d:%02d\n", name, v[0], v[1], v[2], v[3], v[4], v[5], v[6]);
        break;
    default:
        tracef("%s \n", name);
        hexdump(v, std::min(std::max(counted, 0), 32));
        break;
    }
}

}  // namespace

extern "C" {

void roixpd(ut_context *ctx, roi_store *ps, void *, long page)
{
    if (!ps) return;
    const uint8_t *h = ps->header;
    long alloc = g32(h + HDR_ALLOC), psize = gu16(h + HDR_PAGESIZE);
    if (psize <= 0) psize = PAGE;
    if (page == 0) {
        char tag[12];
        std::memcpy(tag, h, 11);
        tag[11] = 0;
        tracef("  File Version Tag      = '%s'\n", tag);
        tracef("  Internal Record Types = '%s'\n", h[HDR_KIND] == 'r' ? "ros/ror" : "client-defined");
        tracef("  Next C-Struct ClassID = %8ld\n", (long)g32(h + HDR_NEXTCLASS));
        tracef("  Next ObjectID         = %8ld\n", (long)g32(h + HDR_NEXTOBJ));
        tracef("  Current Filesize      = %8ld\n", alloc);
        tracef("  Data Page Size (Bytes)= %8ld\n", psize);
        tracef("  Total # of Data Pages = %8ld\n", (alloc - PAGE) / psize);
        tracef("  Next Avail.Free Page  = %8ld\n", page_no(g32(h + HDR_FREE)));
        tracef("  Index Levels          = %8ld\n", (long)h[HDR_LEVELS]);
        tracef("  Duplicate Objects     = %s\n", h[HDR_NODUP] ? "'NOT ALLOWED'" : "'ALLOWED'");
        tracef("  Insert/Delete Logging = %s\n", h[HDR_LOGGING] ? "'ON'" : "'OFF'");
        tracef("  Page Shadowing        = %s\n", h[HDR_SHADOW] ? "'ON'" : "'OFF'");
        tracef("  Commit Pending Status = %s\n", h[HDR_PENDING] ? "'COMMIT ERROR'" : "'NOT PENDING'");
        tracef("\n");
        auto dec = [](uint32_t v) {
            return (long)(v >> 24) * 1000000 + (long)((v >> 20) & 0xF) * 10000 + (long)((v >> 12) & 0xFF) * 100 +
                   (long)((v >> 8) & 0xF);
        };
        tracef("  FileVSN=%ld CodeVSN=%ld\n", dec(ps->file_vsn), dec(ps->code_vsn));
        int32_t next = g32(h + HDR_FREE);
        if (next != -1) {
            routlp("  Free Page List: ");
            long count = 0;
            long limit = alloc / PAGE + 1;
            while (next != -1 && count < limit) {
                tracef("%3ld,", page_no(next));
                if (++count % 12 == 0) routlp("\n  ");
                uint8_t w[4];
                if (read_page(ctx, ps, next, 'a', w, 4) != 1) break;
                next = g32(w);
            }
            routlp("\n");
        }
        return;
    }
    long last = (alloc - PAGE) / psize;
    if (page > last || page < 0) {
        tracef("roixpd: last page #%ld. requested page #%ld out of range\n", last, page);
        return;
    }
    uint8_t kindbuf[PAGE];
    if (file_read(ps->file, page * PAGE, kindbuf, 16) != 1) return;
    char kind = (char)kindbuf[12];
    uint8_t *pg = get_page(ctx, ps, (int32_t)(page * PAGE), kind == 'l' ? 'l' : kind);
    if (!pg) return;
    tracef("DUMP PageID=%4ld:%c IP=%4ld (childID) Freeptr=%d BPindex=%d\n", page_no(pg_addr(pg)),
           pg_kind(pg) ? pg_kind(pg) : '?', page_no(pg_child(pg)), pg_used(pg) + 16, pg_slot(pg));
    if (pg_child(pg) == -44) {
        hexdump(pg + 16, FREESPACE);
    } else {
        int off = 0, n = 0;
        while (off < pg_used(pg)) {
            if (off > FREESPACE) {
                tracef("roixpg: ERROR pos > roiGENPAGE_FREESPACE, pos=%d\n", off);
                break;
            }
            const uint8_t *e = pg + 16 + off;
            tracef("[%3d]:PGOFF=%4d pagID=%4ld Len=%4d ", n++, off + 16, page_no(entry_child(e)), entry_len(e) + 4);
            ps->dump(ctx, e + 6);
            off += entry_size(e);
        }
    }
    routlp("\n");
}

void roibpd(ut_context *ctx)
{
    Library *lib = library(ctx);
    if (!lib || !lib->pooled) return;
    routlp("Buffer Pool Table\n");
    routlp("Slot File Pageno Mode Count Ref Addr Type\n");
    routlp((std::string(45, '-') + "\n").c_str());
    for (int i = 0; i < POOLSLOTS; i++) {
        PoolSlot *s = lib->slots[i];
        if (!s) {
            tracef("[%2d] %4d  %4ld   %c   %3d %5d %8lX %c\n", i, -1, page_no(-1), 'R', 0, 0, 0ul, 'u');
            continue;
        }
        tracef("[%2d] %4d  %4ld   %c   %3d %5d %8lX %c\n", i, s->owner, page_no(pg_addr(s->page)), s->dirty ? 'W' : 'R',
               s->pins, s->hits, (unsigned long)reinterpret_cast<uintptr_t>(s->page), s->page[12]);
    }
    routlp((std::string(42, '-') + "\n").c_str());
}

void routxc(ut_context *ctx, const void *rec, const rosStrcD *bd)
{
    if (!rec || !bd) { routlp("routxc: NULL pointer\n"); return; }
    tracef("C-Struct Type '%s': nflds=%d\n", bd->sdnameP ? bd->sdnameP : "", bd->sdnflds);
    int shown = 0;
    for (int i = 0; i < bd->sdnflds; i++) {
        const rosFldD &f = bd->sdfldsP[i];
        if (f.fdmask & 0x8) continue;
        tracef("  F[%02d]: %-16s ", shown++, f.fdnameP ? f.fdnameP : "unnamed");
        const uint8_t *p = static_cast<const uint8_t *>(rec) + f.fdoffs;
        uint32_t t = f.fdtype & 0xF800;
        switch (t) {
        case rosTYPE_TEXTARR:
            print_field(p, (int)strnlen(reinterpret_cast<const char *>(p), 2010) + 1, t, true, 0, 0);
            break;
        case rosTYPE_TEXTP: case rosTYPE_DATEP: {
            const uint8_t *s = static_cast<const uint8_t *>(get_ptr(rec, f.fdoffs));
            print_field(s, s ? (int)strnlen(reinterpret_cast<const char *>(s), 2010) + 1 : 0, t, true, 0, 32);
            break;
        }
        case rosTYPE_BINARYP: case rosTYPE_LTEXTP: case rosTYPE_LBINARYP:
            print_field(static_cast<const uint8_t *>(get_ptr(rec, f.fdoffs)), -2, t, true, 0,
                        (int)rorbfl(ctx, bd, rec, i));
            break;
        case rosTYPE_VARCHARP: case rosTYPE_VARCBIN: {
            const uint8_t *s = static_cast<const uint8_t *>(get_ptr(rec, f.fdoffs));
            print_field(s, s ? gu16(s) + 2 : 0, t, true, 0, s ? gu16(s) : 0);
            break;
        }
        default: {
            int sz = rorsizemap[type_index(t)];
            if (is_pointer_type(t)) {
                uint8_t flag[4] = {};
                s32(flag, get_ptr(rec, f.fdoffs) ? 1 : 0);
                print_field(flag, 4, t, true, 0, 4);
            } else
                print_field(p, sz, t, true, 0, sz);
            break;
        }
        }
    }
    routlp("\n");
}

void routxt(ut_context *, const uint8_t *body, int addresses)
{
    if (!body) { routlp("routxr: NULL pointer\n"); return; }
    int d = body[1];
    if (addresses)
        tracef(" RecAddr=0x%lX substoreID=%d nflds=%d\n", (unsigned long)reinterpret_cast<uintptr_t>(body), body[0], d);
    else
        tracef(" Record ssID=%d nflds=%d\n", body[0], d);
    for (int j = 0; j < d; j++) {
        uint16_t w = gu16(body + 2 + 2 * j), w2 = gu16(body + 4 + 2 * j);
        int a = w & 0x7FF, b = w2 & 0x7FF;
        int len = b >= a ? b - a : 0;
        if (addresses) tracef("    Dir[%2d]=%4d ", j, a); else tracef("    Dir[%2d] ", j);
        uint32_t t = w & 0xF800;
        bool capped = t == rosTYPE_TEXTP || t == rosTYPE_BINARYP || t == rosTYPE_VARCHARP || t == rosTYPE_LTEXTP ||
                      t == rosTYPE_LBINARYP || t == rosTYPE_VARCBIN;
        print_field(body + a, len, t, false, 0, capped ? std::min(len, 32) : 0);
    }
    if (addresses) tracef("    Dir[%2d]=%4d\n", d, gu16(body + 2 + 2 * d) & 0x7FF);
}

void routxr(ut_context *ctx, const uint8_t *body) { routxt(ctx, body, 0); }

void routxd(ut_context *, const rosStrcD *bd, int depth)
{
    if (!bd) return;
    std::string ind(2 * depth, ' ');
    tracef("%ssdnameP_rosStrcD='%s'\n", ind.c_str(), bd->sdnameP ? bd->sdnameP : "unnamed");
    tracef("%ssdnflds_rosStrcD =%d\n", ind.c_str(), bd->sdnflds);
    tracef("%ssdnbytes_rosStrcD=%d\n", ind.c_str(), (int)bd->sdnbytes);
    for (int i = 0; i < bd->sdnflds; i++) {
        const rosFldD &f = bd->sdfldsP[i];
        tracef("%s  [%2d] %-16s offs=%4d %16s maxl=%3d mask:flag=%d:%ld\n", ind.c_str(), i,
               f.fdnameP ? f.fdnameP : "unnamed", f.fdoffs, tname(f.fdtype), (int)f.fdmaxl, (int)f.fdmask,
               (long)f.fdflag);
    }
}

void routxq(ut_context *, const rosQDesc *qd)
{
    if (!qd) { routlp("routxq: querydescP == NULL\n"); return; }
    tracef("querydescP=%lX\n", (unsigned long)reinterpret_cast<uintptr_t>(qd));
    tracef("qdnpreds_rosQDesc=%d\n", qd->qdnpreds);
    tracef("qdordrco_rosQDesc=%d\n", qd->qdordrco);
    for (int i = 0; i < qd->qdnpreds; i++) {
        const rosQPred &p = qd->qdpredsP[i];
        tracef("[%2d] qdcolnmP_rosQPred=='%s'\n", i + 1, p.qdcolnmP ? p.qdcolnmP : "");
        tracef("     qdcompop_rosQPred== %d \n", p.qdcompop);
        tracef("     qdvalueP_rosQPred== (%lX) ", (unsigned long)reinterpret_cast<uintptr_t>(p.qdvalueP));
        print_field(static_cast<const uint8_t *>(p.qdvalueP), p.qdvallen, p.qdtype, false, 0, p.qdvallen);
        tracef("     qdboolop_rosQPred== %d \n", p.qdboolop);
    }
}

}  // extern "C"
