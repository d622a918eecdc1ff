/*
 * Finds the folder of installed files: "share/korvid" under the parent of the executable's folder
 * when that is a directory, otherwise the executable's own folder.
 */
#include "korvid/App/ApplicationResources.h"

#include <QCoreApplication>

namespace korvid {

std::filesystem::path ApplicationResources::folder() {
    const std::filesystem::path exe = QCoreApplication::applicationDirPath().toStdString();
    const auto installed = exe.parent_path() / "share" / "korvid";
    std::error_code error;
    return std::filesystem::is_directory(installed, error) ? installed : exe;
}

} // namespace korvid
