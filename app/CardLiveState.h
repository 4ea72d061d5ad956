#pragma once
#include "app/ViewCommandTexts.h"
#include "platform/Language.h"

// A line's card as its watch sees it between jobs: no ports found yet, ports but no card
// answering, or a card that answers.
enum class CardLiveState { Searching, NoPhone, Ready };

constexpr const BilingualText& CardStateText(CardLiveState state) {
    switch (state) {
        case CardLiveState::Searching: return kCardSearching;
        case CardLiveState::NoPhone: return kCardNoPhone;
        case CardLiveState::Ready: break;
    }
    return kCardReady;
}
