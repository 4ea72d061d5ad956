#pragma once
#include "platform/Language.h"

// Texts of the document and its settings file, English and Chinese side by side.

inline constexpr const char kFirstRunText[] = "First Run, please configure the parament.";
// A settings file that exists but cannot be read; the defaults are used.
inline constexpr BilingualText kSettingsUnreadable = {
    "Cannot open the settings file %s: %s. The default settings are used.", "无法打开设置文件 %s：%s。使用默认设置。"};
// A settings file that cannot be written at exit.
inline constexpr BilingualText kSettingsNotSaved = {"Cannot save the settings file %s: %s.",
                                                    "无法保存设置文件 %s：%s。"};

inline constexpr const char kNoPhoneText[] = "No Phone";
inline constexpr const char kNullText[] = "NULL";
inline constexpr const char kDefaultLoaderName[] = "armprg.bin";
