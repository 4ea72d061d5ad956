#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "platform/Registry.h"

// The registry as a directory tree: the key "A\\B\\C" is the directory <root>/A/B/C and
// a value is a regular file in its key's directory, named by the value name, holding
// the value as text (a DWORD as decimal text); surrounding white space is ignored.
// Writers replace a value atomically (temporary file, then rename), so a reader sees
// the old value or the new one, never a part. Key segments that are empty, "." or
// "..", or that hold "/", are refused, so no key leads outside the root; value names
// may not start with "." (the writer's temporary files do).
class RegistryTree : public Registry {
public:
    explicit RegistryTree(std::string root) : root_(std::move(root)) {}
    const std::string& Root() const { return root_; }

    // The directory of a key; false for a key that would leave the root.
    bool KeyPath(const std::string& key, std::string& path) const;

    bool KeyExists(const std::string& key) override;
    bool ReadDword(const std::string& key, const std::string& name, uint32_t& value) override;
    bool ReadString(const std::string& key, const std::string& name, std::string& value,
                    size_t maxBytes = 1024) override;

    // Creates the key's directories as needed.
    bool WriteString(const std::string& key, const std::string& name, const std::string& value);
    bool WriteDword(const std::string& key, const std::string& name, uint32_t value);
    // True when the value is gone afterwards (also when it never existed).
    bool DeleteValue(const std::string& key, const std::string& name);
    // Removes the key with its values and subkeys; true when it is gone afterwards.
    bool DeleteKey(const std::string& key);

    static bool ValidValueName(const std::string& name);

private:
    bool ValuePath(const std::string& key, const std::string& name, std::string& path) const;
    bool ReadText(const std::string& key, const std::string& name, std::string& text);

    std::string root_;
};
