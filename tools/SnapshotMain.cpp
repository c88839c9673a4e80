// talvo_snapshot: draws the instrument's editor, as a user first sees it, into a PNG file.
//
//     talvo_snapshot docs/images/editor.png
//
// It makes the plug-in's processor and editor as a host does, in their default state, and
// draws the editor's whole 1200 x 750 window with the framework's software renderer, so it
// needs no X server and no host. The picture is the same on every machine: settings and
// presets come from an empty temporary home folder (the user's own are neither read nor
// touched, and a TIPS switch the user turned off does not show), and the help texts are the
// English ones, whatever the user's locale.

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "plugin/PluginProcessor.h"
#include "tests/support/TemporaryHome.h"

#include <cstdlib>
#include <iostream>
#include <memory>

namespace
{

// The editor at its own size, drawn at one image pixel per editor pixel.
juce::Image drawEditor()
{
    talvo::TalvoAudioProcessor processor;
    const std::unique_ptr<juce::AudioProcessorEditor> editor(processor.createEditor());
    if (editor == nullptr)
        return {};
    return editor->createComponentSnapshot(editor->getLocalBounds(), true, 1.0f);
}

bool writePng(const juce::Image& image, const juce::File& file)
{
    // The framework's file stream writes on at the end of a file that exists.
    if (file.existsAsFile() && !file.deleteFile())
        return false;
    juce::FileOutputStream stream(file);
    if (!stream.openedOk())
        return false;
    juce::PNGImageFormat png;
    if (!png.writeImageToStream(image, stream))
        return false;
    stream.flush();
    return stream.getStatus().wasOk();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: talvo_snapshot <file.png>\n"
                     "Draws the TALVO editor in its default state, 1200 x 750 pixels, into a PNG file.\n";
        return 2;
    }

    // Before the framework's first file call and before anything asks for the language.
    talvo::test::TemporaryHome home;
    if (home.folder().empty())
    {
        std::cerr << "talvo_snapshot: could not make a temporary home folder\n";
        return 1;
    }
    ::setenv("LANGUAGE", "en", 1);

    const auto target = juce::File::getCurrentWorkingDirectory().getChildFile(juce::String::fromUTF8(argv[1]));

    bool written = false;
    {
        juce::ScopedJuceInitialiser_GUI framework;
        const auto image = drawEditor();
        written = image.isValid() && writePng(image, target);
    }

    if (!written)
    {
        std::cerr << "talvo_snapshot: could not write " << target.getFullPathName() << "\n";
        return 1;
    }
    std::cout << target.getFullPathName() << "\n";
    return 0;
}
