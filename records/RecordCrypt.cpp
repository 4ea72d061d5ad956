/*
 * Encrypts and decrypts record files with one routine, since RC4 applied twice with the same key
 * gives back the input. Transform opens both files and derives the key from the password's MD5. It
 * then streams the source through a single RC4 state in 1000-byte chunks, so the chunk size never
 * changes the output. EncryptFile and DecryptFile differ only in which message table fills a
 * CryptFailure, and CryptFailureReport turns that into display text.
 */
#include "records/RecordCrypt.h"

#include <openssl/evp.h>
#include <openssl/rc4.h>

#include <cerrno>
#include <cstdio>
#include <memory>

#include "platform/TextFormat.h"
#include "records/RecordTexts.h"

namespace {

// The file is worked through in chunks of this size; one keystream runs across them.
constexpr size_t kChunkBytes = 1000;

struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Records the failure only when the caller asked for one, and always returns false so callers can
// return its result directly.
bool Fail(CryptFailure* failure, const char* message, int osError) {
    if (failure != nullptr) {
        failure->message = message;
        failure->osError = osError;
    }
    return false;
}

bool Md5(const std::string& password, std::array<uint8_t, 16>& digest) {
    unsigned int length = 0;
    return EVP_Digest(password.data(), password.size(), digest.data(), &length, EVP_md5(), nullptr) == 1 &&
           length == digest.size();
}

bool Transform(const std::string& source, const std::string& destination, const std::string& password,
               const CryptMessages& texts, CryptFailure* failure) {
    // errno is cleared before each fopen so the reported error belongs to that call; after a
    // failed destination open, the source is closed by its FilePtr.
    errno = 0;
    FilePtr in(std::fopen(source.c_str(), "rb"));
    if (!in) return Fail(failure, texts.sourceOpen, errno);
    errno = 0;
    FilePtr out(std::fopen(destination.c_str(), "wb"));
    if (!out) return Fail(failure, texts.destinationOpen, errno);

    std::array<uint8_t, 16> key{};
    if (!Md5(password, key)) return Fail(failure, texts.hash, 0);

        // The RC4 stream cipher lives in OpenSSL 3's legacy provider for the EVP interface;
        // the low-level key schedule needs no provider module, so a station without the
        // legacy module still reads and writes its records.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
    RC4_KEY state;
    RC4_set_key(&state, static_cast<int>(key.size()), key.data());
    std::array<uint8_t, kChunkBytes> plain{};
    std::array<uint8_t, kChunkBytes> cipher{};
    for (;;) {
        size_t count = std::fread(plain.data(), 1, plain.size(), in.get());
        if (std::ferror(in.get())) return Fail(failure, texts.read, errno);
        if (count > 0) {
            RC4(&state, count, plain.data(), cipher.data());
            if (std::fwrite(cipher.data(), 1, count, out.get()) != count) return Fail(failure, texts.write, errno);
        }
        // A short read means end of file, because errors were caught above. A file whose size is a
        // multiple of 1000 bytes therefore takes one extra, empty read before the loop ends.
        if (count < plain.size()) break;
    }
#pragma GCC diagnostic pop

    if (std::fflush(out.get()) != 0) return Fail(failure, texts.write, errno);
    // release() hands the file to fclose so the FilePtr destructor does not close it a second
    // time; a failing close can report a delayed write error.
    if (std::fclose(out.release()) != 0) return Fail(failure, texts.write, errno);
    return true;
}

}  // namespace

std::array<uint8_t, 16> RecordKey(const std::string& password) {
    std::array<uint8_t, 16> key{};
    Md5(password, key);
    return key;
}

bool EncryptFile(const std::string& source, const std::string& destination, const std::string& password,
                 CryptFailure* failure) {
    return Transform(source, destination, password, kEncryptMessages, failure);
}

bool DecryptFile(const std::string& source, const std::string& destination, const std::string& password,
                 CryptFailure* failure) {
    return Transform(source, destination, password, kDecryptMessages, failure);
}

std::string CryptFailureReport(const CryptFailure& failure) {
    std::string text = kCryptErrorLead;
    text += failure.message;
    if (text.empty() || text.back() != '\n') text += "\n";
    // The number is printed in hexadecimal, so osError 13 yields "Error number d.".
    text += StringPrintf(kCryptErrorNumber, static_cast<unsigned>(failure.osError));
    return text;
}
