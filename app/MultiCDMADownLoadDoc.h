#pragma once
#include <array>
#include <cstdint>
#include <functional>
#include <string>

#include "app/AppPaths.h"
#include "app/Front.h"
#include "app/SettingsFile.h"
#include "app/StationConfig.h"
#include "job/LineContext.h"
#include "job/RunTimeOptions.h"
#include "platform/Language.h"

// The document: every setting of the station. The eight lines, the three options kept
// in the settings file (language, useReleaseLoader, action log switch), the run-time
// options and the station config. The settings file is read once when the document is
// made (OnNewDocument) and written once when it is closed (OnCloseDocument).
class CMultiCDMADownLoadDoc {
public:
    CMultiCDMADownLoadDoc(AppPaths paths, Front& front);
    CMultiCDMADownLoadDoc(const CMultiCDMADownLoadDoc&) = delete;
    CMultiCDMADownLoadDoc& operator=(const CMultiCDMADownLoadDoc&) = delete;

    // Loads the settings file (a first run shows the first-run message and keeps the
    // defaults; a damaged file is set aside as .bad with a warning and the defaults
    // used), reads the station config, derives the paths and the lines' card state.
    // False, with the error shown, when the station config cannot be read or does not
    // parse: the station must not start on it.
    bool OnNewDocument();
    // Where OnNewDocument's warnings and errors about the station's own files go instead
    // of a message box (the command line prints them on standard error).
    void SetFileProblemSink(std::function<void(const std::string&)> sink) { fileProblemSink_ = std::move(sink); }
    // Writes the settings file; a failure is shown and the close goes on. Returns
    // whether the file was written.
    bool OnCloseDocument();

    // The start-up override of the view: every line's NV directory becomes the start-up
    // NV directory (with a trailing separator), whatever the file held.
    void ApplyStartUpOverrides();
    // The NV directory of every line, with the backup file names derived again.
    void SetNvDir(const std::string& nvDir);

    LineContext& Line(int index) { return lines_.at(static_cast<size_t>(index)); }
    const LineContext& Line(int index) const { return lines_.at(static_cast<size_t>(index)); }
    LineSettings& Settings(int index) { return Line(index).settings; }
    const LineSettings& Settings(int index) const { return Line(index).settings; }

    // The image of what the settings file keeps, and its reverse.
    StoredSettings Stored() const;
    void SetStored(const StoredSettings& stored);

    const AppPaths& Paths() const { return paths_; }
    std::string SettingsPath() const { return paths_.InProgramDir(kSettingsFileName); }
    StationConfig& Config() { return config_; }
    const StationConfig& Config() const { return config_; }
    std::string RecordPassword() const { return config_.RecordPassword(); }
    std::string SpcCode() const { return config_.SpcCode(); }
    Front& GetFront() { return front_; }

    // Kept in the settings file.
    Language language = Language::English;
    bool useReleaseLoader = true;  // take armprg.bin from the firmware directory
    bool actionLogSwitch = true;   // action logging on
    RunTimeOptions options;

private:
    void TellFileProblem(const std::string& text, MessageIcon icon);
    void DerivePaths();
    void DeriveCardState();

    AppPaths paths_;
    Front& front_;
    StationConfig config_;
    std::function<void(const std::string&)> fileProblemSink_;
    std::array<LineContext, kLineCount> lines_;
};
