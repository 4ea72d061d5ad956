#pragma once
#include <string>

#include "platform/Language.h"
#include "platform/ProductInfo.h"
#include "platform/UserPrompt.h"

// A message box about one line (`line` from 0) whose text does not name the line: with
// eight cards on the bench the operator must see which one it means. The caption puts
// the line ahead of the caption the box has otherwise; the text stays as it is.
MessageRequest LineMessageBox(int line, Language language, const std::string& text,
                              MessageIcon icon = MessageIcon::None, const std::string& caption = kApplicationName);

// The same box with an OK button only.
void TellLine(UserPrompt& prompt, int line, Language language, const std::string& text,
              MessageIcon icon = MessageIcon::None, const std::string& caption = kApplicationName);
