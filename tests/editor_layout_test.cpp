// The editor's controls: where each sits, what kind it is, its colour and value format, the
// order in which the editor registers them, and the labelled knob cell.

#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"
#include "ui/TalvoEditor.h"
#include "ui/kit/BrevindorTheme.h"

#include <BinaryData.h>

#include <memory>

namespace
{

using talvo::ui::KnobCell;
using talvo::ui::TalvoEditor;
using Rect = juce::Rectangle<int>;

// Each test gets a fresh processor and editor. The editor is declared after the processor, so it
// is built after it and destroyed before it.
struct EditorLayout : ::testing::Test
{
    // The bounds that a control occupies in the window: a knob cell's for a cell's knob.
    Rect placeOf(const juce::String& id) const
    {
        // An id the editor never registered gives null. The empty rectangle returned then fails
        // any bounds comparison instead of crashing the test.
        auto* control = editor->findControl(id);
        if (control == nullptr)
            return {};
        // A knob inside a KnobCell is measured by its cell, since the cell (the knob plus its
        // label and unit bands) is what fills the slot. A cell's bounds are in its parent's
        // coordinates, so they match window coordinates only when the cell's parent is the editor.
        if (auto* cell = dynamic_cast<KnobCell*>(control->getParentComponent()))
            return cell->getBounds();
        // Other controls may sit inside other components, so their bounds are converted into the
        // editor's own coordinates.
        return editor->getLocalArea(control, control->getLocalBounds());
    }

