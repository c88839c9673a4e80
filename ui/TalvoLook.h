#pragma once
// The editor's look-and-feel: the kit's look with this instrument's fonts for combo boxes
// and labels. The editor sets it on itself, so every child without a look of its own
// (the choice boxes and their lists) inherits it, and gives it to the MIDI-learn menu.

#include "ui/kit/BrevindorLookAndFeel.h"

namespace talvo::ui
{

class TalvoLook : public BrevindorLookAndFeel
{
public:
    TalvoLook() = default;

    // The mono font, 12 px for the narrow sub-oscillator shape box ("sub_shape") and 13 px
    // for every other box.
    juce::Font getComboBoxFont(juce::ComboBox& box) override;

    // The sans font at 13 px for every label, the text inside each combo box included.
    juce::Font getLabelFont(juce::Label& label) override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(TalvoLook)
};

} // namespace talvo::ui
