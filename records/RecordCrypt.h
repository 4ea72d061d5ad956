#pragma once
#include <array>
#include <cstdint>
#include <string>

// The record file cipher: RC4 over the whole file, keyed with the 16-byte MD5 digest of
// the password's bytes; no header, no padding, the output as long as the input. The
// same call decrypts. Every exported record file and the record store use it, so the
// bytes must match what other record tools derive from the same password.

struct CryptFailure {
    std::string message;  // the specific message, for example "Error opening ciphertext file!"
    int osError = 0;      // errno at the failure, 0 when there was none
};

// Return true on success. On failure they return false and describe the failure in
// `failure` (when given); nothing else is reported and the program goes on, so a store problem
// never ends the jobs of the other lines. A half-written destination may remain.
bool EncryptFile(const std::string& source, const std::string& destination, const std::string& password,
                 CryptFailure* failure = nullptr);
bool DecryptFile(const std::string& source, const std::string& destination, const std::string& password,
                 CryptFailure* failure = nullptr);

// The whole report of a failure as one message box text: the lead line, the specific
// message and the error number in hexadecimal.
std::string CryptFailureReport(const CryptFailure& failure);

// MD5 of the password's bytes, the RC4 key.
std::array<uint8_t, 16> RecordKey(const std::string& password);
