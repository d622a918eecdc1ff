/*
 * Holds one optional selected path and an active flag. Each setter calls onChange only when its
 * value really changes, and style maps a row path to one of three row styles from both.
 */
#pragma once
// The selected row of the file trees, shared by every project's sidebar so
// that the selection survives switching projects.

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace korvid {

enum class FileTreeRowStyle { normal, selectedActive, selectedInactive };

class FileTreeSelection {
public:
    const std::optional<std::filesystem::path>& path() const { return path_; }
    bool isActive() const { return isActive_; }

    void setPath(std::optional<std::filesystem::path> path) {
        if (path == path_) return;
        path_ = std::move(path);
        if (onChange) onChange();
    }
    void setActive(bool active) {
        if (active == isActive_) return;
        isActive_ = active;
        if (onChange) onChange();
    }

    FileTreeRowStyle style(const std::filesystem::path& row) const {
        return style(std::string_view(row.native()));
    }
    FileTreeRowStyle style(std::string_view row) const {
        // Rows compare by exact native string, so "/a/b/" does not match a selection of "/a/b",
        // and no selection leaves every row normal.
        if (!path_ || path_->native() != row) return FileTreeRowStyle::normal;
        return isActive_ ? FileTreeRowStyle::selectedActive : FileTreeRowStyle::selectedInactive;
    }

    std::function<void()> onChange;

private:
    std::optional<std::filesystem::path> path_;
    bool isActive_ = false;
};

} // namespace korvid
