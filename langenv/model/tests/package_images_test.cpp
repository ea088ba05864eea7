// The built-in packages' images: elverash exports each of the 23 images and every package's
// registration export (as the system's own nm lists them), and a session whose code names a
// package takes the package's units from the images, running their code in place.
#include "host_session.h"
#include "model_internal.h"
#include "test_paths.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <array>
#include <cstdio>
#include <map>
#include <string>
#include <tuple>

namespace {

// The defined dynamic symbols of a shared library and their nm type letters, by their
// demangled names without the parameter list (the registrations are C++ functions).
std::map<std::string, char> exported(const std::string &library)
{
    std::map<std::string, char> out;
    const std::string command = "nm -D -C --defined-only '" + library + "'";
    FILE *p = popen(command.c_str(), "r");
    if (!p)
        return out;
    char line[512];
    while (std::fgets(line, sizeof line, p)) {
        char type = 0;
        char name[400];
        if (std::sscanf(line, "%*s %c %399[^(\n]", &type, name) == 2)
            out[name] = type;
    }
    pclose(p);
    return out;
}

TEST(PackageImages, ElverashExportsTheImagesAndTheRegistrations)
{
    const std::map<std::string, char> symbols = exported(ELVERASH_LIBRARY);
    ASSERT_FALSE(symbols.empty()) << "nm read nothing from " << ELVERASH_LIBRARY;
    const std::array<const char *, 23> images = {
        "sdebtss", "sdebdds", "sdebdes", "sdebdeb", "sdebens", "sdebffs", "sdebffb", "sdebios",
        "sdebiob", "sdeblis", "sdebols", "sdebops", "sdebopb", "sdebsds", "sdebsdb", "sdebsts",
        "sdebstb", "sdebtes", "sdebteb", "sdebtns", "sdebtrs", "sdebtrb", "sdebdbs"};
    for (const char *image : images) {
        auto it = symbols.find(image);
        ASSERT_NE(it, symbols.end()) << image;
        // Data, never code, and weak (V), so that a program's own data of the name wins.
        EXPECT_EQ(it->second, 'V') << image;
        EXPECT_EQ(symbols.count(std::string(image) + "_own"), 0u) << image << "'s own name stays hidden";
    }
    for (const char *registration :
         {"deddbregistericds", "dedderegistericds", "dedenregistericds", "dedioregistericds", "dedliregistericds",
          "dedopregistericds", "dedqaregistericds", "dedteregistericds", "dedtnregistericds", "dedtrregistericds",
          "dedtsregistericds", "dedstregistericds", "dedffregistericds", "sdeddregistericds", "sdeoleregistericds",
          "deptiregistericds"}) {
        auto it = symbols.find(registration);
        ASSERT_NE(it, symbols.end()) << registration;
        EXPECT_EQ(it->second, 'T') << registration;
    }
}

// The code of the session's library unit of that name and type, or null.
const uint8_t *library_code(dep_session *session, const char *name, uint8_t type)
{
    for (library_unit *u = plproo(session)->first_child; u; u = u->next_sibling)
        if (u->name && u->name->name && u->name->name_type == type && std::string(u->name->name) == name)
            return u->code.data;
    return nullptr;
}

// The code part of an exported image's descriptor.
const void *image_code(const char *image)
{
    auto *d = static_cast<const unit_descriptor *>(dlsym(RTLD_DEFAULT, image));
    return d ? d->parts[BUILTIN_CODE] : nullptr;
}

TEST(PackageImages, ASessionRunsTheCodeOfThePackagesImages)
{
    HostSession h(nullptr);
    ASSERT_EQ(dedioregistericds(h.session), 0);
    ASSERT_EQ(dedliregistericds(h.session), 0);
    // Registered, the packages wait for code that names them.
    EXPECT_EQ(library_code(h.session, "TEXT_IO", 1), nullptr);
    HostSession::Outcome o = h.run("PROCEDURE main IS\n l LIST.LISTOFCHAR;\nBEGIN\n l := LIST.MAKE;\n"
                                   " LIST.APPENDITEM(l, 'x');\n TEXT_IO.PUT_LINE(LIST.GETITEM(l, 0));\n"
                                   " LIST.DESTROY(l);\nEND;\n");
    ASSERT_EQ(o.compiled, 0u);
    EXPECT_EQ(o.run, 0u);
    EXPECT_EQ(o.exception, 0);
    for (auto [name, type, image] : {std::tuple{"TEXT_IO", uint8_t{1}, "sdebios"}, {"TEXT_IO", uint8_t{3}, "sdebiob"},
                                     {"LIST", uint8_t{1}, "sdeblis"}}) {
        const void *code = image_code(image);
        ASSERT_NE(code, nullptr) << image;
        EXPECT_EQ(static_cast<const void *>(library_code(h.session, name, type)), code) << image;
    }
}

} // namespace
