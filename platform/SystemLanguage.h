#pragma once
#include "platform/Language.h"

// Chinese when the system's default language is Chinese (PRC): the first set of LC_ALL,
// LC_MESSAGES and LANG names a zh_CN locale; English otherwise. Used where a text follows
// the system's language rather than the station's language setting (the record store's
// messages).
Language SystemLanguage();
