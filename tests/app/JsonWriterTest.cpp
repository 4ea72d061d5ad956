// The JSON the station prints: the escaper and objects built through it.
#include <gtest/gtest.h>

#include <string>

#include "app/JsonWriter.h"

namespace {

TEST(JsonWriterTest, EscapesQuotesBackslashesAndControlBytesOnly) {
    struct Case {
        std::string text;
        std::string json;
    };
    const Case cases[] = {
        {"", "\"\""},
        {"plain text 1/100", "\"plain text 1/100\""},
        {"say \"hi\"", "\"say \\\"hi\\\"\""},
        {"C:\\nv\\x", "\"C:\\\\nv\\\\x\""},
        {"a\nb\rc\td", "\"a\\nb\\rc\\td\""},
        {std::string("\0\x01\x08\x0c\x1f", 5), "\"\\u0000\\u0001\\u0008\\u000c\\u001f\""},
        {" ~\x7f", "\" ~\x7f\""},        // DEL and the printable edges pass through
        {"确认清除?", "\"确认清除?\""},  // UTF-8 passes through byte for byte
        {"\xff\xfe", "\"\xff\xfe\""},    // as does any other byte above 0x7F
    };
    for (const Case& c : cases) EXPECT_EQ(JsonString(c.text), c.json) << c.json;
}

TEST(JsonWriterTest, ObjectsKeepTheFieldOrderAndNestArrays) {
    JsonArray ports;
    ports.Add(JsonObject().String("kind", "diag").Number("port", 5).Text());
    ports.Add(JsonObject().String("kind", "data").Number("port", int16_t{-1}).Text());
    JsonArray lines;
    lines.Number(1).Number(size_t{8}).String("x\"");

    EXPECT_EQ(JsonObject()
                  .String("event", "card")
                  .Bool("found", true)
                  .Bool("lost", false)
                  .Raw("ports", ports.Text())
                  .Raw("lines", lines.Text())
                  .Raw("none", JsonArray().Text())
                  .Text(),
              "{\"event\":\"card\",\"found\":true,\"lost\":false,"
              "\"ports\":[{\"kind\":\"diag\",\"port\":5},{\"kind\":\"data\",\"port\":-1}],"
              "\"lines\":[1,8,\"x\\\"\"],\"none\":[]}");
    EXPECT_EQ(JsonObject().Text(), "{}");
}

}  // namespace