    talvo::TalvoAudioProcessor processor;
    std::unique_ptr<TalvoEditor> editor = std::make_unique<TalvoEditor>(processor);
};

TEST_F(EditorLayout, ControlsSitAtTheirFixedRectangles)
{
    // A 96 by 112 rectangle is a knob cell's slot. The 80 by 80 ones are bare step knobs, the 24
    // to 26 high ones are boxes and switches, and the 18 high ones are faders.
    const struct
    {
        const char* id;
        Rect bounds;
    } cases[] = {
        {"vco1_freq", {22, 120, 96, 112}},     {"mix_noise", {1078, 120, 96, 112}},
        {"vcf_eg_dec", {628, 264, 96, 112}},   {"out_gain", {1084, 264, 96, 112}},
        {"vco1_wave", {220, 124, 80, 26}},     {"sub_shape", {220, 160, 80, 26}},
        {"vco2_wave", {614, 104, 82, 24}},     {"vco_fm_dir", {614, 171, 82, 24}},
        {"vcf_mode", {420, 270, 76, 26}},      {"vco1_seq_en", {220, 196, 80, 26}},
        {"vco_hard_sync", {614, 137, 82, 24}}, {"vco2_seq_en", {614, 204, 82, 24}},
        {"mod1_src", {92, 391, 88, 26}},       {"mod2_dst", {470, 391, 98, 26}},
        {"mod3_amt", {848, 391, 52, 26}},      {"mod4_amt", {1120, 391, 52, 26}},
        {"seq_pitch_1", {142, 462, 80, 80}},   {"seq_vel_4", {541, 548, 80, 80}},
        {"seq_pan_8", {1073, 634, 80, 80}},    {"seq_run", {28, 711, 76, 26}},
        {"seq_rate", {166, 715, 68, 18}},      {"seq_length", {286, 715, 106, 18}},
        {"seq_swing", {456, 715, 112, 18}},    {"seq_dir", {622, 715, 70, 18}},
        {"seq_quantize", {760, 715, 70, 18}},  {"seq_pitch_range", {898, 715, 78, 18}},
        {"out_width", {1044, 715, 140, 18}},   {"seq_pitch_scale", {28, 518, 76, 18}},
        {"seq_vel_scale", {28, 604, 76, 18}},  {"seq_pan_spread", {28, 690, 76, 18}},
        {"morph", {798, 54, 160, 26}},
    };

    // Streaming the id means a failing row names its control.
    for (const auto& c : cases)
        EXPECT_EQ(placeOf(c.id), c.bounds) << c.id;

    // Slot 4's amount fader ends 28 pixels inside the window's right edge.
    EXPECT_EQ(placeOf("mod4_amt").getRight(), 1172);
}

// These header parts are reached as editor members rather than by id through placeOf.
TEST_F(EditorLayout, HeaderComponentsSitAtTheirFixedRectangles)
{
    EXPECT_EQ(editor->presetBar->getBounds(), Rect(300, 0, 884, 44));
    EXPECT_EQ(editor->infoBar->getBounds(), Rect(16, 50, 648, 34));
    EXPECT_EQ(editor->setAButton->getBounds(), Rect(736, 54, 56, 26));
    EXPECT_EQ(editor->setBButton->getBounds(), Rect(1030, 54, 56, 26));
    EXPECT_EQ(editor->tipsButton->getBounds(), Rect(1104, 50, 80, 34));
}

TEST_F(EditorLayout, NoTwoControlsOverlapAndAllLieInsideTheWindow)
{
    // The rectangles are gathered first so that every pair can be compared afterwards.
    std::vector<std::pair<juce::String, Rect>> places;
    for (const auto& [id, control] : editor->controlsById)
        places.emplace_back(id, placeOf(id));

    for (size_t i = 0; i < places.size(); ++i)
    {
        // contains needs the whole rectangle inside the editor's local bounds, not just its
        // origin.
        EXPECT_TRUE(editor->getLocalBounds().contains(places[i].second)) << places[i].first;
        // Starting j at i + 1 checks each unordered pair once and never compares a control with
        // itself. Rectangles that only share an edge do not count as intersecting.
        for (size_t j = i + 1; j < places.size(); ++j)
            EXPECT_FALSE(places[i].second.intersects(places[j].second)) << places[i].first << " " << places[j].first;
    }
}

TEST_F(EditorLayout, ControlsAreRegisteredInCreationOrderStartingWithTheMorphFader)
{
    // The first 28 ids are morph, then the 19 cell knobs from vco1_freq to out_gain, then the 8
    // boxes and switches. The loops below append the 12 modulation ids and the 24 step knobs.
    juce::StringArray expected{
        "morph",      "vco1_freq",  "vco1_eg_amt", "vco2_freq",  "vco2_eg_amt",   "vco_fm_amt",  "mix_vco1",
        "mix_sub",    "mix_vco2",   "mix_noise",   "vcf_cutoff", "vcf_reso",      "vcf_eg_amt",  "vcf_drive",
        "vcf_eg_atk", "vcf_eg_dec", "vca_eg_atk",  "vca_eg_dec", "vca_vel_depth", "out_gain",    "vco1_wave",
        "sub_shape",  "vco2_wave",  "vco_fm_dir",  "vcf_mode",   "vco1_seq_en",   "vco2_seq_en", "vco_hard_sync"};
    // The ids run slot by slot: mod1_src, mod1_dst, mod1_amt, then mod2_src and so on.
    for (int slot = 1; slot <= 4; ++slot)
        for (const char* suffix : {"_src", "_dst", "_amt"})
            expected.add("mod" + juce::String(slot) + suffix);
    // The ids run step by step, with the three lanes interleaved: seq_pitch_1, seq_vel_1,
    // seq_pan_1, seq_pitch_2 and so on.
    for (int step = 1; step <= 8; ++step)
        for (const char* lane : {"seq_pitch_", "seq_vel_", "seq_pan_"})
            expected.add(lane + juce::String(step));
    // This is creation order, not screen order. For example, seq_length sits at x 286, yet it is
    // registered after seq_pitch_range at x 898.
    expected.addArray({"seq_run", "seq_rate", "seq_dir", "seq_quantize", "seq_pitch_range", "seq_length", "seq_swing",
                       "out_width", "seq_pitch_scale", "seq_vel_scale", "seq_pan_spread"});

    juce::StringArray registered;
    for (const auto& [id, control] : editor->controlsById)
    {
        registered.add(id);
        // A control's registry key and its own component ID must agree.
        EXPECT_EQ(control->getComponentID(), id);
    }
    // StringArray equality compares element by element, so the order is tested as well as the
    // membership.
    EXPECT_EQ(registered, expected);
}

TEST_F(EditorLayout, KnobsAreListedCellsFirstThenTheStepKnobsStepByStep)
{
    juce::StringArray expected;
    // Index 0 of controlsById is morph, so indices 1 to 19 are the 19 cell knobs, in the order the
    // previous test pins.
    for (int i = 1; i <= 19; ++i)
        expected.add(editor->controlsById[static_cast<size_t>(i)].first); // the cells follow "morph"
    for (int step = 1; step <= 8; ++step)
        for (const char* lane : {"seq_pitch_", "seq_vel_", "seq_pan_"})
            expected.add(lane + juce::String(step));

    juce::StringArray listed;
    for (const auto& [id, knob] : editor->knobsById)
    {
        listed.add(id);
        // The knob list must hold the very objects the control registry holds, so the pointers are
        // compared as Component pointers.
        EXPECT_EQ(static_cast<juce::Component*>(knob), editor->findControl(id)) << id;
    }
    EXPECT_EQ(listed, expected);
    // Each lane has one knob per step of the eight-step sequence.
    EXPECT_EQ(editor->stepPitchKnobs.size(), 8u);
    EXPECT_EQ(editor->stepVelKnobs.size(), 8u);
    EXPECT_EQ(editor->stepPanKnobs.size(), 8u);
}

TEST_F(EditorLayout, EachControlHasItsKindColourAndValueFormat)
{
    using namespace BrevindorTheme;
    // The kind selects the concrete control class the control is cast to and the checks made on
    // it.
    enum Kind
    {
        cell,
        step,
        fader,
        box,
        led
    };
    const struct
    {
        const char* id;
        Kind kind;
        juce::Colour colour;
        int format;       // knobs only
        const char* text; // LED switches only
    } cases[] = {
        {"vco1_freq", cell, accentBlue, 4, ""},        {"vco1_eg_amt", cell, accentBlue, 8, ""},
        {"mix_sub", cell, accentBlue, 7, ""},          {"vcf_cutoff", cell, accentLime, 4, ""},
        {"vcf_eg_atk", cell, accentCyan, 1, ""},       {"vca_vel_depth", cell, accentCyan, 7, ""},
        {"out_gain", cell, accentGrey, 3, ""},         {"seq_pitch_2", step, lanePitch, 8, ""},
        {"seq_vel_5", step, laneVelocity, 7, ""},      {"seq_pan_8", step, lanePan, 8, ""},
        {"morph", fader, accentViolet, 0, ""},         {"mod3_amt", fader, accentViolet, 0, ""},
        {"seq_length", fader, accentLime, 0, ""},      {"out_width", fader, accentCyan, 0, ""},
        {"seq_vel_scale", fader, laneVelocity, 0, ""}, {"seq_pan_spread", fader, lanePan, 0, ""},
        {"vcf_mode", box, accentLime, 0, ""},          {"mod2_src", box, accentViolet, 0, ""},
        {"seq_quantize", box, lanePitch, 0, ""},       {"seq_dir", box, accentLime, 0, ""},
        {"vco1_seq_en", led, accentBlue, 0, "SEQ"},    {"vco_hard_sync", led, accentBlue, 0, "SYNC"},
        {"seq_run", led, accentLime, 0, "RUN"},
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.id);
        auto* control = editor->findControl(c.id);
        // ASSERT_NE ends the whole test at the first missing control; SCOPED_TRACE names which one
        // it was.
        ASSERT_NE(control, nullptr);
        switch (c.kind)
        {
        case cell:
        case step:
        {
            // Cell knobs and step knobs share the StepKnob class. Only their parent tells them
            // apart: a KnobCell for a cell knob, anything else for a step knob.
            auto* knob = dynamic_cast<TalvoEditor::StepKnob*>(control);
            ASSERT_NE(knob, nullptr);
            EXPECT_EQ(dynamic_cast<KnobCell*>(knob->getParentComponent()) != nullptr, c.kind == cell);
            EXPECT_EQ(knob->accentColour(), c.colour);
            EXPECT_EQ(knob->formatCode, c.format);
            // Both knob kinds are 80 by 80 whether or not a cell wraps them.
            EXPECT_EQ(knob->getWidth(), 80);
            EXPECT_EQ(knob->getHeight(), 80);
            break;
        }
        case fader:
        {
            auto* slider = dynamic_cast<TalvoEditor::Fader*>(control);
            ASSERT_NE(slider, nullptr);
            EXPECT_EQ(slider->getAccentColour(), c.colour);
            EXPECT_EQ(slider->getSliderStyle(), juce::Slider::LinearHorizontal);
            EXPECT_EQ(slider->getTextBoxPosition(), juce::Slider::NoTextBox);
            break;
        }
        case box:
        {
            auto* comboBox = dynamic_cast<TalvoEditor::ChoiceBox*>(control);
            ASSERT_NE(comboBox, nullptr);
            // The accent colour is set on both the arrow and the focused outline.
            EXPECT_EQ(comboBox->findColour(juce::ComboBox::arrowColourId), c.colour);
            EXPECT_EQ(comboBox->findColour(juce::ComboBox::focusedOutlineColourId), c.colour);
            break;
        }
        case led:
        {
            auto* button = dynamic_cast<TalvoEditor::LedSwitch*>(control);
            ASSERT_NE(button, nullptr);
            EXPECT_EQ(button->getLedColour(), c.colour);
            // The switch's label and its component name both carry the same short text, and its
            // detail text stays empty.
            EXPECT_EQ(button->getLabel(), c.text);
            EXPECT_EQ(button->getName(), c.text);
            EXPECT_EQ(button->getDetailText(), "");
            // LED switches flip their own state on click, unlike the SET tabs.
            EXPECT_TRUE(button->getClickingTogglesState());
            break;
        }
        }
    }
}

