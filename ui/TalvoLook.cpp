#include "ui/TalvoLook.h"

#include "ui/kit/BrevindorTheme.h"

namespace talvo::ui
{

juce::Font TalvoLook::getComboBoxFont(juce::ComboBox& box)
{
    // The sub-oscillator's shape box alone takes the smaller size.
    return BrevindorTheme::monoFont(box.getComponentID() == "sub_shape" ? 12.0f : 13.0f);
}

juce::Font TalvoLook::getLabelFont(juce::Label& /*label*/)
{
    return BrevindorTheme::sansFont(13.0f);
}

} // namespace talvo::ui
