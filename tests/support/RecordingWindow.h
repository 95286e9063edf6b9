#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

namespace velloran
{

/** A top-level window without a screen: the native window behind it only records the areas its
    components ask to have repainted, and paints them when told, as a real window does at its
    next frame. It shows what a window really costs on the screen without an X server: which
    areas a tick, a change or an animation step invalidates, and the painting of just those. */
class RecordingWindow : public juce::Component
{
public:
    RecordingWindow()
    {
        setOpaque (true);
    }

    ~RecordingWindow() override
    {
        removeFromDesktop();
    }

    /** Puts the content into the window at its own size and the window on the "screen". */
    void show (juce::Component& content)
    {
        content.setTopLeftPosition (0, 0);
        content.setVisible (true);
        addAndMakeVisible (content);
        setSize (content.getWidth(), content.getHeight());
        setVisible (true);
        addToDesktop (0);
        paintInvalidated();
    }

    void paint (juce::Graphics& g) override
    {
        g.fillAll (juce::Colours::black);
    }

    void resized() override
    {
        if (auto* content = getChildComponent (0))
            content->setSize (getWidth(), getHeight());
    }

    /** The areas asked to be repainted since the last paint, in window pixels. */
    const juce::RectangleList<int>& getInvalidated() const
    {
        static const juce::RectangleList<int> none;
        auto* peer = recordingPeer();
        return peer != nullptr ? peer->invalidated : none;
    }

    bool nothingInvalidated() const { return getInvalidated().isEmpty(); }

    /** Paints what was invalidated, clipped to it, and forgets it; returns how many pixels it painted. */
    int paintInvalidated()
    {
        auto* peer = recordingPeer();

        if (peer == nullptr)
            return 0;

        const auto region = std::exchange (peer->invalidated, {});

        if (region.isEmpty())
            return 0;

        if (frame.getWidth() != getWidth() || frame.getHeight() != getHeight())
            frame = juce::Image (juce::Image::ARGB, juce::jmax (1, getWidth()), juce::jmax (1, getHeight()), true);

        juce::LowLevelGraphicsSoftwareRenderer context (frame, {}, region);
        peer->handlePaint (context);

        int pixels = 0;

        for (const auto& area : region)
            pixels += area.getWidth() * area.getHeight();

        return pixels;
    }

    /** The window's picture as the recorded paints left it. */
    const juce::Image& getFrame() const noexcept { return frame; }

    /** Forgets what was invalidated without painting it. */
    void forgetInvalidated()
    {
        if (auto* peer = recordingPeer())
            peer->invalidated.clear();
    }

private:
    class Peer : public juce::ComponentPeer
    {
    public:
        Peer (juce::Component& window, int flags) : juce::ComponentPeer (window, flags) {}

        void* getNativeHandle() const override                               { return nullptr; }
        void setVisible (bool) override                                      {}
        void setTitle (const juce::String&) override                         {}
        void setBounds (const juce::Rectangle<int>& newBounds, bool) override { bounds = newBounds; }
        juce::Rectangle<int> getBounds() const override                      { return bounds; }
        juce::Point<float> localToGlobal (juce::Point<float> p) override     { return p + bounds.getPosition().toFloat(); }
        juce::Point<float> globalToLocal (juce::Point<float> p) override     { return p - bounds.getPosition().toFloat(); }
        void setMinimised (bool) override                                    {}
        bool isMinimised() const override                                    { return false; }
        void setFullScreen (bool) override                                   {}
        bool isFullScreen() const override                                   { return false; }
        void setIcon (const juce::Image&) override                           {}
        bool contains (juce::Point<int> p, bool) const override              { return bounds.withZeroOrigin().contains (p); }
        OptionalBorderSize getFrameSizeIfPresent() const override            { return {}; }
        juce::BorderSize<int> getFrameSize() const override                  { return {}; }
        bool setAlwaysOnTop (bool) override                                  { return false; }
        void toFront (bool) override                                         {}
        void toBehind (juce::ComponentPeer*) override                        {}
        bool isFocused() const override                                      { return false; }
        void grabFocus() override                                            {}
        void textInputRequired (juce::Point<int>, juce::TextInputTarget&) override {}
        void repaint (const juce::Rectangle<int>& area) override             { invalidated.add (area.getIntersection (bounds.withZeroOrigin())); }
        void performAnyPendingRepaintsNow() override                         {}
        void setAlpha (float) override                                       {}
        juce::StringArray getAvailableRenderingEngines() override            { return { "Software Renderer" }; }

        juce::Rectangle<int> bounds;
        juce::RectangleList<int> invalidated;
    };

    juce::ComponentPeer* createNewPeer (int styleFlags, void*) override
    {
        return new Peer (*this, styleFlags);
    }

    Peer* recordingPeer() const
    {
        return dynamic_cast<Peer*> (getPeer());
    }

    juce::Image frame;
};

} // namespace velloran
