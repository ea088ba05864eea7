// Routed calls over the local routing configuration: the routing data read from the navigator
// and interchange files, the route selection for each attempt (source routes, redirects,
// local communities, preferred interchanges, navigators), the call with its retries, and the
// navigator request and reply frames. The routing data are freed with the network context.
#include "nri.h"

#include <poll.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "netlayer.h"
#include "tcp.h"

namespace {

// Also the wait for each piece of a connect-data exchange, so a peer that sends slowly in pieces
// can hold a call longer than five seconds in all.
constexpr int kCallTimeoutMs = 5000;
constexpr int kFrameTimeoutMs = 10000;
// Both the reply space announced to a navigator in the request frame and the capacity its reply is
// checked against, so the two must stay the same number.
constexpr uint16_t kReplySpace = 2048;
// Bounds the select-and-call loop of nricall: peers that keep redirecting or refusing with "route
// again" would otherwise keep one call going without end.
constexpr int kMaxRoutes = 64;

// Sole owner of a binding. Copying is deleted because two holders of one pointer would free the
// same tree twice.
struct nv_holder {
    nl_nv *p = nullptr;
    nv_holder() = default;
    explicit nv_holder(nl_nv *n) : p(n) {}
    nv_holder(const nv_holder &) = delete;
    nv_holder &operator=(const nv_holder &) = delete;
    ~nv_holder() { nlnvdeb(p); }
    // The old tree goes before the new pointer is stored, so n must not be a part of the tree held
    // now; callers pass a fresh parse or an nlnvcpb copy.
    void reset(nl_nv *n = nullptr)
    {
        nlnvdeb(p);
        p = n;
    }
    // Hands the binding over without freeing it, for the places where nlnvibb makes it the child
    // of another tree.
    nl_nv *release()
    {
        nl_nv *n = p;
        p = nullptr;
        return n;
    }
};

// A null return stands for text that could not be parsed; otherwise the caller owns the tree.
nl_nv *parse(const std::string &text)
{
    nl_nv *b = nullptr;
    return nlnvcrb(text.data(), text.size(), &b) == 0 ? b : nullptr;
}

// An empty string comes back both for a null binding and for a rendering that fails, for instance
// in the 8192-byte buffer. nrigrt relies on the first: a part of the request that is absent adds
// nothing to the text.
std::string render(const nl_nv *b)
{
    std::string out;
    if (!b)
        return out;
    std::vector<char> buffer(8192);
    size_t length = 0;
    if (nlnvcrs(b, buffer.data(), buffer.size(), &length) == 0)
        out.assign(buffer.data(), length);
    return out;
}

const char *value(const nl_nv *b, const char *path)
{
    return nlnvgap(b, path);
}

} // namespace

// One record for each network context, kept between calls. The lists read from the files, the
// rotation and the navigator connection last; failed, local_addresses and the two "used" flags
// belong to one call and are put back at the end of nricall.
struct nri_routing {
    uint32_t flags = 0; // bit 0: client-side load balancing disabled
    // Flat list: an interchange with several addresses has one entry for each of them, and
    // preferred_count counts entries, not interchanges.
    nv_holder preferred;         // ADDRESS_LIST of interchange addresses with their CMANAGER_NAME
    nv_holder navigators;        // NAVIGATOR_LIST, or none
    nv_holder redirect;          // (DESCRIPTION=): an address handed over by a redirect
    nv_holder local_addresses;   // (ADDRESS_LIST=)
    nv_holder communities;       // COMMUNITY_LIST, or none
    // What has failed so far in the call: FC holds community names as empty elements, FG one
    // element for each failed interchange with the community it failed in. Navigators are sent it
    // and may return a replacement.
    nv_holder failed;            // (FADRL=(FC=)(FG=))
    nv_holder redirect_failures; // (FADRL=(TMP=))
    // preferred_index is how many preferred entries the current pass has looked at, rotation how
    // many it skips at the start; nric2a adds the two and wraps them into a position counted from
    // 1.
    size_t preferred_index = 0, rotation = 0, preferred_count = 0, community_count = 0, navigator_index = 0;
    // Each allows its kind of route once in a call: a second source route fails with 12198, a
    // second try of a lone address without a community with 12203.
    bool source_route_used = false, local_address_used = false;
    // Index of the last saved result, not a count: -1 means none.
    int result_count = -1;
    // 0 when NAVIGATION is switched on in the file. With several local communities nrimlc then
    // calls no address local, which leaves the choice to the interchanges and navigators.
    int local_navigation = 1;
    // Must change together with navigator.fd: nrignr sends on the connection without dialling when
    // this is true.
    bool navigator_connected = false;
    nri_connection navigator;
    nri_result results[5];
    std::string interchange_names[5];
    ~nri_routing() { nsdisc(&navigator); }
};

size_t nri_preferred_count(const nri_routing *r)
{
    return r->preferred_count;
}
size_t nri_rotation_offset(const nri_routing *r)
{
    return r->rotation;
}
bool nri_has_navigators(const nri_routing *r)
{
    return r->navigators.p != nullptr;
}

// Setting fd to -1 makes a second call do nothing, which matters because the routing record's
// destructor calls this on a connection that may already be closed.
void nsdisc(nri_connection *c, int)
{
    if (c->fd >= 0)
        net_tcp_close(c->fd);
    c->fd = -1;
}

namespace {

// The release callback given to the context's slot, through which the record is freed when the
// context goes.
void release_routing(void *p)
{
    delete static_cast<nri_routing *>(p);
}

// One packet of the connect-data exchange: a 4-byte tag, the length, the bytes.
bool exchange_send(int fd, const char *tag, const std::string &data)
{
    if (data.size() > NS_EXCHANGE_MAX)
        return false;
    std::string packet(tag, 4);
    // The length goes out least significant byte first: 300 bytes of data give 2C 01 00 00.
    for (int k = 0; k < 4; ++k)
        packet.push_back(static_cast<char>((data.size() >> (8 * k)) & 0xff));
    packet += data;
    return net_tcp_send(fd, packet.data(), packet.size()) == static_cast<long>(packet.size());
}

// Loops because a stream may deliver the bytes in pieces. A time-out, a poll error and a closed
// connection all give false; with n of 0 it succeeds without waiting.
bool exchange_receive_bytes(int fd, char *into, size_t n)
{
    while (n > 0) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, kCallTimeoutMs) <= 0)
            return false;
        const long got = net_tcp_recv(fd, into, n);
        if (got <= 0)
            return false;
        into += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

// A packet's tag and data; its length is checked before anything is allocated.
bool exchange_receive(int fd, std::string *tag, std::string *data)
{
    char head[8];
    if (!exchange_receive_bytes(fd, head, sizeof head))
        return false;
    size_t length = 0;
    // The cast to uint8_t comes before the widening: a byte such as 0x80 in a signed char would
    // otherwise set all the upper bits of the length.
    for (int k = 0; k < 4; ++k)
        length |= static_cast<size_t>(static_cast<uint8_t>(head[4 + k])) << (8 * k);
    if (length > NS_EXCHANGE_MAX)
        return false;
    tag->assign(head, 4);
    data->assign(length, '\0');
    return exchange_receive_bytes(fd, data->data(), length);
}

