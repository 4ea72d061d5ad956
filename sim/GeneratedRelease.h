#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

// A small firmware release for the virtual card, written into a directory: the RAM
// loader, the partition table and the flash images with random contents, dsp2.mbn with
// a location record, and the EFS image(s) holding the card's release version (cut
// before its last capital "V") so that the station's version gate accepts the card.
struct GeneratedRelease {
    enum class EfsLayout {
        kSingle,       // efs.mbn
        kCefsLarger,   // cefs.mbn + cefs_apps.mbn, cefs.mbn the larger (holds the version)
        kCefsSmaller,  // cefs.mbn + cefs_apps.mbn, cefs_apps.mbn the larger (holds the version)
    };
    EfsLayout layout = EfsLayout::kSingle;
    // The card's version slot 8 (the virtual card's default).
    std::string cardVersion = "KESTREL_B104V02";
    // Size of amss.mbn; the other images are fractions of it (at least 1200 bytes each).
    size_t amssBytes = 64 * 1024;
    // Size of the smaller EFS image (0: a quarter of amss.mbn, at least 1200 bytes); the
    // larger one stays half of amss.mbn and grows past it when needed.
    size_t smallEfsBytes = 0;
    uint32_t seed = 4417;

    // Writes the files (creating the directory); false with a reason when one fails.
    bool Write(const std::string& dir, std::string& error) const;
};
