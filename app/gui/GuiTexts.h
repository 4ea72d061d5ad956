#pragma once

// Texts of the desktop front (menus, About box, the station's own additions to the
// form), English and Chinese side by side. Index 0 English, 1 Chinese.
namespace gui {

struct Bilingual {
    const char* english;
    const char* chinese;
    const char* In(int language) const { return language != 0 ? chinese : english; }
};

// Menus (command ids in the comments).
inline constexpr Bilingual kMenuOption{"Option", "选项"};
inline constexpr Bilingual kMenuExit{"Exit", "退出"};  // 32781
inline constexpr Bilingual kMenuHelp{"Help", "帮助"};
inline constexpr Bilingual kMenuHelpTopic{"Help Topic", "帮助主题"};  // 32782
inline constexpr Bilingual kMenuAbout{"About...", "关于..."};         // 32783
// Items this station adds to the Option menu.
inline constexpr Bilingual kMenuLinePanels{"Line Panels", "线路面板"};
inline constexpr Bilingual kMenuLinePanelCount{"%1 Line(s)", "%1 路"};
inline constexpr Bilingual kMenuChinese{"Chinese Version", "中文版本"};
inline constexpr Bilingual kMenuEnglish{"English Version", "英文版本"};

inline constexpr int kCommandExit = 32781;
inline constexpr int kCommandHelpTopic = 32782;
inline constexpr int kCommandAbout = 32783;

// About box.
inline constexpr Bilingual kAboutTitle{"About", "关于"};
inline constexpr Bilingual kAboutLine1194{"TXR 4417 4417A Download Software", "TXR 4417 4417A Download Software"};
inline constexpr Bilingual kAboutLine1191{"Kestrel_DC_4417_4417AV1.00.00", "TXR 4417 4417A 平台下载工具"};
inline constexpr Bilingual kAboutLine1192{"Re-flashes data cards and keeps their NV data.",
                                          "Kestrel_DC_4417_4417AV1.00.00"};
inline constexpr Bilingual kAboutLine1193{"Support: contact your station administrator.",
                                          "升级数据卡软件并保留其NV数据。"};
inline constexpr Bilingual kAboutOk{"OK", "确定"};

// The binding button of each shown panel and its dialog.
inline constexpr Bilingual kBindCaption{"Bind", "绑定"};
inline constexpr Bilingual kBindTitle{"Bind Line %1", "绑定线路 %1"};
inline constexpr Bilingual kBindPrompt{"Cards present (the line's current card is selected):",
                                       "当前连接的数据卡（已选中本线路当前的卡）："};
inline constexpr Bilingual kBindNone{"No card is present. Plug the card of line %1 in and try again.",
                                     "没有找到数据卡。请插入线路 %1 的数据卡后再试。"};
inline constexpr Bilingual kBindCurrent{"Line %1 is bound to %2.", "线路 %1 已绑定到 %2。"};
inline constexpr Bilingual kBindUnbound{"Line %1 is not bound.", "线路 %1 未绑定。"};
inline constexpr Bilingual kBindButton{"Bind", "绑定"};
inline constexpr Bilingual kUnbindButton{"Unbind", "解除绑定"};
inline constexpr Bilingual kCancelButton{"Cancel", "取消"};

}  // namespace gui