// The network services' call of the stand-in: a TCP connection to the address's HOST and PORT,
// with the connect-data exchange when the address asks for it.
int nscall(nri_connection *c, const nl_nv *address, const std::string &connect_data, nri_result *result)
{
    ++c->attempts;
    // Data left from an earlier attempt must not be taken for this one's: nricdt parses refused,
    // and nricall hands returned to its caller.
    c->refused.clear();
    c->returned.clear();
    const nl_nv *a = address;
    // The caller may pass the ADDRESS itself or a binding that contains one.
    if (strcasecmp(nlnvgtn(a), "ADDRESS") != 0)
        a = nlnvfbp(address, "ADDRESS");
    const char *host = a ? value(a, "HOST") : nullptr;
    const char *port = a ? value(a, "PORT") : nullptr;
    char *end = nullptr;
    const long number = port ? std::strtol(port, &end, 10) : -1;
    // The whole port text must be a number from 1 to 65535. "1521x" stops at the x and an empty
    // text gives 0, so both end as 12533; a missing port leaves end null.
    if (!host || !end || *end || number <= 0 || number > 65535) {
        result->ns_error = 12533;
        return -1;
    }
    int fd = -1;
    const int e = net_tcp_connect(host, static_cast<int>(number), kCallTimeoutMs, &fd);
    if (e != 0) {
        // The split matters to nricdt: a refused connection (12541) is tried again at the same
        // address, while a time-out (12535) and other failures (12560) move on at once.
        result->ns_error = e == ECONNREFUSED ? 12541 : e == ETIMEDOUT ? 12535 : 12560;
        return -1;
    }
    const char *exchange = a ? value(a, "CONNECT_EXCHANGE") : nullptr;
    if (exchange && strcasecmp(exchange, "ON") == 0) {
        std::string tag, data;
        if (!exchange_send(fd, "CNCT", connect_data) || !exchange_receive(fd, &tag, &data) ||
            (tag != "ACPT" && tag != "RFSE")) {
            net_tcp_close(fd);
            // A broken exchange gives 12537, which nricdt neither retries nor routes around: it
            // ends the call with 12206.
            result->ns_error = 12537;
            return -1;
        }
        if (tag == "RFSE") {
            net_tcp_close(fd);
            // Kept for nricdt, which parses it as an interchange's reason and passes it to
            // nricpgi. The socket is closed already, so only the text remains of the refusal.
            c->refused = data;
            result->ns_error = 12564;
            return -1;
        }
        c->returned = data;
    }
    // The connection held before is closed only now, when its replacement has been accepted.
    nsdisc(c);
    c->fd = fd;
    result->ns_error = 0;
    return 0;
}

// Returns -1 whatever the error, so that the functions here can note the number and stop in one
// statement.
int fail(nri_result *result, int32_t error)
{
    result->error = error;
    return -1;
}

std::string path_of(const char *prefix, const char *name)
{
    return std::string(prefix) + name;
}

// Only the presence of the element under FC counts; add_fc stores it with no value.
bool fc_holds(const nri_routing *r, const char *community)
{
    return nlnvfbp(r->failed.p, path_of("FC/", community).c_str()) != nullptr;
}

// Adding a name already there is a success and changes nothing, so FC never gets the same
// community twice from here.
int32_t add_fc(nri_routing *r, const char *community)
{
    if (fc_holds(r, community))
        return 0;
    return nlnvibb(nlnvfbp(r->failed.p, "FC"), parse(std::string("(") + community + "=)")) ? 12197 : 0;
}

// Puts a copy in the call, so the list the address came from stays whole. The old ADDRESS is
// deleted first, so the argument must not point into the call itself.
int32_t set_address(nl_nv *call, const nl_nv *address)
{
    nlnvdbp(call, "ADDRESS");
    nl_nv *copy = nlnvcpb(address);
    // An element that only contains an ADDRESS, such as a list entry under another name, is
    // reduced to that inner ADDRESS; without one the copy becomes null and the result is 12197.
    if (copy && strcasecmp(nlnvgtn(copy), "ADDRESS") != 0) {
        nl_nv *inner = nlnvcpb(nlnvfbp(copy, "ADDRESS"));
        nlnvdeb(copy);
        copy = inner;
    }
    return copy && nlnvibb(call, copy) == 0 ? 0 : 12197;
}

// Moves the first address of the local address list into the call: 1 done, 0 list empty.
int nriglp(nri_routing *r, nl_nv *call, nri_result *result)
{
    if (nlnvnnv(r->local_addresses.p) == 0)
        return 0;
    if (set_address(call, nlnvgin(r->local_addresses.p, 1)))
        return fail(result, 12197);
    nl_nv *rest = nlnvcrl("ADDRESS_LIST");
    // Elements count from 1, so the rebuilt list starts at the second one, the first having just
    // gone into the call.
    for (size_t k = 2; k <= nlnvnnv(r->local_addresses.p); ++k)
        nlnvibb(rest, nlnvcpb(nlnvgin(r->local_addresses.p, k)));
    r->local_addresses.reset(rest);
    return 1;
}

// 0 the community is local, 2 it is not (or failed: 12203 noted).
int nrimlc(nri_routing *r, const char *community, nri_result *result)
{
    // Without configured communities each community counts as local, and the FC record is not
    // looked at.
    if (!r->communities.p || r->community_count == 0)
        return 0;
    if (r->community_count > 1 && r->local_navigation == 0)
        return 2;
    for (size_t i = 1; i <= nlnvnnv(r->communities.p); ++i) {
        const char *own = value(nlnvgin(r->communities.p, i), "");
        const std::string name = own ? own : "";
        // A local community that was already tried is passed over. With a single one that settles
        // the answer; with several, another may still match.
        if (fc_holds(r, name.c_str())) {
            result->error = 12203;
            if (r->community_count == 1)
                return 2;
            continue;
        }
        if (name == community)
            return 0;
    }
    return 2;
}

nl_nv *address_list(nl_nv *description)
{
    return nlnvfbp(description, "ADDRESS_LIST");
}

// The local address of the description: 1 chosen, 2 none, -1 error.
int nrigla(nri_routing *r, nl_nv *description, nl_nv *call, nri_result *result)
{
    if (!nlnvfbp(r->failed.p, "FC"))
        return fail(result, 12197);
    if (const nl_nv *a = nlnvfbp(description, "ADDRESS")) {
        const char *community = value(a, "COMMUNITY");
        if (!community)
            return 2;
        const int m = nrimlc(r, community, result);
        if (m != 0)
            return m == 2 ? 2 : fail(result, 12197);
        if (set_address(call, a) || add_fc(r, community))
            return fail(result, 12197);
        return 1;
    }
    nl_nv *list = address_list(description);
    if (!list)
        return fail(result, 12197);
    bool chosen = false;
    for (size_t i = 1; i <= nlnvnnv(list);) {
        const nl_nv *a = nlnvgin(list, i);
        const char *community = value(a, "COMMUNITY");
        // An address without a community ends the scan; alone it is no local address but a direct
        // one, which nridst takes.
        if (!community)
            return chosen ? 1 : 2;
        if (nrimlc(r, community, result) != 0) {
            ++i;
            continue;
        }
        const std::string c = community;
        // The first match becomes the call's address. Further matches, such as one in a second
        // local community, are parked in local_addresses, where nriglp looks before the next
        // selection gets here.
        if (!chosen) {
            if (set_address(call, a))
                return fail(result, 12197);
            chosen = true;
        } else if (nlnvibb(r->local_addresses.p, nlnvcpb(a))) {
            return fail(result, 12197);
        }
        add_fc(r, c.c_str());
        // Remove child i: rebuild without it.
        nl_nv *rest = nlnvcrl("ADDRESS_LIST");
        // The loop index is not advanced after a removal: the next child has moved to position i.
        // Deleting ADDRESS_LIST also frees the tree that list pointed to, so list must move to the
        // rebuilt one.
        for (size_t k = 1; k <= nlnvnnv(list); ++k)
            if (k != i)
                nlnvibb(rest, nlnvcpb(nlnvgin(list, k)));
        nlnvdbp(description, "ADDRESS_LIST");
        nlnvibb(description, rest);
        list = rest;
    }
    return chosen ? 1 : 2;
}

