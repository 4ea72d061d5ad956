// The line steps that look into the release's images: version match, sizes, the
// location record, the partition table, and the card's checks built on them.
#include <algorithm>
#include <cstring>
#include <vector>

#include "job/ImageFile.h"
#include "job/JobHost.h"
#include "job/JobTexts.h"
#include "job/LineSteps.h"
#include "platform/Clock.h"

namespace {

constexpr uint8_t kLocationMarker[4] = {0x2C, 0x1A, 0xBE, 0x6E};
constexpr size_t kLocationRecordSize = 128;
constexpr size_t kPartitionTableLimit = 1024;
constexpr uint8_t kDownloadCheckSub = 0xA3;

}  // namespace

bool LineSteps::MatchReleaseVersion(const std::string& imagePath, const std::string& version) {
    size_t lastV = version.rfind('V');
    std::string cut = lastV == std::string::npos ? version : version.substr(0, lastV);
    if (cut.empty()) return false;
    if (FindTextInImage(imagePath, cut)) return true;
    if (!Pause(500)) return false;
    return FindTextInImage(imagePath, cut);
}

bool LineSteps::FindTextInImage(const std::string& path, const std::string& text) {
    std::vector<uint8_t> image;
    if (!ReadImageFile(path, image)) {
        Say(kCannotOpenEfsFile);
        return false;
    }
    // One pass over every byte: a version text may sit anywhere, the image's tail and
    // images shorter than a kilobyte included. NUL bytes read as blanks.
    std::string contents(image.size(), ' ');
    std::transform(image.begin(), image.end(), contents.begin(),
                   [](uint8_t b) { return b == 0 ? ' ' : static_cast<char>(b); });
    return contents.find(text) != std::string::npos;
}

ImageSizeOrder LineSteps::CompareImageSizes(const std::string& pathA, const std::string& pathB) {
    auto a = ImageFileLength(pathA);
    if (!a) return ImageSizeOrder::FirstUnreadable;
    auto b = ImageFileLength(pathB);
    if (!b) return ImageSizeOrder::SecondUnreadable;
    return *a > *b ? ImageSizeOrder::FirstLarger : ImageSizeOrder::FirstNotLarger;
}

bool LineSteps::ReadLocationRecord(std::span<uint8_t, 128> record) {
    std::vector<uint8_t> image;
    if (!ReadImageFile(Context().settings.dsp2ImagePath, image)) {
        Say(kDsp2OpenFailed);
        return false;
    }
    size_t offset = 0;
    bool found = false;
    for (; offset + 3 < image.size(); offset += 4) {
        if (std::memcmp(image.data() + offset, kLocationMarker, sizeof kLocationMarker) == 0) {
            found = true;
            break;
        }
    }
    if (!found) Say(kNoLocationData);
    // Not found: whatever follows the place where the search stopped (bytes past the
    // end of the file keep their old value).
    size_t available = offset < image.size() ? image.size() - offset : 0;
    size_t count = std::min(kLocationRecordSize, available);
    if (count) std::memcpy(record.data(), image.data() + offset, count);
    return true;
}

bool LineSteps::RunDownloadCheck(uint32_t pauseMs) {
    std::array<uint8_t, kLocationRecordSize> record{};
    ReadLocationRecord(record);
    DiagLink& link = Context().link;
    if (link.DownloadCheck(record, kDownloadCheckSub)) return true;
    Clock::Sleep(pauseMs);
    link.DownloadCheck(record, kDownloadCheckSub);
    return false;
}

bool LineSteps::AnswerCardChallenge() { return Context().link.AnswerChallenge(); }

bool LineSteps::SendPartitionTable() {
    std::vector<uint8_t> table;
    if (!ReadImageFile(Context().settings.partitionImagePath, table)) {
        Say(kPartitionOpenFailed);
        return false;
    }
    // The loader takes one table of at most 1024 bytes; a longer image would reach it
    // cut, so it is refused like an empty one.
    if (table.empty() || table.size() > kPartitionTableLimit) {
        Say(kPartitionLengthWrong);
        return false;
    }
    return Context().link.StreamPartitionTable(table.data(), table.size());
}
