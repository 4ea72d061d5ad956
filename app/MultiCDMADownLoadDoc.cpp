/*
 * Holds the station's settings as one LineContext per line plus the flat options, and converts
 * them to and from the settings-file image through Stored and SetStored. OnNewDocument loads the
 * file and reports any problem, then derives paths and card state before reading the station
 * config. OnCloseDocument writes the image back. File problems go to the sink when one is set, and
 * otherwise to the front as a message box.
 */
#include "app/MultiCDMADownLoadDoc.h"

#include <cstring>
#include <utility>

#include "app/DocumentTexts.h"
#include "platform/ErrnoText.h"
#include "platform/ProductInfo.h"
#include "platform/TextFormat.h"

CMultiCDMADownLoadDoc::CMultiCDMADownLoadDoc(AppPaths paths, Front& front)
    : paths_(std::move(paths)), front_(front), config_(StationConfig::PathIn(paths_.programDir)) {
    // Defaults are applied at once, so the members hold a full set of settings even before
    // OnNewDocument runs.
    SetStored(DefaultStoredSettings());
}

bool CMultiCDMADownLoadDoc::OnNewDocument() {
    StoredSettings stored = DefaultStoredSettings();
    int error = 0;
    std::string problem;
    const std::string path = SettingsPath();
    // Only Loaded changes stored; on Missing, Unreadable and Damaged the defaults stay and are
    // applied below.
    switch (LoadSettingsFile(path, stored, &error, &problem)) {
        case SettingsLoadResult::Loaded: break;
        case SettingsLoadResult::Missing: front_.Tell(kFirstRunText, MessageIcon::None, kProductTitle); break;
        case SettingsLoadResult::Unreadable:
            TellFileProblem(StringPrintf(kSettingsUnreadable.In(language), path.c_str(), ErrnoText(error).c_str()),
                            MessageIcon::Warning);
            break;
        case SettingsLoadResult::Damaged: {
            // Kept for a look, and out of the way of the file written at the end.
            const std::string kept = SetAsideDamagedFile(path, &error);
            // An empty name means no .bad copy could be made; the message then gives the OS error
            // instead of the copy's name.
            TellFileProblem(
                kept.empty() ? StringPrintf(kSettingsDamagedNotKept.In(language), path.c_str(), problem.c_str(),
                                            ErrnoText(error).c_str())
                             : StringPrintf(kSettingsDamaged.In(language), path.c_str(), problem.c_str(), kept.c_str()),
                MessageIcon::Warning);
            break;
        }
    }
    SetStored(stored);
    // The derived paths overwrite whatever the file held for them, and the card state then follows
    // each line's diagPort.
    DerivePaths();
    DeriveCardState();
    // After the settings, so the message is in the operator's language.
    if (!config_.Load() && config_.Broken()) {
        TellFileProblem(StringPrintf(kStationConfigBroken.In(language), config_.Problem().c_str()), MessageIcon::Error);
        return false;
    }
    return true;
}

void CMultiCDMADownLoadDoc::TellFileProblem(const std::string& text, MessageIcon icon) {
    // The sink receives only the text; the icon is used only for the message box.
    if (fileProblemSink_) {
        fileProblemSink_(text);
    } else {
        front_.Tell(text, icon);
    }
}

bool CMultiCDMADownLoadDoc::OnCloseDocument() {
    int error = 0;
    if (SaveSettingsFile(SettingsPath(), Stored(), &error)) return true;
    front_.Tell(StringPrintf(kSettingsNotSaved.In(language), SettingsPath().c_str(), ErrnoText(error).c_str()),
                MessageIcon::Error);
    return false;
}

void CMultiCDMADownLoadDoc::DerivePaths() {
    for (int i = 0; i < kLineCount; ++i) {
        LineSettings& line = Settings(i);
        // Backup names count lines from 1, so index 0 gives Channel1.nvm.
        line.defaultLoaderPath = paths_.InProgramDir(kDefaultLoaderName);
        line.nvBackupPath = NvBackupPathFor(line.nvDir, i + 1);
    }
}

void CMultiCDMADownLoadDoc::DeriveCardState() {
    for (LineContext& line : lines_) {
        // A diagPort of 0 means the line has no DIAG port set; any other value starts as no card
        // answering.
        if (line.settings.diagPort == 0) {
            line.cardPresence = kNoDiagPort;
            line.phoneText = kNullText;
        } else {
            line.cardPresence = kNoCardAnswering;
            line.phoneText = kNoPhoneText;
        }
    }
}

// The appended separator keeps NvBackupPathFor from adding another one.
void CMultiCDMADownLoadDoc::ApplyStartUpOverrides() { SetNvDir(paths_.StartUpNvDir() + "/"); }

void CMultiCDMADownLoadDoc::SetNvDir(const std::string& nvDir) {
    for (int i = 0; i < kLineCount; ++i) {
        Settings(i).nvDir = nvDir;
        Settings(i).nvBackupPath = NvBackupPathFor(nvDir, i + 1);
    }
}

StoredSettings CMultiCDMADownLoadDoc::Stored() const {
    StoredSettings stored;
    stored.language = language;
    for (int i = 0; i < kLineCount; ++i) stored.lines[static_cast<size_t>(i)] = Settings(i);
    stored.useReleaseLoader = useReleaseLoader ? 1 : 0;
    stored.actionLogSwitch = actionLogSwitch ? 1 : 0;
    return stored;
}

void CMultiCDMADownLoadDoc::SetStored(const StoredSettings& stored) {
    language = stored.language;
    for (int i = 0; i < kLineCount; ++i) Settings(i) = stored.lines[static_cast<size_t>(i)];
    // Any nonzero stored flag counts as on; Stored writes the flags back as exactly 0 or 1.
    useReleaseLoader = stored.useReleaseLoader != 0;
    actionLogSwitch = stored.actionLogSwitch != 0;
}
