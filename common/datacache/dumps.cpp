// Dumps of the data cache: threads with their columns and indexes, keys and key columns
// with their values, and an index as an indented tree of nodes. The debugging tool of the
// cache's files; every line is built in a 256-byte buffer and written to a buffered file.
#include "datacache/cadc_internal.h"
#include "drl.h"
#include "sosd/sca_file.h"

#include <cstdio>
#include <string>
#include <vector>

using namespace cadc;

namespace {

const char *const PREFIX = "   ";

template <typename... A>
void line(cadc_file *cache, ca_buffered_file *out, const char *format, A... args)
{
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, format, args...);
    scabsput(cache->context, out, buffer);
}

void put(cadc_file *cache, ca_buffered_file *out, const std::string &text)
{
    scabsput(cache->context, out, text.c_str());
}

// Text of a value, shortened to fit a dump line.
std::string value_text(cadc_file *cache, const unsigned char *v, uint32_t len, uint16_t type, int8_t indicator)
{
    char text[200];
    cadcpval(cache, text, v, len, type, indicator);
    return text;
}

// One entry's key values, a line per key column, a leaf's first also naming its child.
void cadcpkey(cadc_file *cache, const unsigned char *n, uint16_t e, uint16_t columns, int depth, ca_buffered_file *out)
{
    const std::string inner(size_t(4 * depth + 2), ' ');
    const bool leaf = node_leaf(n);
    const unsigned char *packed = entry_key(n, e);
    const unsigned char *value = packed + 8 * columns;
    for (uint16_t i = 0; i < columns; ++i) {
        const unsigned char *item = packed + 8 * i;
        uint32_t len = get32(item);
        const char *mark = i == 0 ? "s- " : (i + 1 == columns ? "e- " : "|  ");
        std::string text = inner + mark + value_text(cache, value, len, get16(item + 4), static_cast<int8_t>(item[6]));
        if (i == 0 && leaf) {
            char child[64];
            std::snprintf(child, sizeof child, "%s         <Child BTree fileposn: %d>", inner.c_str(),
                          static_cast<int32_t>(get32(entry(n, e) + E_NEXT)));
            text += child;
        }
        put(cache, out, text + "\n");
        value += len;
    }
}

uint32_t cadcplvl(cadc_file *cache, uint16_t limit, uint32_t position, int depth, int *ids, int parent,
                     int parent_entry, int mode, ca_buffered_file *out)
{
    std::string indent(depth > 0 ? size_t(4 * depth) : 1, ' ');
    std::string inner(size_t(4 * depth + 2), ' ');
    if (position == CADC_NONE) {
        line(cache, out, "%s<Lvl: %d,Dpth: %d,ID: %d,PPID: %d,PPOS: %d, Fp: %d>\n", indent.c_str(), limit, depth,
             *ids, parent, parent_entry, -1);
        line(cache, out, "%s%s\n", inner.c_str(), "# Subtree empty #");
        ++*ids;
        return CADC_ERR_EMPTY;
    }
    std::vector<unsigned char> node(cache->largest_node);
    unsigned char header[CADC_NODE_HEADER];
    uint32_t rc = read_node(cache, position, header, CADC_NODE_HEADER);
    if (rc)
        return rc;
    uint32_t size = node_size(header);
    if (size < CADC_NODE_HEADER || size > node.size())
        return fail(cache, CADC_ERR_MISSING);
    if ((rc = read_node(cache, position, node.data(), size)))
        return rc;
    const unsigned char *n = node.data();
    uint16_t level = get16(n + N_LEVEL), count = node_count(n), columns = get16(n + N_COLUMNS);
    line(cache, out, "%s<Lvl: %d,Dpth: %d,ID: %d,PPID: %d,PPOS: %d,Fp: %d,Rsib: %d, Lsib: %d>\n", indent.c_str(),
         level, depth, *ids, parent, parent_entry, static_cast<int32_t>(position),
         static_cast<int32_t>(get32(n + N_RSIB)), static_cast<int32_t>(get32(n + N_LSIB)));
    if (count == 0)
        line(cache, out, "%s%s\n", inner.c_str(), "# No Keys In Node #");
    bool leaf = node_leaf(n);
    for (uint16_t e = 0; e < count; ++e)
        cadcpkey(cache, n, e, columns, depth, out);
    int id = (*ids)++;
    bool last = get32(n + N_LAST) != 0;
    if (mode == 0) {
        if (leaf) {
            if (level < limit && !last)
                for (uint16_t e = 0; e < count; ++e)
                    cadcplvl(cache, limit, get32(entry(n, e) + E_NEXT), depth + 1, ids, id, e, mode, out);
        } else {
            cadcplvl(cache, limit, get32(n + N_LEFT), depth + 1, ids, id, -1, mode, out);
            for (uint16_t e = 0; e < count; ++e)
                cadcplvl(cache, limit, get32(entry(n, e) + E_FIRST), depth + 1, ids, id, e, mode, out);
        }
    } else {
        if (level < limit && !last)
            for (uint16_t e = 0; e < count; ++e)
                cadcplvl(cache, static_cast<uint16_t>(limit + 1), get32(entry(n, e) + E_NEXT), depth, ids, id, e,
                            mode, out);
        if (get32(n + N_RSIB) != CADC_NONE)
            cadcplvl(cache, limit, get32(n + N_RSIB), depth, ids, id, parent_entry, mode, out);
    }
    return 0;
}

}  // namespace

