// The Standalone program as a user meets it: started on an X display, its window looked at and
// clicked with real pointer and key events (XTest), and closed with its own close button. The
// program's saved settings then show what the user chose.

#include "VelloranAudioProcessor.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <csignal>
#include <functional>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace velloran::test
{
namespace
{

constexpr int pollMilliseconds = 50;

/** Polls until the condition holds or the time is up; real processes need real time. */
bool waitUntil (const std::function<bool()>& condition, int timeoutMilliseconds)
{
    for (int waited = 0; waited < timeoutMilliseconds; waited += pollMilliseconds)
    {
        if (condition())
            return true;

        juce::Thread::sleep (pollMilliseconds);
    }

    return condition();
}

/** The X side: finding top-level windows by title, reading pixels, clicking and typing. */
class XSession
{
public:
    XSession() : display (XOpenDisplay (nullptr)) {}
    ~XSession() { if (display != nullptr) XCloseDisplay (display); }

    bool isOpen() const { return display != nullptr; }

    Window findWindow (const juce::String& title) const
    {
        Window root = DefaultRootWindow (display), parent = 0, *children = nullptr;
        unsigned int count = 0;
        Window found = 0;

        if (XQueryTree (display, root, &root, &parent, &children, &count) == 0)
            return 0;

        for (unsigned int i = 0; i < count && found == 0; ++i)
        {
            XWindowAttributes attributes;
            XTextProperty name {};

            // The framework writes the title as UTF-8, which XFetchName does not return.
            if (XGetWindowAttributes (display, children[i], &attributes) != 0
                && attributes.map_state == IsViewable
                && XGetWMName (display, children[i], &name) != 0 && name.value != nullptr)
            {
                if (title == juce::String::fromUTF8 ((const char*) name.value, (int) name.nitems))
                    found = children[i];

                XFree (name.value);
            }
        }

        if (children != nullptr)
            XFree (children);

        return found;
    }

    juce::Rectangle<int> screenBounds (Window window) const
    {
        XWindowAttributes attributes;
        XGetWindowAttributes (display, window, &attributes);

        int x = 0, y = 0;
        Window child = 0;
        XTranslateCoordinates (display, window, DefaultRootWindow (display), 0, 0, &x, &y, &child);
        return { x, y, attributes.width, attributes.height };
    }

    juce::uint32 pixelAt (juce::Point<int> screenPosition) const
    {
        auto* image = XGetImage (display, DefaultRootWindow (display), screenPosition.x, screenPosition.y,
                                 1, 1, AllPlanes, ZPixmap);

        if (image == nullptr)
            return 0;

        const auto pixel = (juce::uint32) XGetPixel (image, 0, 0) & 0xffffffu;
        XDestroyImage (image);
        return pixel;
    }

    void click (juce::Point<int> screenPosition) const
    {
        XTestFakeMotionEvent (display, -1, screenPosition.x, screenPosition.y, CurrentTime);
        XTestFakeButtonEvent (display, 1, True, CurrentTime);
        XTestFakeButtonEvent (display, 1, False, 20);
        XFlush (display);
        juce::Thread::sleep (300);
    }

    void pressKey (Window window, KeySym key) const
    {
        XSetInputFocus (display, window, RevertToParent, CurrentTime);
        const auto code = XKeysymToKeycode (display, key);
        XTestFakeKeyEvent (display, code, True, CurrentTime);
        XTestFakeKeyEvent (display, code, False, 20);
        XFlush (display);
        juce::Thread::sleep (300);
    }

private:
    Display* display;
};

/** The Standalone program, started with its own home folder so its settings start empty. */
class StandaloneProgram
{
public:
    explicit StandaloneProgram (const juce::File& home)
    {
        const auto homeVariable = ("HOME=" + home.getFullPathName()).toStdString();
        const auto configVariable = ("XDG_CONFIG_HOME=" + home.getChildFile (".config").getFullPathName()).toStdString();

        std::vector<std::string> environment { homeVariable, configVariable };

        for (auto** variable = environ; *variable != nullptr; ++variable)
            if (! juce::String (*variable).startsWith ("HOME=") && ! juce::String (*variable).startsWith ("XDG_CONFIG_HOME="))
                environment.emplace_back (*variable);

        std::vector<char*> environmentPointers;

        for (auto& variable : environment)
            environmentPointers.push_back (variable.data());

        environmentPointers.push_back (nullptr);

        std::string path (VELLORAN_STANDALONE);
        char* arguments[] { path.data(), nullptr };
        started = posix_spawn (&pid, path.c_str(), nullptr, nullptr, arguments, environmentPointers.data()) == 0;
    }

    ~StandaloneProgram()
    {
        if (started && ! exited)
        {
            kill (pid, SIGKILL);
            waitpid (pid, nullptr, 0);
        }
    }

    bool hasExited (int timeoutMilliseconds)
    {
        exited = exited || waitUntil ([this] { return waitpid (pid, nullptr, WNOHANG) == pid; }, timeoutMilliseconds);
        return exited;
    }

    bool started = false;

private:
    pid_t pid = 0;
    bool exited = false;
};

constexpr int editorWidth = 681, editorHeight = 474;
constexpr juce::uint32 crowdFieldColour = 0x101b29;

class StandaloneWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (x.isOpen()) << "no X display";
        home.getFile().createDirectory();
        program = std::make_unique<StandaloneProgram> (home.getFile());
        ASSERT_TRUE (program->started);

        ASSERT_TRUE (waitUntil ([this] { return (window = x.findWindow ("Velloran")) != 0; }, 30000))
            << "the Standalone window did not appear";

        // The editor fills the window's lower part, inside an even frame.
        ASSERT_TRUE (waitUntil ([this]
        {
            const auto bounds = x.screenBounds (window);
            const auto frame = (bounds.getWidth() - editorWidth) / 2;
            editorOrigin = { bounds.getX() + frame, bounds.getBottom() - frame - editorHeight };
            return x.pixelAt (inEditor (8, 8)) == crowdFieldColour;
        }, 30000)) << "the window does not show the crowd display";
    }

    /** A point of the window artwork (full-size pixels) on the screen, at the default size. */
    juce::Point<int> inEditor (float x1024, float y712) const
    {
        const auto scale = (float) editorWidth / 1024.0f;
        return editorOrigin + juce::Point<float> (x1024 * scale, y712 * scale).roundToInt();
    }

    bool alertIsOpen() const { return x.findWindow ("Selecting a preset cancels any edits!") != 0; }

    XSession x;
    juce::TemporaryFile home;
    std::unique_ptr<StandaloneProgram> program;
    Window window = 0;
    juce::Point<int> editorOrigin;
};

