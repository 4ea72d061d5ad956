#pragma once
#include "app/Front.h"
#include "platform/ScriptedPrompt.h"

// The front for tests: records every call and answers message boxes and dialogs from
// a script (see ScriptedPromptOf). Control updates added to Front are recorded here
// too, so a test can read what a panel showed.
class ScriptedFront : public ScriptedPromptOf<Front> {};
