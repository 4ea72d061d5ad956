#pragma once
// Every file and folder under a directory with its bytes: shows that a failed step left
// a folder (a backup, its RF files, the archive) exactly as it was.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace folder_snapshot {

using Tree = std::map<std::string, std::string>;

inline Tree TreeOf(const std::string& dir) {
    Tree tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
        std::string bytes = "<folder>";
        if (!entry.is_directory()) {
            std::ifstream in(entry.path(), std::ios::binary);
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
        tree[entry.path().string()] = bytes;
    }
    return tree;
}

// The paths that were added, removed or changed between two trees.
inline std::vector<std::string> Changed(const Tree& before, const Tree& after) {
    std::vector<std::string> changed;
    for (const auto& [path, bytes] : before) {
        auto it = after.find(path);
        if (it == after.end() || it->second != bytes) changed.push_back(path);
    }
    for (const auto& entry : after)
        if (!before.count(entry.first)) changed.push_back(entry.first);
    return changed;
}

}  // namespace folder_snapshot