// 1 a direct address was chosen, 0 destination communities made, -1 error.
int nridst(nri_routing *r, nl_nv *description, nl_nv *call, nv_holder *destinations, nri_result *result)
{
    if (const nl_nv *a = nlnvfbp(description, "ADDRESS")) {
        const char *community = value(a, "COMMUNITY");
        if (!community) {
            // The lone address stays in the description after a failed try, so without this flag
            // it would be chosen again on the next route.
            if (r->local_address_used)
                return fail(result, 12203);
            r->local_address_used = true;
            return set_address(call, a) ? fail(result, 12197) : 1;
        }
        if (fc_holds(r, community))
            return fail(result, 12203);
        destinations->reset(parse(std::string("(DCNMES=(COMMUNITY=") + community + "))"));
        return destinations->p ? 0 : fail(result, 12197);
    }
    nl_nv *list = address_list(description);
    if (!list)
        return fail(result, 12196);
    // nricdt takes each failed direct address out of the list, so an empty list means that all of
    // them were tried.
    if (nlnvnnv(list) == 0)
        return fail(result, 12203);
    if (!value(nlnvgin(list, 1), "COMMUNITY")) {
        r->local_address_used = true;
        return set_address(call, nlnvgin(list, 1)) ? fail(result, 12197) : 1;
    }
    destinations->reset(nlnvcrl("DCNMES"));
    // From last to first, so DCNMES has the reverse order of the address list. The unsigned index
    // ends the loop at 0, and i starts at 1 or more because an empty list was turned away above.
    for (size_t i = nlnvnnv(list); i >= 1; --i) {
        const char *community = value(nlnvgin(list, i), "COMMUNITY");
        // A list that starts with a community must have one on each address; a mixed one fails
        // with 12219.
        if (!community)
            return fail(result, 12219);
        // Communities already recorded as failed are left out of the request. When none remains
        // there is nowhere left to go, hence 12203.
        if (!fc_holds(r, community))
            nlnvibb(destinations->p, parse(std::string("(COMMUNITY=") + community + ")"));
    }
    return nlnvnnv(destinations->p) ? 0 : fail(result, 12203);
}

// A source route: the hop's address. 1 the last hop, 0 an intermediate one.
int nridsr(nri_routing *r, nl_nv *description, nl_nv *call, nri_result *result)
{
    if (r->source_route_used)
        return fail(result, 12198);
    r->source_route_used = true;
    const char *hops = value(description, "HOP_COUNT");
    // HOP_COUNT is the number of hops already behind, and none means 0. With three elements and
    // HOP_COUNT=2 the third is called and 1 returned, as 2 + 1 is the length of the path; with
    // HOP_COUNT=0 the first is called and 0 returned.
    const size_t hop = hops ? std::strtoul(hops, nullptr, 0) : 0;
    const nl_nv *path = nlnvfbp(description, "PATH_LIST");
    const nl_nv *element = nlnvgin(path, hop + 1);
    if (!element || set_address(call, element))
        return fail(result, 12197);
    return hop + 1 == nlnvnnv(path) ? 1 : 0;
}

// Tries the sources of a route in a fixed order: source route, pending redirect, parked local
// addresses, a local address, a direct one, preferred interchanges, navigators. 1 means the
// address is the destination's own, 0 that it is an interchange or hop on the way, -1 stop. nricdt
// handles a failed call differently for 1 and 0.
int nric2a(nl_global *global, nri_routing *r, nl_nv *description, nl_nv *call, nri_result *result)
{
    if (!r)
        return fail(result, 12209);
    if (nlnvfbp(description, "PATH_LIST"))
        return nridsr(r, description, call, result);
    if (const nl_nv *a = nlnvfbp(r->redirect.p, "ADDRESS")) {
        if (set_address(call, a))
            return fail(result, 12197);
        // A redirect is used once. Left in place, it would be chosen again on each later route and
        // hide the other sources.
        nlnvdbp(r->redirect.p, "ADDRESS");
        return 0;
    }
    // 0 means that the parked list is empty and the search goes on; 1 and -1 are both final.
    if (const int local = nriglp(r, call, result))
        return local;
    int outcome = nrigla(r, description, call, result);
    if (outcome != 2)
        return outcome;
    nv_holder destinations;
    outcome = nridst(r, description, call, &destinations, result);
    if (outcome != 0)
        return outcome;
    if (r->preferred_count > 0 && r->preferred_index < r->preferred_count) {
        const nl_nv *fg = nlnvfbp(r->failed.p, "FG");
        if (!fg)
            return fail(result, 12202);
        while (r->preferred_index < r->preferred_count) {
            ++r->preferred_index;
            // With a rotation of 2 and three entries, index 1 gives position 3, index 2 gives 4
            // and wraps to 1, and index 3 gives 2: each entry once, starting after the rotation.
            size_t position = r->rotation + r->preferred_index;
            if (position > r->preferred_count)
                position -= r->preferred_count;
            const nl_nv *a = nlnvgin(r->preferred.p, position);
            const char *name = value(a, "CMANAGER_NAME");
            if (!name)
                return fail(result, 12202);
            const char *recorded = value(fg, (std::string(name) + "/C").c_str());
            const char *own = value(a, "COMMUNITY");
            // An entry is skipped when FG says that this interchange already failed in the same
            // community; its entry in another community may still be tried.
            if (recorded && own && std::strcmp(recorded, own) == 0)
                continue;
            return set_address(call, a) ? fail(result, 12197) : 0;
        }
    }
    // Reached when the preferred entries are used up. Without any preferred entry the request
    // below is made even if no navigators are configured, and then fails with 12211.
    if (r->preferred_count > 0 && !r->navigators.p)
        return fail(result, 12198);
    nl_nv *answer = nullptr;
    if (int32_t e = nrigrt(global, result, 20, r->communities.p, destinations.p, nullptr, nullptr, r->failed.p, &answer))
        return fail(result, e);
    nv_holder rte(answer);
    const nl_nv *fadrl = nlnvfbp(rte.p, "FADRL");
    if (!fadrl)
        return fail(result, 12199);
    // The navigator's failure record replaces the local one, errors included, so it is stored
    // before ERROR is looked at. It has to be a copy, since the reply is freed on return.
    r->failed.reset(nlnvcpb(fadrl));
    if (nlnvfbp(rte.p, "ERROR"))
        return fail(result, 12198);
    const nl_nv *hop = nlnvgin(nlnvfbp(rte.p, "HOPS"), 1);
    const nl_nv *gadr = hop ? nlnvfbp(hop, "GADR") : nullptr;
    if (!gadr)
        return fail(result, 12199);
    // GADR is either an address to call or a plain word. NONE sends the choice back to nrigla,
    // which now works with the record just received; finding nothing local then is an error, not a
    // reason to ask again.
    if (!nlnvisa(gadr)) {
        if (strcasecmp(value(hop, "GADR"), "NONE") != 0)
            return fail(result, 12199);
        const int local = nrigla(r, description, call, result);
        return local == 2 ? fail(result, 12199) : local;
    }
    const nl_nv *address = nlnvfbp(gadr, "ADDRESS");
    if (!address)
        return fail(result, 12199);
    return set_address(call, address) ? fail(result, 12197) : 0;
}

