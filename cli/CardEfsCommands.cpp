#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>
#include <vector>

#include "app/JsonWriter.h"
#include "cli/CardSession.h"
#include "platform/ErrnoText.h"

namespace {

constexpr uint32_t kBlock = efs_packet::kBlockSize;
constexpr int32_t kEfsReadFromCard = 1;
constexpr int32_t kEfsWriteToCard = 2;
// Card files are calibration tables of a few KB; anything near this is no card file.
constexpr uint32_t kMaxCardFile = 16u << 20;

// Why a card file step failed: the link's text, or a plain one where the link has none
// (a failed EFS2 exchange leaves the error text empty).
std::string Reason(DiagCommands& link) {
    return link.GetErrorText().empty() ? "no valid answer from the card" : link.GetErrorText();
}

// Reads the whole card file; the link's EFS2 variant must be 1. Closes the file.
bool ReadCardFile(CardSession& session, const std::string& cardPath, std::vector<uint8_t>& bytes, int& exitCode) {
    DiagCommands& link = session.Link();
    bytes.clear();
    if (!link.EfsOpen(cardPath)) {
        exitCode = session.Fail("cannot open " + cardPath + " on the card", Reason(link));
        return false;
    }
    uint32_t size = 0;
    bool ok = link.EfsFileSize(size);
    if (!ok) {
        exitCode = session.Fail("cannot get the size of " + cardPath, Reason(link));
    } else if (size == 0 || size > kMaxCardFile) {
        ok = false;
        exitCode =
            session.Fail(cardPath + " is " + (size == 0 ? "empty or missing" : "too large") + " on the card", "");
    }
    uint8_t block[kBlock];
    while (ok && bytes.size() < size) {
        const uint32_t offset = static_cast<uint32_t>(bytes.size());
        uint32_t got = 0;
        if (!link.EfsRead(std::min(kBlock, size - offset), offset, got, block)) {
            exitCode = session.Fail("cannot read " + cardPath + " at offset " + std::to_string(offset), Reason(link));
            ok = false;
        } else if (got == 0) {  // a card that delivers nothing would be asked for ever
            exitCode =
                session.Fail("the card delivered no bytes of " + cardPath + " at offset " + std::to_string(offset), "");
            ok = false;
        } else {
            bytes.insert(bytes.end(), block, block + got);
        }
    }
    link.EfsClose();
    return ok;
}

// Writes bytes to path under a temporary name and renames it into place, so a failed
// transfer never leaves a half file where a good one was.
bool WritePcFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes, std::string& error) {
    std::string temp = path + ".XXXXXX";
    int fd = mkstemp(temp.data());
    if (fd < 0) {
        error = ErrnoText(errno);
        return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    bool ok = done == bytes.size() && fchmod(fd, 0644) == 0 && fsync(fd) == 0;
    if (!ok) error = ErrnoText(errno);
    if (close(fd) != 0 && ok) {
        ok = false;
        error = ErrnoText(errno);
    }
    if (ok && rename(temp.c_str(), path.c_str()) != 0) {
        ok = false;
        error = ErrnoText(errno);
    }
    if (!ok) unlink(temp.c_str());
    return ok;
}

int RunEfsGet(const CliArgs& args) {
    CardSession session("efs-get");
    if (args.positional.size() != 2) {
        std::cerr << "mcdl card efs-get: give the card file and the PC file\n";
        return cli_exit::kUsage;
    }
    const std::string& cardPath = args.positional[0];
    const std::string& pcFile = args.positional[1];
    int exitCode = cli_exit::kOk;
    if (!session.Open(args, exitCode)) return exitCode;
    std::vector<uint8_t> bytes;
    session.Link().SetEfsVariant(kEfsReadFromCard);
    const bool read = ReadCardFile(session, cardPath, bytes, exitCode);
    session.Link().SetEfsVariant(0);
    if (!read) return exitCode;
    std::string error;
    if (!WritePcFileAtomically(pcFile, bytes, error)) return session.Fail("cannot write " + pcFile, error);
    if (session.Json()) {
        std::cout << JsonObject()
                         .String("event", "efs-get")
                         .String("card_path", cardPath)
                         .String("pc_file", pcFile)
                         .Number("bytes", bytes.size())
                         .Text()
                  << std::endl;
    } else {
        std::cout << "Copied " << bytes.size() << " bytes from " << cardPath << " to " << pcFile << "\n";
    }
    return cli_exit::kOk;
}

// Writes the PC file into the card file as the NV restore does (512-byte blocks at
// offsets 0, 512, ..., ending with the first block shorter than 512), then reads the
// card file back to make sure the card holds it.
int RunEfsPut(const CliArgs& args) {
    CardSession session("efs-put");
    if (args.positional.size() != 2) {
        std::cerr << "mcdl card efs-put: give the PC file and the card file\n";
        return cli_exit::kUsage;
    }
    const std::string& pcFile = args.positional[0];
    const std::string& cardPath = args.positional[1];
    std::ifstream in(pcFile, std::ios::binary);
    if (!in) {
        const int error = errno;  // before the output below can change it
        std::cerr << "mcdl card efs-put: cannot open " << pcFile << ": " << ErrnoText(error) << "\n";
        return cli_exit::kFailed;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (in.bad() || bytes.size() > kMaxCardFile) {
        std::cerr << "mcdl card efs-put: " << pcFile << " cannot be read or is too large for a card file\n";
        return cli_exit::kFailed;
    }
    if (cardPath.size() > efs_packet::kMaxPathLength) {
        std::cerr << "mcdl card efs-put: the card file path is longer than " << efs_packet::kMaxPathLength
                  << " characters\n";
        return cli_exit::kUsage;
    }
    int exitCode = cli_exit::kOk;
    if (!session.Open(args, exitCode)) return exitCode;
    DiagCommands& link = session.Link();

    link.SetEfsVariant(kEfsWriteToCard);
    const bool opened = link.EfsOpen(cardPath);
    bool ok = opened;
    if (!ok) exitCode = session.Fail("cannot open " + cardPath + " on the card for writing", Reason(link));
    uint32_t ignored = 0;
    if (ok && !link.EfsFileSize(ignored)) {
        ok = false;
        exitCode = session.Fail("no file status for " + cardPath, Reason(link));
    }
    for (size_t offset = 0; ok;) {
        const size_t rest = bytes.size() - offset;
        const size_t length = std::min<size_t>(rest, kBlock);
        if (!link.EfsWrite(static_cast<uint32_t>(offset), {bytes.data() + offset, length})) {
            ok = false;
            exitCode = session.Fail("cannot write " + cardPath + " at offset " + std::to_string(offset), Reason(link));
            break;
        }
        offset += length;
        if (rest <= kBlock) break;
    }
    // Once open, the card file is closed on every path: the card may keep what was
    // written only then, and a file left open would be in the way of the next one.
    if (opened && !link.EfsClose() && ok) {
        ok = false;
        exitCode = session.Fail("the card refused to close " + cardPath, Reason(link));
    }
    link.SetEfsVariant(0);
    if (!ok) return exitCode;

    std::vector<uint8_t> back;
    if (!bytes.empty()) {
        link.SetEfsVariant(kEfsReadFromCard);
        const bool read = ReadCardFile(session, cardPath, back, exitCode);
        link.SetEfsVariant(0);
        if (!read) return exitCode;
        if (back != bytes) return session.Fail(cardPath + " reads back different from " + pcFile, "");
    }
    if (session.Json()) {
        std::cout << JsonObject()
                         .String("event", "efs-put")
                         .String("pc_file", pcFile)
                         .String("card_path", cardPath)
                         .Number("bytes", bytes.size())
                         .Text()
                  << std::endl;
    } else {
        std::cout << "Copied " << bytes.size() << " bytes from " << pcFile << " to " << cardPath
                  << " and read them back\n";
    }
    return cli_exit::kOk;
}

CliRegistration getRegistration{CliCommand{"card efs-get",
                                           "CARD_PATH PC_FILE",
                                           "copy a file of the card's file system (EFS2) to the PC",
                                           {kDiagPortOption, kPortDirOption, kTimeScaleOption, kJsonOption},
                                           RunEfsGet}};

CliRegistration putRegistration{CliCommand{"card efs-put",
                                           "PC_FILE CARD_PATH",
                                           "copy a PC file into the card's file system (EFS2) and read it back",
                                           {kDiagPortOption, kPortDirOption, kTimeScaleOption, kJsonOption},
                                           RunEfsPut}};

}  // namespace
