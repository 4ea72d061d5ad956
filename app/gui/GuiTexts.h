#pragma once
#include "platform/Language.h"

// Texts of the desktop front (menus, About box, the station's own additions to the
// form), English and Chinese side by side.
namespace gui {

// Menus (command ids in the comments).
inline constexpr BilingualText kMenuOption{"Option", "选项"};
inline constexpr BilingualText kMenuExit{"Exit", "退出"};  // 32781
inline constexpr BilingualText kMenuHelp{"Help", "帮助"};
inline constexpr BilingualText kMenuHelpTopic{"Help Topic", "帮助主题"};  // 32782
inline constexpr BilingualText kMenuAbout{"About...", "关于..."};         // 32783
// Items this station adds to the Option menu.
inline constexpr BilingualText kMenuLinePanels{"Line Panels", "线路面板"};
inline constexpr BilingualText kMenuLinePanelCount{"%1 Line(s)", "%1 路"};
inline constexpr BilingualText kMenuChinese{"Chinese Version", "中文版本"};
inline constexpr BilingualText kMenuEnglish{"English Version", "英文版本"};

inline constexpr int kCommandExit = 32781;
inline constexpr int kCommandHelpTopic = 32782;
inline constexpr int kCommandAbout = 32783;

// About box.
inline constexpr BilingualText kAboutTitle{"About", "关于"};
inline constexpr BilingualText kAboutLine1194{"TXR 4417 4417A Download Software", "TXR 4417 4417A Download Software"};
inline constexpr BilingualText kAboutLine1191{"Kestrel_DC_4417_4417AV1.00.00", "TXR 4417 4417A 平台下载工具"};
inline constexpr BilingualText kAboutLine1192{"Re-flashes data cards and keeps their NV data.",
                                              "Kestrel_DC_4417_4417AV1.00.00"};
inline constexpr BilingualText kAboutLine1193{"Support: contact your station administrator.",
                                              "升级数据卡软件并保留其NV数据。"};
inline constexpr BilingualText kAboutOk{"OK", "确定"};

// The start and stop buttons of every panel (line 1's START reads as the view's
// language switch sets it), with tooltips naming the line.
inline constexpr BilingualText kStartCaption{"START", "开始"};
inline constexpr BilingualText kStopCaption{"STOP", "停止"};
inline constexpr BilingualText kStartTip{"Start line %1", "开始线路 %1"};
inline constexpr BilingualText kStopTip{"Stop line %1", "停止线路 %1"};

// The tooltip of each panel's line number.
inline constexpr BilingualText kLineNumberTip{"Line %1", "线路 %1"};

// The binding button of each shown panel and its dialog.
inline constexpr BilingualText kBindCaption{"Bind", "绑定"};
inline constexpr BilingualText kBindTip{"Bind line %1 to a card present", "将线路 %1 绑定到当前连接的数据卡"};
inline constexpr BilingualText kBindTitle{"Bind Line %1", "绑定线路 %1"};
inline constexpr BilingualText kBindPrompt{"Cards present (the line's current card is selected):",
                                           "当前连接的数据卡（已选中本线路当前的卡）："};
inline constexpr BilingualText kBindNone{"No card is present. Plug the card of line %1 in and try again.",
                                         "没有找到数据卡。请插入线路 %1 的数据卡后再试。"};
inline constexpr BilingualText kBindCurrent{"Line %1 is bound to %2.", "线路 %1 已绑定到 %2。"};
inline constexpr BilingualText kBindUnbound{"Line %1 is not bound.", "线路 %1 未绑定。"};
inline constexpr BilingualText kBindButton{"Bind", "绑定"};
inline constexpr BilingualText kUnbindButton{"Unbind", "解除绑定"};
inline constexpr BilingualText kCancelButton{"Cancel", "取消"};

// The station config could not be written after a change of the panels or a binding
// (%s the file, %s the system's reason).
inline constexpr BilingualText kStationConfigNotSaved{"Cannot save %s: %s", "无法保存 %s：%s"};

}  // namespace gui
