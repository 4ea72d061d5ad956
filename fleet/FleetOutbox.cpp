/*
 * Keeps the outbox as plain files in one directory. Add advances a counter file and then writes
 * one encoded entry per record; Pending finds entries by their file names, Read decodes one, and
 * Remove or SetAside move it out of the way. Every change is made under mutex_ and followed by a
 * directory sync. NextSequence combines the counter, the highest pending name and the
 * last-delivery file, so losing any one of them does not reuse a number. The added hook runs only
 * once an entry is durably in place, and Read and Pending take no lock.
 */
#include "fleet/FleetOutbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>

#include "platform/AtomicFile.h"
#include "platform/ErrnoText.h"

namespace {

// Twenty digits hold any uint64_t, whose maximum has 20 decimal digits, so every name has the same
// width.
constexpr size_t kSeqDigits = 20;
constexpr const char kEntrySuffix[] = ".rec";
constexpr const char kCounterName[] = "sequence";
constexpr const char kLastDeliveryName[] = "last-delivery";
// The entry size Read passes to ReadWholeFile: 8 << 20 bytes, plus one.
constexpr size_t kMaxEntryBytes = size_t(8) << 20;

// Always returns false, so a caller can return it directly; with a null problem the text is
// dropped.
bool Fail(std::string* problem, const std::string& text) {
    if (problem != nullptr) *problem = text;
    return false;
}

// The number of a leading decimal text; nothing when it does not start with one.
std::optional<uint64_t> LeadingNumber(const std::string& text) {
    uint64_t value = 0;
    const auto parsed = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the first non-digit, so "42 12:00" gives 42; leading spaces or a value
    // above the uint64_t maximum give nothing.
    if (parsed.ec != std::errc() || parsed.ptr == text.data()) return std::nullopt;
    return value;
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than asked, so the loop goes on from where it stopped; EINTR
        // retries, and any other error or a zero-byte write fails.
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        done += static_cast<size_t>(n);
    }
    return true;
}

}  // namespace

bool SyncDirectory(const std::string& directory) {
    // O_DIRECTORY makes the open fail on a path that is not a directory.
    const int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return false;
    // The descriptor is closed whether or not fsync succeeded.
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

FleetOutbox::FleetOutbox(std::string directory, std::string station)
    : directory_(std::move(directory)), station_(std::move(station)) {}

std::string FleetOutbox::EntryPath(uint64_t seq) const {
    char name[kSeqDigits + 1];
    // Zero-padded to twenty digits: seq 42 gives 00000000000000000042.rec.
    std::snprintf(name, sizeof name, "%020llu", static_cast<unsigned long long>(seq));
    return directory_ + "/" + name + kEntrySuffix;
}

std::vector<uint64_t> FleetOutbox::Pending() const {
    std::vector<uint64_t> pending;
    DIR* dir = ::opendir(directory_.c_str());
    if (dir == nullptr) return pending;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // The name must be exactly 24 characters (std::size counts the terminating NUL, hence the
        // -1), so temporary ".rec.tmp" and set-aside ".rec.bad" files are skipped.
        if (name.size() != kSeqDigits + std::size(kEntrySuffix) - 1 || !name.ends_with(kEntrySuffix)) continue;
        if (!std::all_of(name.begin(), name.begin() + kSeqDigits, [](char c) { return c >= '0' && c <= '9'; }))
            continue;
        // After the digit check, LeadingNumber fails only for a value above the uint64_t maximum,
        // which is then left out.
        if (const auto seq = LeadingNumber(name)) pending.push_back(*seq);
    }
    ::closedir(dir);
    // readdir returns names in no set order; the sort makes the list lowest first.
    std::sort(pending.begin(), pending.end());
    return pending;
}

uint64_t FleetOutbox::LastDeliveredSequence() const {
    std::string text;
    // A missing or unreadable file counts as nothing delivered, 0.
    if (!ReadWholeFile(directory_ + "/" + kLastDeliveryName, text, 4096)) return 0;
    return LeadingNumber(text).value_or(0);
}

uint64_t FleetOutbox::NextSequence() const {
    std::string text;
    uint64_t next = 1;
    if (ReadWholeFile(directory_ + "/" + kCounterName, text, 4096))
        next = std::max(next, LeadingNumber(text).value_or(1));
    const std::vector<uint64_t> pending = Pending();
    if (!pending.empty()) next = std::max(next, pending.back() + 1);
    // Example: counter file 5, pending 7 and 9, last delivered 12: next is max(1,5)=5, then 10,
    // then 13.
    return std::max(next, LastDeliveredSequence() + 1);
}

