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

constexpr size_t kSearchWindow = 1024;
constexpr size_t kWindowOverlapExtra = 9;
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
    Clock::Sleep(500);
    return FindTextInImage(imagePath, cut);
}

bool LineSteps::FindTextInImage(const std::string& path, const std::string& text) {
    std::vector<uint8_t> image;
    if (!ReadImageFile(path, image)) {
        Say(kCannotOpenEfsFile);
        return false;
    }
    // Windows overlap by the text's length + 9 bytes; a text too long for that would
    // never move the window on, so the step is at least one byte.
    const size_t overlap = text.size() + kWindowOverlapExtra;
    const size_t step = overlap < kSearchWindow ? kSearchWindow - overlap : 1;
    std::string window(kSearchWindow, ' ');
    for (size_t p = 0; image.size() >= kSearchWindow && p <= image.size() - kSearchWindow; p += step) {
        for (size_t i = 0; i < kSearchWindow; ++i) {
            uint8_t b = image[p + i];
            window[i] = b == 0 ? ' ' : static_cast<char>(b);
        }
        if (window.find(text) != std::string::npos) return true;
    }
    return false;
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
