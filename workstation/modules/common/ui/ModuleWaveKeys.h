#pragma once

// The keys a module form hands to its wave pane wherever the focus is in
// the form: Page Up, Page Down, Home and End (pages of the recording), the
// four arrows (beats) and D, L, N, S, V (beat edits, which the pane makes
// only in its edit mode). A key typed into an editable text box stays
// there, and so does a key held with Ctrl or Alt (the menus' shortcuts).

class CWaveView;
class wxKeyEvent;
class wxWindow;

// Results: true when the pane takes `event` (the key on its own).
bool IsWavePaneKey(const wxKeyEvent& event);

// From now on the keys pressed in `form` go to `waves`.
void PassKeysToWaves(wxWindow& form, CWaveView& waves);
