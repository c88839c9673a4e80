// Parameter identifiers are typed in several places besides the parameter layout: the
// engine's lookups, the editor's controls, the help texts and the factory presets. A typo in
// any of them would go unnoticed (the engine would keep its own default, a control would stay
// unattached, a preset value would be dropped), so every identifier each of them names must
// be one of the layout's, and every parameter must be read by the engine (all but "morph",
// which the engine never reads), have a control and have a help text in both languages.

#include <gtest/gtest.h>

#include "plugin/PluginProcessor.h"
#include "ui/HelpTexts.h"
#include "ui/TalvoEditor.h"
#include "ui/presets/FactoryPresets.h"

#include <functional>
#include <memory>
#include <set>
#include <vector>

namespace
{

using talvo::ui::UiLanguage;

TEST(ParameterIds, EveryPlaceNamesOnlyLayoutParametersAndEveryParameterIsCovered)
{
    talvo::TalvoAudioProcessor processor;
    auto editor = std::make_unique<talvo::ui::TalvoEditor>(processor);

    std::set<juce::String> layout;
    for (auto* parameter : processor.getParameters())
        layout.insert(dynamic_cast<juce::AudioProcessorParameterWithID*>(parameter)->getParameterID());
    ASSERT_EQ(layout.size(), 75u);

    std::set<juce::String> engine, controls, knobs, helpTexts, factoryPresets;
    for (const auto& id : processor.engine.getBoundParameterIds())
        engine.insert(id);
    for (const auto& [id, control] : editor->controlsById)
        controls.insert(id);
    for (const auto& [id, knob] : editor->knobsById)
        knobs.insert(id);
    for (const auto& id : talvo::ui::fixedHelpTextIds())
        helpTexts.insert(id);
    for (const auto& preset : talvo::presets::getFactoryPresets())
        for (const auto& [id, value] : preset.values)
            factoryPresets.insert(id);

    struct Place
    {
        const char* what;
        const std::set<juce::String>& ids;
    };
    const Place places[] = {
        { "the engine reads", engine },
        { "the editor lays out a control for", controls },
        { "the editor lists a knob for", knobs },
        { "the help texts have a text of their own for", helpTexts },
        { "the factory presets set", factoryPresets },
    };
    for (const auto& place : places)
    {
        EXPECT_FALSE(place.ids.empty()) << place.what;
        for (const auto& id : place.ids)
            EXPECT_EQ(layout.count(id), 1u) << place.what << " \"" << id << "\", which is no parameter";
    }

    struct Coverage
    {
        const char* what;
        std::function<bool(const juce::String&)> has;
        bool morphToo;
    };
    const Coverage coverage[] = {
        { "read by the engine", [&](const juce::String& id) { return engine.count(id) > 0; }, false },
        { "given a control by the editor", [&](const juce::String& id) { return controls.count(id) > 0; }, true },
        { "described in English",
          [](const juce::String& id) { return talvo::ui::tipTextFor(id, UiLanguage::english).isNotEmpty(); }, true },
        { "described in Japanese",
          [](const juce::String& id) { return talvo::ui::tipTextFor(id, UiLanguage::japanese).isNotEmpty(); }, true },
    };
    for (const auto& c : coverage)
        for (const auto& id : layout)
            EXPECT_EQ(c.has(id), id != "morph" || c.morphToo) << id << (c.has(id) ? " is " : " is not ") << c.what;
}

} // namespace