void cadcpval(cadc_file *, char *destination, const unsigned char *value, uint32_t length, uint16_t type,
              int8_t indicator)
{
    const size_t room = 200;
    if (indicator == -1) {
        std::snprintf(destination, room, "NULL");
        return;
    }
    switch (type) {
    case CADC_CHAR:
        if (length == 0)
            std::snprintf(destination, room, "NULL");
        else
            std::snprintf(destination, room, "%.*s", static_cast<int>(length < room - 1 ? length : room - 1),
                          reinterpret_cast<const char *>(value));
        break;
    case CADC_NUMBER: {
        int n = drl_number_to_text(value, length, "9999999999999", destination, room - 1, nullptr);
        if (length == 0)
            std::snprintf(destination, room, "NULL");
        else
            destination[n > 0 ? n : 0] = '\0';
        break;
    }
    case CADC_INTEGER:
        if (length == 0)
            std::snprintf(destination, room, "NULL");
        else
            std::snprintf(destination, room, "%d", static_cast<int32_t>(length >= 4 ? get32(value) : 0));
        break;
    case CADC_DATE: {
        if (length < 8) {
            std::snprintf(destination, room, "NULL");
            break;
        }
        drl_date_work work;
        drl_date_unpack(&work, value, nullptr);
        destination[drl_date_to_text(&work, destination, 10, nullptr, nullptr)] = '\0';
        break;
    }
    default:
        std::snprintf(destination, room, "... bad type ...");
    }
}

void cadcpcolh(cadc_file *cache, const cadc_column *column, ca_buffered_file *out)
{
    if (!column || !column->name) {
        fail(cache, CADC_ERR_MISSING);
        return;
    }
    line(cache, out, "\tColName: %20s ColType: %d\n", column->name, column->type);
}

