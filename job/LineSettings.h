#pragma once
// Temporary: the line record moves here from app/ (jobs below the app layer use it).
#include "app/LineSettings.h"