bool FleetOutbox::Add(int line, const UpgradeRecord& record, const std::string& recordLine, std::string* problem) {
    // Serializes Add with Remove, SetAside and NoteDelivered on this object.
    std::lock_guard<std::mutex> lock(mutex_);
    if (::mkdir(directory_.c_str(), 0700) != 0 && errno != EEXIST)
        return Fail(problem, directory_ + ": " + ErrnoText(errno));

    FleetRecord entry;
    entry.station = station_;
    entry.seq = NextSequence();
    // Stored lines are one higher than the caller's; DecodeFleetRecord accepts only 1 to 8.
    entry.line = line + 1;
    entry.passed = record.succeeded;
    entry.imei = record.imei;
    entry.versionBefore = record.versionBefore;
    entry.versionAfter = record.versionAfter;
    entry.startTime = record.startTime;
    entry.endTime = record.endTime;
    entry.recordLine = recordLine;
    // Only a trailing CR LF pair is removed; a lone LF stays.
    if (entry.recordLine.ends_with("\r\n")) entry.recordLine.resize(entry.recordLine.size() - 2);

    // The counter first: once it is on disk this number is never handed out again.
    int error = 0;
    const std::string counter = directory_ + "/" + kCounterName;
    // The counter holds the next number, seq + 1; without an error code from the write, the errno
    // left by the sync is reported.
    if (!WriteFileAtomically(counter, std::to_string(entry.seq + 1) + "\n", &error) || !SyncDirectory(directory_))
        return Fail(problem, counter + ": " + ErrnoText(error != 0 ? error : errno));

    const std::string path = EntryPath(entry.seq);
    const std::string temporary = path + ".tmp";
    ::unlink(temporary.c_str());  // left by a crash: its number was never handed on
    // O_EXCL refuses a file that reappeared after the unlink; mode 0600 keeps it to the owner.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return Fail(problem, temporary + ": " + ErrnoText(errno));
    bool written = WriteAll(fd, EncodeFleetRecord(entry)) && ::fsync(fd) == 0;
    // errno is taken before close can change it; it matters only when written is false.
    error = errno;
    // A close failure counts only when everything before it succeeded, so the first error is the
    // one reported.
    if (::close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    // Never over an existing entry: that would lose the record in it.
    if (written && ::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) != 0) {
        written = false;
        error = errno;
    }
    // The number stays used, because the counter already moved past it, so this leaves a gap.
    if (!written) {
        ::unlink(temporary.c_str());
        return Fail(problem, path + ": " + ErrnoText(error));
    }
    // When this sync fails the hook is not called, though the entry is on disk and Pending will
    // list it.
    if (!SyncDirectory(directory_)) return Fail(problem, directory_ + ": " + ErrnoText(errno));
    if (addedHook_) addedHook_();
    return true;
}

std::optional<FleetRecord> FleetOutbox::Read(uint64_t seq, std::string* problem) const {
    std::string bytes;
    int error = 0;
    const std::string path = EntryPath(seq);
    if (!ReadWholeFile(path, bytes, kMaxEntryBytes + 1, &error)) {
        Fail(problem, path + ": " + ErrnoText(error));
        return std::nullopt;
    }
    std::optional<FleetRecord> record = DecodeFleetRecord(bytes);
    // An entry whose seq field differs from its file name is refused, so it is never delivered
    // under another number.
    if (!record || record->seq != seq) {
        Fail(problem, path + ": not an outbox entry");
        return std::nullopt;
    }
    return record;
}

bool FleetOutbox::Remove(uint64_t seq) {
    std::lock_guard<std::mutex> lock(mutex_);
    // ENOENT counts as removed, so a second Remove of one number still succeeds and syncs.
    if (::unlink(EntryPath(seq).c_str()) != 0 && errno != ENOENT) return false;
    return SyncDirectory(directory_);
}

bool FleetOutbox::SetAside(uint64_t seq) {
    std::lock_guard<std::mutex> lock(mutex_);
    const std::string path = EntryPath(seq);
    // Fails when the entry is gone; the ".bad" name no longer matches Pending's pattern.
    return ::rename(path.c_str(), (path + ".bad").c_str()) == 0 && SyncDirectory(directory_);
}

void FleetOutbox::NoteDelivered(uint64_t seq, const std::string& when) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Only a lower number is ignored: the recorded delivery never moves back, and an equal number
    // rewrites its time. The write's result is not reported.
    if (seq < LastDeliveredSequence()) return;
    WriteFileAtomically(directory_ + "/" + kLastDeliveryName, std::to_string(seq) + " " + when + "\n");
}

std::string FleetOutbox::LastDelivery() const {
    std::string text;
    if (!ReadWholeFile(directory_ + "/" + kLastDeliveryName, text, 4096)) return {};
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
}
