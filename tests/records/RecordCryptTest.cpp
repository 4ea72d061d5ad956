#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "records/RecordCrypt.h"
#include "tests/records/TestFiles.h"

namespace {

std::string Sample(size_t size) {
    std::string text;
    for (size_t i = 0; i < size; ++i) text += static_cast<char>((i * 131 + 7) % 256);
    return text;
}

std::string Hex(const std::array<uint8_t, 16>& bytes) {
    std::string hex;
    char digits[3];
    for (uint8_t b : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        hex += digits;
    }
    return hex;
}

TEST(RecordCrypt, RoundTripKeepsLengthAndBytes) {
    TempDir dir;
    const std::string plain = Sample(2500);
    WriteFile(dir / "plain", plain);
    ASSERT_TRUE(EncryptFile(dir / "plain", dir / "cipher", "9482"));
    const std::string cipher = ReadFile(dir / "cipher");
    EXPECT_EQ(cipher.size(), plain.size());
    EXPECT_NE(cipher, plain);
    ASSERT_TRUE(DecryptFile(dir / "cipher", dir / "back", "9482"));
    EXPECT_EQ(ReadFile(dir / "back"), plain);

    // No salt and no nonce: the same input gives the same output; another password
    // gives another output of the same length.
    ASSERT_TRUE(EncryptFile(dir / "plain", dir / "again", "9482"));
    EXPECT_EQ(ReadFile(dir / "again"), cipher);
    ASSERT_TRUE(EncryptFile(dir / "plain", dir / "other", "1234"));
    EXPECT_EQ(ReadFile(dir / "other").size(), plain.size());
    EXPECT_NE(ReadFile(dir / "other"), cipher);
}

TEST(RecordCrypt, EmptyFileGivesEmptyFile) {
    TempDir dir;
    WriteFile(dir / "plain", "");
    ASSERT_TRUE(EncryptFile(dir / "plain", dir / "cipher", "9482"));
    EXPECT_TRUE(Exists(dir / "cipher"));
    EXPECT_EQ(ReadFile(dir / "cipher"), "");
}

std::string FromHex(const std::string& hex) {
    std::string bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return bytes;
}

// The record format pinned by known answers worked out once outside this code: the key
// is MD5 of the password, the cipher RC4 with one keystream over the whole file (the
// second case reads the keystream where the file's chunks meet).
TEST(RecordCrypt, KnownAnswers) {
    EXPECT_EQ(Hex(RecordKey("9482")), "c5a3c867a3dfb776552dcfc804d4937e");

    TempDir dir;
    const std::string plain = "B104V02, T:351234567890124, YES\r\n";
    const std::string cipher = FromHex("aa670b65b90c9954338accb4f290fb4001b4bb6b2ac7ad0e3923dc877fbfe8c015");
    WriteFile(dir / "plain", plain);
    ASSERT_TRUE(EncryptFile(dir / "plain", dir / "cipher", "9482"));
    EXPECT_EQ(ReadFile(dir / "cipher"), cipher);
    WriteFile(dir / "stored", cipher);
    ASSERT_TRUE(DecryptFile(dir / "stored", dir / "back", "9482"));
    EXPECT_EQ(ReadFile(dir / "back"), plain);

    WriteFile(dir / "zeros", std::string(1010, '\0'));
    ASSERT_TRUE(EncryptFile(dir / "zeros", dir / "keystream", "9482"));
    const std::string keystream = ReadFile(dir / "keystream");
    ASSERT_EQ(keystream.size(), 1010u);
    EXPECT_EQ(keystream.substr(992), FromHex("87242267f77c9162386abe1c49fa7047c7ad"));
}

// Beyond the known answers: OpenSSL's command line, where it can do RC4, agrees on a
// longer file.
TEST(RecordCrypt, MatchesOpensslRc4WithMd5Key) {
    if (!CommandAvailable("openssl")) GTEST_SKIP() << "openssl command not installed";
    TempDir dir;
    WriteFile(dir / "plain", Sample(2500));
    const std::string key = Hex(RecordKey("9482"));
    EXPECT_EQ(key, "c5a3c867a3dfb776552dcfc804d4937e");  // MD5("9482")
    const std::string command = "openssl enc -rc4 -nosalt -K " + key + " -in " + (dir / "plain") + " -out " +
                                (dir / "reference") + " -provider legacy -provider default >/dev/null 2>&1";
    if (std::system(command.c_str()) != 0) {
        GTEST_SKIP() << "this openssl cannot do RC4 (legacy provider missing)";
    }
    ASSERT_TRUE(EncryptFile(dir / "plain", dir / "cipher", "9482"));
    EXPECT_EQ(ReadFile(dir / "cipher"), ReadFile(dir / "reference"));
}

// A failure no longer ends the program: it comes back as 0 with the message that
// names it, and the caller reports it.
TEST(RecordCrypt, FailuresReturnZeroWithTheirMessage) {
    TempDir dir;
    WriteFile(dir / "plain", "text");
    struct Case {
        bool encrypt;
        std::string source;
        std::string destination;
        std::string message;
    } cases[] = {
        {true, dir / "missing", dir / "out", "Error opening source plaintext file!"},
        {true, dir / "plain", dir / "no/such/dir/out", "Error opening destination ciphertext file!"},
        {false, dir / "missing", dir / "out", "Error opening ciphertext file!"},
        {false, dir / "plain", dir / "no/such/dir/out", "Error opening plaintext file!"},
        {false, dir.Path(), dir / "out", "Error reading ciphertext!"},
    };
    for (const Case& c : cases) {
        CryptFailure failure;
        bool result = c.encrypt ? EncryptFile(c.source, c.destination, "9482", &failure)
                                : DecryptFile(c.source, c.destination, "9482", &failure);
        EXPECT_FALSE(result) << c.message;
        EXPECT_EQ(failure.message, c.message);
        EXPECT_NE(failure.osError, 0) << c.message;
    }
    CryptFailure missing{"Error opening source plaintext file!", 2};
    EXPECT_EQ(CryptFailureReport(missing),
              "An error occurred in running the program. \nError opening source plaintext file!\nError number 2.\n");
}

}  // namespace
