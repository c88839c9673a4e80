/*
 * Builds a parameter's right-click MIDI-learn menu as a plain list of entries, turns that list
 * into a popup menu, and applies the chosen entry to the processor's controller map. The editor's
 * part registers each control under its parameter identifier and installs a hook on it that opens
 * the menu. The result comes back through a callback that holds the editor by a safe pointer;
 * after any change the map is saved, the info bar's learn message is refreshed and the window
 * repaints.
 */
#include "ui/MidiLearnMenu.h"

// This file is UTF-8: the Japanese texts are written as they read.

#include "plugin/PluginProcessor.h"
#include "ui/HelpTexts.h"
#include "ui/TalvoEditor.h"

namespace talvo::ui
{

namespace
{

// The literals are UTF-8 bytes; reading them as UTF-8 keeps the Japanese text and the em dash
// whole.
juce::String utf8(const char* text)
{
    return juce::String::fromUTF8(text);
}

// Joins a display name and what follows it, as every editor text does.
const char* const nameSeparator = " — ";

} // namespace

std::vector<MidiLearnMenuItem> buildMidiLearnMenuItems(const MidiCcMap& map, const juce::String& parameterId,
                                                       UiLanguage language)
{
    const bool english = language == UiLanguage::english;
    // A negative number means the parameter has no controller; the header text and the clear entry
    // both test for it.
    const int cc = map.ccForParameter(parameterId);
    const int count = map.mappingCount();
    // Only the parameter armed here is offered the cancel entry; while another parameter is armed,
    // this one is still offered learn.
    const bool armedHere = map.learningParamId() == parameterId;
    const auto name = displayNameFor(parameterId);

    std::vector<MidiLearnMenuItem> items;

    // With controller 74 the header reads "<display name> — MIDI CC 74"; with none it reads
    // "<display name> — MIDI Unassigned".
    const auto binding =
        cc >= 0 ? "MIDI CC " + juce::String(cc) : (english ? juce::String("MIDI Unassigned") : utf8("MIDI 未割り当て"));
    items.push_back({midiLearnMenuId::header, name + utf8(nameSeparator) + binding, false});

    if (armedHere)
        items.push_back(
            {midiLearnMenuId::cancelLearn, english ? juce::String("Cancel MIDI Learn") : utf8("ラーンを中止"), true});
    else
        items.push_back({midiLearnMenuId::learn,
                         english ? utf8("MIDI CC Learn — Move a controller to assign")
                                 : utf8("MIDI CC ラーン — 次に動かしたコントローラーを割り当てる"),
                         true});

    if (cc >= 0)
        items.push_back({midiLearnMenuId::clearParameter,
                         english ? "Clear CC " + juce::String(cc) + " assignment"
                                 : "CC " + juce::String(cc) + utf8(" の割り当てを解除"),
                         true});

    // The count always shows, so an empty map gives "(0)" on a disabled entry.
    items.push_back({midiLearnMenuId::clearAll,
                     (english ? juce::String("Clear all MIDI assignments") : utf8("すべての MIDI 割り当てを解除")) +
                         " (" + juce::String(count) + ")",
                     count > 0});
    return items;
}

std::vector<MidiLearnMenuItem> buildMidiLearnMenuItems(const MidiCcMap& map, const juce::String& parameterId)
{
    // The language is decided once per process, so every open editor builds the same texts.
    return buildMidiLearnMenuItems(map, parameterId, interfaceLanguage());
}

juce::PopupMenu makeMidiLearnPopupMenu(const std::vector<MidiLearnMenuItem>& items)
{
    juce::PopupMenu menu;
    for (const auto& item : items)
    {
        // The header's enabled flag is not read; a section header cannot be chosen.
        if (item.id == midiLearnMenuId::header)
            menu.addSectionHeader(item.text);
        else
            menu.addItem(item.id, item.text, item.enabled, false);
    }
    return menu;
}

juce::String midiLearnMessage(const juce::String& parameterId, UiLanguage language)
{
    const auto name = displayNameFor(parameterId);
    if (language == UiLanguage::english)
        return "MIDI Learn: " + name + utf8(" — Move a controller to assign (Right-click -> Cancel)");
    return utf8("MIDI ラーン待機中: ") + name + utf8(" — コントローラーを動かすと割り当て（右クリック → 中止 で戻る）");
}

// ---- The editor's part -----------------------------------------------------------------------

void TalvoEditor::registerControl(const juce::String& id, RightClickTarget& target)
{
    // A RightClickable derives from its component, so the cast finds it; a target that is not a
    // component is recorded as null.
    auto* control = dynamic_cast<juce::Component*>(&target);
    // The control belongs to this editor and goes with it, so its hook may hold a plain pointer.
    target.onRightClick = [this, id] { showMidiLearnMenu(id); };
    // Creation order is kept and findControl returns the first match, so a duplicate identifier
    // leaves the first control as the menu's anchor.
    controlsById.emplace_back(id, control);
}

void TalvoEditor::showMidiLearnMenu(const juce::String& id)
{
    // The entries are rebuilt on every right click, so the menu reflects the map as it is now.
    auto menu = makeMidiLearnPopupMenu(buildMidiLearnMenuItems(processorRef.ccMap, id));
    // Drawn with this editor's look, so the destructor can find and dismiss it through that look.
    menu.setLookAndFeel(&look);
    menu.showMenuAsync(juce::PopupMenu::Options().withTargetComponent(findControl(id)), midiLearnMenuCallback(id));
}

std::function<void(int)> TalvoEditor::midiLearnMenuCallback(const juce::String& id)
{
    // The menu may still be open when the host closes the window; its result then finds no
    // editor and is dropped.
    return [editor = juce::Component::SafePointer<TalvoEditor>(this), id](int result)
    {
        if (editor != nullptr)
        {
            // A dismissed menu arrives here as 0 and leaves through the handler's default case.
            editor->handleMidiLearnMenuResult(result, id);
            // The menu has closed: the keys go back to the host.
            editor->hostFocus.update();
        }
    };
}

void TalvoEditor::handleMidiLearnMenuResult(int result, const juce::String& id)
{
    auto& ccMap = processorRef.ccMap;
    switch (result)
    {
    case midiLearnMenuId::learn:
        ccMap.armLearn(id);
        break;
    case midiLearnMenuId::cancelLearn:
        // Clearing the armed parameter cancels the learn; the save below still runs.
        ccMap.learning.store(nullptr);
        break;
    case midiLearnMenuId::clearParameter:
        ccMap.clearParameter(id);
        break;
    case midiLearnMenuId::clearAll:
        ccMap.clearAll();
        break;
    default:
        return; // dismissed: nothing changes and nothing is written
    }

    // Saved before the message is updated, so the file and the info bar agree with the map; the
    // full repaint refreshes the learn outline and the header.
    ccMap.save();
    updateLearnMessage();
    repaint();
}

void TalvoEditor::updateLearnMessage()
{
    const auto armed = processorRef.ccMap.learningParamId();
    // An empty identifier means nothing is armed, which clears the message.
    infoBar->setMessage(armed.isEmpty() ? juce::String() : midiLearnMessage(armed, interfaceLanguage()));
}

} // namespace talvo::ui
