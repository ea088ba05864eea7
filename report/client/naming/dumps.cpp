// Readable dumps of name-server messages for the trace: the message lines, its sections,
// records and values, and times to live written as days and hh:mm:ss.
#include <cstdarg>
#include <cstdio>

#include "netlayer.h"
#include "nng.h"

namespace {

void put(std::string *out, const char *format, ...) __attribute__((format(printf, 2, 3)));
void put(std::string *out, const char *format, ...)
{
    char line[1024];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    if (n > 0)
        out->append(line, static_cast<size_t>(n) < sizeof line ? static_cast<size_t>(n) : sizeof line - 1);
}

const char *type_name(uint8_t type)
{
    static const char *const names[] = {"Query", "Rename", "Delete", "Update", "Empty", "Scan"};
    return type >= NNG_QUERY && type <= NNG_SCAN ? names[type - NNG_QUERY] : "[unknown]";
}

const char *return_code_name(uint8_t code)
{
    static const char *const names[] = {"OK",           "No Such Name",    "Content Error",     "CNAME Loop",
                                        "Server Failure", "Name Exists",    "Not Authority",     "Not A Leaf",
                                        "Not Allowed",  "Unknown Type",    "Metadata Violation", "Version Skew"};
    return code <= 11 ? names[code] : "[unknown]";
}

const char *modification_name(int32_t kind)
{
    static const char *const names[] = {"", "Remove", "Add", "Replace", "Insert-replace", "No-op"};
    return kind >= 0 && kind <= 5 ? names[kind] : "[unknown]";
}

} // namespace

std::string nngtott_output_ttl(uint32_t s)
{
    std::string out;
    const uint32_t d = s / 86400, h = (s % 86400) / 3600, m = (s % 3600) / 60, sec = s % 60;
    if (d != 0)
        put(&out, "%u day%s", d, d == 1 ? "" : "s");
    if (h || m || sec)
        put(&out, "%s%02u:%02u:%02u", d ? ", " : "", h, m, sec);
    return out;
}

std::string nngtodv_output_data_value(const nng_value &v)
{
    std::string out;
    put(&out, "\tSyntax is %s: ", nngtsnm_syntax_name(v.syntax));
    switch (v.syntax) {
    case NNG_NULL:
        out += "[null data]\n";
        break;
    case NNG_OCTET:
        out += "0x";
        for (unsigned char c : v.data)
            put(&out, "%02x", c);
        out += "\n";
        break;
    case NNG_ADDR:
        if (v.rtt)
            put(&out, "\n\t...SRTT is %lu.%02lu seconds", static_cast<unsigned long>(v.rtt / 100),
                static_cast<unsigned long>(v.rtt % 100));
        if (v.cost)
            put(&out, "\n\t...cost metric is %lu", static_cast<unsigned long>(v.cost));
        out += "\n\t...";
        out += v.data;
        out += "\n";
        break;
    case NNG_META:
        put(&out, "type code is %s (%u), flags are 0x%02x\n", nngtsnm_syntax_name(v.meta_code), v.meta_code,
            v.meta_flags);
        break;
    case NNG_DOMAIN:
        out += v.data + "\n";
        break;
    case NNG_TEXT:
    case NNG_NVSTR:
    case NNG_CTEXT:
        out += "\"" + v.data + "\"\n";
        break;
    default:
        out += "[unknown]\n";
    }
    return out;
}

std::string nngtorr_output_rr(const nng_rr &r)
{
    std::string out;
    put(&out, "\tData type %s, flags < %s>\n", nngttnm_type_name(r.code, r.type_name), (r.flags & 1) ? "NACK " : "");
    out += nngtodv_output_data_value(r.data);
    out += "\n";
    return out;
}

