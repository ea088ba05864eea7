// Routed calls on loopback: direct addresses with their retries, the navigator file's cases,
// a stub navigator that answers route requests over its frames, and the routing data freed
// with the context after a thousand connects.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "netlayer.h"
#include "nri.h"
#include "tcp.h"
#include "temporary_folder.h"

namespace {

// A loopback listener that accepts and closes every connection.
class Listener {
public:
    Listener()
    {
        // Port 0 asks the system for a free port, and port_ receives the number it chose, so tests
        // can hold several listeners at once without agreeing on numbers.
        EXPECT_EQ(net_tcp_listen("127.0.0.1", 0, &fd_, &port_), 0);
        // Started in the constructor body, after the member initializers have run, so the thread
        // finds stop_ false although thread_ is declared before it.
        thread_ = std::thread([this] {
            while (!stop_) {
                pollfd p{fd_, POLLIN, 0};
                // The 20 ms limit lets the loop look at stop_ again. Without it the thread could
                // sleep in poll with no caller coming, and the destructor's join would not return.
                // An error return is handled like a timeout.
                if (poll(&p, 1, 20) <= 0)
                    continue;
                int c = -1;
                if (net_tcp_accept(fd_, &c) == 0) {
                    net_tcp_close(c);
                    // Counted by the thread some time after the caller's connect has succeeded, so
                    // a test that needs the number has to wait for it.
                    ++accepted_;
                }
            }
        });
    }
    ~Listener()
    {
        // The order matters: flag, join, then close. Closing the descriptor first would leave the
        // thread polling a number that may already belong to another socket.
        stop_ = true;
        thread_.join();
        net_tcp_close(fd_);
    }
    int port() const { return port_; }
    int accepted() const { return accepted_; }

private:
    int fd_ = -1, port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> accepted_{0};
};

// A port on which nothing listens.
int refusing_port()
{
    // Listening once yields a number that was free a moment ago. With the listener closed nobody
    // stands behind it, so a loopback connect is refused at once instead of timing out.
    int fd = -1, port = 0;
    EXPECT_EQ(net_tcp_listen("127.0.0.1", 0, &fd, &port), 0);
    net_tcp_close(fd);
    return port;
}

std::string address(int port, const std::string &more = "")
{
    return "(ADDRESS=" + more + "(PROTOCOL=tcp)(HOST=127.0.0.1)(PORT=" + std::to_string(port) + "))";
}

// A navigator: answers each request frame with the reply its function makes of the text.
class StubNavigator {
public:
    // The thread passes `data` to the function at each request, so what it points to must outlive
    // the stub.
    explicit StubNavigator(std::string (*reply)(const std::string &request, void *), void *data = nullptr)
        : reply_(reply), data_(data)
    {
        EXPECT_EQ(net_tcp_listen("127.0.0.1", 0, &fd_, &port_), 0);
        thread_ = std::thread([this] { run(); });
    }
    ~StubNavigator()
    {
        stop_ = true;
        thread_.join();
        net_tcp_close(fd_);
    }
    int port() const { return port_; }
    int requests() const { return requests_; }
    // A plain string that the thread writes before it sends its reply. Read it once the call that
    // caused the request has returned and before another one starts.
    std::string last() const { return last_; }

private:
    // Serves one caller at a time and keeps its connection open between requests, so several
    // requests can arrive on one connection.
    void run()
    {
        nri_connection c;
        while (!stop_) {
            std::vector<pollfd> polls{{fd_, POLLIN, 0}};
            // A negative fd means that nobody is connected. The listener stays at index 0 in both
            // cases, which the test of polls[0] below relies on.
            if (c.fd >= 0)
                polls.push_back({c.fd, POLLIN, 0});
            if (poll(polls.data(), polls.size(), 20) <= 0)
                continue;
            if (polls[0].revents) {
                int fd = -1;
                if (net_tcp_accept(fd_, &fd) == 0) {
                    // A new caller takes the old one's place. The earlier connection is let go
                    // before its descriptor is overwritten, as its number would be lost
                    // afterwards.
                    nsdisc(&c);
                    c.fd = fd;
                }
                // After an accept the poll results describe the former connection, so the loop
                // polls afresh before it reads.
                continue;
            }
            // poll reported something and it was not the listener, so it is the connection that
            // has bytes or has closed.
            uint8_t type = 0;
            uint16_t space = 0;
            std::string text;
            if (nrgugc(nullptr, &c, &type, &space, &text, 4096) != 0) {
                // A failed read drops this connection but not the stub, which goes on accepting.
                nsdisc(&c);
                continue;
            }
            ++requests_;
            last_ = text;
            // Type and space come from the request frame, so nrguscr can hold the reply against
            // what the caller said it has room for.
            nrguscr(nullptr, &c, type, reply_(text, data_), space);
        }
        // The thread owns the connection and gives it up itself; the destructor deals with the
        // listening socket alone.
        nsdisc(&c);
    }
    std::string (*reply_)(const std::string &, void *);
    void *data_;
    int fd_ = -1, port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<int> requests_{0};
    std::string last_;
};

// Each test has a folder and a global of its own. The navigator file is read by nrigbi, or by the
// first nricall on a global, so a test must write it before that.
class Routing : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The last argument overwrites a KUB_ADMIN inherited from the environment, which would
        // otherwise lead the tests to files of the machine they run on.
        setenv("KUB_ADMIN", dir_.str().c_str(), 1);
        ASSERT_EQ(nlstdgg(&global_, 0), 0);
    }
    void TearDown() override
    {
        nlstdstp(global_);
        unsetenv("KUB_ADMIN");
    }
    // The stream is a temporary, so the text is flushed and the file closed when the statement
    // ends, before a later call reads it. Opening truncates, so a second use replaces the first
    // file.
    void navigator_file(const std::string &text) { std::ofstream(dir_.file("kubnav.zqn")) << text; }
    int call(const std::string &descriptor, nri_connection *c, nri_result *result)
    {
        // nricall takes the text by pointer and can write to it, so it gets a copy. The 4096
        // bounds that text, and the null with 0 asks for no returned data.
        std::string text = descriptor;
        const int e = nricall(global_, c, &text, 4096, nullptr, 0, result);
        return e;
    }
    TemporaryFolder dir_{"quendal-routing"};
    nl_global *global_ = nullptr;
};

