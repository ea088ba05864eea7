// Movies that a card button names: the movie entry gives the caption and the video file, which
// is found by the card record's product and version and opened by the video library. The
// media-widget library's movie player is not part of this system, so the movie is shown as
// its first frame in a window of its own, centred on the screen with the caption as its title;
// the window plays neither the frames after it nor the sound. At most one movie is open.
#include "viewer_internal.h"

#include "mm_video.h"

#include <cstdlib>
#include <cstring>

namespace lumbrisk {

namespace {

constexpr uint16_t kVideoReference = 0x0207, kVideoFile = 0x040A, kTitle = 0x0309;
// A card view lays a picture out 5 pixels below its top and leaves 5 below it.
constexpr int16_t kPictureGap = 5;

int movie_event(ut_context *, ui_event *event, void *data)
{
    auto *v = static_cast<viewer *>(data);
    const uint32_t code = uint32_t(event->word[0]);
    if (code == UIEV_WIN_CLOSED) {
        close_movie(v);
    } else if (code == UIEV_WIN_DESTROY && reinterpret_cast<ui_window *>(event->word[1]) == v->movie) {
        v->movie = nullptr;
        v->movie_content = v->movie_card = nullptr;
        close_movie(v);
    }
    return 0;
}

// The movie's picture for the card view that shows it: the first frame of the open video, a
// new image each time the view lays itself out (the view owns the images it is given).
int movie_frame(ut_context *context, void *data, const char *, ui_rendered_image **image, uint16_t *width,
                uint16_t *height)
{
    auto *v = static_cast<viewer *>(data);
    *image = nullptr;
    if (!v->video)
        return 1;
    ui_image_source *first = mmovfex(context, v->video, 0);
    if (!first)
        return 1;
    ui_rendered_image_desc desc{};
    desc.mask = 0x1 | (v->colour_map ? 0x20u : 0u);
    desc.source = first;
    desc.palette = v->colour_map;
    *image = uiimrc(context, &desc);
    uiimsd(context, first);
    ui_rendered_image_desc size{};
    size.mask = 0x8;
    if (!*image || uiimrg(context, *image, &size) != 0) {
        if (*image)
            uiimrd(context, *image);
        *image = nullptr;
        return 1;
    }
    *width = uint16_t(size.width);
    *height = uint16_t(size.height);
    return 0;
}

// The video file's path: with "Sound On" the name whose extension is replaced by "_" first,
// then the name without its extension.
int find_video(viewer *v, const std::string &name, char *path, size_t size)
{
    if (name.size() > 128)
        return 1;
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos)
        return 1;
    if ((v->flags & VF_SOUND_ON) && find_media(v, (name.substr(0, dot) + "_").c_str(), 32, path, size) == 0)
        return 0;
    return find_media(v, name.substr(0, dot).c_str(), 32, path, size);
}

cc_node *picture_node()
{
    auto *image = static_cast<cc_node *>(std::calloc(1, sizeof(cc_node)));
    auto *name = static_cast<cc_attribute *>(std::calloc(1, sizeof(cc_attribute)));
    auto *end = static_cast<cc_node *>(std::calloc(1, sizeof(cc_node)));
    if (!image || !name || !end || !(name->string = strdup("movie"))) {
        std::free(image);
        std::free(name);
        std::free(end);
        return nullptr;
    }
    name->code = 0x0406;
    image->tag = 0x0205;
    image->attributes = name;
    end->tag = uint16_t(0x0205 | CC_END_BIT);
    image->next = end;
    return image;
}

int open_movie(viewer *v, const char *path, const std::string &caption)
{
    ut_context *c = v->context;
    mmov_attributes r{};
    r.mask = MMOV_ATTR_STREAM;
    r.stream.kind = MMRP_FILE;
    r.stream.u.path = mm_toolkit_string{const_cast<char *>(path), int32_t(std::strlen(path)), 0};
    v->video = mmovoc(c, &r);
    ui_rendered_image *probe = nullptr;
    uint16_t width = 0, height = 0;
    if (!v->video || movie_frame(c, v, nullptr, &probe, &width, &height) != 0) {
        close_movie(v);
        return 1;
    }
    uiimrd(c, probe);
    const int16_t shown_height = int16_t(height + 2 * kPictureGap);
    ui_window_attrs w{};
    w.mask = 0x1 | 0x4 | 0x10 | 0x20 | 0x200 | (v->colour_map ? 0x100000u : 0u);
    w.kind = 7;  // a top-level window of its own, as the main window is
    w.modality = 1;
    w.width = int16_t(width);
    w.height = shown_height;
    w.x = int16_t((screen_width(c) - w.width) / 2);
    w.y = int16_t((screen_height(c) - w.height) / 2);
    w.title = ui_string{const_cast<char *>(caption.c_str()), -1, 0};
    w.colour_map = v->colour_map;
    v->movie = uiwnc(c, &w);
    if (!v->movie) {
        close_movie(v);
        return 1;
    }
    uiwnzSetCallback(v->movie, movie_event, v);
    v->movie_content = uiwnzContentView(v->movie);
    const int32_t black = uiwsfc(c, 0, 0, 0);
    ui_view_attrs generic{};
    generic.mask = 0x4 | 0x10 | 0x8000;
    generic.x = generic.y = 0;
    generic.width = int16_t(width);
    generic.height = shown_height;
    generic.background = black;
    card_view_attrs a{};
    a.mask = 0x1 | 0x2 | 0x10 | 0x1000;
    a.mode = 2;
    a.content = picture_node();
    a.margin_x = a.margin_y = 0;
    a.loader = movie_frame;
    a.loader_data = v;
    v->movie_card = a.content ? card_view_create(c, v->movie_content, &generic, &a) : nullptr;
    if (!v->movie_card) {
        free_nodes(a.content);
        close_movie(v);
        return 1;
    }
    uivwmt(c, v->movie_content);
    if (uiwnsh(c, v->movie) != 0) {
        close_movie(v);
        return 1;
    }
    uiwnra(c, v->movie);
    return 0;
}

} // namespace

int play_movie(viewer *v, const char *entry)
{
    if (!(v->flags & VF_MOVIES))
        return 14;
    if (!v->file)
        return 1;
    cc_node *nodes = nullptr;
    if (int status = read_entry(sets_of(v), v->file, v->topics, entry, CC_KIND_MOVIE, &nodes, nullptr)) {
        free_nodes(nodes);
        return status == CC_NOT_FOUND ? CC_NOT_FOUND : 1;
    }
    std::string caption, file;
    if (nodes && nodes->tag == kTitle && nodes->next && nodes->next->tag == CC_TAG_TEXT && nodes->next->text)
        caption = nodes->next->text;
    for (const cc_node *n = nodes; n; n = n->next)
        if (n->tag == kVideoReference) {
            if (n->attributes && n->attributes->code == kVideoFile && n->attributes->string)
                file = n->attributes->string;
            break;
        }
    free_nodes(nodes);
    if (file.empty())
        return 1;
    if (v->movie)
        return 0;  // one movie at a time: the request while one is open is ignored
    char path[512];
    if (int status = find_video(v, file, path, sizeof path))
        return status;
    return open_movie(v, path, caption);
}

void close_movie(viewer *v)
{
    ut_context *c = v->context;
    if (v->movie) {
        uiwnzSetCallback(v->movie, nullptr, nullptr);
        detach_views(c, {v->movie_content, v->movie_card});
        uiwnd(c, v->movie);
        v->movie = nullptr;
        v->movie_content = v->movie_card = nullptr;
    }
    if (v->video)
        mmovod(c, v->video);
    v->video = nullptr;
}

} // namespace lumbrisk
