#pragma once

// Texts of the image set check and the file helpers. They exist in English only and
// are kept letter for letter: the trailing blank of the "Open wrong" texts of the
// flash images and of cefs_apps.mbn, the blank before the colon of the first two, and
// the missing colon after "Line%d" of the armprg.bin, efs.mbn and cefs.mbn texts.

inline constexpr const char kNoFirmwareLoaded[] = "Line%d : You didn't load the firmware";
inline constexpr const char kNoPhoneConnected[] = "Line%d : No Phone connect!";
inline constexpr const char kLoaderUnusable[] = "Line%d can't open the file!";
inline constexpr const char kCannotCreateDirectory[] = "Cannot create directory:%s";

struct ImageFileTexts {
    const char* fileName;
    const char* cannotOpen;
    const char* wrong;
};

// The flash images, in the order they are checked.
inline constexpr ImageFileTexts kFlashImageTexts[] = {
    {"partition.mbn", "Line%d: can't open partition.mbn!", "Line%d: Open wrong partition.mbn! "},
    {"dbl.mbn", "Line%d: can't open dbl.mbn!", "Line%d: Open wrong dbl.mbn! "},
    {"fsbl.mbn", "Line%d: can't open fsbl.mbn!", "Line%d: Open wrong fsbl.mbn! "},
    {"osbl.mbn", "Line%d: can't open osbl.mbn!", "Line%d: Open wrong osbl.mbn! "},
    {"dsp1.mbn", "Line%d: can't open dsp1.mbn!", "Line%d: Open wrong dsp1.mbn! "},
    {"dsp2.mbn", "Line%d: can't open dsp2.mbn!", "Line%d: Open wrong dsp2.mbn! "},
    {"amss.mbn", "Line%d: can't open amss.mbn!", "Line%d: Open wrong amss.mbn! "},
};

inline constexpr ImageFileTexts kEfsImageTexts = {"efs.mbn", "Line%d can't open efs.mbn!",
                                                  "Line%d: Open wrong efs.mbn!"};
inline constexpr ImageFileTexts kCefsImageTexts = {"cefs.mbn", "Line%d can't open cefs.mbn!",
                                                   "Line%d: Open wrong cefs.mbn!"};
inline constexpr ImageFileTexts kCefsAppsImageTexts = {"cefs_apps.mbn", "Line%d: can't open cefs_apps.mbn!",
                                                       "Line%d: Open wrong cefs_apps.mbn! "};

inline constexpr const char kReleaseLoaderName[] = "armprg.bin";