TEST_F(Routing, WithoutANavigatorFileOnlyDirectAddressesAreUsed)
{
    Listener server;
    // The missing file is reported as 12208 but is not fatal, as the successful calls below show.
    EXPECT_EQ(nrigbi(global_), 12208);
    ASSERT_NE(nri_routing_data(global_), nullptr) << "routing goes on with empty lists";
    nri_connection c;
    nri_result result;
    EXPECT_EQ(call(address(server.port()), &c, &result), 0);
    EXPECT_GE(c.fd, 0);
    nsdisc(&c);
    // An address with a community is local too when no communities are configured.
    EXPECT_EQ(call(address(server.port(), "(COMMUNITY=far)"), &c, &result), 0);
    nsdisc(&c);
}

TEST_F(Routing, EachRefusingAddressIsTriedThreeTimesThenTheNextOne)
{
    Listener server;
    nri_connection c;
    nri_result result;
    const std::string list =
        "(DESCRIPTION=(ADDRESS_LIST=" + address(refusing_port()) + address(refusing_port()) + address(server.port()) + "))";
    ASSERT_EQ(call(list, &c, &result), 0) << result.error;
    // Three tries at each of the two refusing addresses and one at the listener: 3 + 3 + 1 = 7.
    EXPECT_EQ(c.attempts, 7u);
    nsdisc(&c);
    nri_connection d;
    // With a single address there is nothing to move on to, so its three tries end the call with
    // 12224.
    EXPECT_EQ(call(address(refusing_port()), &d, &result), -1);
    EXPECT_EQ(result.error, 12224);
    EXPECT_EQ(d.attempts, 3u);
    EXPECT_EQ(call("not a binding", &d, &result), -1);
    EXPECT_EQ(result.error, 12196);
}

