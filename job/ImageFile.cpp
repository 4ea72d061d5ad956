/*
 * Reads image files for the download. The length query and the whole-file read share one open that
 * accepts only regular files, so a missing path, a directory or a device gives no length and a
 * failed read. The read sizes its buffer from that length and keeps only the bytes actually read.
 */
#include "job/ImageFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Opens path read-only when it is a regular file; -1 otherwise.
int OpenRegular(const std::string& path, uint64_t& length) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    // The type is checked on the open descriptor rather than the path, so the file measured is the
    // one then read.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return -1;
    }
    length = static_cast<uint64_t>(st.st_size);
    return fd;
}

}  // namespace

std::optional<uint64_t> ImageFileLength(const std::string& path) {
    uint64_t length = 0;
    int fd = OpenRegular(path, length);
    if (fd < 0) return std::nullopt;
    ::close(fd);
    return length;
}

bool ReadImageFile(const std::string& path, std::vector<uint8_t>& bytes) {
    uint64_t length = 0;
    int fd = OpenRegular(path, length);
    if (fd < 0) return false;
    bytes.assign(static_cast<size_t>(length), 0);
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            ::close(fd);
            return false;
        }
        if (n == 0) break;  // the file shrank meanwhile: keep what was there
        done += static_cast<size_t>(n);
    }
    bytes.resize(done);
    ::close(fd);
    return true;
}
