#pragma once
// One folder's entries as the tree shows them: hidden and excluded names left
// out, folders first, then names case-insensitively in the user's locale.
// The names share one buffer, so a folder of 100,000 files is read with a
// handful of allocations rather than one per name.  A symbolic link is an
// entry like a file (it is never descended into); an entry whose kind cannot
// be read is a file; an unreadable folder lists as empty.

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace korvid {

class DirectoryListing {
public:
    static DirectoryListing read(const std::filesystem::path& directory);

    std::size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    std::string_view name(std::size_t i) const {
        return std::string_view(names_).substr(entries_[i].offset, entries_[i].length);
    }
    bool isDirectory(std::size_t i) const { return entries_[i].isDirectory; }
    // All names' lengths together.
    std::size_t nameBytes() const { return names_.size(); }

private:
    struct Entry {
        std::uint32_t offset = 0;
        std::uint32_t length = 0;
        bool isDirectory = false;
    };
    void sort();

    std::string names_;
    std::vector<Entry> entries_; // in display order once read
};

} // namespace korvid