// Takes out of FC the communities in which interchanges have failed. The failure is put down to
// the interchange, and its community can be tried again through another one.
void nrifcd(nri_routing *r)
{
    const nl_nv *fg = nlnvfbp(r->failed.p, "FG");
    for (size_t i = 1; i <= nlnvnnv(fg); ++i)
        if (const char *c = value(nlnvgin(fg, i), "C"))
            nlnvdbp(nlnvfbp(r->failed.p, "FC"), c);
}

// Records the interchange just called as failed and asks for another route. For interchange GW1 in
// community C1 the record is (GW1=(T=0)(C=C1)), which nric2a later finds under the path GW1/C.
int nricfg(nri_routing *r, nl_nv *call, nri_result *result)
{
    const nl_nv *a = nlnvfbp(call, "ADDRESS");
    const char *name = value(a, "CMANAGER_NAME");
    const char *community = value(a, "COMMUNITY");
    nl_nv *fg = nlnvfbp(r->failed.p, "FG");
    if (!name || !community || !fg || !nlnvfbp(r->failed.p, "FC"))
        return fail(result, 12202);
    const char *recorded = value(fg, (std::string(name) + "/C").c_str());
    // The same interchange failing twice in one community would mean that the selection goes in
    // circles, so the call stops with 12218.
    if (recorded && std::strcmp(recorded, community) == 0)
        return fail(result, 12218);
    if (nlnvibb(fg, parse(std::string("(") + name + "=(T=0)(C=" + community + "))")))
        return fail(result, 12197);
    nlnvdbp(call, "ADDRESS");
    nrifcd(r);
    return 2;
}

// Pushes a result on the saved descriptors (at most five kept), with the interchange that gave
// it when there is one.
void save_result(nri_routing *r, const nri_result &result, const char *interchange)
{
    // From the sixth result on, the last slot is overwritten: result_count is 4, 5 is cut back to
    // 4, and so the first four and the latest remain.
    const int slot = r->result_count + 1 > 4 ? 4 : r->result_count + 1;
    r->results[slot] = result;
    r->interchange_names[slot] = interchange ? std::string(interchange).substr(0, 64) : std::string();
    r->result_count = slot;
}

} // namespace

bool nsexchange_read(int fd, std::string *connect_data)
{
    std::string tag;
    return exchange_receive(fd, &tag, connect_data) && tag == "CNCT";
}

bool nsexchange_answer(int fd, bool accept, const std::string &data)
{
    return exchange_send(fd, accept ? "ACPT" : "RFSE", data);
}

void nricie(nl_global *global, const nri_routing *r, const nri_result *)
{
    // result_count is the last index used, so the loop includes it; -1 prints nothing.
    for (int i = 0; i <= r->result_count && i < 5; ++i) {
        const nri_result &e = r->results[i];
        nldtr1(global, "nricie", NLDT_ERROR, NLDT_ROUTES, "result %d: error %d, network error %d, codes %d %d%s%s\n",
               i + 1, e.error, e.ns_error, e.code16, e.code20, r->interchange_names[i].empty() ? "" : ", from ",
               r->interchange_names[i].c_str());
    }
}

// Maps the refusal's word to an error number, saves it for the trace, takes over the interchange's
// failure record and then decides by the number.
int nricpgi(nri_routing *r, nl_nv *call, nl_nv *description, const nl_nv *refusal, nri_result *result)
{
    const nl_nv *gway = nlnvfbp(refusal, "GWAY");
    // The refusal may also come without a surrounding DESCRIPTION, with GWAY as its outermost
    // element.
    if (!gway && strcasecmp(nlnvgtn(refusal), "GWAY") == 0)
        gway = refusal;
    const char *word = value(gway, "ERROR");
    if (!word)
        return fail(result, 12204);
    const char *refuser = value(gway, "CMANAGER_NAME");
    struct known {
        const char *word;
        int32_t error;
    };
    static const known kWords[] = {{"NOROUTE", 12198}, {"REDFAIL", 12235}, {"NOCONN", 12231},
                                   {"NETWORK", 12230}, {"ACPTFAIL", 12233}, {"SHUTDOWN", 12230}};
    // Stands for any word the table does not know. The branch for it below looks for a RED element
    // with the place to go instead.
    int32_t error = 12234;
    for (const known &k : kWords)
        if (strcasecmp(word, k.word) == 0)
            error = k.error;
    char *end = nullptr;
    // A word that begins with a positive number is none of the interchange's words, and the
    // refusal is rejected as a whole.
    if (std::strtol(word, &end, 10) > 0)
        return fail(result, 12204);
    if (const char *stack = value(gway, "ERROR_STACK")) {
        int32_t n[4] = {};
        // Only a stack of four numbers counts. Its first number then replaces the one derived from
        // the word, so it also decides the branch taken below.
        if (std::sscanf(stack, "%d,%d,%d,%d", &n[0], &n[1], &n[2], &n[3]) == 4) {
            result->error = n[0];
            result->ns_error = n[1];
            result->code16 = n[2];
            result->code20 = n[3];
            error = n[0];
        }
    }
    result->error = error;
    save_result(r, *result, refuser);
    // nric2a advanced preferred_index when it chose this interchange. Stepping back makes the next
    // selection look at the same entry again, where the failure record decides whether it is
    // skipped.
    const auto undo_try = [r] {
        if (r->preferred_index > 0)
            --r->preferred_index;
    };
    const nl_nv *fadrl = nlnvfbp(gway, "FADRL");
    // Without a failure record of its own the interchange is treated like one that could not be
    // reached, and nricfg writes the record. The entry looked at again is then skipped, as its
    // name and community now match.
    if (!fadrl) {
        undo_try();
        return nricfg(r, call, result);
    }
    r->failed.reset(nlnvcpb(fadrl));
    switch (error) {
    case 12230:
        nlnvdbp(call, "ADDRESS");
        undo_try();
        return 2;
    case 12234: {
        const nl_nv *red = nlnvfbp(gway, "RED");
        // Error 12234 is already in the result, so the call stops with it.
        if (!red)
            return -1;
        if (const nl_nv *address = nlnvfbp(red, "ADDRESS")) {
            // nric2a takes this address before parked, local or preferred ones on the next route.
            if (set_address(r->redirect.p, address))
                return fail(result, 12197);
            // The interchange named by the redirect is tried first next time round.
            for (size_t i = 1; refuser && i <= r->preferred_count; ++i) {
                const char *name = value(nlnvgin(r->preferred.p, i), "CMANAGER_NAME");
                if (name && strcasecmp(name, value(address, "CMANAGER_NAME") ? value(address, "CMANAGER_NAME") : "") == 0)
                    r->rotation = i - 1;
            }
            const char *community = value(description, "ADDRESS/COMMUNITY");
            if (community && refuser) {
                const std::string record =
                    std::string("(FADR=(COMMUNITY=") + community + ")(CMANAGER_NAME=" + refuser + "))";
                const std::string have = render(r->redirect_failures.p);
                if (have.find(record) == std::string::npos)
                    nlnvibp(r->redirect_failures.p, "TMP", parse(record));
            }
            nlnvdbp(call, "ADDRESS");
            return 2;
        }
        if (strcasecmp(nlnvgta(red) ? nlnvgta(red) : "", "NONE") == 0) {
            if (nrigla(r, description, call, result) != 1)
                return fail(result, 12199);
            nlnvdbp(call, "ADDRESS");
            return 2;
        }
        undo_try();
        return nricfg(r, call, result);
    }
    // The route behind this interchange failed, so another is selected using the failure record it
    // sent. 12229 has no word in the table and can come only from an error stack.
    case 12229:
    case 12231:
    case 12233:
    case 12235:
        nlnvdbp(call, "ADDRESS");
        return 2;
    // Numbers without a branch stop the call; NOROUTE (12198) is one of them.
    default:
        return -1;
    }
}

