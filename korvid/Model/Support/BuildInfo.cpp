// What this build is, from the build settings (KORVID_CHANNEL and
// KORVID_VERSION, given to this file alone).  Kept to this one definition so
// that a program can link its own in place of it: the tests' copy of the
// application on the release channel does.

#include "korvid/Model/Support/Brand.h"

#ifndef KORVID_CHANNEL
#error "KORVID_CHANNEL must name the build's channel (release or dev)"
#endif
#ifndef KORVID_VERSION
#error "KORVID_VERSION must give the build's version"
#endif

korvid::Brand::InfoDictionary korvid::Brand::buildInfo() {
    return {{"KorvidChannel", KORVID_CHANNEL}, {"KorvidVersion", KORVID_VERSION}};
}
