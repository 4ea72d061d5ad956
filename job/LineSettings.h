#pragma once
#include <cstdint>
#include <string>

// Lines are indexed 0 to 7 inside the station and numbered 1 to 8 in every text shown
// or written.
inline constexpr int kLineCount = 8;

// The settings half of a line: what the settings file keeps for it. The commands that
// set a path write the same value into all eight lines; the ports are found per line.
struct LineSettings {
    std::string firmwareDir;        // release directory, without trailing separator
    std::string releaseLoaderPath;  // firmwareDir + "/armprg.bin"
    std::string partitionImagePath;
    std::string amssImagePath;
    std::string dblImagePath;
    std::string fsblImagePath;
    std::string osblImagePath;
    std::string dsp1ImagePath;
    std::string dsp2ImagePath;
    std::string cefsAppsImagePath;  // releases with two EFS images
    std::string efsImagePath;       // efs.mbn, or cefs.mbn with two EFS images
    std::string efsFileDir;         // carried in the file, used by nothing
    std::string nvDir;              // NV backup directory
    std::string customLoaderPath;   // a RAM loader chosen by hand
    std::string bootFilePath;
    std::string defaultLoaderPath;  // program directory + "/armprg.bin"
    std::string nvBackupPath;       // the line's NV backup file
    int32_t diagPort = 0;           // COM number of the DIAG port, 0 = none
    int32_t dataPort = 0;           // COM number of the DATA port, 0 = none
    int32_t baudRate = 115200;
    std::string defaultNvPath;  // NV file loaded with NV handling 3

    bool operator==(const LineSettings&) const = default;
};