namespace {

// One call with its retries: 0 connected, 2 route again, -1 stop.
int nricdt(nl_global *global, nri_routing *r, nl_nv *description, nri_connection *c, nl_nv *call, int outcome,
           nri_result *result)
{
    std::string address = render(nlnvfbp(call, "ADDRESS"));
    // CMANAGER_NAME is only a label for the bookkeeping here, so the address is dialled without
    // it. The call binding keeps it, because nricfg needs the name when the attempt fails.
    nri_strip_cmanager_names(&address);
    const std::string connect_data = render(description);
    nldtr1(global, "nricdt", NLDT_INFO, NLDT_ROUTES, "Calling with outgoing connect data %s\n", connect_data.c_str());
    nv_holder stripped(parse(address));
    if (!stripped.p)
        return fail(result, 12197);
    int tries = 0;
    for (;;) {
        if (nscall(c, stripped.p, connect_data, result) == 0)
            return 0;
        ++tries;
        const int32_t e = result->ns_error;
        if (e == 12564) {
            // Refused with data: an interchange says why, and where to go instead.
            nv_holder refusal(parse(c->refused));
            if (!refusal.p)
                return fail(result, 12204);
            const int answer = nricpgi(r, call, description, refusal.p, result);
            if (result->error != 12204)
                nldtr1(global, "nricdt", NLDT_INFO, NLDT_ROUTES, "refused with %s\n", c->refused.c_str());
            return answer;
        }
        // Three classes of failure. These are tried up to three times in all at the same address;
        // 12533, 12535, 12550 and 12560 give it up after one try; anything else, such as 12537,
        // ends the whole call.
        const bool retried = e == 12538 || e == 12540 || e == 12543 || e == 12549 || e == 12541 || e == 12557 ||
                             e == 12558 || e == 12565;
        if (retried && tries < 3)
            continue;
        if (!retried && e != 12533 && e != 12535 && e != 12550 && e != 12560)
            return fail(result, 12206);
        break;
    }
    // An interchange that cannot be reached is recorded as failed and routed around. Only a failed
    // direct address goes on below.
    if (outcome != 1)
        return nricfg(r, call, result);
    result->error = nri_call_error_code(result->ns_error);
    save_result(r, *result, nullptr);
    nl_nv *list = address_list(description);
    // A single address has no successor, so the call stops with the translated error set above.
    if (!list)
        return -1;
    // The address just tried leaves the list, so that the next route takes the next one.
    const std::string used = render(nlnvfbp(call, "ADDRESS"));
    nl_nv *rest = nlnvcrl("ADDRESS_LIST");
    bool removed = false;
    for (size_t k = 1; k <= nlnvnnv(list); ++k) {
        const nl_nv *a = nlnvgin(list, k);
        // Compared by rendered text, since the call holds a copy of the element. Only the first
        // match goes: an address listed twice gets a second turn.
        if (!removed && render(a) == used) {
            removed = true;
            continue;
        }
        nlnvibb(rest, nlnvcpb(a));
    }
    nlnvdbp(description, "ADDRESS_LIST");
    nlnvibb(description, rest);
    nlnvdbp(call, "ADDRESS");
    // The failure is already among the saved results; the next route starts without it.
    result->error = 0;
    return removed ? 2 : fail(result, 12203);
}

// A variable set to an empty text counts as not set. With neither of them the path is empty, which
// the caller reports as a missing file (111).
std::string admin_path(const char *file)
{
    if (const char *admin = std::getenv("KUB_ADMIN"); admin && *admin)
        return std::string(admin) + "/" + file;
    if (const char *home = std::getenv("QUENDAL_HOME"); home && *home)
        return std::string(home) + "/NETWORK/admin/" + file;
    return std::string();
}

int32_t nri_open_parameter_file(const char *file, nl_params **table)
{
    *table = nullptr;
    const std::string path = admin_path(file);
    if (path.empty())
        return 111;
    const int32_t e = nlpains(path.c_str(), table);
    return e == 1 ? 111 : 0;
}

// Null both for a parameter that is absent and for a lookup that fails.
const char *param(const nl_params *table, const char *name)
{
    const char *v = nullptr;
    return nlpagsp(table, name, std::strlen(name), &v) == 0 ? v : nullptr;
}

// The fallback applies only to a missing value. A value that is present but none of the four
// words, for instance "enabled", is false even where the fallback is true.
bool boolean(const char *v, bool fallback)
{
    if (!v)
        return fallback;
    return strcasecmp(v, "on") == 0 || strcasecmp(v, "yes") == 0 || strcasecmp(v, "true") == 0 ||
           std::strcmp(v, "1") == 0;
}

} // namespace

nri_routing *nri_routing_data(nl_global *global)
{
    return static_cast<nri_routing *>(nl_slot_get(global, NL_SLOT_ROUTING));
}

// Accepts a parameter written as a full list or as one bare element, which it wraps:
// (CMANAGER=...) becomes (CMANAGER_LIST=(CMANAGER=...)). When the name fits neither, -1 is
// returned and the binding stays with the caller, unchanged.
int32_t nri_normalise_list(nl_global *, int, nl_nv **binding, const char *list_path, const char *element,
                           const char *empty_list)
{
    const std::string path = list_path;
    const size_t slash = path.find('/');
    const std::string list_name = path.substr(0, slash);
    if (strcasecmp(nlnvgtn(*binding), list_name.c_str()) == 0 && nlnvfbp(*binding, element))
        return 0;
    if (strcasecmp(nlnvgtn(*binding), element) != 0)
        return -1;
    nl_nv *list = parse(empty_list);
    if (!list || nlnvibb(list, *binding)) {
        nlnvdeb(list);
        *binding = nullptr;
        return -1;
    }
    *binding = list;
    return 0;
}

