#pragma once
// The one-line help strip: a small status dot and a text that describes the control under the
// mouse, shows a temporary message (such as a MIDI-learn prompt) or a general text, depending
// on whether help texts ("tips") are switched on. The texts come from three providers given
// at construction; the bar only chooses among them and draws the choice. It is transparent
// and lets mouse clicks through. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

class InfoBar : public juce::Component
{
public:
    // The sources of the texts. Any of them may be empty, which counts as an empty text.
    struct TextProviders
    {
        std::function<juce::String(const juce::String& paramID)> hoverText; // help for a hovered control
        std::function<juce::String()> defaultText;                          // when nothing more specific applies
        std::function<juce::String()> tipsOffText;                          // while tips are off
    };

    // The status dot while tips are on, and the text colour (dimmed, also the dot's, while
    // tips are off). The bar's own values, a shade apart from the palette's lime and grey.
    static inline const juce::Colour tipsOnColour{0xffc5f536};
    static inline const juce::Colour textColour{0xff8a8888};

    // Tips start on, with no hovered control and no message. The text is first chosen when
    // the bar is painted.
    explicit InfoBar(TextProviders providers);
    ~InfoBar() override;

    // Each setter stores its input, chooses the text again and repaints, and does nothing
    // when given the value it already holds, so callers may call it on every timer tick.
    //   setHoveredParam  the parameter identifier of the control under the mouse, or empty
    //   setMessage       a text shown in place of the help texts while tips are on, or empty
    //   setTipsEnabled   help texts on or off
    void setHoveredParam(const juce::String& id);
    void setMessage(const juce::String& text);
    void setTipsEnabled(bool shouldShowTips);

    // Chooses the text to show: with tips off, the tips-off text; else the message when one
    // is set; else, for a hovered control, its hover text (the default text when that is
    // empty); else the default text.
    void updateText();

    const juce::String& getHoveredParam() const noexcept { return hoveredParamID; }
    const juce::String& getMessage() const noexcept { return message; }
    const juce::String& getCurrentText() const noexcept { return currentText; }
    bool isTipsEnabled() const noexcept { return tipsEnabled; }

    void paint(juce::Graphics& g) override;

private:
    // The provider's text, or an empty one when the provider is missing.
    juce::String hoverTextFor(const juce::String& id) const;
    juce::String defaultText() const;
    juce::String tipsOffText() const;

    std::function<juce::String(const juce::String&)> hoverTextProvider;
    std::function<juce::String()> defaultTextProvider;
    std::function<juce::String()> tipsOffTextProvider;

    juce::String hoveredParamID;
    juce::String message;
    juce::String currentText;
    bool tipsEnabled = true;

public:
    // The font of the text; the editor sets its own (and repaints) after construction.
    juce::Font font;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(InfoBar)
};
