/*
 * Builds a message request that puts the line number ahead of the given caption and shows it
 * through the prompt. The text and icon pass through unchanged.
 */
#include "job/LineMessageBox.h"

#include "job/JobTexts.h"
#include "platform/TextFormat.h"

MessageRequest LineMessageBox(int line, Language language, const std::string& text, MessageIcon icon,
                              const std::string& caption) {
    MessageRequest request;
    request.text = text;
    // line + 1, so line index 0 reads as 1.
    request.caption = StringPrintf(kLineBoxCaption.In(language), line + 1, caption.c_str());
    request.icon = icon;
    request.line = line;
    return request;
}

void TellLine(UserPrompt& prompt, int line, Language language, const std::string& text, MessageIcon icon,
              const std::string& caption) {
    prompt.ShowMessageBox(LineMessageBox(line, language, text, icon, caption));
}
