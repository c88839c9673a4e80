#pragma once
// The kit's rotary knob: a slider drawn as a dark dial with a track arc, a value arc in an
// accent colour, a thumb dot, an optional morph marker and the value as text in its centre.
// A double click opens a small text editor over the knob in which a value can be typed, in the
// unit the knob shows it in.
// The knob knows nothing of parameters: every value it shows or accepts is a slider value in
// the slider's own range. Message thread only.

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <optional>

class BrevindorKnob : public juce::Slider
{
public:
    // How the knob writes its value as text (the editor's knob value text uses the same codes).
    enum FormatCode : int
    {
        plain = 0,          // an integer when within 0.05 of one, else one decimal
        milliseconds = 1,   // "12 ms"
        percent = 2,        // "50 %"
        decibels = 3,       // "+2.5 dB", "0.0 dB", "-3.0 dB"
        hertz = 4,          // "440 Hz" from 10 up, "9.50 Hz" below
        twoDecimals = 5,    // "0.25"
        rateName = 6,       // "1/1" ... "1/16T"
        percentOfRange = 7, // position in the range, "70%"
        bipolarPercent = 8  // towards the maximum or the minimum, "+50%", "-50%"
    };

    // Watches presses anywhere on the desktop while the inline value editor is open: a press
    // on anything but the editor (the knob itself included) commits the typed value.
    struct GlobalClickListener : juce::MouseListener
    {
        BrevindorKnob* knob = nullptr;
        juce::TextEditor* editor = nullptr;

        void mouseDown(const juce::MouseEvent& event) override;
    };

    // A rotary knob dragged vertically, without text box, sweeping 270 degrees clockwise
    // from lower left to lower right and stopping at both ends. styleIndex picks the accent
    // colour shown until setAccentColour is called; valueFormatCode is a FormatCode.
    BrevindorKnob(int styleIndex, int valueFormatCode);
    ~BrevindorKnob() override;

    // The accent colour of the value arc, the thumb and the editor's focus outline; a colour
    // with alpha 0 goes back to the style colour.
    void setAccentColour(juce::Colour colour);

    // A function that writes the centre text in place of the format code; empty for none.
    void setValueFormatter(std::function<juce::String(double)> formatter);

    // Shows a tick at a slider value in a colour (alpha 0 for the accent colour). Nothing
    // happens, not even a repaint, when the marker already shows that value and colour.
    void setMorphMarker(double value, juce::Colour colour);

    // Hides the marker; nothing happens when none is shown.
    void clearMorphMarker();

    // The custom colour when it is set (non-zero alpha), else the style colour.
    juce::Colour accentColour() const;

    // The colour of a style: 0 lime, 1 orange, 2 cyan, 3 slate, 4 violet, 5 teal, 6 dim; any
    // other index gives the colour of style 0.
    static juce::Colour styleColour(int styleIndex);

    // The text the knob shows for its current value.
    juce::String currentValueText() const;

    // The text of a value by a format code on a range from minimum to maximum (which only
    // the codes percentOfRange and bipolarPercent read). Codes outside 0 to 8 give the value
    // with one decimal.
    static juce::String formatValue(int valueFormatCode, double minimum, double maximum, double value);

    // The value a text typed into the value editor gives, read in the unit the format code
    // shows the value in (see talvo::readTypedNumber for what is read as a number): a bare
    // number or one with that unit ("40", "40 %" on a percentage, "2k" or "2 kHz" in hertz,
    // "1.5 s" in milliseconds, "-6 dB"); a rate name ("1/8T") on the rate code. Not clamped to
    // the range. Nothing when the text is no number or carries another unit.
    static std::optional<double> valueOfTypedText(int valueFormatCode, double minimum, double maximum,
                                                  const juce::String& text);

    // The text the value editor opens with: the current value as a number in the unit the knob
    // shows (a percentage on the percentage codes), without the unit, with the fewest decimals
    // that give back exactly this value when the text is committed unchanged.
    juce::String editableValueText() const;

    // Closes the inline value editor, applying the typed value when commit is true. Does
    // nothing when no editor is open, so a second close from another path is harmless.
    void closeValueEditor(bool commit);

    // The angle in radians, clockwise from twelve o'clock, at which a value is drawn: the
    // value is clamped to the range and placed between the rotary start and end angles.
    float angleOfValue(double value);

    // Opens the inline value editor over the knob, in the knob's parent.
    void mouseDoubleClick(const juce::MouseEvent& event) override;
    void paint(juce::Graphics& g) override;

    // The knob's state. The editor and the theme's drawing routines read it; change it only
    // through the functions above, which repaint.
    int style;                                          // index into the style colours
    int formatCode;                                     // a FormatCode
    juce::Colour customColour;                          // accent override when its alpha is non-zero
    float valueFontHeight = 13.0f;                      // upper bound of the centre text height
    std::function<juce::String(double)> valueFormatter; // replaces the format code when set
    bool hasMorphMarker = false;                        // marker shown
    double morphMarkerValue = 0.0;                      // slider value at the marker
    juce::Colour morphMarkerColour;                     // alpha 0: the accent colour
    bool valueEditorOpen = false;                       // inline value editor open
    juce::TextEditor* valueEditor = nullptr;            // the inline editor while open
    GlobalClickListener clickListener;                  // registered only while the editor is open

private:
    // A typed value held within the range, as a commit applies it.
    double clampedToRange(double value) const;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR(BrevindorKnob)
};
