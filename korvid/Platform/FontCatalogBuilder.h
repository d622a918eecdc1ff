#pragma once
// Builds the font catalogue from fontconfig: one entry per installed family
// (its first face), classified by what it covers and where its file lives.
// `build` may run on any thread; `FontCatalogLoader` runs it on a worker
// thread and hands the result back on the thread that owns the loader.

#include "korvid/Model/Settings/FontCatalog.h"

#include <QObject>

#include <functional>
#include <vector>

class QThread;

namespace korvid {

class FontCatalogBuilder final {
public:
    static std::vector<FontCatalog::Entry> build(const FontCatalog::Places& places);
};

class FontCatalogLoader : public QObject {
    Q_OBJECT
public:
    explicit FontCatalogLoader(FontCatalog::Places places, QObject* parent = nullptr);
    // Waits for a build that still runs.
    ~FontCatalogLoader() override;

    // Builds the catalogue off this thread; `done` runs on this object's
    // thread, unless the loader is gone by then.  A load asked for while one
    // runs starts after it, so the newest fonts are always seen.
    void load(std::function<void(std::vector<FontCatalog::Entry>)> done);

private:
    void startNext();

    FontCatalog::Places places_;
    QThread* thread_ = nullptr;
    std::vector<std::function<void(std::vector<FontCatalog::Entry>)>> waiting_;
};

} // namespace korvid