TEST_F(Routing, TheNavigatorFilesCasesHold)
{
    // A navigator without local communities: the load reports 12214 and yet keeps the navigator,
    // unlike the malformed file further down.
    navigator_file("PREFERRED_NAVIGATORS = (ADDRESS=(HOST=127.0.0.1)(PORT=1))\n");
    EXPECT_EQ(nrigbi(global_), 12214);
    ASSERT_NE(nri_routing_data(global_), nullptr);
    EXPECT_TRUE(nri_has_navigators(nri_routing_data(global_)));
    // The loaded data are dropped so that the next nrigbi starts from the rewritten file.
    nrigbd(global_);
    navigator_file("PREFERRED_CMANAGERS = (CMANAGER_LIST=\n"
                   "  (CMANAGER=(CMANAGER_NAME=a)(ADDRESS_LIST=(ADDRESS=(HOST=h)(PORT=1))(ADDRESS=(HOST=h)(PORT=2))))\n"
                   "  (CMANAGER=(CMANAGER_NAME=b)(ADDRESS=(HOST=h)(PORT=3)))\n"
                   "  (CMANAGER=(CMANAGER_NAME=c)(ADDRESS=(HOST=h)(PORT=4))))\n"
                   "CLIENT_PROCESS_ID = 6\n"
                   "LOCAL_COMMUNITIES = (COMMUNITY=here)\n");
    EXPECT_EQ(nrigbi(global_), 0);
    // One entry for each address, not for each cmanager: two of a, one of b and one of c.
    EXPECT_EQ(nri_preferred_count(nri_routing_data(global_)), 4u);
    // Process id 6 over 4 entries leaves 2. Taken over the 3 cmanagers it would be 0, so the value
    // also shows what is being rotated.
    EXPECT_EQ(nri_rotation_offset(nri_routing_data(global_)), 2u);
    nrigbd(global_);
    // This cmanager has an address but no CMANAGER_NAME.
    navigator_file("PREFERRED_CMANAGERS = (CMANAGER=(ADDRESS=(HOST=h)(PORT=4)))\n");
    EXPECT_EQ(nrigbi(global_), 12212);
    EXPECT_EQ(nri_routing_data(global_), nullptr) << "a malformed file leaves no routing data";
    // The failed load left nothing behind, so no nrigbd comes first. A bare word where an address
    // belongs gives 12210.
    navigator_file("PREFERRED_NAVIGATORS = localnav\n");
    EXPECT_EQ(nrigbi(global_), 12210);
}

// Handed to route_reply through the stub's data pointer: the port to which the answered hop leads.
struct route {
    int port;
};

// The request is not looked at. Whatever is asked, the answer is one hop whose address is on the
// given port.
std::string route_reply(const std::string &, void *data)
{
    const int port = static_cast<route *>(data)->port;
    return "(DESCRIPTION=(REPLY=(M=(RTE=(FADRL=(FC=)(FG=))(HOPS=(HOP=(GADR=" +
           address(port, "(CMANAGER_NAME=cm1)(COMMUNITY=there)") + ")))))))";
}

std::string huge_reply(const std::string &, void *)
{
    // The 3000 filler characters exceed the space the test's request offers, so the reply cannot
    // go out whole.
    return "(DESCRIPTION=(REPLY=(M=(X=" + std::string(3000, 'x') + "))))";
}

