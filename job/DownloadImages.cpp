/*
 * Builds the ordered list of images one download pass writes after the partition table, each with
 * the stretch of the progress bar it moves. The list depends only on the line's image paths and
 * the EFS choices, and its last image always ends at 80.
 */
#include "job/DownloadImages.h"

#include "job/DownloadJobTexts.h"

namespace {

// Flash image types the streaming loader opens.
constexpr uint8_t kTypeDbl = 15;
constexpr uint8_t kTypeFsbl = 17;
constexpr uint8_t kTypeOsbl = 16;
constexpr uint8_t kTypeAmss = 5;
constexpr uint8_t kTypeDsp1 = 13;
constexpr uint8_t kTypeDsp2 = 18;
constexpr uint8_t kTypeEfs = 11;
constexpr uint8_t kTypeCefs = 9;
constexpr uint8_t kTypeCefsApps = 11;

}  // namespace

std::vector<DownloadImage> DownloadImagePlan(const LineSettings& settings, bool downloadEfs, bool singleEfsImage,
                                             ImageSizeOrder sizeOrder) {
    std::vector<DownloadImage> plan = {
        {kDownloadDbl, settings.dblImagePath, kTypeDbl, 24, 25},
        {kDownloadFsbl, settings.fsblImagePath, kTypeFsbl, 25, 26},
        {kDownloadOsbl, settings.osblImagePath, kTypeOsbl, 26, 27},
        {kDownloadAmss, settings.amssImagePath, kTypeAmss, 27, 32},
        {kDownloadDsp1, settings.dsp1ImagePath, kTypeDsp1, 32, 35},
        {kDownloadDsp2, settings.dsp2ImagePath, kTypeDsp2, 35, downloadEfs ? 55 : 80},
    };
    // Without EFS, dsp2.mbn alone takes the bar from 35 to 80.
    if (!downloadEfs) return plan;
    if (singleEfsImage) {
        plan.push_back({kDownloadEfs, settings.efsImagePath, kTypeEfs, 55, 80});
        return plan;
    }
    // 70 and 71 stand for either unreadable answer.
    int cefsEnd = 70, appsStart = 71;
    switch (sizeOrder) {
        case ImageSizeOrder::FirstLarger:
            cefsEnd = 77;
            appsStart = 77;
            break;
        case ImageSizeOrder::FirstNotLarger:
            cefsEnd = 58;
            appsStart = 59;
            break;
        case ImageSizeOrder::FirstUnreadable:
        case ImageSizeOrder::SecondUnreadable: break;
    }
    // cefs.mbn is written from efsImagePath, starting at 55 as the single EFS image does.
    plan.push_back({kDownloadCefs, settings.efsImagePath, kTypeCefs, 55, cefsEnd});
    plan.push_back({kDownloadCefsApps, settings.cefsAppsImagePath, kTypeCefsApps, appsStart, 80});
    return plan;
}
