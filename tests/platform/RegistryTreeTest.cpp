// The registry tree: keys as directories, values as text files.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/RegistryTree.h"

namespace {

// Each test gets a fresh mkdtemp directory as the tree's root, removed in TearDown with any error
// ignored.
class RegistryTreeTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/mcdl-regtree-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }
    // Writes a value file directly, past RegistryTree, creating its key directories first;
    // relative uses "/" while the tree's keys use "\\".
    void WriteRaw(const std::string& relative, const std::string& text) {
        std::filesystem::create_directories(std::filesystem::path(root_ + "/" + relative).parent_path());
        std::ofstream(root_ + "/" + relative) << text;
    }
    std::string root_;
};

TEST_F(RegistryTreeTest, ReadsValuesWrittenByHandOrByTheWriter) {
    RegistryTree tree(root_);
    // Reads trim surrounding spaces and the line end: " 3\n" gives 3, and the Name keeps its inner
    // backslashes but loses the CR LF.
    WriteRaw("A/B/Count", " 3\n");
    WriteRaw("A/B/Name", "  USB\\VID_05C6&PID_6000\\1-1 \r\n");
    uint32_t count = 0;
    ASSERT_TRUE(tree.ReadDword("A\\B", "Count", count));
    EXPECT_EQ(count, 3u);
    std::string name;
    ASSERT_TRUE(tree.ReadString("A\\B", "Name", name));
    EXPECT_EQ(name, "USB\\VID_05C6&PID_6000\\1-1");
    EXPECT_TRUE(tree.KeyExists("A\\B"));
    EXPECT_FALSE(tree.KeyExists("A\\C"));

    // 4294967295 is the largest uint32_t and round-trips; a key component with a space is allowed.
    ASSERT_TRUE(tree.WriteDword("X\\Y Z", "Count", 4294967295u));
    ASSERT_TRUE(tree.ReadDword("X\\Y Z", "Count", count));
    EXPECT_EQ(count, 4294967295u);
    ASSERT_TRUE(tree.DeleteValue("X\\Y Z", "Count"));
    EXPECT_FALSE(tree.ReadDword("X\\Y Z", "Count", count));
    // Deleting the parent key takes its subkey "Y Z" with it.
    ASSERT_TRUE(tree.DeleteKey("X"));
    EXPECT_FALSE(tree.KeyExists("X\\Y Z"));
}

TEST_F(RegistryTreeTest, RefusesMalformedValuesAndKeysLeavingTheRoot) {
    RegistryTree tree(root_);
    uint32_t count = 0;
    std::string text;
    struct {
        const char* file;
        const char* content;
    } dwords[] = {{"K/a", "-1"}, {"K/b", "4294967296"}, {"K/c", "12x"}, {"K/d", ""}, {"K/e", "0x10"}};
    for (const auto& d : dwords) {
        WriteRaw(d.file, d.content);
        // Refused in turn: a sign, 2^32 which needs 33 bits, trailing text, empty text and hex
        // notation; substr(2) drops "K/" to leave the value name.
        EXPECT_FALSE(tree.ReadDword("K", std::string(d.file).substr(2), count)) << d.content;
    }
    // A string that does not fit the reader's buffer (with its terminator) is refused.
    WriteRaw("K/long", std::string(1024, 'x'));
    // The size counts the terminator, so 1024 characters need 1025.
    EXPECT_FALSE(tree.ReadString("K", "long", text, 1024));
    EXPECT_TRUE(tree.ReadString("K", "long", text, 1025));
    // A value name that is a key (directory) is no value.
    std::filesystem::create_directories(root_ + "/K/sub");
    EXPECT_FALSE(tree.ReadString("K", "sub", text));
    // Refused keys: a parent step, an empty component from a doubled backslash, a forward slash,
    // and a lone dot; KeyPath and WriteString both reject each.
    for (const char* key : {"..\\x", "A\\..\\..\\x", "A\\\\B", "A/B", "."}) {
        std::string path;
        EXPECT_FALSE(tree.KeyPath(key, path)) << key;
        EXPECT_FALSE(tree.WriteString(key, "v", "1")) << key;
    }
    EXPECT_FALSE(tree.WriteString("K", "../escape", "1"));
    // A value name starting with a dot is refused too, not only "..".
    EXPECT_FALSE(tree.WriteString("K", ".hidden", "1"));
}

}  // namespace
