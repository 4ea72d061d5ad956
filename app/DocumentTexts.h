#pragma once
#include "platform/Language.h"

// Texts of the document and its settings file, English and Chinese side by side.

inline constexpr const char kFirstRunText[] = "First Run, please configure the parament.";
// A settings file that exists but cannot be read; the defaults are used.
inline constexpr BilingualText kSettingsUnreadable = {
    "Cannot open the settings file %s: %s. The default settings are used.", "无法打开设置文件 %s：%s。使用默认设置。"};
// A settings file the station could not have written (%s the file, %s what is wrong,
// %s where it was kept); the defaults are used.
inline constexpr BilingualText kSettingsDamaged = {
    "The settings file %s is damaged (%s). It was kept as %s and the default settings are used.",
    "设置文件 %s 已损坏（%s）。该文件已保存为 %s，使用默认设置。"};
// The same, when the damaged file could not be moved aside (%s the reason).
inline constexpr BilingualText kSettingsDamagedNotKept = {
    "The settings file %s is damaged (%s) and could not be set aside: %s. The default settings are used.",
    "设置文件 %s 已损坏（%s），且无法另存：%s。使用默认设置。"};
// A station config that cannot be read or does not parse (%s: "FILE:LINE: what").
inline constexpr BilingualText kStationConfigBroken = {"The station config is wrong: %s. The station does not start.",
                                                       "站点配置有误：%s。程序无法启动。"};
// A settings file that cannot be written at exit.
inline constexpr BilingualText kSettingsNotSaved = {"Cannot save the settings file %s: %s.",
                                                    "无法保存设置文件 %s：%s。"};

inline constexpr const char kNoPhoneText[] = "No Phone";
inline constexpr const char kNullText[] = "NULL";
inline constexpr const char kDefaultLoaderName[] = "armprg.bin";
