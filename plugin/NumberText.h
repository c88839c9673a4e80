#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

namespace talvo
{

// The text the framework writes for a double (juce::var::toString, the value of a saved
// parameter or snapshot) when the process's C++ locale is the "C" one, byte for byte, but
// whatever locale a host or another plug-in has made the process's global one: the
// framework's own text follows that locale, so a decimal-comma locale wrote "3.802,4", which
// every reader takes as 3.802. Written with std::to_chars, which no locale changes:
//  - at and beyond 1e6 and at and below 1e-5 (0 among them): 16 significant digits in
//    scientific form without trailing zeros, the exponent without '+' and leading zeros
//    ("1.0e7", "1.234567890123457e-6", "0.0");
//  - a whole number: one decimal ("364.0", "-3.0");
//  - any other: 16 significant digits without trailing zeros ("0.4000000059604645", "0.5");
//  - "inf", "-inf", "nan" and "-nan" as they are.
juce::String numberText(double value);

// The text the framework writes for a value (juce::var::toString), numbers through numberText.
juce::String valueText(const juce::var& value);

// The tree as an XML element, exactly as juce::ValueTree::createXml makes it, but with every
// number written by numberText. Every document the instrument writes (saved states, preset
// files) is made with it.
std::unique_ptr<juce::XmlElement> createXml(const juce::ValueTree& tree);

} // namespace talvo
