/*
 * Lists every fontconfig family once, keeping its first listed face, and turns each into a
 * catalogue entry with monospace, coverage and source flags. Fontconfig is read under
 * FontRegistry's lock so that the read never overlaps font registration. FontCatalogLoader runs
 * build on a QThread. Load requests that arrive while a build runs are collected into the next
 * batch, and results come back through a queued call on the loader's own thread.
 */
#include "korvid/Platform/FontCatalogBuilder.h"

#include "Grelmark/Render/FontResolver.h"
#include "korvid/Model/Settings/FontDefaults.h"
#include "korvid/Platform/FontDownloads.h"

#include <QPointer>
#include <QThread>

#include <fontconfig/fontconfig.h>

#include <filesystem>
#include <map>
#include <memory>
#include <mutex>

namespace korvid {

namespace {

struct Face {
    std::string file;
    int index = 0;
    bool hasHangul = false;
    bool hasIcons = false;
};

// Returns empty when the pattern lacks the object, so callers treat empty as missing.
std::string stringOf(FcPattern* pattern, const char* object) {
    FcChar8* value = nullptr;
    if (FcPatternGetString(pattern, object, 0, &value) != FcResultMatch || !value) return {};
    return reinterpret_cast<const char*>(value);
}

// A null charset, as when the face has none, covers nothing; otherwise both sample code points
// must be present.
bool covers(FcCharSet* set, char32_t a, char32_t b) {
    return set && FcCharSetHasChar(set, a) && FcCharSetHasChar(set, b);
}

// The first face of every family fontconfig knows (system and application
// fonts), read under the registration lock.
std::map<std::string, Face> firstFaces() {
    std::lock_guard hold(FontRegistry::fontconfigLock());
    std::map<std::string, Face> faces;
    if (!FcInit()) return faces;
    // An empty pattern matches every font; each handle is freed by its deleter on every return
    // path.
    std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(), &FcPatternDestroy);
    std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(
        FcObjectSetBuild(FC_FAMILY, FC_FILE, FC_INDEX, FC_CHARSET, nullptr), &FcObjectSetDestroy);
    std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> set(
        FcFontList(FcConfigGetCurrent(), pattern.get(), objects.get()), &FcFontSetDestroy);
    for (int i = 0; set && i < set->nfont; ++i) {
        FcPattern* font = set->fonts[i];
        const std::string family = stringOf(font, FC_FAMILY);
        // The map is keyed by family, so later faces of the same family are skipped; families
        // starting with a dot are left out.
        if (family.empty() || family.front() == '.' || faces.contains(family)) continue;
        Face face;
        face.file = stringOf(font, FC_FILE);
        // If the index is absent, the call leaves it at 0.
        FcPatternGetInteger(font, FC_INDEX, 0, &face.index);
        FcCharSet* charset = nullptr;
        FcPatternGetCharSet(font, FC_CHARSET, 0, &charset);
        face.hasHangul = covers(charset, 0xAC00, 0xD55C);
        face.hasIcons = covers(charset, 0xE0B0, 0xE700);
        faces.emplace(family, std::move(face));
    }
    return faces;
}

} // namespace

std::vector<FontCatalog::Entry> FontCatalogBuilder::build(const FontCatalog::Places& places) {
    std::vector<FontCatalog::Entry> entries;
    for (const auto& [family, face] : firstFaces()) {
        // A file gone since it was registered cannot be drawn with.
        std::error_code missing;
        if (face.file.empty() || !std::filesystem::is_regular_file(face.file, missing)) continue;
        FontCatalog::Entry entry;
        entry.family = family;
        entry.isMonospace = grelmark::render::FontResolver::isMonospace({family, face.file, face.index});
        entry.hasHangul = face.hasHangul;
        entry.hasIcons = face.hasIcons;
        entry.source = FontCatalog::sourceFor(family, face.file, places);
        entry.isBundled = entry.source == FontCatalog::Source::bundled;
        entries.push_back(std::move(entry));
    }
    FontCatalog::sort(entries);
    return entries;
}

FontCatalogLoader::FontCatalogLoader(FontCatalog::Places places, QObject* parent)
    : QObject(parent), places_(std::move(places)) {}

FontCatalogLoader::~FontCatalogLoader() {
    if (thread_) {
        thread_->wait();
        delete thread_;
    }
}

void FontCatalogLoader::load(std::function<void(std::vector<FontCatalog::Entry>)> done) {
    waiting_.push_back(std::move(done));
    if (!thread_) startNext();
}

void FontCatalogLoader::startNext() {
    if (waiting_.empty()) return;
    // Every callback queued so far shares this one build; loads asked for later wait for the next
    // build.
    auto callbacks = std::move(waiting_);
    waiting_.clear();
    QPointer<FontCatalogLoader> self(this);
    // The thread gets a copy of places_ and a QPointer, so it never touches the loader directly
    // while it runs.
    thread_ = QThread::create([self, places = places_, callbacks = std::move(callbacks)] {
        auto entries = FontCatalogBuilder::build(places);
        QMetaObject::invokeMethod(
            self,
            [self, entries = std::move(entries), callbacks] {
                if (!self) return;
                // The queued call is posted as the thread's last work, so this wait returns almost
                // at once. The thread is then deleted before the next build starts.
                self->thread_->wait();
                delete self->thread_;
                self->thread_ = nullptr;
                for (const auto& callback : callbacks)
                    if (callback) callback(entries);
                self->startNext();
            },
            Qt::QueuedConnection);
    });
    thread_->start();
}

} // namespace korvid