// Fills the record in the context's slot, so that must exist first. Navigators and preferred
// interchanges are optional; local communities are needed as soon as either is present.
int32_t nri_read_navigator_table(nl_global *global, const nl_params *table)
{
    nri_routing *r = nri_routing_data(global);
    if (!r)
        return 12209;
    // Navigators.
    if (const char *text = param(table, "PREFERRED_NAVIGATORS")) {
        // A list made from the interchange file is extended, not replaced. It is out of the record
        // while being built, so an error return below frees it and leaves the record without
        // navigators.
        nl_nv *list = r->navigators.p ? r->navigators.release() : parse("(NAVIGATOR_LIST=)");
        nv_holder keep(list);
        // "localnav" names no address itself: they come from NAVIGATOR_ADDRESSES, as one ADDRESS
        // or as a list that is not empty.
        if (strcasecmp(text, "localnav") == 0) {
            const char *own = param(table, "NAVIGATOR_ADDRESSES");
            nv_holder addresses(own ? parse(own) : nullptr);
            if (!addresses.p)
                return 12210;
            if (strcasecmp(nlnvgtn(addresses.p), "ADDRESS") == 0) {
                nlnvibb(list, addresses.release());
            } else if (strcasecmp(nlnvgtn(addresses.p), "ADDRESS_LIST") == 0 && nlnvnnv(addresses.p) > 0) {
                for (size_t i = 1; i <= nlnvnnv(addresses.p); ++i)
                    nlnvibb(list, nlnvcpb(nlnvgin(addresses.p, i)));
            } else {
                return 12210;
            }
        } else {
            nl_nv *given = parse(text);
            if (!given || nri_normalise_list(global, 0, &given, "NAVIGATOR_LIST/ADDRESS", "ADDRESS",
                                             "(NAVIGATOR_LIST=)") != 0) {
                nlnvdeb(given);
                return 12215;
            }
            nv_holder g(given);
            for (size_t i = 1; i <= nlnvnnv(given); ++i)
                nlnvibb(list, nlnvcpb(nlnvgin(given, i)));
        }
        r->navigators.reset(keep.release());
    }
    // Preferred interchanges.
    if (const char *text = param(table, "PREFERRED_CMANAGERS")) {
        nl_nv *given = parse(text);
        if (!given || nri_normalise_list(global, 0, &given, "CMANAGER_LIST/CMANAGER", "CMANAGER",
                                         "(CMANAGER_LIST=)") != 0) {
            nlnvdeb(given);
            return 12216;
        }
        nv_holder g(given);
        for (size_t i = 1; i <= nlnvnnv(given); ++i) {
            const nl_nv *m = nlnvgin(given, i);
            const char *name = value(m, "CMANAGER_NAME");
            if (!name)
                return 12212;
            const nl_nv *addresses = nlnvfbp(m, "ADDRESS_LIST");
            const nl_nv *one = nlnvfbp(m, "ADDRESS");
            if (!addresses && !one)
                return 12213;
            const size_t count = addresses ? nlnvnnv(addresses) : 1;
            // Each address becomes an entry of its own with the interchange's name added. Two
            // interchanges with two and one addresses give three entries, the first two under the
            // same name.
            for (size_t k = 1; k <= count; ++k) {
                nl_nv *copy = nlnvcpb(addresses ? nlnvgin(addresses, k) : one);
                if (!copy)
                    return 12197;
                // An address given as a plain value takes no name: that copy is freed here,
                // a named one belongs to the preferred list (which frees it on failure too).
                if (nlnvibb(copy, parse(std::string("(CMANAGER_NAME=") + name + ")")) != 0) {
                    nlnvdeb(copy);
                    return 12197;
                }
                if (nlnvibb(r->preferred.p, copy))
                    return 12197;
            }
        }
        r->preferred_count = nlnvnnv(r->preferred.p);
        if (!boolean(param(table, "DISABLE_CLIENT_SIDE_LOAD_BALANCING"), false)) {
            r->flags &= ~1u;
            const char *pid = param(table, "CLIENT_PROCESS_ID");
            // Client processes start at different entries and so spread their calls. With process
            // id 1234 and three entries the rotation is 1, and the first entry tried is the
            // second.
            const unsigned long seed = pid ? std::strtoul(pid, nullptr, 10) : static_cast<unsigned long>(getpid());
            r->rotation = r->preferred_count ? seed % r->preferred_count : 0;
        } else {
            r->flags |= 1;
        }
    }
    // Local communities.
    const char *text = param(table, "LOCAL_COMMUNITIES");
    // 12208 says that nothing is configured, which nricall accepts; 12214 says that interchanges
    // or navigators are given without the communities needed to use them.
    if (!text)
        return r->navigators.p || r->preferred_count ? 12214 : 12208;
    nl_nv *given = parse(text);
    if (!given || nri_normalise_list(global, 0, &given, "COMMUNITY_LIST/COMMUNITY", "COMMUNITY",
                                     "(COMMUNITY_LIST=)") != 0) {
        nlnvdeb(given);
        return 12214;
    }
    r->communities.reset(given);
    r->community_count = nlnvnnv(given);
    // The failure record carries the local communities as well. An older copy is removed first, so
    // that reading a table again does not leave two.
    nlnvdbp(r->failed.p, "COMMUNITY_LIST");
    nlnvibb(r->failed.p, nlnvcpb(given));
    r->local_navigation = boolean(param(table, "NAVIGATION"), false) ? 0 : 1;
    return 0;
}

// Does nothing when the context already has its routing data. The record is put in its slot before
// the file is read, since nri_read_navigator_table looks it up there.
int32_t nrigbni(nl_global *global, const char *file, size_t length, bool with_interchange)
{
    if (!global)
        return 12209;
    if (nri_routing_data(global))
        return 0;
    auto r = std::unique_ptr<nri_routing>(new (std::nothrow) nri_routing);
    if (!r)
        return 12200;
    r->redirect_failures.reset(parse("(FADRL=(TMP=))"));
    r->local_addresses.reset(parse("(ADDRESS_LIST=)"));
    r->redirect.reset(parse("(DESCRIPTION=)"));
    r->failed.reset(parse("(FADRL=(FC=)(FG=))"));
    r->preferred.reset(parse("(ADDRESS_LIST=)"));
    // The rest of the code uses these five trees without testing for null, so the record is not
    // installed unless all of them were made.
    if (!r->redirect_failures.p || !r->local_addresses.p || !r->redirect.p || !r->failed.p || !r->preferred.p)
        return 12197;
    nl_slot_set(global, NL_SLOT_ROUTING, r.release(), release_routing);
    nri_routing *routing = nri_routing_data(global);
    if (with_interchange) {
        nl_params *table = nullptr;
        // The interchange file is optional: without it, or without a name in it, the navigators
        // come from the navigator file alone.
        if (nri_open_parameter_file("intchg.zqn", &table) == 0) {
            const char *name = param(table, "CMANAGER_NAME");
            if (boolean(param(table, "USE_IPC"), true) && name) {
                // The key is the interchange's name with _NAV added: GW1 gives KEY=GW1_NAV.
                routing->navigators.reset(
                    parse(std::string("(NAVIGATOR_LIST=(ADDRESS=(PROTOCOL=IPC)(KEY=") + name + "_NAV)))"));
            }
            nlpatrm(table);
        }
    }
    nl_params *table = nullptr;
    const std::string name(file, length);
    // The record stays in place with its empty lists, so nricall can still connect descriptors
    // whose address needs no route.
    if (nri_open_parameter_file(name.c_str(), &table) != 0)
        return 12208;
    const int32_t e = nri_read_navigator_table(global, table);
    nlpatrm(table);
    // After these errors the lists may be half filled, so the record is removed. 12208 and 12214
    // keep it.
    if (e == 12197 || e == 12210 || e == 12212 || e == 12213 || e == 12215 || e == 12216 || e == 12200)
        nrigbd(global);
    return e;
}

int32_t nrigbi(nl_global *global)
{
    return nrigbni(global, "kubnav.zqn", 10, true);
}

void nrigbd(nl_global *global)
{
    delete nri_routing_data(global);
    // With the slot empty, the next nrigbni builds the record afresh instead of returning early.
    nl_slot_set(global, NL_SLOT_ROUTING, nullptr, nullptr);
}

// Drops just the navigator connection; the next navigator request dials again.
void nrigbcc(nl_global *global)
{
    if (nri_routing *r = nri_routing_data(global)) {
        nsdisc(&r->navigator);
        r->navigator_connected = false;
    }
}

