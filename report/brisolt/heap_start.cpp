// The release runner's heap set-up, made before anything allocates: the first two megabytes of
// the heap lie on one huge page of the system's, so that a short run's heap costs one page
// fault instead of one for each of the some three hundred small pages it touched.
// Linked into the static runner only, and first (quendal_static_program takes its main
// library's objects first), so that its slot in the pre-initialisation array runs before the
// password blanking's, which already allocates. The link checks that the slot is the first
// (PREINIT_FIRST of quendal_static_program) and fails when it is not.
#include <fcntl.h>
#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>

namespace {

constexpr uintptr_t kHugePage = uintptr_t(2) << 20;
constexpr uintptr_t kSmallPage = 4096;
// The C library's own step of heap growth, which the set-up gives back once it has made its
// first block.
constexpr int kDefaultTopPad = 128 << 10;

// Whether a region the program asks for may be backed by huge pages: without them the padded
// heap below is only a larger top that calloc clears, and the set-up is left out.
bool huge_pages_advised()
{
    const int fd = ::open("/sys/kernel/mm/transparent_hugepage/enabled", O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    char text[128];
    const ssize_t n = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (n <= 0)
        return false;
    text[n] = '\0';
    return std::strstr(text, "[always]") || std::strstr(text, "[madvise]");
}

void heap_on_huge_page(int, char **, char **)
{
    // A heap some earlier code has begun already lies where it lies.
    if (mallinfo2().arena != 0 || !huge_pages_advised())
        return;
    // The heap is to begin one small page below a huge page's boundary: the C library's first
    // block and its top's header then lie in that small page, and the huge page is first
    // touched once it is advised. The skipped address space below it is never touched.
    const uintptr_t end = reinterpret_cast<uintptr_t>(sbrk(0));
    const uintptr_t boundary = (end + kSmallPage + kHugePage - 1) & ~(kHugePage - 1);
    if (sbrk(static_cast<intptr_t>(boundary - kSmallPage - end)) == reinterpret_cast<void *>(-1))
        return;
    // Asked for with a top of a huge page's size, the first block grows the heap over the whole
    // huge page at once; the advice then has the first touch fault it in whole. (The block is
    // kept in a volatile, or the compiler drops the allocation and its free as unused.)
    mallopt(M_TOP_PAD, static_cast<int>(kHugePage));
    void *volatile first = malloc(1);
    madvise(reinterpret_cast<void *>(boundary), kHugePage, MADV_HUGEPAGE);
    mallopt(M_TOP_PAD, kDefaultTopPad);
    // Setting the top's padding fixes the C library's thresholds where they stand (128 KB);
    // as the server does, freed heap up to 4 MB is kept (so the huge page is not handed back
    // piece by piece between blocks) and blocks of a megabyte or more are mapped on their own.
    mallopt(M_TRIM_THRESHOLD, 4 << 20);
    mallopt(M_MMAP_THRESHOLD, 1 << 20);
    free(first);
}

__attribute__((section(".preinit_array"), used)) void (*const heap_on_huge_page_slot)(int, char **,
                                                                                      char **) = heap_on_huge_page;

}  // namespace
