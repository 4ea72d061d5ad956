/*
 * Keeps every key as a map from its full path to its named values. The setters fill that map, and
 * the reads look a value up through Find and then check its kind.
 */
#include "platform/MemoryRegistry.h"

void MemoryRegistry::AddKey(const std::string& key) {
    // Inserts each prefix that ends before a backslash, so "A\\B\\C" also creates "A" and "A\\B",
    // and KeyExists finds those ancestors.
    for (size_t slash = key.find('\\'); slash != std::string::npos; slash = key.find('\\', slash + 1))
        keys_[key.substr(0, slash)];
    keys_[key];
}

void MemoryRegistry::SetDword(const std::string& key, const std::string& name, uint32_t value) {
    AddKey(key);
    Value& v = keys_[key][name];
    v.isDword = true;
    v.dword = value;
    v.text.clear();
}

void MemoryRegistry::SetString(const std::string& key, const std::string& name, const std::string& value) {
    AddKey(key);
    Value& v = keys_[key][name];
    v.isDword = false;
    v.text = value;
}

bool MemoryRegistry::KeyExists(const std::string& key) { return keys_.count(key) != 0; }

// Uses find rather than operator[], so a lookup never adds an empty key or value.
const MemoryRegistry::Value* MemoryRegistry::Find(const std::string& key, const std::string& name) const {
    auto k = keys_.find(key);
    if (k == keys_.end()) return nullptr;
    auto v = k->second.find(name);
    return v == k->second.end() ? nullptr : &v->second;
}

bool MemoryRegistry::ReadDword(const std::string& key, const std::string& name, uint32_t& value) {
    const Value* v = Find(key, name);
    if (v == nullptr || !v->isDword) return false;
    value = v->dword;
    return true;
}

bool MemoryRegistry::ReadString(const std::string& key, const std::string& name, std::string& value, size_t maxBytes) {
    const Value* v = Find(key, name);
    // A DWORD value fails this read, and so does a text of maxBytes or more.
    if (v == nullptr || v->isDword || v->text.size() >= maxBytes) return false;
    value = v->text;
    return true;
}
