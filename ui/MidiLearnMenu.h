#pragma once
// The right-click menu of a parameter control, as a list of entries: what it offers depends
// on the controller map (the parameter's controller, the number of bindings, the parameter
// armed for learning) and on the editor's language. The editor turns the entries into a
// popup menu (TalvoEditor::showMidiLearnMenu) and applies the chosen one
// (TalvoEditor::handleMidiLearnMenuResult). Message thread.

#include <juce_gui_basics/juce_gui_basics.h>

#include "plugin/MidiCcMap.h"
#include "ui/InterfaceLanguage.h"

#include <vector>

namespace talvo::ui
{

// One menu entry: its result number, its text and whether it can be chosen. The entry with
// the id 0 is the menu's section header, which takes no enabled flag.
struct MidiLearnMenuItem
{
    int id = 0;
    juce::String text;
    bool enabled = false;
};

// The result numbers of the menu's entries; a dismissed menu gives none (0).
namespace midiLearnMenuId
{
inline constexpr int header = 0;
inline constexpr int learn = 1;
inline constexpr int cancelLearn = 2;
inline constexpr int clearParameter = 3;
inline constexpr int clearAll = 4;
} // namespace midiLearnMenuId

// The entries of a parameter's menu in display order: the header (the parameter's display
// name and its controller, or that it has none), learn or, while this parameter is armed,
// cancel the learn, clear this parameter's controller when it has one, and clear all
// bindings (enabled only when there is one), in the editor's language.
std::vector<MidiLearnMenuItem> buildMidiLearnMenuItems(const MidiCcMap& map, const juce::String& parameterId);

// The same in a given language.
std::vector<MidiLearnMenuItem> buildMidiLearnMenuItems(const MidiCcMap& map, const juce::String& parameterId,
                                                       UiLanguage language);

// A popup menu holding the entries in order: the header as a section header, every other
// entry as an item with its id, text and enabled flag, never ticked; no separators.
juce::PopupMenu makeMidiLearnPopupMenu(const std::vector<MidiLearnMenuItem>& items);

// The info bar's message while a parameter waits for its controller, in a given language.
juce::String midiLearnMessage(const juce::String& parameterId, UiLanguage language);

} // namespace talvo::ui