int32_t nri_call_error_code(int32_t e)
{
    switch (e) {
    case 12533: return 12221;
    case 12538: return 12222;
    case 12540: return 12223;
    case 12541: return 12224;
    case 12543: return 12225;
    case 12549: return 12226;
    case 12550: return 12227;
    case 12557: return 12228;
    case 12558: return 12236;
    // Takes in the codes that have no number of their own, among them 12535, 12560 and 12565,
    // which nricdt does pass here.
    default: return 12203;
    }
}

void nri_strip_cmanager_names(std::string *address)
{
    // Turns (ADDRESS=(CMANAGER_NAME=GW1)(HOST=h)) into (ADDRESS=(HOST=h)). Each pass erases at
    // least the text it found, so the loop ends; an element without a closing parenthesis is cut
    // to the end of the text.
    for (size_t at; (at = address->find("(CMANAGER_NAME")) != std::string::npos;) {
        const size_t close = address->find(')', at);
        address->erase(at, close == std::string::npos ? std::string::npos : close - at + 1);
    }
}

// Repeats nric2a (choose an address) and nricdt (call it) until connected, stopped or out of
// routes. What a failed attempt teaches passes between the two in the routing record and in the
// description, from which used addresses disappear.
int nricall(nl_global *global, nri_connection *connection, std::string *descriptor, size_t size,
            std::string *returned, size_t returned_size, nri_result *given)
{
    nri_result *result = given ? given : &connection->result;
    *result = {};
    if (!nri_routing_data(global)) {
        const int32_t e = nrigbi(global);
        // 12208 and 12211 mean only that there is no routing configuration; direct addresses still
        // work, so the call goes on.
        if (e != 0 && e != 12208 && e != 12211) {
            nldtr1(global, "nricall", NLDT_ERROR, NLDT_ROUTES, "Route global or NPD global not properly initialized\n");
            return fail(result, e);
        }
    }
    nri_routing *r = nri_routing_data(global);
    if (!r)
        return fail(result, 12209);
    r->result_count = -1;
    if (r->preferred_count && !(r->flags & 1)) {
        // The next call starts after the last entry used: with a rotation of 1, an index of 2 and
        // three entries, the new rotation is 0 and position 1 comes first.
        r->rotation = (r->rotation + r->preferred_index) % r->preferred_count;
        r->preferred_index = 0;
    }
    nv_holder description(parse(*descriptor));
    int outcome = -1;
    if (!description.p) {
        fail(result, 12196);
    } else {
        if (strcasecmp(nlnvgtn(description.p), "DESCRIPTION") != 0) {
            nl_nv *wrapped = nlnvcrl("DESCRIPTION");
            // The holder gives the binding up before the wrapper takes it as a child; otherwise
            // the reset below would free it a second time.
            nlnvibb(wrapped, description.release());
            description.reset(wrapped);
        }
        bool give_back = false;
        if (const nl_nv *fadrl = nlnvfbp(description.p, "FADRL"); fadrl && nlnvfbp(fadrl, "COMMUNITY_LIST")) {
            // A descriptor that brings its own failure record starts with what is already known to
            // fail. The record is taken out of the description, which is sent as connect data, and
            // the updated one is put back for the caller after a successful call.
            r->failed.reset(nlnvcpb(fadrl));
            nlnvdbp(description.p, "FADRL");
            give_back = true;
        }
        nv_holder call(nlnvcrl("DESCRIPTION"));
        for (int routes = 0; routes < kMaxRoutes; ++routes) {
            const int selected = nric2a(global, r, description.p, call.p, result);
            if (selected < 0) {
                nricie(global, r, result);
                break;
            }
            outcome = nricdt(global, r, description.p, connection, call.p, selected, result);
            if (outcome == 0 || outcome == -1)
                break;
            // "Route again" counts as a failure until a later route connects, so running out of
            // routes also ends in -1.
            outcome = -1;
        }
        // The data the peer accepted the call with go to the caller, whole or not at all.
        if (outcome == 0 && returned) {
            // Data too long for the caller turn the established call into a failure. The
            // connection is closed, so an error return leaves no open socket behind.
            if (connection->returned.size() > returned_size) {
                returned->clear();
                fail(result, 12201);
                nsdisc(connection, 4);
                outcome = -1;
            } else {
                *returned = connection->returned;
            }
        }
        if (outcome == 0 && give_back) {
            nlnvibb(description.p, nlnvcpb(r->failed.p));
            const std::string text = render(description.p);
            // The descriptor with its failure record may be longer than the one passed in; one
            // that exceeds the caller's size is not cut but fails the call, and the caller's text
            // stays as it was.
            if (text.size() > size) {
                fail(result, 12201);
                nsdisc(connection, 4);
                outcome = -1;
            } else {
                *descriptor = text;
            }
        }
    }
    // Every call ends with the per-call state reset.
    r->source_route_used = false;
    r->local_address_used = false;
    // The next call starts without failures, but with the local communities in the record, as
    // nri_read_navigator_table left it.
    r->failed.reset(parse("(FADRL=(FC=)(FG=))"));
    if (r->communities.p)
        nlnvibb(r->failed.p, nlnvcpb(r->communities.p));
    r->local_addresses.reset(parse("(ADDRESS_LIST=)"));
    if (outcome == 0)
        result->error = 0;
    // A -1 always comes with an error number: 12203 fills in where none was set, for instance
    // after the last permitted route.
    return outcome == 0 ? 0 : (result->error == 0 ? fail(result, 12203) : -1);
}

// ---- navigator requests ----