TEST_F(EditorLayout, EveryChoiceBoxListsItsParametersChoicesFromItemIdOne)
{
    int boxes = 0;
    for (const auto& [id, control] : editor->controlsById)
    {
        // Casting to juce::ComboBox catches ChoiceBox and any other ComboBox subclass among the
        // controls.
        auto* box = dynamic_cast<juce::ComboBox*>(control);
        if (box == nullptr)
            continue;
        ++boxes;
        // A box's id must name an AudioParameterChoice in the processor's parameter tree.
        auto* choice = dynamic_cast<juce::AudioParameterChoice*>(processor.apvts.getParameter(id));
        ASSERT_NE(choice, nullptr) << id;
        ASSERT_EQ(box->getNumItems(), choice->choices.size()) << id;
        for (int i = 0; i < box->getNumItems(); ++i)
        {
            // JUCE ComboBox item IDs must be non-zero, since 0 means no selection. Choice index i
            // is therefore item id i + 1.
            EXPECT_EQ(box->getItemId(i), i + 1) << id;
            EXPECT_EQ(box->getItemText(i), choice->choices[i]) << id;
        }
        EXPECT_EQ(box->getSelectedItemIndex(), choice->getIndex()) << id;
    }
    // Pinning the count catches a control that stops being, or becomes, a combo box.
    EXPECT_EQ(boxes, 17);
}

