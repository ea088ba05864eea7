// The mail stand-in: recipient names resolved only as plain addresses, and a message with an
// attachment written into the outbox when no server is set.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "mail.h"
#include "temporary_folder.h"

namespace {

// Both tests drive the mail calls from logon to logoff, as a client would. The first tries names
// that must be refused and one that must resolve; the second points the outbox at a temporary
// folder, sends one good and one failing message, and reads back the file left there.
TEST(Mail, ResolvesOnlyPlainAddresses)
{
    uintptr_t session = 0;
    ASSERT_EQ(mail_logon(nullptr, nullptr, MAIL_NEW_SESSION, &session), MAIL_SUCCESS);
    // In order: empty, no "@", nothing before it, nothing after it, two of them, an inner blank, a
    // line break that would start a second command, and angle brackets.
    const char *refused[] = {"", "nobody", "@x", "a@", "a@b@c", "a b@x", "a@x\r\nRCPT TO:<c@y>", "<a@x>"};
    for (const char *name : refused) {
        mail_recipient *r = nullptr;
        EXPECT_EQ(mail_resolve_name(session, name, 0, &r), MAIL_E_UNKNOWN_RECIPIENT) << name;
    }
    mail_recipient *r = nullptr;
    ASSERT_EQ(mail_resolve_name(session, " a@x ", 0, &r), MAIL_SUCCESS);
    EXPECT_STREQ(r->address, "a@x");
    EXPECT_EQ(r->recipient_class, uint32_t{MAIL_TO});
    mail_free_buffer(r);
    EXPECT_EQ(mail_logoff(session), MAIL_SUCCESS);
}

TEST(Mail, WithoutServerTheMessageGoesToTheOutbox)
{
    TemporaryFolder dir("mail-outbox");
    const std::string file = dir.file("out.pdf");
    std::ofstream(file, std::ios::binary) << "%PDF-1.4 test";
    setenv("QUENDAL_MAIL_OUTBOX", dir.file("box").c_str(), 1);
    // A server setting takes precedence over the outbox, so one inherited from the environment
    // would send the message over the network.
    unsetenv("QUENDAL_SMTP_SERVER");
    uintptr_t session = 0;
    ASSERT_EQ(mail_logon(nullptr, nullptr, 0, &session), MAIL_SUCCESS);
    mail_recipient *r = nullptr;
    ASSERT_EQ(mail_resolve_name(session, "a@x", 0, &r), MAIL_SUCCESS);
    mail_attachment a{0, 0, -1, file.c_str(), "report.pdf", nullptr};
    mail_message m{nullptr, nullptr, 1, r, 1, &a};
    ASSERT_EQ(mail_send(session, &m, 0), MAIL_SUCCESS);
    // The send fails while the message is being built, before the outbox is touched, so the count
    // below stays at 1.
    const std::string none = dir.file("none.pdf");
    mail_attachment missing{0, 0, -1, none.c_str(), "report.pdf", nullptr};
    mail_message bad{nullptr, nullptr, 1, r, 1, &missing};
    EXPECT_EQ(mail_send(session, &bad, 0), MAIL_E_ATTACHMENT_NOT_FOUND);
    mail_free_buffer(r);
    mail_logoff(session);
    int count = 0;
    std::string text;
    for (const auto &entry : std::filesystem::directory_iterator(dir.file("box"))) {
        ++count;
        std::ifstream in(entry.path());
        std::stringstream s;
        s << in.rdbuf();
        text = s.str();
    }
    EXPECT_EQ(count, 1);
    EXPECT_NE(text.find("To: <a@x>\r\n"), std::string::npos);
    EXPECT_NE(text.find("filename=\"report.pdf\""), std::string::npos);
    // The 13 bytes written above make four full groups and one byte over, hence 20 characters
    // ending in "==".
    EXPECT_NE(text.find("JVBERi0xLjQgdGVzdA=="), std::string::npos);  // the file, base64
    unsetenv("QUENDAL_MAIL_OUTBOX");
}

} // namespace
