#pragma once
// The preset bar's children, found by kind (and by text, for the buttons), as the tests reach
// them.

#include "ui/kit/PresetBar.h"

#include <functional>
#include <stdexcept>

namespace talvo::test
{

// The bar's first child of a kind that matches.
template <typename Child>
Child& findChild(brevindor::PresetBar& bar, const std::function<bool(Child&)>& matches = {})
{
    for (auto* component : bar.getChildren())
        if (auto* child = dynamic_cast<Child*>(component))
            if (!matches || matches(*child))
                return *child;
    throw std::logic_error("the preset bar has no such child");
}

inline brevindor::PresetBar::LcdDisplay& display(brevindor::PresetBar& bar)
{
    return findChild<brevindor::PresetBar::LcdDisplay>(bar);
}

inline juce::TextEditor& nameEditor(brevindor::PresetBar& bar)
{
    return findChild<juce::TextEditor>(bar);
}

inline juce::Label& question(brevindor::PresetBar& bar)
{
    return findChild<juce::Label>(bar);
}

inline brevindor::PresetBar::ChevronButton& chevron(brevindor::PresetBar& bar, const char* text)
{
    return findChild<brevindor::PresetBar::ChevronButton>(bar,
                                                          [text](auto& button) { return button.getText() == text; });
}

inline brevindor::PresetBar::StampButton& stamp(brevindor::PresetBar& bar, const char* text)
{
    return findChild<brevindor::PresetBar::StampButton>(bar, [text](auto& button) { return button.getText() == text; });
}

} // namespace talvo::test