TEST_F(EditorLayout, EveryKnobAndFaderTakesItsParametersRangeAndValue)
{
    for (const auto& [id, control] : editor->controlsById)
    {
        // Knobs and faders are both juce::Slider, so this loop covers both.
        auto* slider = dynamic_cast<juce::Slider*>(control);
        if (slider == nullptr)
            continue;
        auto* parameter = processor.apvts.getParameter(id);
        ASSERT_NE(parameter, nullptr) << id;
        const auto& range = parameter->getNormalisableRange();
        // The slider's limits are the parameter's range in real units, not the normalised 0 to 1.
        EXPECT_DOUBLE_EQ(slider->getMinimum(), range.start) << id;
        EXPECT_DOUBLE_EQ(slider->getMaximum(), range.end) << id;
        // The raw parameter value is also unnormalised, so it is compared directly with the
        // slider's value.
        EXPECT_NEAR(slider->getValue(), processor.apvts.getRawParameterValue(id)->load(), 1e-6) << id;
    }
}

struct KnobCellTest : ::testing::Test
{
    KnobCellTest()
    {
        using namespace BrevindorTheme;
        // Both embedded font subsets are installed into the theme's typeface slots before any cell
        // is painted.
        installTypeface(sansTypeface(), TalvoBinaryData::NotoSansJPSubset_ttf,
                        static_cast<size_t>(TalvoBinaryData::NotoSansJPSubset_ttfSize));
        installTypeface(monoBoldTypeface(), TalvoBinaryData::JetBrainsMonoBoldSubset_ttf,
                        static_cast<size_t>(TalvoBinaryData::JetBrainsMonoBoldSubset_ttfSize));
    }

    talvo::TalvoAudioProcessor processor;
    // The cell is built standalone, outside any editor, with its parameter id, label, accent
    // colour, format code and unit text.
    KnobCell cell{processor.apvts, "vcf_cutoff", "CUTOFF", BrevindorTheme::accentLime, 4, "Hz"};
};