std::string nngtooa_output_objarr(const nng_objarr &a)
{
    std::string out;
    put(&out, "object array of %d objects max, %d used\n", static_cast<int>(a.capacity), static_cast<int>(a.items.size()));
    for (const nng_object &o : a.items) {
        out += "    " + std::string(nngtnmt_name_text(o.name)) + "\n    TTL: " + nngtott_output_ttl(o.ttl) +
               "\n\tFlags: < ";
        if (o.flags & 1)
            out += "NACK ";
        put(&out, "%sAuthoritative ", (o.flags & 2) ? "" : "Non");
        put(&out, ">\n    Array of %d RRs max, %d used\n", static_cast<int>(o.record_capacity),
            static_cast<int>(o.records.size()));
        for (const nng_rr &r : o.records)
            out += nngtorr_output_rr(r);
    }
    out += "\n";
    return out;
}

int32_t nngtoms_output_msg_trace(nng_client *client, const nng_stream *stream, const nng_msg *m, bool sent,
                                 std::string *out)
{
    if (!(m->internal & 1))
        return nlerrec(client->global, NNG_FACILITY, 1019, 0, 0, 0);
    const bool detailed = client->trace_level > 5;
    if (detailed && m->type != NNG_QUERY && m->type != NNG_SCAN && m->type != NNG_RENAME && m->type != NNG_UPDATE &&
        m->type != NNG_DELETE && m->type != NNG_EMPTY)
        return nlerrec(client->global, NNG_FACILITY, 1020, 0, 0, 0);
    std::string &o = *out;
    o += "----- Name Server Message Begins -----\n";
    put(&o, "%s\t%s\n", sent ? "SENT to:" : "RECEIVED from:",
        stream && !stream->address.empty() ? stream->address.c_str() : "[unknown]");
    put(&o, "Message type:\t%s (%u)\n", type_name(m->type), m->type);
    put(&o, "Object name:\t%s\n", nngtnmt_name_text(m->name));
    put(&o, "Return code:\t%s (%u)\n", return_code_name(m->rcode), m->rcode);
    o += "Flags:\t\t< ";
    o += (m->flags & NNG_REQUEST) ? "Request " : "Response ";
    static const char *const bits[] = {"ForwardingAvailable ", "ForwardingDesired ", "AuthoritativeAnswer ",
                                       "AuthorityRequired ", "TraceDesired "};
    for (int b = 1; b <= 5; ++b)
        if (m->flags & (1u << b))
            o += bits[b - 1];
    o += ">\n";
    if (!detailed)
        return 0;
    put(&o, "Request ID:\t%u\n", m->id);
    put(&o, "My version:\t%u\n", m->my_version);
    put(&o, "Low version:\t%u\n", m->low_version);
    o += "Internal flags:\t< ";
    o += (m->internal & 1) ? "In-use " : "Free ";
    if (m->internal & 2)
        o += "Initialized ";
    o += ">\n";
    switch (m->type) {
    case NNG_RENAME:
        o += "    New TTL is " + nngtott_output_ttl(m->new_ttl) + "\n    New name is " + nngtnmt_name_text(m->new_name) +
             "\n\n";
        break;
    case NNG_UPDATE:
        put(&o, "    Modification type is %s (%d)", modification_name(m->modification), m->modification);
        o += ", TTL is " + nngtott_output_ttl(m->ttl) + "\n    Flags: < ";
        if (m->update_flags & 1)
            o += "CreateNotFound ";
        if (m->update_flags & 2)
            o += "CnameDereference ";
        o += ">\n    Data:\n" + nngtorr_output_rr(m->record) + "    Replacement data:\n" +
             nngtodv_output_data_value(m->replacement) + "\n";
        break;
    case NNG_QUERY:
    case NNG_SCAN:
        for (size_t i = 0; i < m->desired.size(); ++i)
            put(&o, "Desired type %d:\t%s\n", static_cast<int>(i + 1),
                nngttnm_type_name(m->desired[i].code, m->desired[i].name));
        o += "\nAnswer section: " + nngtooa_output_objarr(m->answer);
        break;
    default:
        break;
    }
    if (m->type != NNG_EMPTY) {
        static const char *const titles[] = {"Name Server section: ", "Additional information section: ",
                                             "Alias dereference section: ", "Forwarding trace section: "};
        for (int i = 0; i < 4; ++i)
            o += titles[i] + nngtooa_output_objarr(m->sections[i]);
    }
    o += "----- Name Server Message Ends -----\n";
    return 0;
}
