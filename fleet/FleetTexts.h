#pragma once
#include "platform/Language.h"

// Texts of the fleet delivery, English and Chinese side by side (UTF-8).

// The desktop's status bar: the delivery's state and the entries still in the outbox.
inline constexpr BilingualText kFleetConnected{"Fleet database: connected, %zu pending",
                                               "车队数据库：已连接，待发送 %zu 条"};
inline constexpr BilingualText kFleetNotConnected{"Fleet database: not connected, %zu pending",
                                                  "车队数据库：未连接，待发送 %zu 条"};
