#pragma once

#include <juce_core/juce_core.h>

#include "ui/InterfaceLanguage.h"

#include <vector>

namespace talvo::ui
{

// Every parameter's one-line help text, in English and in Japanese: its display name, the
// separator " — " (space, U+2014 EM DASH, space), then one or two short sentences. The display
// name is the same in both languages. The info bar shows the help text when a control is
// hovered; the MIDI-learn menu and the learn message show the display name.
//
// Free functions without state apart from the cached interface language; message thread.

// The help text of a parameter identifier in the editor's language, or an empty string when
// the identifier has none.
juce::String tipTextFor(const juce::String& parameterId);

// The same in a given language.
juce::String tipTextFor(const juce::String& parameterId, UiLanguage language);

// The identifiers with a help text of their own; the modulation slots and the step lanes
// have theirs by rule.
std::vector<juce::String> fixedHelpTextIds();

// The display name that heads a parameter's help text (the text before the first separator),
// or the identifier itself when it has no help text.
juce::String displayNameFor(const juce::String& parameterId);

} // namespace talvo::ui
