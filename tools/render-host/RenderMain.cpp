// krs-render: the project's offline host. Renders a WAV file through an installed KRS6X.vst3 once
// per drive type, loading the bundle exactly as a host does, and writes one WAV file per render.

#include "AudioClip.h"
#include "CommandLineArguments.h"
#include "HostedPlugin.h"

#include <juce_events/juce_events.h>

#include <chrono>
#include <cstdio>
#include <map>
#include <vector>

namespace
{
// The types run 0 to 5. The usage text and the range error in parse() spell out that 5, so they
// have to change together with this count.
constexpr int numDriveTypes = 6;

const char* const usage =
    "usage: krs-render --plugin <KRS6X.vst3> --input <in.wav> --output-dir <dir>\n"
    "                  [--drive-type N|all] [--predrive x] [--postgain dB] [--mix %] [--block-size n]\n"
    "Renders the input once per drive type (0..5, or only N) and writes <input>-drive-type-N.wav.\n";

// What parse() hands to renderAll(). Once parse() succeeds, the three paths are set, blockSize
// lies in 1 to 65536 and driveTypes is ready to loop over; after a failure the contents may be
// half filled.
struct Options
{
    juce::File plugin;
    juce::File input;
    juce::File outputDir;
    std::vector<int> driveTypes;
    // Host texts for the plug-in's own parameters, by parameter name; unset ones keep their defaults.
    std::map<juce::String, juce::String> settings;
    int blockSize = 512;
};

// Reads the arguments strictly as flag and value pairs. A flag given twice keeps its last value,
// since the drive type stays text until the loop is over and is only then turned into list
// entries.
bool parse(const juce::StringArray& args, Options& options, juce::String& error)
{
    // juce::File wants absolute paths; getChildFile() resolves a relative argument against this
    // directory and takes an absolute one as it stands.
    const auto cwd = juce::File::getCurrentWorkingDirectory();
    juce::String driveType = "all";
    for (int i = 0; i < args.size(); ++i)
    {
        const juce::String flag = args[i];
        // Tested before the flag's name is looked at, so an unknown flag in last place is reported
        // as needing a value, not as unknown.
        if (i + 1 >= args.size())
        {
            error = flag + " needs a value";
            return false;
        }
        // Moves past the value, so the loop's own increment lands on the next flag. The value
        // isn't inspected for dashes, which lets "--postgain -3" through.
        const juce::String value = args[++i];
        if (flag == "--plugin")
            options.plugin = cwd.getChildFile(value);
        else if (flag == "--input")
            options.input = cwd.getChildFile(value);
        else if (flag == "--output-dir")
            options.outputDir = cwd.getChildFile(value);
        else if (flag == "--drive-type")
            driveType = value;
        else if (flag == "--predrive")
            options.settings["PreAmp"] = value;
        else if (flag == "--postgain")
            options.settings["Post Gain"] = value;
        else if (flag == "--mix")
            options.settings["Mix"] = value;
        else if (flag == "--block-size")
            options.blockSize = value.getIntValue();
        else
        {
            error = "unknown option " + flag;
            return false;
        }
    }

    if (options.plugin == juce::File() || options.input == juce::File() || options.outputDir == juce::File())
    {
        error = "--plugin, --input and --output-dir are required";
        return false;
    }
    // Text that doesn't start with a number reads as 0 and is turned down here.
    if (options.blockSize < 1 || options.blockSize > 65536)
    {
        error = "--block-size must be 1 to 65536";
        return false;
    }
    // The digits test is what stops "-1", which would pass the upper bound alone; "6" is all
    // digits but fails that bound.
    if (driveType == "all")
    {
        for (int type = 0; type < numDriveTypes; ++type)
            options.driveTypes.push_back(type);
    }
    else if (driveType.containsOnly("0123456789") && driveType.getIntValue() < numDriveTypes)
    {
        options.driveTypes.push_back(driveType.getIntValue());
    }
    else
    {
        error = "--drive-type must be 0 to 5 or all";
        return false;
    }
    return true;
}

// Reads the values back from the plug-in, so the report shows what it holds after the render, in
// its own wording, not the text from the command line. A name it doesn't know is left out.
juce::String describeSettings(const krs::host::HostedPlugin& plugin)
{
    juce::StringArray parts;
    for (const auto* name : {"Drive Switch", "PreAmp", "Post Gain", "Mix"})
        if (auto* parameter = plugin.findParameter(name))
            parts.add(juce::String(name) + " " + parameter->getCurrentValueAsText() + " " +
                      parameter->getLabel());
    return parts.joinIntoString(", ");
}

// Returns the process exit code. The first failure ends the run with 1, and files already written
// for earlier drive types stay on disk.
int renderAll(const Options& options)
{
    krs::host::AudioClip clip;
    juce::String error;
    if (!krs::host::AudioClip::read(options.input, clip, error))
    {
        std::fprintf(stderr, "krs-render: %s\n", error.toRawUTF8());
        return 1;
    }
    const int numChannels = clip.samples.getNumChannels();
    if (numChannels != 1 && numChannels != 2)
    {
        std::fprintf(stderr, "krs-render: the plug-in takes mono or stereo, %s has %d channels\n",
                     options.input.getFullPathName().toRawUTF8(), numChannels);
        return 1;
    }

    const double seconds = clip.samples.getNumSamples() / clip.sampleRate;
    std::printf("krs-render: %s (%.1f s, %.0f Hz, %s) through %s\n",
                options.input.getFullPathName().toRawUTF8(), seconds, clip.sampleRate,
                numChannels == 1 ? "mono" : "stereo", options.plugin.getFullPathName().toRawUTF8());

    // One scan, as a host does it: the scan itself creates and deletes an instance.
    if (!options.plugin.isDirectory())
    {
        // A missing path and a plain file both end here, as only a directory counts as a bundle.
        std::fprintf(stderr, "krs-render: no VST3 bundle at %s\n",
                     options.plugin.getFullPathName().toRawUTF8());
        return 1;
    }
    // Owns the descriptions, so it must live through the loop below, which creates every instance
    // from the first one.
    const auto found = krs::host::HostedPlugin::scan(options.plugin);
    if (found.isEmpty())
    {
        std::fprintf(stderr, "krs-render: the scan of %s found no plug-in\n",
                     options.plugin.getFullPathName().toRawUTF8());
        return 1;
    }

    double totalRenderSeconds = 0.0;
    for (const int driveType : options.driveTypes)
    {
        // A fresh instance per render: each file starts from the plug-in's first block.
        auto plugin = krs::host::HostedPlugin::create(*found[0], clip.sampleRate, options.blockSize, error);
        if (plugin == nullptr)
        {
            std::fprintf(stderr, "krs-render: %s\n", error.toRawUTF8());
            return 1;
        }
        if (!plugin->useChannels(numChannels))
        {
            std::fprintf(stderr, "krs-render: the plug-in refuses %d in, %d out\n", numChannels, numChannels);
            return 1;
        }

        // A copy per pass, so the drive type is added without touching the shared options.
        auto settings = options.settings;
        settings["Drive Switch"] = juce::String(driveType);
        for (const auto& [name, text] : settings)
        {
            if (!plugin->setParameterFromText(name, text))
            {
                std::fprintf(stderr, "krs-render: the plug-in has no parameter \"%s\"\n", name.toRawUTF8());
                return 1;
            }
        }

        // Set ahead of prepare(), so the plug-in already knows during its setup that it runs
        // offline.
        plugin->getInstance().setNonRealtime(true);
        plugin->prepare(clip.sampleRate, options.blockSize);
        // The clock covers render() alone; loading, preparing and writing the file don't count.
        const auto start = std::chrono::steady_clock::now();
        krs::host::AudioClip rendered{plugin->render(clip.samples), clip.sampleRate};
        const double renderSeconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        totalRenderSeconds += renderSeconds;

        // With "loop.wav" and drive type 3 this gives "loop-drive-type-3.wav".
        const auto output = options.outputDir.getChildFile(options.input.getFileNameWithoutExtension() +
                                                           "-drive-type-" + juce::String(driveType) + ".wav");
        // Only now: a render that fails before it has anything to write leaves nothing behind.
        if (!options.outputDir.createDirectory())
        {
            std::fprintf(stderr, "krs-render: cannot create %s\n",
                         options.outputDir.getFullPathName().toRawUTF8());
            return 1;
        }
        if (!rendered.write(output, error))
        {
            std::fprintf(stderr, "krs-render: %s\n", error.toRawUTF8());
            return 1;
        }
        // The speed is clip length over render time: 10 s rendered in 0.5 s prints 20x.
        std::printf("  drive type %d: %s\n      %s; %.3f s to render, %.0fx real time\n", driveType,
                    output.getFullPathName().toRawUTF8(), describeSettings(*plugin).toRawUTF8(),
                    renderSeconds, seconds / renderSeconds);
    }
    // The render time is the sum over all drive types, the audio length that of a single file: six
    // renders of 0.5 s each from a 10 s clip print 3.000 s and 10.0 s.
    std::printf("krs-render: %zu file(s) in %s; %.3f s of rendering for %.1f s of audio each\n",
                options.driveTypes.size(), options.outputDir.getFullPathName().toRawUTF8(),
                totalRenderSeconds, seconds);
    return 0;
}
} // namespace

int main(int argc, char** argv)
{
    // Exit code 2 marks a bad command line, 1 a failed render. Parsing comes first, so a usage
    // error ends before JUCE's message system starts.
    Options options;
    juce::String error;
    if (!parse(krs::host::commandLineArguments(argc, argv), options, error))
    {
        std::fprintf(stderr, "krs-render: %s\n%s", error.toRawUTF8(), usage);
        return 2;
    }

    // Makes this thread the message thread that the hosting calls need. It has to outlive every
    // plug-in instance, which holds because those are locals of renderAll().
    juce::ScopedJuceInitialiser_GUI juce;
    return renderAll(options);
}
