// What this build is, from the build settings (KORVID_CHANNEL,
// KORVID_VERSION and KORVID_UPDATE_FEED, given to this file alone).  Kept to this one definition so
// that a program can link its own in place of it: the tests' copy of the
// application on the release channel does.

#include "korvid/Model/Support/Brand.h"

#ifndef KORVID_CHANNEL
#error "KORVID_CHANNEL must name the build's channel (release or dev)"
#endif
#ifndef KORVID_VERSION
#error "KORVID_VERSION must give the build's version"
#endif

#ifndef KORVID_UPDATE_FEED
#define KORVID_UPDATE_FEED ""
#endif

korvid::Brand::InfoDictionary korvid::Brand::buildInfo() {
    InfoDictionary info{{"KorvidChannel", KORVID_CHANNEL}, {"KorvidVersion", KORVID_VERSION}};
    // Only builds made for distribution name a feed; the others never check.
    if (std::string_view(KORVID_UPDATE_FEED).size() > 0) info.emplace("KorvidUpdateFeed", KORVID_UPDATE_FEED);
    return info;
}
