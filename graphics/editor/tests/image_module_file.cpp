// image_module_file IMAGE STORE NAME: writes the image file IMAGE (any format of the image
// library) as the image module NAME of a new store file STORE, as the system's own programs
// keep images; the editor's tests import such a file. Ends 0 once the module is written.
#include <cstdio>
#include <vector>

#include "hfk_objects.h"
#include "kolvane.h"
#include "langsupport.h"
#include "mm_image.h"
#include "ros.h"
#include "ui_image.h"
#include "ut_context.h"
#include "vgit.h"

int main(int argc, char **argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: image_module_file IMAGE STORE NAME\n");
        return 2;
    }
    ut_context *tk = utcnc();
    ros_options o{};
    o.mask = rosOPT_FLAGS;
    o.flags = rosBE_FILE;
    std::vector<unsigned char> env_memory(ls_env_size() + 64);
    auto *env = reinterpret_cast<ls_env *>(env_memory.data());
    ui_image_layer_start layer{};
    if (!tk || rosini(tk, &o) != 1 || ssuiapst(7, 0, 1) != 0 || uiapst(tk, nullptr) != 0 ||
        ls_env_init(env, "AMERICAN_AMERICA.WE8ISO8859P1") != 0 || uiimlst(tk, &layer) != 0 ||
        mmoist(tk, nullptr) != 0) {
        std::fprintf(stderr, "image_module_file: the libraries cannot be started\n");
        return 1;
    }
    vg_context ctx{};
    vg_context_over_toolkit(&ctx, tk);
    ctx.util.language = ls_env_default_handle(env);
    ctx.util.language_env = env;
    ctx.util.charset = static_cast<uint16_t>(ls_charset_id(ctx.util.language));

    mmoi_read_request r{};
    r.mask = MMOI_RQ_VALID;
    r.storage.kind = MMRP_FILE;
    r.storage.u.path.text = argv[1];
    r.storage.u.path.length = -1;
    ui_image_source *image = mmoisc(tk, &r);
    uint16_t index = 0;
    void *entry = nullptr;
    int written = 0;
    if (image && vgoicv(&ctx, image, &entry, &index, 1) == 0) {
        ctx.images->entries[index]->references = 1;
        vgit_location l{};
        l.kind = VGIT_FILE_STORE;
        l.file_name = argv[2];
        const vg_string name{argv[3], -1, 0};
        written = vgitsim(&ctx, &l, &name, index, 1, 0) == 0;
    }
    vgagde(&ctx);
    vgfnde(&ctx);
    mmoisd(tk);
    uiimlsh(tk);
    ls_env_end(env);
    while (tk->slot[UT_SLOT_APPLICATION])
        uiapsh(tk);
    rostrm(tk);
    utcnd(tk);
    if (!written)
        std::fprintf(stderr, "image_module_file: %s was not written\n", argv[2]);
    return written ? 0 : 1;
}
