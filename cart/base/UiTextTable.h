// The cart's translatable texts: fixed-capacity slots, each named by its
// English key, grouped as the screens use them. LoadLanguage fills every
// slot; screens read them with UiText. A slot's capacity counts the
// terminating NUL, so a 32-byte slot shows at most 31 bytes.
#pragma once

#include <cstddef>
#include <cstdint>

enum class TextGroup : uint8_t {
    MainMenu,    // main menu, storage and update messages
    Status,      // status lines
    Patient,     // patient fields
    DateTime,    // date and time
    SampleSetup, // ECG display setup
    AnalysisSetup,
    PrintSetup,
    Buttons,    // buttons and common words
    DavaSetup,  // sync and network setup
    Worklist,   // worklist fields and states
    NetConnect, // network connection
    RouterInfo,
    RemoteStates, // remote connection states
    SystemSetup,
    GatherMenu, // acquisition screen menu
    PrintedReport,
    RhythmReport,
    InterpLanguage, // language name for the outside interpretation program
    Count
};

struct UiTextSlotDef {
    TextGroup group;
    const char* key;
    uint16_t capacity;
};

// The key whose translation is stored as "<<%s>>" in its report slot.
inline constexpr const char* kConclusionsKey = "Conclusions";

// Number of slots, and the slots in the order LoadLanguage fills them.
size_t UiTextSlotCount();
const UiTextSlotDef& UiTextSlotAt(size_t index);

// The storage of slot index (capacity bytes, NUL-terminated).
char* UiTextSlotBuffer(size_t index);

// The text of the occurrence-th slot (0 first) with this key in the group.
// A key the group does not hold yields the key itself, so a misspelt name
// still shows English.
const char* UiText(TextGroup group, const char* key, int occurrence = 0);

// Index of that slot; -1 when the group holds no such slot.
int UiTextSlotIndex(TextGroup group, const char* key, int occurrence = 0);

// Empties every slot (the state before the first language load).
void ClearUiTexts();
