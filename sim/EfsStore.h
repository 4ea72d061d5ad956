#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

// The card's embedded file system (EFS2) as its firmware answers for it: files in
// memory and the one open file, addressed by the station with descriptor 0.
class EfsStore {
public:
    // EFS2 command numbers (after 0x4B and the subsystem code).
    static constexpr uint16_t kOpen = 2;
    static constexpr uint16_t kClose = 3;
    static constexpr uint16_t kRead = 4;
    static constexpr uint16_t kWrite = 5;
    static constexpr uint16_t kFileStat = 17;
    // Error numbers the card reports (POSIX numbering).
    static constexpr uint32_t kNoEntry = 2;
    static constexpr uint32_t kBadDescriptor = 9;
    static constexpr uint32_t kInvalid = 22;

    std::map<std::string, std::vector<uint8_t>> files;
    // Test knob: reads report this error number (0: reads work).
    uint32_t readError = 0;
    // Test knob: the card accepts at most this many bytes of each write.
    uint32_t writeLimit = UINT32_MAX;
    // Test knobs: reads deliver at most this many bytes (0: none, with no error);
    // writes and closes report this error number (0: they work).
    uint32_t readLimit = UINT32_MAX;
    uint32_t writeError = 0;
    uint32_t closeError = 0;

    // Answers one EFS2 request packet (starting 4B, subsystem, command) with the
    // reply packet; an empty reply means the command is not an EFS2 one.
    std::vector<uint8_t> Handle(const std::vector<uint8_t>& packet);

    bool IsOpen() const { return open_; }
    bool IsWritable() const { return writable_; }
    const std::string& OpenPath() const { return openPath_; }

    // The sixteen RF calibration files under /nv/item_files/rfnv/, in backup order,
    // and the content a fresh card holds in each (sizes from 1 to 2000 bytes, one of
    // 1300; the bytes 0x7D and 0x7E occur in the longer ones).
    static const std::vector<std::string>& RfCalibrationNames();
    static std::string RfCalibrationPath(const std::string& name) { return "/nv/item_files/rfnv/" + name; }
    static std::vector<uint8_t> RfCalibrationContent(size_t index);
    void SeedRfCalibration();

private:
    bool open_ = false;
    bool readable_ = false;
    bool writable_ = false;
    std::string openPath_;
};