TEST_F(Routing, ANavigatorNamesTheHopAndAnOversizedReplyIsNotRetried)
{
    Listener server;
    route r{server.port()};
    StubNavigator navigator(route_reply, &r);
    navigator_file("PREFERRED_NAVIGATORS = " + address(navigator.port()) +
                   "\nLOCAL_COMMUNITIES = (COMMUNITY=here)\nNAVIGATION = on\n");
    nri_connection c;
    nri_result result;
    // The address itself refuses, so a success can come only from the hop that the navigator
    // named.
    ASSERT_EQ(call(address(refusing_port(), "(COMMUNITY=there)"), &c, &result), 0) << result.error;
    EXPECT_EQ(navigator.requests(), 1);
    // rfind from position 0 can match only at the start, which makes this a prefix test: more text
    // may follow the part given here.
    EXPECT_EQ(navigator.last().rfind("(REQ=(TYPE=20)(COMMUNITY_LIST=(COMMUNITY=here))(DCNMES=(COMMUNITY=there))"
                                     "(FADRL=(FC=)(FG=)(COMMUNITY_LIST=(COMMUNITY=here))))",
                                     0),
              0u)
        << navigator.last();
    nsdisc(&c);
    // The navigator connection stays open for the next request.
    ASSERT_EQ(call(address(refusing_port(), "(COMMUNITY=there)"), &c, &result), 0) << result.error;
    EXPECT_EQ(navigator.requests(), 2);
    nsdisc(&c);

    StubNavigator big(huge_reply);
    // A fresh global, so that the file written next is read and the connection to the first stub
    // is not used again.
    nlstdstp(global_);
    ASSERT_EQ(nlstdgg(&global_, 0), 0);
    navigator_file("PREFERRED_NAVIGATORS = " + address(big.port()) +
                   "\nLOCAL_COMMUNITIES = (COMMUNITY=here)\n");
    // This address would accept, so the -1 also shows that a foreign community is not dialled
    // directly when the navigator's reply is no use.
    EXPECT_EQ(call(address(server.port(), "(COMMUNITY=there)"), &c, &result), -1);
    EXPECT_EQ(result.error, 12217);
    EXPECT_EQ(big.requests(), 1);
}

TEST_F(Routing, RequestFramesCarryTheirSizesLittleEndian)
{
    // What nrgusr writes at one end is read raw at the other: a type byte, the space offered for
    // the reply, the text's length, then the text.
    int fds[2];
    ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
    nri_connection a, b;
    a.fd = fds[0];
    b.fd = fds[1];
    ASSERT_EQ(nrgusr(nullptr, &a, 20, "(REQ=(TYPE=20))", 2048), 0);
    uint8_t header[5];
    ASSERT_EQ(read(b.fd, header, 5), 5);
    EXPECT_EQ(header[0], 20);
    // 2048 is 0x0800, so the bytes are 0x00 and 0x08. Putting them together by shifts gives the
    // same result whatever the host's byte order.
    EXPECT_EQ(header[1] | header[2] << 8, 2048);
    EXPECT_EQ(header[3] | header[4] << 8, 15);
    char text[15];
    ASSERT_EQ(read(b.fd, text, 15), 15);
    // A reply of 100 does not fit into the 50 offered: the sender gets 146, and the other end
    // receives type 11 instead of the type 1 asked for.
    EXPECT_EQ(nrguscr(nullptr, &b, 1, std::string(100, 'r'), 50), 146);
    uint8_t type = 0;
    std::string data;
    EXPECT_EQ(nrgupr(nullptr, &a, &type, &data, 2048), -1);
    EXPECT_EQ(type, 11);
    nsdisc(&a);
    nsdisc(&b);
}

TEST_F(Routing, InterchangeAddressesAndPartialAddressesAreWritten)
{
    nl_nv *list = nullptr;
    const std::string text = "(ADDRESS_LIST=(PROTOCOL=tcp)(HOST=h))";
    ASSERT_EQ(nlnvcrb(text.data(), text.size(), &list), 0);
    std::string out;
    ASSERT_EQ(nrguea(global_, list, &out, 100), 0);
    // The output does not keep the input's order: PARTIAL leads and HOST comes before PROTOCOL.
    EXPECT_EQ(out, "(ADDRESS=(PARTIAL=YES)(HOST=h)(PROTOCOL=tcp))");
    // The text above is 45 characters long, so a limit of 10 makes the call fail.
    EXPECT_EQ(nrguea(global_, list, &out, 10), -1);
    nlnvdeb(list);
    nl_nv *address = nullptr;
    // The tree comes back through the pointer and is the test's to free.
    ASSERT_EQ(nrguga(global_, "(ADDRESS=(HOST=cm)(PORT=9))", &address), 0);
    EXPECT_STREQ(nlnvgap(address, "PORT"), "9");
    nlnvdeb(address);
    EXPECT_EQ(nrguga(global_, "cm1", &address), -1) << "no navigators to ask";
}

