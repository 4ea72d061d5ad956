/*
 * Checks a default NV file before use and returns the localized reason it is unfit, or an empty
 * string when it exists, can be read, is not too large and is a whole number of NV records.
 */
#include "app/DefaultNvFileCheck.h"

#include "app/ViewCommandTexts.h"
#include "nv/NvBackupFile.h"
#include "platform/AtomicFile.h"
#include "platform/ErrnoText.h"
#include "platform/TextFormat.h"

namespace {

// Far above any card's NV items; a larger file is no NV file.
constexpr size_t kMaxDefaultNvBytes = size_t(64) << 20;

}  // namespace

std::string DefaultNvFileProblem(const std::string& path, Language language) {
    if (!FileExists(path)) return StringPrintf(kDefaultNvMissing.In(language), path.c_str());
    std::string bytes;
    int error = 0;
    // The read limit is one byte above the maximum, so that a file past the maximum can still be
    // recognized by its size below.
    if (!ReadWholeFile(path, bytes, kMaxDefaultNvBytes + 1, &error))
        return StringPrintf(kDefaultNvUnreadable.In(language), path.c_str(), ErrnoText(error).c_str());
    if (bytes.empty()) return StringPrintf(kDefaultNvEmpty.In(language), path.c_str());
    // For example, 2 × kRecordSize bytes passes, while a size that is not a multiple of
    // kRecordSize or exceeds 64 MiB is rejected.
    if (bytes.size() > kMaxDefaultNvBytes || bytes.size() % nv_file::kRecordSize != 0) {
        return StringPrintf(kDefaultNvNotNvFile.In(language), path.c_str(), static_cast<long long>(bytes.size()));
    }
    return {};
}
