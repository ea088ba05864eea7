// The OLE container library as the add-on hook tests need it: a view class and a create entry
// that show they were reached, and no attribute or property entries.
#include <cstdint>

extern "C" {

struct ole_stand_in_class {
    const char *name;
};

__attribute__((visibility("default"))) void *uidcvc(void *)
{
    static ole_stand_in_class view_class{"OleContainer"};
    return &view_class;
}

// Answers with the first creation argument, so a test sees the arguments went through.
__attribute__((visibility("default"))) void *uidcc(void *, void *a, void *, void *) { return a; }
}
