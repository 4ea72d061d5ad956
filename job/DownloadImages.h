#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "job/ImageSizeOrder.h"
#include "job/LineSettings.h"
#include "platform/Language.h"

// One image of a download pass: its status text, file, flash type and the stretch of
// the progress bar it moves.
struct DownloadImage {
    BilingualText text;
    std::string path;
    uint8_t type = 0;
    int progressStart = 0;
    int progressEnd = 0;
};

// The images a download pass writes after the partition table, in order. Without
// downloadEfs dsp2.mbn is the last image and takes the bar to 80. With it, one efs.mbn
// follows (singleEfsImage), or cefs.mbn and cefs_apps.mbn split by sizeOrder, the
// answer of CompareImageSizes(cefs.mbn, cefs_apps.mbn): cefs.mbn larger 55-77 and
// 77-80, not larger 55-58 and 59-80, a file unreadable 55-70 and 71-80.
std::vector<DownloadImage> DownloadImagePlan(const LineSettings& settings, bool downloadEfs, bool singleEfsImage,
                                             ImageSizeOrder sizeOrder);
