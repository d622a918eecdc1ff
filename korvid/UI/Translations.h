#pragma once
// The application's texts are looked up by key ("menu.file.newTab",
// "settings.title") through Qt's translator; the Korean texts are built
// into the program.  A key without a text shows as the key itself.

#include <QString>

class QCoreApplication;

namespace korvid {

class Translations final {
public:
    // Installs the built-in texts into `app`; false when they are missing.
    static bool install(QCoreApplication& app);
    // The text of `key`, with "%1" filled in when given.
    static QString text(const char* key);
    static QString text(const char* key, const QString& argument);
};

} // namespace korvid
