#pragma once

// How two release images compare in length. The larger of cefs.mbn and cefs_apps.mbn
// holds the release version and decides how the progress bar is split between them.
enum class ImageSizeOrder {
    FirstLarger,       // the first is longer than the second
    FirstNotLarger,    // the second is as long or longer
    FirstUnreadable,   // the first cannot be opened
    SecondUnreadable,  // the second cannot be opened
};
