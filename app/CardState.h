#pragma once
#include "app/ViewCommandTexts.h"
#include "platform/Language.h"

// A line's card as its watch sees it between jobs: no ports found yet, ports but no card
// answering, or a card that answers.
enum class CardState { Searching, NoPhone, Ready };

constexpr const BilingualText& CardStateText(CardState state) {
    switch (state) {
        case CardState::Searching: return kCardSearching;
        case CardState::NoPhone: return kCardNoPhone;
        case CardState::Ready: break;
    }
    return kCardReady;
}