std::unique_ptr<juce::XmlElement> savedPluginState (const juce::File& home)
{
    for (const auto& file : home.findChildFiles (juce::File::findFiles, true, "*.settings"))
    {
        if (auto properties = juce::parseXML (file))
        {
            for (auto* value : properties->getChildIterator())
            {
                if (value->getStringAttribute ("name") != "filterState")
                    continue;

                juce::MemoryBlock chunk;

                if (! chunk.fromBase64Encoding (value->getStringAttribute ("val")) || chunk.getSize() <= 9)
                    return nullptr;

                const auto* bytes = static_cast<const char*> (chunk.getData());
                const auto length = (int) juce::ByteOrder::littleEndianInt (bytes + 4);
                return juce::parseXML (juce::String::fromUTF8 (bytes + 8, juce::jmin (length, (int) chunk.getSize() - 8)));
            }
        }
    }

    return nullptr;
}

TEST_F (StandaloneWindow, ShowsThePluginWindowAtItsDefaultSize)
{
    const auto bounds = x.screenBounds (window);
    EXPECT_GE (bounds.getWidth(), editorWidth);
    EXPECT_GE (bounds.getHeight(), editorHeight);

    // The artwork's panels are lighter than the field, and the logo strip is not black.
    EXPECT_NE (x.pixelAt (inEditor (700, 30)), crowdFieldColour);
    EXPECT_NE (x.pixelAt (inEditor (900, 690)), 0u);
}

TEST_F (StandaloneWindow, StepsProgramsAsksBeforeDroppingAnEditAndSavesOnClose)
{
    const auto nextProgram = inEditor (136, 680);
    const auto soloButton = inEditor (673, 80);

    // Nothing edited yet: the next program comes without a question.
    x.click (nextProgram);
    EXPECT_FALSE (waitUntil ([this] { return alertIsOpen(); }, 500));

    // An edit, then the next program: the user is asked, and "NO" (Escape) keeps the edit.
    x.click (soloButton);
    x.click (nextProgram);
    ASSERT_TRUE (waitUntil ([this] { return alertIsOpen(); }, 5000)) << "no question before dropping the edit";
    x.pressKey (x.findWindow ("Selecting a preset cancels any edits!"), XK_Escape);
    ASSERT_TRUE (waitUntil ([this] { return ! alertIsOpen(); }, 5000));

    // Asked again, "YES" this time.
    x.click (nextProgram);
    ASSERT_TRUE (waitUntil ([this] { return alertIsOpen(); }, 5000));
    x.pressKey (x.findWindow ("Selecting a preset cancels any edits!"), XK_y);
    ASSERT_TRUE (waitUntil ([this] { return ! alertIsOpen(); }, 5000));

    // The window draws its own title bar; its close button sits at the right end.
    const auto bounds = x.screenBounds (window);
    const auto frame = (bounds.getWidth() - editorWidth) / 2;
    x.click ({ bounds.getRight() - frame - 20, bounds.getY() + frame + 13 });
    ASSERT_TRUE (program->hasExited (20000)) << "the program did not quit when its window was closed"
                                             << (x.findWindow ("Velloran") != 0 ? " (its window is still open)" : "");

    const auto state = savedPluginState (home.getFile());
    ASSERT_NE (state, nullptr) << "the program saved no state";

    VelloranAudioProcessor reference;
    EXPECT_EQ (state->getIntAttribute ("currentProgram", -99), 2);
    EXPECT_EQ (state->getStringAttribute ("currentName"), reference.getProgramName (2));
    EXPECT_EQ (state->getIntAttribute ("disableAlert"), 0);
}

} // namespace
} // namespace velloran::test
