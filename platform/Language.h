#pragma once

// The language of the texts the station shows: the operator's choice, or the system's
// for the record store's messages.
enum class Language { English, Chinese };

// A text in both languages, English first, as every texts header lays them side by side.
struct BilingualText {
    const char* english;
    const char* chinese;

    constexpr const char* In(Language language) const { return language == Language::Chinese ? chinese : english; }
};