namespace {

// Sets ns_error on each failure. nrignr depends on that: a code means that the connection broke
// and is worth one new try, 0 that the frame itself was unacceptable.
bool receive(nri_connection *c, uint8_t *bytes, size_t n)
{
    while (n > 0) {
        pollfd p{c->fd, POLLIN, 0};
        if (poll(&p, 1, kFrameTimeoutMs) <= 0) {
            c->result.ns_error = 12535;
            return false;
        }
        const long got = net_tcp_recv(c->fd, bytes, n);
        if (got <= 0) {
            c->result.ns_error = 12537;
            return false;
        }
        bytes += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

bool send(nri_connection *c, const void *bytes, size_t n)
{
    // An empty frame body needs no call to the socket and counts as sent.
    if (n == 0)
        return true;
    if (net_tcp_send(c->fd, bytes, n) != static_cast<long>(n)) {
        c->result.ns_error = 12547;
        return false;
    }
    return true;
}

// 2048 becomes 00 08; get16 reads it back the same way on any machine.
void put16(uint8_t *out, uint16_t v)
{
    out[0] = static_cast<uint8_t>(v);
    out[1] = static_cast<uint8_t>(v >> 8);
}

uint16_t get16(const uint8_t *in)
{
    return static_cast<uint16_t>(in[0] | (in[1] << 8));
}

// Connects to the first navigator in list order that accepts. Addresses whose text is longer than
// 512 bytes are passed over, and the last failure is kept in navigator.result for nrignr to
// report.
int32_t nrigcn(nri_routing *r)
{
    for (size_t i = 1; i <= nlnvnnv(r->navigators.p); ++i) {
        const nl_nv *a = nlnvgin(r->navigators.p, i);
        if (render(a).size() > 512)
            continue;
        nri_result result;
        if (nscall(&r->navigator, a, std::string(), &result) == 0) {
            r->navigator_connected = true;
            r->navigator_index = i;
            r->navigator.result = {};
            return 0;
        }
        r->navigator.result = result;
    }
    return -1;
}

// One request and its reply, over a connection that stays open between requests. The caller frees
// the reply.
int32_t nrignr(nl_global *global, uint8_t type, const std::string &text, nl_nv **reply, nri_result *result)
{
    nri_routing *r = nri_routing_data(global);
    if (!r || !r->navigators.p)
        return 12211;
    *result = {};
    std::string data;
    bool got = false;
    // The kept connection may have been closed by the navigator since its last use. The first
    // round then fails with a network error, and the second dials again and repeats the request.
    for (int round = 0; round < 2 && !got; ++round) {
        if (!r->navigator_connected && nrigcn(r) != 0) {
            *result = r->navigator.result;
            return 12217;
        }
        r->navigator.result = {};
        uint8_t reply_type = 0;
        if (nrgusr(global, &r->navigator, type, text, kReplySpace) == 0 &&
            nrgupr(global, &r->navigator, &reply_type, &data, kReplySpace) == 0) {
            got = true;
            break;
        }
        // No network error means that the request was too long or the reply did not fit, which a
        // new connection would not change.
        if (r->navigator.result.ns_error == 0)
            return 12217;
        *result = r->navigator.result;
        nsdisc(&r->navigator);
        r->navigator_connected = false;
    }
    if (!got)
        return 12217;
    *reply = parse(data);
    return *reply ? 0 : 12197;
}

} // namespace

int nrgusr(nl_global *, nri_connection *c, uint8_t type, const std::string &text, uint16_t reply_space)
{
    // The size field has 16 bits, so a longer text cannot be framed and nothing is sent.
    if (text.size() > 0xFFFF)
        return -1;
    // Type, reply space, text size: type 9 with 2048 bytes of space and 20 bytes of text goes out
    // as 09 00 08 14 00.
    uint8_t header[5] = {type};
    put16(header + 1, reply_space);
    put16(header + 3, static_cast<uint16_t>(text.size()));
    return send(c, header, sizeof header) && send(c, text.data(), text.size()) ? 0 : -1;
}

int nrgupr(nl_global *, nri_connection *c, uint8_t *type, std::string *data, size_t capacity)
{
    uint8_t header[3];
    if (!receive(c, header, sizeof header))
        return -1;
    *type = header[0];
    const uint16_t length = get16(header + 1);
    // A type 11 frame is a header alone, its length saying how much space the reply needed (see
    // nrguscr), so no data may be waited for.
    if (*type == 11 || length > capacity)
        return -1; // the reply did not fit the space we offered
    data->assign(length, '\0');
    return receive(c, reinterpret_cast<uint8_t *>(data->data()), length) ? 0 : -1;
}

int nrgugc(nl_global *, nri_connection *c, uint8_t *type, uint16_t *reply_space, std::string *data, size_t capacity)
{
    uint8_t header[5];
    if (!receive(c, header, sizeof header))
        return -1;
    *type = header[0];
    *reply_space = get16(header + 1);
    const uint16_t length = get16(header + 3);
    if (length <= capacity) {
        data->assign(length, '\0');
        return receive(c, reinterpret_cast<uint8_t *>(data->data()), length) ? 0 : -1;
    }
    // Too long for the caller: read it away in pieces of the caller's size.
    std::string piece(capacity ? capacity : 1, '\0');
    // Reading the body away leaves the connection at the start of the next frame. A body of 5000
    // bytes with a capacity of 2048 goes in pieces of 2048, 2048 and 904; a capacity of 0 reads
    // single bytes.
    for (size_t left = length; left > 0;) {
        const size_t n = left < piece.size() ? left : piece.size();
        if (!receive(c, reinterpret_cast<uint8_t *>(piece.data()), n))
            return -1;
        left -= n;
    }
    *type = 11;
    // The type 11 set above tells the caller that the request was too long, while the connection
    // can still be answered on.
    return -1;
}

// 146 means that the other side was told its space is too small, -1 that sending failed. The size
// in that notice is the one needed, capped at 65535 because the field holds no more.
int nrguscr(nl_global *, nri_connection *c, uint8_t type, const std::string &data, uint16_t reply_space)
{
    uint8_t header[3];
    if (data.size() > reply_space || data.size() > 0xFFFF) {
        header[0] = 11;
        put16(header + 1, static_cast<uint16_t>(data.size() > 0xFFFF ? 0xFFFF : data.size()));
        return send(c, header, sizeof header) ? 146 : -1;
    }
    header[0] = type;
    put16(header + 1, static_cast<uint16_t>(data.size()));
    return send(c, header, sizeof header) && send(c, data.data(), data.size()) ? 0 : -1;
}

int nrguga(nl_global *global, const char *name, nl_nv **address)
{
    *address = nullptr;
    if (name[0] == '(') {
        *address = parse(name);
        return *address ? 0 : -1;
    }
    nri_result result;
    nl_nv *reply = nullptr;
    if (nrignr(global, 9, std::string("(CMANAGER_NAME=") + name + ")", &reply, &result) != 0)
        return -1;
    const std::string text = render(reply);
    nlnvdeb(reply);
    return nri_parse_reply(text, address) == 0 ? 0 : -1;
}

int nrguea(nl_global *, const nl_nv *list, std::string *out, size_t capacity)
{
    std::string text = "(ADDRESS=(PARTIAL=YES)";
    // The unsigned index stops at 0, so an empty or null-length list gives just the opening part
    // and the closing parenthesis.
    for (size_t i = nlnvnnv(list); i >= 1; --i)
        text += render(nlnvgin(list, i));
    text += ")";
    // Checked before the assignment, so the caller's text is unchanged on failure.
    if (text.size() > capacity)
        return -1;
    *out = text;
    return 0;
}

// From (DESCRIPTION=(REPLY=(M=(X=...)))) the answer is a copy of (X=...), the first child of M;
// further children are ignored. An ERR element in the reply makes it 12197 like a malformed one.
int32_t nri_parse_reply(const std::string &text, nl_nv **answer)
{
    *answer = nullptr;
    nv_holder reply(parse(text));
    if (!reply.p || strcasecmp(nlnvgtn(reply.p), "DESCRIPTION") != 0)
        return 12197;
    const nl_nv *r = nlnvfbp(reply.p, "REPLY");
    const nl_nv *m = r ? nlnvfbp(r, "M") : nullptr;
    if (!r || nlnvfbp(r, "ERR") || !m || nlnvnnv(m) == 0)
        return 12197;
    *answer = nlnvcpb(nlnvgin(m, 1));
    return *answer ? 0 : 12197;
}

int32_t nrigrt(nl_global *global, nri_result *result, uint8_t type, const nl_nv *communities,
               const nl_nv *destinations, const nl_nv *identity, const nl_nv *extra, const nl_nv *failed,
               nl_nv **answer)
{
    *answer = nullptr;
    // to_string takes the type as an integer, so 20 is written as the digits "20" and not as one
    // character.
    std::string text = "(REQ=(TYPE=" + std::to_string(type) + ")";
    // The order in the text differs from that of the parameters: extra goes before identity. Null
    // parts render as nothing, so a client's request holds only its communities, the destinations
    // and the failures.
    for (const nl_nv *b : {communities, destinations, extra, identity, failed})
        text += render(b);
    text += ")";
    // The failure record grows with each failed interchange, so a call with many failures can
    // reach this limit; it then gets 12197 and nothing is sent.
    if (text.size() > 2050)
        return 12197;
    nl_nv *reply = nullptr;
    if (int32_t e = nrignr(global, type, text, &reply, result))
        return e;
    const std::string reply_text = render(reply);
    nlnvdeb(reply);
    return nri_parse_reply(reply_text, answer);
}