TEST_F(Routing, RoutingDataAreFreedAfterAThousandConnects)
{
    Listener server;
    navigator_file("PREFERRED_NAVIGATORS = (ADDRESS=(HOST=127.0.0.1)(PORT=1))\n"
                   "LOCAL_COMMUNITIES = (COMMUNITY_LIST=(COMMUNITY=here)(COMMUNITY=near))\n");
    for (int i = 0; i < 1000; ++i) {
        nri_connection c;
        nri_result result;
        // The address names no community, so it is dialled directly and the navigator, on a port
        // where none runs, is not needed.
        ASSERT_EQ(call(address(server.port()), &c, &result), 0) << i;
        // Without this the loop would hold a thousand descriptors open by its end.
        nsdisc(&c);
    }
    // The leak check of the sanitizer build runs when the test program ends.
}

} // namespace

TEST_F(Routing, AnInterchangesRefusalReroutesRedirectsOrStops)
{
    // No nricall runs in this test, so the routing data that nricpgi works on are loaded by hand.
    EXPECT_EQ(nrigbi(global_), 12208);
    nri_routing *r = nri_routing_data(global_);
    ASSERT_NE(r, nullptr);
    const std::string address = "(ADDRESS=(PROTOCOL=tcp)(HOST=x)(PORT=1)(CMANAGER_NAME=cm1)(COMMUNITY=c1))";
    // Answer 2 lets the call go on by another route or a redirect, -1 stops it. address_left tells
    // whether the call's tree still holds its address afterwards.
    struct row {
        const char *refusal;
        int answer;
        int32_t error;
        bool address_left;
    };
    // Rows two and three both end in 12234, but the one that brings a RED address goes on and the
    // other stops. A missing ERROR and one that is no known word both give 12204.
    const row rows[] = {
        {"(DESCRIPTION=(GWAY=(ERROR=NETWORK)(CMANAGER_NAME=cm1)(FADRL=(FC=)(FG=))))", 2, 12230, false},
        // The error stack's first number decides, whatever the word says.
        {"(DESCRIPTION=(GWAY=(ERROR=NETWORK)(ERROR_STACK=12234,12564,0,0)(CMANAGER_NAME=cm1)(FADRL=(FC=)(FG=))"
         "(RED=(ADDRESS=(HOST=127.0.0.1)(PORT=2)))))",
         2, 12234, false},
        {"(DESCRIPTION=(GWAY=(ERROR=ELSEWHERE)(FADRL=(FC=)(FG=))))", -1, 12234, true},
        {"(DESCRIPTION=(GWAY=(ERROR=NOCONN)(FADRL=(FC=)(FG=))))", 2, 12231, false},
        {"(DESCRIPTION=(GWAY=(ERROR=NOROUTE)(FADRL=(FC=)(FG=))))", -1, 12198, true},
        {"(DESCRIPTION=(GWAY=(CMANAGER_NAME=cm1)))", -1, 12204, true},
        {"(DESCRIPTION=(GWAY=(ERROR=5)))", -1, 12204, true},
    };
    for (const row &c : rows) {
        // call and description are separate trees of the same text, so taking the address out of
        // the call leaves the description whole.
        nl_nv *call = nullptr, *description = nullptr, *refusal = nullptr;
        const std::string call_text = "(DESCRIPTION=" + address + ")";
        ASSERT_EQ(nlnvcrb(call_text.data(), call_text.size(), &call), 0);
        ASSERT_EQ(nlnvcrb(call_text.data(), call_text.size(), &description), 0);
        ASSERT_EQ(nlnvcrb(c.refusal, std::strlen(c.refusal), &refusal), 0) << c.refusal;
        nri_result result;
        EXPECT_EQ(nricpgi(r, call, description, refusal, &result), c.answer) << c.refusal;
        EXPECT_EQ(result.error, c.error) << c.refusal;
        // In these rows the address is gone wherever the answer is 2 and still there wherever it
        // is -1.
        EXPECT_EQ(nlnvfbp(call, "ADDRESS") != nullptr, c.address_left) << c.refusal;
        nlnvdeb(call);
        nlnvdeb(description);
        nlnvdeb(refusal);
    }
    // Without a failed address list the interchange is recorded as failed, and a second
    // refusal by the same interchange for the same community stops.
    for (int round = 0; round < 2; ++round) {
        nl_nv *call = nullptr, *refusal = nullptr;
        const std::string call_text = "(DESCRIPTION=" + address + ")";
        const char text[] = "(DESCRIPTION=(GWAY=(ERROR=NOCONN)(CMANAGER_NAME=cm1)))";
        ASSERT_EQ(nlnvcrb(call_text.data(), call_text.size(), &call), 0);
        // sizeof counts the terminating null, which is not part of the binding.
        ASSERT_EQ(nlnvcrb(text, sizeof text - 1, &refusal), 0);
        nri_result result;
        // The trees are parsed anew each round while r stays, so the different answer in the
        // second round comes from what r has recorded.
        EXPECT_EQ(nricpgi(r, call, call, refusal, &result), round == 0 ? 2 : -1);
        if (round == 1) {
            EXPECT_EQ(result.error, 12218);
        }
        nlnvdeb(call);
        nlnvdeb(refusal);
    }
}

