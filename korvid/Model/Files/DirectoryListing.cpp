#include "korvid/Model/Files/DirectoryListing.h"

#include "korvid/Model/Files/FileTreeFilter.h"
#include "korvid/Model/Files/NameOrder.h"

#include <algorithm>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace korvid {

namespace {

// A sort key holds the ranks of a name's first characters, seven bits each:
// the bit that puts folders first and nine characters in the first word,
// nine more in the second.
constexpr std::size_t charsPerWord = 9;
constexpr std::size_t keyChars = 2 * charsPerWord;

struct SortKey {
    std::uint64_t high = 0;
    std::uint64_t low = 0;
    std::uint32_t index = 0;
};

} // namespace

DirectoryListing DirectoryListing::read(const std::filesystem::path& directory) {
    DirectoryListing listing;
    int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) return listing;
    DIR* dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return listing;
    }
    while (dirent* entry = ::readdir(dir)) {
        std::string_view name(entry->d_name);
        if (FileTreeFilter::isLeftOut(name)) continue;
        bool isDirectory = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN) {
            struct stat info {};
            isDirectory =
                ::fstatat(fd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode);
        }
        listing.entries_.push_back(
            {std::uint32_t(listing.names_.size()), std::uint32_t(name.size()), isDirectory});
        listing.names_ += name;
    }
    ::closedir(dir);
    listing.sort();
    return listing;
}

// Folders first, then names, ties in reading order.  When every name is
// printable ASCII (nearly always) each name gets a 64-bit key of its first
// characters' ranks, and only names that share those characters are
// compared further; otherwise every comparison goes through the name order.
void DirectoryListing::sort() {
    const unsigned char* ranks = NameOrder::asciiRanks();
    const auto nameOf = [this](const Entry& e) {
        return std::string_view(names_).substr(e.offset, e.length);
    };
    bool ascii = ranks != nullptr;
    for (std::size_t i = 0; ascii && i < names_.size(); ++i)
        ascii = ranks[static_cast<unsigned char>(names_[i])] != 0;
    if (!ascii) {
        std::stable_sort(entries_.begin(), entries_.end(), [&](const Entry& a, const Entry& b) {
            if (a.isDirectory != b.isDirectory) return a.isDirectory;
            return NameOrder::less(nameOf(a), nameOf(b));
        });
        return;
    }
    std::vector<SortKey> keys(entries_.size());
    for (std::uint32_t i = 0; i < keys.size(); ++i) {
        const Entry& e = entries_[i];
        const unsigned char* name = reinterpret_cast<const unsigned char*>(names_.data()) + e.offset;
        auto word = [&](std::size_t from, std::uint64_t start) {
            for (std::size_t k = from; k < from + charsPerWord; ++k)
                start = (start << 7) | (k < e.length ? ranks[name[k]] : 0);
            return start;
        };
        keys[i] = {word(0, e.isDirectory ? 0 : 1), word(charsPerWord, 0), i};
    }
    std::sort(keys.begin(), keys.end(), [&](const SortKey& a, const SortKey& b) {
        if (a.high != b.high) return a.high < b.high;
        if (a.low != b.low) return a.low < b.low;
        const Entry& ea = entries_[a.index];
        const Entry& eb = entries_[b.index];
        const std::size_t n = std::min(ea.length, eb.length);
        for (std::size_t k = keyChars; k < n; ++k) {
            int d = int(ranks[static_cast<unsigned char>(names_[ea.offset + k])]) -
                    int(ranks[static_cast<unsigned char>(names_[eb.offset + k])]);
            if (d != 0) return d < 0;
        }
        if (ea.length != eb.length) return ea.length < eb.length;
        return a.index < b.index;
    });
    std::vector<Entry> sorted;
    sorted.reserve(entries_.size());
    for (const auto& key : keys)
        sorted.push_back(entries_[key.index]);
    entries_ = std::move(sorted);
}

} // namespace korvid
