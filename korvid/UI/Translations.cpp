/*
 * Loads the built-in Korean texts into the application and looks texts up by key with qtTrId; a
 * text is filled with its argument only when it holds a "%1".
 */
#include "korvid/UI/Translations.h"

#include <QCoreApplication>
#include <QTranslator>

namespace korvid {

bool Translations::install(QCoreApplication& app) {
    auto* translator = new QTranslator(&app);
    if (!translator->load(QStringLiteral(":/translations/korvid_ko.qm"))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

QString Translations::text(const char* key) {
    return qtTrId(key);
}

QString Translations::text(const char* key, const QString& argument) {
    const QString text = qtTrId(key);
    // Checking for "%1" first keeps a text without that place, such as a key shown as itself,
    // unchanged.
    return text.contains(QLatin1String("%1")) ? text.arg(argument) : text;
}

} // namespace korvid