void cadcpbva(cadc_file *cache, const cadcbva *b, ca_buffered_file *out)
{
    line(cache, out, "\ncadcbva struct at addr: 0x%x ....\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(b)));
    line(cache, out, "%sval_cadcbva: 0x%x\n", PREFIX, static_cast<unsigned>(reinterpret_cast<uintptr_t>(b->val)));
    line(cache, out, "%slen_cadcbva: %d\n", PREFIX, b->len);
    line(cache, out, "%szqntyp_cadcbva: %d\n", PREFIX, b->zqntyp);
    line(cache, out, "%svalnul_cadcbva: %d\n", PREFIX, b->valnul);
    line(cache, out, "%sset_cadcbva: %d\n", PREFIX, b->set);
    line(cache, out, "%swildcard_cadcbva: %d\n", PREFIX, b->wildcard);
    if (!b->val) {
        fail(cache, CADC_ERR_MISSING);
        put(cache, out, "Couldn't lock CADCBVA_VAL(bvap)\n");
        return;
    }
    put(cache, out, std::string("\n") + PREFIX + "Val: #" + value_text(cache, b->val, b->len, b->zqntyp, b->valnul) +
                        "#\n");
}

void cadcpgoal(cadc_file *cache, const cadckey *key, ca_buffered_file *out)
{
    line(cache, out, "\ncadckey struct at addr: 0x%x ....\n", static_cast<unsigned>(reinterpret_cast<uintptr_t>(key)));
    line(cache, out, "%snumbva_cadckey: %d\n", PREFIX, key->numbva);
    line(cache, out, "%snumlevsize_cadckey: %d\n", PREFIX, key->numlevsize);
    for (uint16_t i = 0; i < key->numbva; ++i)
        cadcpbva(cache, &key->bva[i], out);
}

void cadcpdidx(cadc_file *cache, cadc_index *x, uint16_t number, uint16_t thread, ca_buffered_file *out)
{
    put(cache, out, "\t" + std::string(51, '-') + "\n");
    const char *kind = x->kind == CADC_RANDOM ? "RANDOM" : x->kind == CADC_SEQNTL ? "SEQNTL" : "DYNBRK";
    line(cache, out, "\t+ Thread: %d Index: %d Idxtype: %s\n", thread, number, kind);
    put(cache, out, "\t" + std::string(52, '-') + "\n\n");
    for (uint16_t i = 0; i < x->key_column_count; ++i) {
        const cadcbva &b = x->key->bva[i];
        if (i == 0 || b.level != x->key->bva[i - 1].level)
            line(cache, out, "\n\t\t\t<< level: %d  >>\n\n", b.level);
        cadcpcolh(cache, b.column, out);
    }
}

void cadcpthdd(cadc_file *cache, cadc_thread *t, uint16_t number, ca_buffered_file *out)
{
    std::string banner = "\t" + std::string(51, '#') + "\n";
    put(cache, out, banner);
    line(cache, out, "\t# Thread: %d\n", number);
    put(cache, out, banner + "\n");
    if (!t->columns) {
        fail(cache, CADC_ERR_MISSING);
        return;
    }
    for (uint16_t i = 0; i < t->column_count; ++i)
        cadcpcolh(cache, t->columns[i], out);
    put(cache, out, "\n");
    if (t->index_count && !t->indexes) {
        fail(cache, CADC_ERR_MISSING);
        return;
    }
    for (uint16_t i = 0; i < t->index_count; ++i)
        cadcpdidx(cache, &t->indexes[i], i, number, out);
}

void cadcpacmp(cadc_file *cache, ca_buffered_file *out)
{
    for (uint16_t i = 0; i < cache->thread_count; ++i)
        cadcpthdd(cache, &cache->threads[i], i, out);
}

uint32_t cadcpidx(cadc_file *cache, uint16_t limit, uint16_t thread, uint16_t index, ca_buffered_file *out)
{
    if (thread >= cache->thread_count) {
        line(cache, out, "Illegal thread number: %d. Max thread #: %d\n", thread, cache->thread_count);
        return CADC_ERR_THREAD;
    }
    cadc_thread *t = &cache->threads[thread];
    if (index >= t->index_count) {
        line(cache, out, "Illegal index (%d) for thread (%d). Max indexthread #: %d\n", index, thread,
             t->index_count);
        return CADC_ERR_INDEX;
    }
    cadc_index *x = &t->indexes[index];
    int ids = 0;
    if (x->kind == CADC_RANDOM) {
        line(cache, out, " \t<<< Printing BTREE Index: %d.  thread: %d >>>\n\n", index, thread);
        cadcplvl(cache, limit, x->root, 0, &ids, -1, -1, 0, out);
    } else if (x->kind == CADC_SEQNTL) {
        line(cache, out, " \t<<< Printing SEQNTL Index: %d.  thread: %d >>>\n\n", index, thread);
        cadcplvl(cache, limit, x->head_nodes[0], 0, &ids, -1, -1, 1, out);
    } else {
        // A dynamic-break index keeps no nodes: its groups exist only while read.
        line(cache, out, " \t<<< DYNBRK Index: %d.  thread: %d has no tree >>>\n\n", index, thread);
    }
    return 0;
}

uint32_t cadcpbrt(cadc_file *cache, uint16_t limit, uint32_t root, ca_buffered_file *out)
{
    int ids = 0;
    cadcplvl(cache, limit, root, 0, &ids, -1, -1, 0, out);
    return 0;
}
