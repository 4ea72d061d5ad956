#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "platform/Registry.h"

// A registry held in memory: the fixed view that the sysfs backend builds at each
// refresh. Setting a value creates its key and the key's ancestors.
class MemoryRegistry : public Registry {
public:
    void SetDword(const std::string& key, const std::string& name, uint32_t value);
    void SetString(const std::string& key, const std::string& name, const std::string& value);

    bool KeyExists(const std::string& key) override;
    bool ReadDword(const std::string& key, const std::string& name, uint32_t& value) override;
    bool ReadString(const std::string& key, const std::string& name, std::string& value,
                    size_t maxBytes = 1024) override;

private:
    struct Value {
        bool isDword = false;
        uint32_t dword = 0;
        std::string text;
    };
    void AddKey(const std::string& key);
    const Value* Find(const std::string& key, const std::string& name) const;

    std::map<std::string, std::map<std::string, Value>> keys_;
};
