/*
 * Lists a card's ports in a registry tree whose keys appear as directories under the root and
 * whose values appear as files. Each change runs under a lock file in the root. NumbersInUse scans
 * instance keys for PortName values, and AllocatePortNumber avoids those numbers and existing COM
 * links. AddInstance and RemoveInstance keep a service's numbered instance values and its Count in
 * step.
 */
#include "sim/CardRegistryPublisher.h"

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "platform/FileLock.h"
#include "platform/PortLinks.h"
#include "platform/RegistryKeys.h"

namespace {

std::string LockPath(const std::string& root) { return root + "/.lock"; }

bool EnsureRoot(const std::string& root) {
    std::error_code ec;
    // Success is judged by the directory existing afterwards, so an already existing root counts
    // as success.
    std::filesystem::create_directories(root, ec);
    return std::filesystem::is_directory(root, ec);
}

}  // namespace

std::set<int> CardRegistryPublisher::NumbersInUse() {
    std::set<int> numbers;
    std::error_code ec;
    const std::filesystem::path enumRoot =
        std::filesystem::path(tree_.Root()) / "SYSTEM" / "CurrentControlSet" / "Enum";
    for (auto it = std::filesystem::recursive_directory_iterator(enumRoot, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        if (it->path().filename() != "PortName") continue;
        std::string key = std::filesystem::relative(it->path().parent_path(), tree_.Root(), ec).generic_string();
        // Turns the path relative to the root into a backslash-separated key before reading the
        // value through the tree.
        for (char& c : key) c = c == '/' ? '\\' : c;
        std::string name;
        // The number after the first three characters counts, so COM12 gives 12; names of three
        // characters or fewer are skipped.
        if (tree_.ReadString(key, "PortName", name) && name.size() > 3) numbers.insert(std::atoi(name.c_str() + 3));
    }
    return numbers;
}

int CardRegistryPublisher::AllocatePortNumber(const std::string& portDir) {
    if (!EnsureRoot(tree_.Root())) return 0;
    // The lock is held through the scan and the counter update, so two writers sharing the tree
    // cannot take the same number.
    FileLock lock(LockPath(tree_.Root()));
    if (!lock.Lock()) return 0;
    std::set<int> used = NumbersInUse();
    std::map<int, std::string> links;
    if (!portDir.empty()) links = ReadPortLinks(portDir);
    return ::AllocatePortNumber(tree_.Root() + "/.next-port",
                                [&](int n) { return used.count(n) != 0 || links.count(n) != 0; });
}

bool CardRegistryPublisher::AddInstance(const std::string& service, const std::string& instancePath, int portNumber,
                                        std::string& error) {
    if (!EnsureRoot(tree_.Root())) {
        error = "cannot create the registry tree " + tree_.Root();
        return false;
    }
    FileLock lock(LockPath(tree_.Root()));
    if (!lock.Lock()) {
        error = "cannot lock the registry tree " + tree_.Root();
        return false;
    }
    const std::string key = ServiceEnumKey(service);
    uint32_t count = 0;
    // A missing Count means an empty list.
    if (!tree_.ReadDword(key, "Count", count)) count = 0;
    // With Count 2, the instance is stored as value "2" and Count becomes 3. A failed step returns
    // without undoing earlier ones.
    if (!tree_.WriteString(InstanceParametersKey(instancePath), "PortName", "COM" + std::to_string(portNumber)) ||
        !tree_.WriteString(key, std::to_string(count), instancePath) || !tree_.WriteDword(key, "Count", count + 1)) {
        error = "cannot list " + instancePath + " in the registry tree " + tree_.Root();
        return false;
    }
    return true;
}

bool CardRegistryPublisher::RemoveInstance(const std::string& service, const std::string& instancePath) {
    // Unlike AddInstance, the root is not created first. If the lock cannot be taken, nothing is
    // removed.
    FileLock lock(LockPath(tree_.Root()));
    if (!lock.Lock()) return false;
    const std::string key = ServiceEnumKey(service);
    tree_.DeleteValue(InstanceParametersKey(instancePath), "PortName");
    uint32_t count = 0;
    bool ok = true;
    if (tree_.ReadDword(key, "Count", count)) {
        std::vector<std::string> listed;
        for (uint32_t i = 0; i < count; ++i) {
            std::string path;
            // A value that cannot be read leaves an empty path in its slot.
            tree_.ReadString(key, std::to_string(i), path);
            listed.push_back(path);
        }
        std::vector<std::string> kept;
        for (const auto& path : listed) {
            if (path != instancePath) kept.push_back(path);
        }
        if (kept.size() != listed.size()) {
            ok = tree_.WriteDword(key, "Count", static_cast<uint32_t>(kept.size()));
            for (size_t i = 0; i < kept.size(); ++i) {
                // Only slots whose entry changed are rewritten. Removing B from A,B,C rewrites
                // slot 1 to C, and the next loop deletes slot 2.
                if (kept[i] != listed[i]) ok = tree_.WriteString(key, std::to_string(i), kept[i]) && ok;
            }
            for (size_t i = kept.size(); i < listed.size(); ++i) tree_.DeleteValue(key, std::to_string(i));
        }
    }
    // The instance key is deleted even when it was not listed, and the outcome of that delete does
    // not affect the result.
    tree_.DeleteKey(InstanceKey(instancePath));
    return ok;
}
