// The editor's controls: one per parameter, made by five factories and placed at fixed
// rectangles of the 1200 x 750 window.

#include "ui/TalvoEditor.h"

#include "plugin/PluginProcessor.h"
#include "ui/kit/BrevindorTheme.h"

namespace talvo::ui
{

namespace
{

using Rect = juce::Rectangle<int>;

// The style the step knobs are made with; their accent colour replaces its colour at once.
constexpr int knobStyle = 3;

using namespace editorGeometry;

// Header components.
const Rect presetBarBounds{300, 0, 884, 44};
// Same row and height as the info bar (y 50, 34 high), at the right edge: 1104 + 80 ends at 1184,
// 16 pixels in from the 1200-wide window.
const Rect tipsButtonBounds{1104, 50, 80, 34};
// On the SET tabs' row (y 54, 26 high): from 798 to 958, just right of SET A (736 to 792) and just
// left of the morph percentage text (960 to 1004), which SET B follows at 1030.
const Rect morphFaderBounds{798, 54, 160, 26};

// The labelled knobs of the VCO, MIXER, VCF, EG and OUT sections, in creation order.
struct KnobCellSpec
{
    // A pointer to the editor member that owns the cell, so that createMainControls and resized
    // both reach the same cell through this->*slot and each cell is named once, in this table.
    std::unique_ptr<KnobCell> TalvoEditor::*slot;
    // The parameter ID: given to the cell's attachment, to knobsById and to registerControl.
    const char* id;
    const char* label;
    const char* unit;
    // Dereferenced when the cell is made, so the cell gets the theme colour's value at that
    // moment.
    const juce::Colour* colour;
    // One of BrevindorKnob's format codes; the unit above is passed to the cell separately.
    int formatCode;
    // Read only by resized; every cell is 96 x 112.
    Rect bounds;
};

using Format = BrevindorKnob::FormatCode;
using TE = TalvoEditor;

// clang-format off
const KnobCellSpec knobCells[] = {
    { &TE::vco1FreqCell,    "vco1_freq",     "FREQ",   "Hz", &BrevindorTheme::accentBlue,  Format::hertz,          {  22, 120, 96, 112 } },
    { &TE::vco1EgAmtCell,   "vco1_eg_amt",   "EG AMT", "%",  &BrevindorTheme::accentBlue,  Format::bipolarPercent, { 118, 120, 96, 112 } },
    { &TE::vco2FreqCell,    "vco2_freq",     "FREQ",   "Hz", &BrevindorTheme::accentBlue,  Format::hertz,          { 318, 120, 96, 112 } },
    { &TE::vco2EgAmtCell,   "vco2_eg_amt",   "EG AMT", "%",  &BrevindorTheme::accentBlue,  Format::bipolarPercent, { 414, 120, 96, 112 } },
    { &TE::vcoFmAmtCell,    "vco_fm_amt",    "FM AMT", "%",  &BrevindorTheme::accentBlue,  Format::percentOfRange, { 510, 120, 96, 112 } },
    { &TE::mixVco1Cell,     "mix_vco1",      "VCO 1",  "%",  &BrevindorTheme::accentBlue,  Format::percentOfRange, { 730, 120, 96, 112 } },
    { &TE::mixSubCell,      "mix_sub",       "SUB",    "%",  &BrevindorTheme::accentBlue,  Format::percentOfRange, { 846, 120, 96, 112 } },
    { &TE::mixVco2Cell,     "mix_vco2",      "VCO 2",  "%",  &BrevindorTheme::accentBlue,  Format::percentOfRange, { 962, 120, 96, 112 } },
    { &TE::mixNoiseCell,    "mix_noise",     "NOISE",  "%",  &BrevindorTheme::accentBlue,  Format::percentOfRange, { 1078, 120, 96, 112 } },
    { &TE::vcfCutoffCell,   "vcf_cutoff",    "CUTOFF", "Hz", &BrevindorTheme::accentLime,  Format::hertz,          {  28, 264, 96, 112 } },
    { &TE::vcfResoCell,     "vcf_reso",      "RESO",   "%",  &BrevindorTheme::accentLime,  Format::percentOfRange, { 124, 264, 96, 112 } },
    { &TE::vcfEgAmtCell,    "vcf_eg_amt",    "EG AMT", "%",  &BrevindorTheme::accentLime,  Format::bipolarPercent, { 220, 264, 96, 112 } },
    { &TE::vcfDriveCell,    "vcf_drive",     "DRIVE",  "%",  &BrevindorTheme::accentLime,  Format::percentOfRange, { 316, 264, 96, 112 } },
    { &TE::vcfEgAtkCell,    "vcf_eg_atk",    "ATTACK", "ms", &BrevindorTheme::accentCyan,  Format::milliseconds,   { 528, 264, 96, 112 } },
    { &TE::vcfEgDecCell,    "vcf_eg_dec",    "DECAY",  "ms", &BrevindorTheme::accentCyan,  Format::milliseconds,   { 628, 264, 96, 112 } },
    { &TE::vcaEgAtkCell,    "vca_eg_atk",    "ATTACK", "ms", &BrevindorTheme::accentCyan,  Format::milliseconds,   { 752, 264, 96, 112 } },
    { &TE::vcaEgDecCell,    "vca_eg_dec",    "DECAY",  "ms", &BrevindorTheme::accentCyan,  Format::milliseconds,   { 860, 264, 96, 112 } },
    { &TE::vcaVelDepthCell, "vca_vel_depth", "VEL",    "%",  &BrevindorTheme::accentCyan,  Format::percentOfRange, { 968, 264, 96, 112 } },
    { &TE::outGainCell,     "out_gain",      "GAIN",   "dB", &BrevindorTheme::accentGrey,  Format::decibels,       { 1084, 264, 96, 112 } },
};
// clang-format on

// The step knobs' lanes, in the order each step makes its knobs.
struct LaneSpec
{
    // A pointer to the editor's vector for this lane; after createSequencerControls each vector
    // holds numSteps knobs, index k being step k + 1.
    std::vector<std::unique_ptr<TalvoEditor::StepKnob>> TalvoEditor::*knobs;
    const char* idPrefix;
    const juce::Colour* colour;
    int formatCode;
    int top;
};

// Pitch, velocity, pan: since each step makes its three knobs before the next step, components are
// added step by step, lane by lane within each step.
const LaneSpec lanes[] = {
    {&TE::stepPitchKnobs, "seq_pitch_", &BrevindorTheme::lanePitch, Format::bipolarPercent, pitchLaneTop},
    {&TE::stepVelKnobs, "seq_vel_", &BrevindorTheme::laneVelocity, Format::percentOfRange, velocityLaneTop},
    {&TE::stepPanKnobs, "seq_pan_", &BrevindorTheme::lanePan, Format::bipolarPercent, panLaneTop},
};

} // namespace

// ---- Builders --------------------------------------------------------------------------------

void TalvoEditor::createMainControls()
{
    // Cells are added in table order, which sets both their order among the children and their
    // order in knobsById.
    for (const auto& cell : knobCells)
        addKnobCell(this->*cell.slot, cell.id, cell.label, *cell.colour, cell.formatCode, cell.unit);

    // Each box's items come from its parameter's own choice list, so adding a choice here needs
    // nothing beyond the ID.
    addChoiceBox(vco1WaveBox, "vco1_wave", BrevindorTheme::accentBlue);
    addChoiceBox(subShapeBox, "sub_shape", BrevindorTheme::accentBlue);
    addChoiceBox(vco2WaveBox, "vco2_wave", BrevindorTheme::accentBlue);
    addChoiceBox(vcoFmDirBox, "vco_fm_dir", BrevindorTheme::accentBlue);
    addChoiceBox(vcfModeBox, "vcf_mode", BrevindorTheme::accentLime);

    // Both sequencer switches carry the same "SEQ" text; their parameter IDs tell them apart.
    addLedButton(vco1SeqEnButton, "vco1_seq_en", "SEQ", BrevindorTheme::accentBlue);
    addLedButton(vco2SeqEnButton, "vco2_seq_en", "SEQ", BrevindorTheme::accentBlue);
    addLedButton(vcoHardSyncButton, "vco_hard_sync", "SYNC", BrevindorTheme::accentBlue);
}

void TalvoEditor::createModSlots()
{
    // Slots count from 1 so the IDs read mod1_src to mod4_amt, while the three vectors hold slot k
    // at index k - 1.
    for (int slot = 1; slot <= numModSlots; ++slot)
    {
        const auto prefix = "mod" + juce::String(slot);

        // The factory fills a local owner that is then moved into the vector; the component itself
        // stays where it is, so registerControl and the parent keep pointing at it.
        std::unique_ptr<ChoiceBox> source;
        addChoiceBox(source, prefix + "_src", BrevindorTheme::accentViolet);
        modSourceBoxes.push_back(std::move(source));

        std::unique_ptr<ChoiceBox> destination;
        addChoiceBox(destination, prefix + "_dst", BrevindorTheme::accentViolet);
        modDestBoxes.push_back(std::move(destination));

        std::unique_ptr<Fader> amount;
        addFader(amount, prefix + "_amt", BrevindorTheme::accentViolet, juce::Slider::LinearHorizontal);
        modAmountFaders.push_back(std::move(amount));
    }
}

void TalvoEditor::createSequencerControls()
{
    // Steps count from 1, making IDs such as seq_pitch_1 to seq_pan_8.
    for (int step = 1; step <= numSteps; ++step)
        for (const auto& lane : lanes)
            addStepKnob(this->*lane.knobs, lane.idPrefix + juce::String(step), *lane.colour, lane.formatCode);

    addLedButton(seqRunButton, "seq_run", "RUN", BrevindorTheme::accentLime);

    addChoiceBox(seqRateBox, "seq_rate", BrevindorTheme::accentLime);
    addChoiceBox(seqDirBox, "seq_dir", BrevindorTheme::accentLime);
    addChoiceBox(seqQuantizeBox, "seq_quantize", BrevindorTheme::lanePitch);
    addChoiceBox(seqPitchRangeBox, "seq_pitch_range", BrevindorTheme::lanePitch);

    const auto horizontal = juce::Slider::LinearHorizontal;
    addFader(seqLengthFader, "seq_length", BrevindorTheme::accentLime, horizontal);
    addFader(seqSwingFader, "seq_swing", BrevindorTheme::accentLime, horizontal);
    addFader(outWidthFader, "out_width", BrevindorTheme::accentCyan, horizontal);
    addFader(seqPitchScaleFader, "seq_pitch_scale", BrevindorTheme::lanePitch, horizontal);
    addFader(seqVelScaleFader, "seq_vel_scale", BrevindorTheme::laneVelocity, horizontal);
    addFader(seqPanSpreadFader, "seq_pan_spread", BrevindorTheme::lanePan, horizontal);
}

// ---- Factories -------------------------------------------------------------------------------

void TalvoEditor::addKnobCell(std::unique_ptr<KnobCell>& slot, const juce::String& id, const juce::String& label,
                              juce::Colour colour, int formatCode, const juce::String& unit)
{
    // The cell is given the parameter tree and ID itself, unlike the other factories, which attach
    // their control here; knobsById keeps the cell's inner knob, not the cell.
    slot = std::make_unique<KnobCell>(processorRef.apvts, id, label, colour, formatCode, unit);
    addAndMakeVisible(*slot);
    knobsById.emplace_back(id, &slot->knob);
    registerControl(id, slot->knob);
}

void TalvoEditor::addChoiceBox(std::unique_ptr<ChoiceBox>& slot, const juce::String& id, juce::Colour colour)
{
    // Registered before ownership moves into the slot; the move keeps the same object, so the
    // registration stays valid.
    auto box = std::make_unique<ChoiceBox>(juce::String());
    registerControl(id, *box);
    slot = std::move(box);

    slot->setComponentID(id);
    slot->setColour(juce::ComboBox::arrowColourId, colour);
    slot->setColour(juce::ComboBox::focusedOutlineColourId, colour);
    // A choice box opens its list on a click only; focused, it would change on arrow keys.
    slot->setWantsKeyboardFocus(false);
    // Item ID k + 1 is choice index k, as the attachment expects.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*>(processorRef.apvts.getParameter(id)))
        slot->addItemList(choice->choices, 1);
    // The attachment is made last, once the items exist, so it can select the item for the
    // parameter's current choice. If the parameter is not a choice parameter, the list stays
    // empty.
    addAndMakeVisible(*slot);
    comboAttachments.push_back(
        std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment>(processorRef.apvts, id, *slot));
}

void TalvoEditor::addLedButton(std::unique_ptr<LedSwitch>& slot, const juce::String& id, const juce::String& text,
                               juce::Colour colour)
{
    // Like the choice boxes, registered before the move into the slot.
    auto button = std::make_unique<LedSwitch>(text, text, juce::String());
    registerControl(id, *button);
    slot = std::move(button);

    slot->setComponentID(id);
    // The button toggles itself on a click, and the attachment made below carries that state to
    // the parameter.
    slot->setClickingTogglesState(true);
    slot->setLedColour(colour);
    addAndMakeVisible(*slot);
    buttonAttachments.push_back(
        std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment>(processorRef.apvts, id, *slot));
}

void TalvoEditor::addFader(std::unique_ptr<Fader>& slot, const juce::String& id, juce::Colour colour,
                           juce::Slider::SliderStyle style)
{
    // The fader takes its colour at construction; the style and text box are set after the move.
    auto fader = std::make_unique<Fader>(colour);
    registerControl(id, *fader);
    slot = std::move(fader);

    slot->setSliderStyle(style);
    // No value box, so the fader is only as wide and high as the bounds resized gives it.
    slot->setTextBoxStyle(juce::Slider::NoTextBox, false, 0, 0);
    slot->setComponentID(id);
    addAndMakeVisible(*slot);
    sliderAttachments.push_back(
        std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(processorRef.apvts, id, *slot));
}

void TalvoEditor::addStepKnob(std::vector<std::unique_ptr<StepKnob>>& lane, const juce::String& id, juce::Colour colour,
                              int formatCode)
{
    // All step knobs share one style; the accent colour set below overrides that style's colour.
    auto knob = std::make_unique<StepKnob>(knobStyle, formatCode);
    // The formatter reads the knob's range when called; the attachment made below is what sets
    // that range.
    attachValueFormatter(*knob);
    registerControl(id, *knob);
    knob->setAccentColour(colour);
    knob->setComponentID(id);
    addAndMakeVisible(*knob);
    sliderAttachments.push_back(
        std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment>(processorRef.apvts, id, *knob));
    // Taken before the knob moves into the lane; the raw pointer stays valid because the move
    // keeps the same object.
    knobsById.emplace_back(id, knob.get());
    lane.push_back(std::move(knob));
}

// ---- Layout ----------------------------------------------------------------------------------

void TalvoEditor::resized()
{
    // Fixed positions: the window cannot be resized, so its size is not consulted.
    infoBar->setBounds(editorArea::infoBar);
    tipsButton->setBounds(tipsButtonBounds);
    morphSlider->setBounds(morphFaderBounds);
    setAButton->setBounds(editorArea::setATab);
    setBButton->setBounds(editorArea::setBTab);
    // Called once the morph fader and both SET tabs have their final bounds.
    updateMorphMarkers();
    presetBar->setBounds(presetBarBounds);

    // Every cell is placed from the same table that created it, so a cell added there is placed
    // without a change here.
    for (const auto& cell : knobCells)
        (this->*cell.slot)->setBounds(cell.bounds);

    // VCO 1's column sits at x 220 in rows 36 apart; VCO 2's at x 614 in rows about 33 apart, with
    // slightly smaller controls.
    vco1WaveBox->setBounds(220, 124, 80, 26);
    subShapeBox->setBounds(220, 160, 80, 26);
    vco1SeqEnButton->setBounds(220, 196, 80, 26);
    vco2WaveBox->setBounds(614, 104, 82, 24);
    vcoHardSyncButton->setBounds(614, 137, 82, 24);
    vcoFmDirBox->setBounds(614, 171, 82, 24);
    vco2SeqEnButton->setBounds(614, 204, 82, 24);
    vcfModeBox->setBounds(420, 270, 76, 26);

    // All three vectors are filled together in createModSlots, so the source boxes' count holds
    // for the other two. For example, index 3 shifts by 816: source at 908, destination at 1014,
    // fader from 1120 to 1172.
    for (size_t slot = 0; slot < modSourceBoxes.size(); ++slot)
    {
        const int offset = modSlotPitch * static_cast<int>(slot);
        modSourceBoxes[slot]->setBounds(modSourceLeft + offset, modSlotTop, modSourceWidth, modSlotHeight);
        modDestBoxes[slot]->setBounds(modDestLeft + offset, modSlotTop, modDestWidth, modSlotHeight);
        modAmountFaders[slot]->setBounds(modAmountLeft + offset, modSlotTop, modAmountWidth, modSlotHeight);
    }

    for (const auto& lane : lanes)
    {
        const auto& knobs = this->*lane.knobs;
        for (size_t step = 0; step < knobs.size(); ++step)
        {
            // Columns 133 apart from x 142: step 8 (index 7) starts at 1073 and ends at 1153.
            const int left = stepKnobLeft + stepColumnPitch * static_cast<int>(step);
            knobs[step]->setBounds(left, lane.top, stepKnobSize, stepKnobSize);
        }
    }

    // The RUN button is 26 high against the row's 18, but its top at 711 puts its centre at 724,
    // the same as the rest of the row (715 + 9).
    seqRunButton->setBounds(28, 711, 76, 26);
    seqRateBox->setBounds(166, 715, 68, 18);
    seqLengthFader->setBounds(286, 715, 106, 18);
    seqSwingFader->setBounds(456, 715, 112, 18);
    seqDirBox->setBounds(622, 715, 70, 18);
    seqQuantizeBox->setBounds(760, 715, 70, 18);
    seqPitchRangeBox->setBounds(898, 715, 78, 18);
    outWidthFader->setBounds(1044, 715, 140, 18);
    // Each lane's scale fader sits in the left margin (28 to 104, before the knobs start at 142),
    // 56 below its lane's top: 462, 548 and 634 give 518, 604 and 690.
    seqPitchScaleFader->setBounds(28, 518, 76, 18);
    seqVelScaleFader->setBounds(28, 604, 76, 18);
    seqPanSpreadFader->setBounds(28, 690, 76, 18);

    // The static layer draws the bottom row's captions from these positions.
    staticLayer = {};
}

} // namespace talvo::ui