// A peer of the connect-data exchange: it reads each caller's connect data and accepts or
// refuses with its data; an accepted connection is kept until the caller closes it.
class ExchangePeer {
public:
    ExchangePeer(bool accept, std::string data) : accept_(accept), data_(std::move(data))
    {
        EXPECT_EQ(net_tcp_listen("127.0.0.1", 0, &fd_, &port_), 0);
        thread_ = std::thread([this] {
            while (!stop_) {
                pollfd p{fd_, POLLIN, 0};
                if (poll(&p, 1, 20) <= 0)
                    continue;
                int c = -1;
                if (net_tcp_accept(fd_, &c) != 0)
                    continue;
                std::string connect;
                // Kept before the answer, which lets the caller go on at once.
                if (nsexchange_read(c, &connect)) {
                    {
                        // The inner block releases the lock before the answer goes out, so
                        // connects() does not wait on the socket.
                        std::lock_guard<std::mutex> hold(lock_);
                        connects_.push_back(connect);
                    }
                    nsexchange_answer(c, accept_, data_);
                }
                char byte;
                // A refused connection skips this wait and is closed at once. While an accepted
                // one is watched no other caller is served, so a test must close it before it
                // calls again.
                while (accept_ && !stop_) {
                    pollfd q{c, POLLIN, 0};
                    if (poll(&q, 1, 20) > 0) {
                        // A read of 0 bytes, or an error, counts as the caller's close. A byte
                        // that arrives ends the wait too but leaves closed_ false.
                        if (net_tcp_recv(c, &byte, 1) <= 0)
                            closed_ = true;
                        break;
                    }
                }
                net_tcp_close(c);
            }
        });
    }
    ~ExchangePeer()
    {
        stop_ = true;
        thread_.join();
        net_tcp_close(fd_);
    }
    int port() const { return port_; }
    bool closed() const { return closed_; }
    std::vector<std::string> connects()
    {
        std::lock_guard<std::mutex> hold(lock_);
        // Copied under the lock, because the thread may still be appending.
        return connects_;
    }

private:
    bool accept_;
    std::string data_;
    int fd_ = -1, port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false}, closed_{false};
    std::mutex lock_;
    std::vector<std::string> connects_;
};

