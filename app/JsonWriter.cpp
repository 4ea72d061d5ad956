/*
 * Builds JSON text by joining strings: JsonString quotes and escapes one value, and the array and
 * object builders append pieces that are already JSON, with a comma before every piece but the
 * first.
 */
#include "app/JsonWriter.h"

#include "platform/TextFormat.h"

std::string JsonString(std::string_view text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                if (c < 0x20)
                    out += StringPrintf("\\u%04x", c);
                else
                    out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

JsonArray& JsonArray::Add(const std::string& json) {
    if (!items_.empty()) items_ += ',';
    items_ += json;
    return *this;
}

JsonObject& JsonObject::Raw(std::string_view key, const std::string& json) {
    if (!fields_.empty()) fields_ += ',';
    fields_ += JsonString(key);
    fields_ += ':';
    fields_ += json;
    return *this;
}
