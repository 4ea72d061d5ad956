#pragma once
#include <concepts>
#include <string>
#include <string_view>

// The station's JSON output: the console front's events and every `mcdl --json` object,
// one object per line with its fields in the order they are added.

// Text as a JSON string literal: quotes and backslashes escaped, \n \r \t by name and
// the other control bytes as \u00XX; every other byte passes through, so UTF-8 text
// stays as it is.
std::string JsonString(std::string_view text);

class JsonArray {
public:
    // An element that is JSON already (an object's or array's Text()).
    JsonArray& Add(const std::string& json);
    JsonArray& String(std::string_view text) { return Add(JsonString(text)); }
    template <std::integral T>
    JsonArray& Number(T value) {
        return Add(std::to_string(value));
    }

    std::string Text() const { return "[" + items_ + "]"; }

private:
    std::string items_;
};

class JsonObject {
public:
    // A field whose value is JSON already (an object's or array's Text()).
    JsonObject& Raw(std::string_view key, const std::string& json);
    JsonObject& String(std::string_view key, std::string_view text) { return Raw(key, JsonString(text)); }
    JsonObject& Bool(std::string_view key, bool value) { return Raw(key, value ? "true" : "false"); }
    template <std::integral T>
    JsonObject& Number(std::string_view key, T value) {
        return Raw(key, std::to_string(value));
    }

    std::string Text() const { return "{" + fields_ + "}"; }

private:
    std::string fields_;
};
