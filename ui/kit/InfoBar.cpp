/*
 * Implements the help strip. Each setter stores its input, then calls updateText, which picks one
 * provider's text into currentText, and then repaints. paint draws the dot and that text. The
 * providers are called only from updateText, so paint asks them again only while the chosen text
 * is empty.
 */
#include "ui/kit/InfoBar.h"

#include "ui/kit/JuceCompat.h"

#include <algorithm>
#include <utility>

namespace
{

constexpr float defaultFontHeight = 11.5f;
constexpr float dotDiameter = 6.0f;
constexpr float dotLeft = 11.0f;
constexpr int textLeft = 32; // past the dot
constexpr int textRightMargin = 14;
constexpr int textVerticalMargin = 4;
// drawFittedText wraps onto at most four lines; paint passes 0 as the minimum horizontal scale,
// which the framework reads as its default.
constexpr int maximumLines = 4;

} // namespace

InfoBar::InfoBar(TextProviders providers)
    : hoverTextProvider(std::move(providers.hoverText)), defaultTextProvider(std::move(providers.defaultText)),
      tipsOffTextProvider(std::move(providers.tipsOffText)), font(juce::FontOptions(defaultFontHeight))
{
    setOpaque(false);
    // Neither the bar nor any child of it takes clicks, so they reach the components beneath.
    setInterceptsMouseClicks(false, false);
}

InfoBar::~InfoBar() = default;

void InfoBar::setHoveredParam(const juce::String& id)
{
    if (id == hoveredParamID)
        return;
    hoveredParamID = id;
    updateText();
    repaint();
}

void InfoBar::setMessage(const juce::String& text)
{
    if (text == message)
        return;
    message = text;
    updateText();
    repaint();
}

void InfoBar::setTipsEnabled(bool shouldShowTips)
{
    if (shouldShowTips == tipsEnabled)
        return;
    tipsEnabled = shouldShowTips;
    updateText();
    repaint();
}

void InfoBar::updateText()
{
    if (!tipsEnabled)
    {
        currentText = tipsOffText();
    }
    else if (message.isNotEmpty())
    {
        currentText = message;
    }
    else if (hoveredParamID.isNotEmpty())
    {
        auto hover = hoverTextFor(hoveredParamID);
        // A hovered control whose provider returns nothing shows the default text instead of
        // leaving the bar blank.
        currentText = hover.isNotEmpty() ? std::move(hover) : defaultText();
    }
    else
    {
        currentText = defaultText();
    }
}

void InfoBar::paint(juce::Graphics& g)
{
    // An empty text is asked for again on every paint: a provider may have nothing yet.
    if (currentText.isEmpty())
        updateText();

    const auto bounds = getLocalBounds();
    const auto h = static_cast<float>(bounds.getHeight());

    // With tips off, the dot uses the text colour at 55% alpha and the text uses it at 65%, so the
    // dot reads dimmer than the text.
    g.setColour(tipsEnabled ? tipsOnColour : textColour.withMultipliedAlpha(0.55f));
    g.fillEllipse(dotLeft, h / 2.0f - dotDiameter / 2.0f, dotDiameter, dotDiameter);

    g.setColour(tipsEnabled ? textColour : textColour.withMultipliedAlpha(0.65f));
    g.setFont(font);
    // For a 400 x 30 bar: x 32, y 4, width 400 - 32 - 14 = 354, height 30 - 8 = 22. The max with 0
    // stops a tiny bar from giving a negative size.
    const juce::Rectangle<int> textArea(bounds.getX() + textLeft, bounds.getY() + textVerticalMargin,
                                        std::max(bounds.getWidth() - textLeft - textRightMargin, 0),
                                        std::max(bounds.getHeight() - 2 * textVerticalMargin, 0));
    g.drawFittedText(currentText, textArea, juce::Justification::centredLeft, maximumLines, 0.0f);
}

juce::String InfoBar::hoverTextFor(const juce::String& id) const
{
    return hoverTextProvider ? hoverTextProvider(id) : juce::String();
}

juce::String InfoBar::defaultText() const
{
    return defaultTextProvider ? defaultTextProvider() : juce::String();
}

juce::String InfoBar::tipsOffText() const
{
    return tipsOffTextProvider ? tipsOffTextProvider() : juce::String();
}