TEST_F(Routing, ReturnedDataLargerThanTheCallersBufferGive12201AndAClosedConnection)
{
    const std::string data(1000, 'r');
    ExchangePeer peer(true, data);
    // CONNECT_EXCHANGE=ON makes the call send its connect data and wait for an answer, which is
    // what ExchangePeer expects.
    const std::string target = address(peer.port(), "(CONNECT_EXCHANGE=ON)");
    nri_connection c;
    nri_result result;
    // The old content makes sure that the empty string checked below is something the failing call
    // wrote.
    std::string text = target, returned = "old";
    EXPECT_EQ(nricall(global_, &c, &text, 4096, &returned, 512, &result), -1);
    EXPECT_EQ(result.error, 12201);
    EXPECT_EQ(returned, "");
    EXPECT_LT(c.fd, 0);
    // The peer's thread notices the close a little later, so the test waits for it, for at most
    // 100 times 20 ms.
    for (int i = 0; i < 100 && !peer.closed(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(peer.closed()) << "the peer sees the connection close";
    // A buffer the data fit in takes them, and the peer got the call's connect data.
    text = target;
    // 1000 is exactly the length of the data, so a buffer with no byte to spare still counts as a
    // fit.
    EXPECT_EQ(nricall(global_, &c, &text, 4096, &returned, 1000, &result), 0);
    EXPECT_EQ(returned, data);
    nsdisc(&c);
    const std::vector<std::string> connects = peer.connects();
    // The first call reached the peer as well: that the data are too large is found after the peer
    // has accepted.
    ASSERT_EQ(connects.size(), 2u);
    // The target was a bare ADDRESS; it reaches the peer wrapped in a DESCRIPTION.
    EXPECT_EQ(connects[1].rfind("(DESCRIPTION=(ADDRESS=", 0), 0u) << connects[1];
    EXPECT_NE(connects[1].find("(PORT=" + std::to_string(peer.port()) + ")"), std::string::npos) << connects[1];
}

// A peer that refuses with an interchange's answer sends the call to its redirect.
TEST_F(Routing, AnInterchangesRefusalFromThePeerIsFollowed)
{
    Listener server;
    const std::string redirect = "(DESCRIPTION=(GWAY=(ERROR=REDIRECT)(CMANAGER_NAME=cm1)(FADRL=(FC=)(FG=))(RED=" +
                                 address(server.port()) + ")))";
    ExchangePeer interchange(false, redirect);
    nri_connection c;
    nri_result result;
    EXPECT_EQ(call(address(interchange.port(), "(CONNECT_EXCHANGE=ON)"), &c, &result), 0) << result.error;
    EXPECT_GE(c.fd, 0);
    nsdisc(&c);
    for (int i = 0; i < 100 && server.accepted() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(server.accepted(), 1);
    // After the redirect the call did not go back to the interchange.
    EXPECT_EQ(interchange.connects().size(), 1u);
    // A refusal that is no interchange's answer stops the call with 12204.
    ExchangePeer application(false, "no binding here");
    EXPECT_EQ(call(address(application.port(), "(CONNECT_EXCHANGE=ON)"), &c, &result), -1);
    EXPECT_EQ(result.error, 12204);
}

TEST_F(Routing, FailedAttemptsAreTracedWhenNoRouteIsLeft)
{
    std::FILE *trace = std::tmpfile();
    nldtset(global_, trace, 6);
    nri_connection d;
    nri_result result;
    const std::string list = "(DESCRIPTION=(ADDRESS_LIST=" + address(refusing_port()) + address(refusing_port()) + "))";
    EXPECT_EQ(call(list, &d, &result), -1);
    // The file was written through this stream, and C requires a repositioning before the same
    // stream is read.
    std::rewind(trace);
    std::string text;
    char line[512];
    while (std::fgets(line, sizeof line, trace))
        text += line;
    EXPECT_NE(text.find("nricdt[305]: Calling with outgoing connect data (DESCRIPTION="), std::string::npos) << text;
    EXPECT_NE(text.find("nricie[305]: result 1: error 12224, network error 12541"), std::string::npos) << text;
    EXPECT_NE(text.find("nricie[305]: result 2: error 12224, network error 12541"), std::string::npos) << text;
    // The global outlives the stream, so tracing is detached before the stream is closed.
    nldtset(global_, nullptr, 0);
    std::fclose(trace);
}

TEST_F(Routing, AFailedAddressListThatNoLongerFitsClosesTheConnection)
{
    Listener server;
    nri_connection c;
    nri_result result;
    const std::string descriptor = "(DESCRIPTION=" + address(server.port()) +
                                   "(FADRL=(COMMUNITY_LIST=(COMMUNITY=here))(FC=)(FG=)))";
    std::string text = descriptor;
    // The limit is 20 bytes short of the descriptor. The listener accepts, so a connection is
    // already open when the text turns out not to fit, and it must not be left behind.
    EXPECT_EQ(nricall(global_, &c, &text, descriptor.size() - 20, nullptr, 0, &result), -1);
    EXPECT_EQ(result.error, 12201);
    EXPECT_EQ(c.fd, -1) << "the connection is closed";
    text = descriptor;
    EXPECT_EQ(nricall(global_, &c, &text, 4096, nullptr, 0, &result), 0);
    EXPECT_NE(text.find("(FADRL="), std::string::npos) << "the failed address list is handed back";
    nsdisc(&c);
}
