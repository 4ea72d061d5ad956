/*
 * Generates a reproducible set of release files. Every image is drawn, in a fixed order, from one
 * Mersenne Twister seeded with seed, so the same settings give the same bytes and reordering the
 * draws changes them. Image sizes follow amssBytes through sized(). The location marker and the
 * wanted version text are written into random images, and then the files are written one by one.
 */
#include "sim/GeneratedRelease.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <vector>

namespace {

constexpr size_t kMinImage = 1200;  // above the 1024-byte window of the version search
constexpr uint8_t kLocationMarker[4] = {0x2C, 0x1A, 0xBE, 0x6E};

std::vector<uint8_t> RandomBytes(std::mt19937& random, size_t n) {
    std::vector<uint8_t> bytes(n);
    for (auto& b : bytes) b = static_cast<uint8_t>(random());
    return bytes;
}

void Embed(std::vector<uint8_t>& image, size_t offset, const std::string& text) {
    std::copy(text.begin(), text.end(), image.begin() + static_cast<std::ptrdiff_t>(offset));
}

bool WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes, std::string& error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        error = "cannot write " + path.string();
        return false;
    }
    return true;
}

}  // namespace

bool GeneratedRelease::Write(const std::string& dir, std::string& error) const {
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
    if (ec) {
        error = "cannot create " + dir + ": " + ec.message();
        return false;
    }
    std::mt19937 random(seed);
    // Each image is amssBytes / divisor but never below kMinImage: with the default 65536, dbl.mbn
    // gets 4096 bytes; with amssBytes 8000 it gets 1200.
    auto sized = [&](size_t divisor) { return std::max(kMinImage, amssBytes / divisor); };
    const std::filesystem::path root(dir);

    struct File {
        const char* name;
        std::vector<uint8_t> bytes;
    };
    std::vector<File> files = {
        {"armprg.bin", RandomBytes(random, 3000)},   {"partition.mbn", RandomBytes(random, 512)},
        {"dbl.mbn", RandomBytes(random, sized(16))}, {"fsbl.mbn", RandomBytes(random, sized(16))},
        {"osbl.mbn", RandomBytes(random, sized(8))}, {"amss.mbn", RandomBytes(random, sized(1))},
        {"dsp1.mbn", RandomBytes(random, sized(4))},
    };

    // dsp2.mbn: the location record at a multiple of four, away from the start.
    std::vector<uint8_t> dsp2 = RandomBytes(random, sized(2));
    // Offset 256 is in range because sized(2) is at least 1200 bytes.
    std::copy(std::begin(kLocationMarker), std::end(kLocationMarker), dsp2.begin() + 256);
    files.push_back({"dsp2.mbn", std::move(dsp2)});

    // The version the station looks for: the card's version up to its last "V".
    std::string wanted = cardVersion.substr(0, cardVersion.rfind('V'));
    // rfind gives npos when there is no V, so the whole text is kept. A V at index 0 leaves
    // nothing, and then the whole version is used. The default KESTREL_B104V02 becomes
    // KESTREL_B104.
    if (wanted.empty()) wanted = cardVersion;
    std::vector<uint8_t> large = RandomBytes(random, sized(2));
    std::vector<uint8_t> small = RandomBytes(random, smallEfsBytes != 0 ? smallEfsBytes : sized(4));
    // The image that holds the version must stay the larger one: a small image of 40000 bytes
    // against a large one of 32768 grows the large one to 40512, padded with 0x5A.
    if (large.size() <= small.size()) large.resize(small.size() + 512, 0x5A);
    Embed(large, large.size() / 3, wanted);
    switch (layout) {
        case EfsLayout::kSingle: files.push_back({"efs.mbn", std::move(large)}); break;
        case EfsLayout::kCefsLarger:
            files.push_back({"cefs.mbn", std::move(large)});
            files.push_back({"cefs_apps.mbn", std::move(small)});
            break;
        case EfsLayout::kCefsSmaller:
            files.push_back({"cefs.mbn", std::move(small)});
            files.push_back({"cefs_apps.mbn", std::move(large)});
            break;
    }
    // Stops at the first failed write; files already written stay on disk.
    for (const File& file : files)
        if (!WriteFile(root / file.name, file.bytes, error)) return false;
    return true;
}
