// The web gateway program sarkwell.
#include "sarkwell.h"

int main(int argc, char **argv)
{
    return cgi_main(argc, argv);
}