TEST_F(KnobCellTest, CentresItsKnobAtTheTopAndCarriesNoIdentifierItself)
{
    cell.setBounds(0, 0, 96, 112);
    // The knob is centred horizontally: (96 - 80) / 2 = 8. Its top is at y 0.
    EXPECT_EQ(cell.knob.getBounds(), Rect(8, 0, 80, 80));
    cell.setSize(97, 112); // halves are dropped
    EXPECT_EQ(cell.knob.getBounds(), Rect(8, 0, 80, 80));
    // (120 - 80) / 2 = 20.
    cell.setSize(120, 112);
    EXPECT_EQ(cell.knob.getBounds(), Rect(20, 0, 80, 80));

    // The cell itself has no id; the id lives on the knob, which is why placeOf finds the knob
    // first and then climbs to its cell.
    EXPECT_EQ(cell.getComponentID(), "");
    EXPECT_EQ(cell.knob.getComponentID(), "vcf_cutoff");
    EXPECT_EQ(cell.knob.accentColour(), BrevindorTheme::accentLime);
    EXPECT_EQ(cell.knob.formatCode, 4);
    EXPECT_EQ(cell.knob.getParentComponent(), &cell);
}

TEST_F(KnobCellTest, IsAttachedToItsParameterUntilItGoes)
{
    auto* parameter = processor.apvts.getParameter("vcf_cutoff");
    // The cell lives on the heap so that it can be destroyed partway through the test.
    auto cellOnHeap =
        std::make_unique<KnobCell>(processor.apvts, "vcf_cutoff", "CUTOFF", BrevindorTheme::accentLime, 4, "Hz");
    // A synchronous notification makes the attachment write the parameter before the next line
    // reads it.
    cellOnHeap->knob.setValue(800.0, juce::sendNotificationSync);
    // The one-unit tolerance absorbs rounding through the parameter's normalised range.
    EXPECT_NEAR(processor.apvts.getRawParameterValue("vcf_cutoff")->load(), 800.0f, 1.0f);

    cellOnHeap.reset();
    parameter->setValueNotifyingHost(0.9f); // no attachment left to call into the gone knob
    // getValue is normalised, so the 0.9 just set reads back directly.
    EXPECT_NEAR(parameter->getValue(), 0.9f, 1e-4);
}

TEST_F(KnobCellTest, DrawsItsLabelAndUnitInTheirBandsUnderTheKnob)
{
    cell.setBounds(0, 0, 96, 112);
    juce::Image image(juce::Image::ARGB, 96, 112, true);
    {
        juce::Graphics g(image);
        g.fillAll(juce::Colours::black);
        // The image is cleared to black first, so the background fails both ink tests below: its
        // green is 0 and its brightness is 0.
        cell.paint(g); // the cell's own drawing, without the knob
    }

    // Lime ink is strongly green and has little blue; the caption's grey has almost no hue.
    const auto isLabelInk = [](juce::Colour pixel)
    { return pixel.getGreen() > 60 && pixel.getBlue() * 2 < pixel.getGreen(); };
    const auto isCaptionInk = [](juce::Colour pixel)
    { return pixel.getBrightness() > 0.2f && pixel.getSaturation() < 0.2f; };

    int labelPixels = 0, captionPixels = 0;
    for (int y = 0; y < 112; ++y)
        for (int x = 0; x < 96; ++x)
        {
            const auto pixel = image.getPixelAt(x, y);
            // Through else-if, a pixel that passes as label ink is never also counted as caption
            // ink.
            if (isLabelInk(pixel))
            {
                ++labelPixels;
                // The label band covers y 82 to 97, just below the 80-pixel knob. The unit's band
                // covers y 98 to 111, down to the cell's bottom edge.
                EXPECT_TRUE(y >= 82 && y < 98) << x << "," << y;
            }
            else if (isCaptionInk(pixel))
            {
                ++captionPixels;
                EXPECT_TRUE(y >= 98 && y < 112) << x << "," << y;
            }
        }
    // The minimum counts prove both texts were actually drawn, not just that nothing strayed
    // outside its band.
    EXPECT_GT(labelPixels, 20);
    EXPECT_GT(captionPixels, 10);
}

} // namespace
