#pragma once
// Reading and writing the real processor's parameters in their own units, as the host and
// the editor do.

#include "plugin/PluginProcessor.h"

namespace talvo::test
{

// Sets a parameter to a real value (Hz, ms, dB, a choice index, 0/1) with host notification.
inline void setReal(talvo::TalvoAudioProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.apvts.getParameter(id);
    jassert(parameter != nullptr);
    parameter->setValueNotifyingHost(parameter->convertTo0to1(value));
}

// A parameter's current real value.
inline float real(talvo::TalvoAudioProcessor& processor, const char* id)
{
    return processor.apvts.getRawParameterValue(id)->load();
}

} // namespace talvo::test
