// What the open window repaints: nothing while nobody touches it, the speaking figure's own
// bounds at each step of its animation, and after a change the controls that show it. The window
// sits in a RecordingWindow, whose native side records what is asked to be repainted.

#include "EditorFixture.h"
#include "RecordingWindow.h"

#include <functional>

namespace velloran::test
{
namespace
{

// Compares the region the window asks to repaint with the places where something shown has
// changed. The fixture puts an editor with twelve people in the recording window, then ticks and
// paints once, so its tests start with an empty record. A test makes a change through the
// processor, a parameter or a timer callback, maps the controls' bounds into window coordinates
// and compares them with the recorded region. Painting empties that record, so it has to come
// between two steps that are judged apart. The last test needs no window: it compares stretched
// images of the background.
class QuietWindow : public EditorFixture
{
protected:
    void SetUp() override
    {
        // The crowd is set before the base set-up and the first tick, so the editor's first
        // painting already shows it and no later tick has it to catch up on.
        processor.setPopulation (12);
        processor.setPersonSelected (3);

        // Spreads the figures along a diagonal, from (0.05, 0.2) for person 0 to (0.93, 0.75) for
        // person 11. Figures far apart in number do not overlap, which lets a later case expect
        // figure 10 to stay still while 3 and 5 repaint.
        for (int person = 0; person < 12; ++person)
            processor.setPersonPosition (person, { 0.05f + 0.08f * (float) person, 0.2f + 0.05f * (float) person });

        EditorFixture::SetUp();
        window.show (*editor);
        tick();
        window.paintInvalidated();
    }

    juce::Rectangle<int> inWindow (juce::Component& component)
    {
        // The recorded region is in the window's coordinates, so a component's own bounds must be
        // converted before the two can be compared.
        return window.getLocalArea (&component, component.getLocalBounds());
    }

    void setNormalised (const juce::String& id, float value)
    {
        processor.getParameterById (id)->setValueNotifyingHost (value);
    }

    // Looked up afresh at each call, so after a new selection it gives the newly selected person's
    // figure.
    Zombie& speaker() { return panel().getFigure (processor.getPersonSelected()); }

    RecordingWindow window;
};

TEST_F (QuietWindow, TicksRepaintNothingWhileNothingChanges)
{
    // Two seconds of the timer, with the clip light out and the crowd, selection and program as shown.
    for (int i = 0; i < 20; ++i)
    {
        // The loop never paints, so a repaint asked for at one tick is not cleared here before the
        // check.
        tick();
        EXPECT_TRUE (window.nothingInvalidated()) << "tick " << i << ": " << window.getInvalidated().getBounds().toString();
    }

    // A value the host sets again, unchanged, moves nothing either.
    setNormalised ("parGlobalWet", processor.getParameterById ("parGlobalWet")->getValue());
    // Person 3 is the selected one, so this pan value belongs to the person on show.
    setNormalised ("P3_parPan", processor.getParameterById ("P3_parPan")->getValue());
    tick();
    EXPECT_TRUE (window.nothingInvalidated()) << window.getInvalidated().getBounds().toString();
}

TEST_F (QuietWindow, TheSpeakingFigureRepaintsOnlyItsOwnBounds)
{
    // Without a speaking figure and a running timer the steps below would prove nothing about the
    // real animation.
    ASSERT_TRUE (speaker().speaking);
    ASSERT_TRUE (speaker().isTimerRunning());

    for (int step = 0; step < 3; ++step)
    {
        // Called directly, so a step happens at once and does not depend on real time passing.
        speaker().timerCallback();
        EXPECT_EQ (window.getInvalidated().getNumRectangles(), 1);
        EXPECT_EQ (window.getInvalidated().getBounds(), inWindow (speaker()));
        // The painted pixel count must equal the figure's area. Painting also empties the record,
        // so the next step is measured alone.
        EXPECT_EQ (window.paintInvalidated(), speaker().getWidth() * speaker().getHeight());
    }

    // The other figures rest: no timer of theirs repaints anything.
    for (int person = 0; person < Panel::numFigures; ++person)
    {
        if (person != processor.getPersonSelected())
        {
            EXPECT_FALSE (panel().getFigure (person).isTimerRunning()) << person;
        }
    }
}

TEST_F (QuietWindow, ChangesRepaintTheControlsThatShowThem)
{
    struct Case
    {
        const char* what;
        std::function<void()> change;
        // These are functions so that the components and their bounds are read after the change; a
        // figure that moved is then checked at its new place.
        std::function<std::vector<juce::Component*>()> showing, elsewhere;
    };

    const auto personKnobs = [this] (int person)
    {
        std::vector<juce::Component*> knobs;

        for (int k = 0; k < VelloranAudioProcessorEditor::numPersonKnobs; ++k)
            knobs.push_back (&editor->getPersonKnob (person, k));

        return knobs;
    };

    const auto join = [] (std::vector<juce::Component*> a, const std::vector<juce::Component*>& b)
    {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    };

    // Lives outside the table because a case fills it by reference and the check after the loop
    // reads it.
    juce::Rectangle<int> figureBefore;

    // The cases run in order on one window and build on each other: the second selects person 5,
    // whose pan the fifth then moves. The clip light comes on in the third case and goes out at
    // the fourth tick after that, which falls in the population case, so that case does not list
    // the light as still. Cases without a tick expect the parameter change itself to ask for the
    // repaint.
    const Case cases[] {
        { "the host turns the wet knob",
          [&] { setNormalised ("parGlobalWet", 0.9f); },
          [&] { return std::vector<juce::Component*> { &editor->getKnob (Knob::wet) }; },
          [&] { return std::vector<juce::Component*> { &editor->getKnob (Knob::dry), &panel(), &editor->getField (Field::person) }; } },

        { "the host selects another person",
          [&] { processor.setPersonSelected (5); tick(); },
          [&] { return join (join ({ &editor->getField (Field::person), &panel().getFigure (3), &panel().getFigure (5) },
                                   personKnobs (3)), personKnobs (5)); },
          [&] { return std::vector<juce::Component*> { &editor->getField (Field::programName), &editor->getButton (WindowButton::clipLight),
                                                      &editor->getKnob (Knob::wet), &panel().getFigure (10) }; } },

        { "a block clips",
          [&] { processor.getEngine().clipLevel = 1.0f; tick(); },
          [&] { return std::vector<juce::Component*> { &editor->getButton (WindowButton::clipLight) }; },
          [&] { return std::vector<juce::Component*> { &panel(), &editor->getKnob (Knob::wet), &editor->getKnob (Knob::dry) }; } },

        { "the host lowers the population",
          [&] { processor.setPopulation (11); tick(); },
          [&] { return std::vector<juce::Component*> { &editor->getField (Field::population) }; },
          [&] { return std::vector<juce::Component*> { &editor->getField (Field::programName), &editor->getKnob (Knob::wet) }; } },

        { "the host moves the shown person along a plotted axis",
          [&] { figureBefore = panel().getFigure (5).getBounds(); setNormalised ("P5_parPan", 0.9f); },
          [&] { return std::vector<juce::Component*> { &panel().getFigure (5), &editor->getPersonKnob (5, 6) }; },
          [&] { return std::vector<juce::Component*> { &editor->getKnob (Knob::wet), &editor->getField (Field::person) }; } },

        { "a program is loaded",
          [&] { processor.setCurrentProgram (5); tick(); },
          [&] { return std::vector<juce::Component*> { &editor->getField (Field::programName) }; },
          [&] { return std::vector<juce::Component*> {}; } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        window.paintInvalidated();
        c.change();
        // Taken before anything is painted, since painting would empty the record. A control that
        // shows the change must be covered whole, while one elsewhere must not be touched even by
        // a pixel.
        const auto invalidated = window.getInvalidated();

        for (auto* component : c.showing())
            EXPECT_TRUE (invalidated.containsRectangle (inWindow (*component)))
                << component->getTitle() << " " << inWindow (*component).toString() << " not in " << invalidated.getBounds().toString();

        for (auto* component : c.elsewhere())
            EXPECT_FALSE (invalidated.intersectsRectangle (inWindow (*component))) << component->getTitle();

        // The painting catches up, and the next ticks find nothing more to do.
        window.paintInvalidated();
        // The second call takes up whatever is still marked after the first. One more tick may
        // then repaint something, but the tick after it may not.
        window.paintInvalidated();
        tick();
        window.paintInvalidated();
        tick();
        EXPECT_TRUE (window.nothingInvalidated()) << window.getInvalidated().getBounds().toString();
    }

    // The moved figure moved.
    EXPECT_FALSE (figureBefore.isEmpty());
    // The old bounds were stored just before the pan was set. A default rectangle is empty, so the
    // check above fails if that case never ran.
    EXPECT_NE (panel().getFigure (5).getBounds(), figureBefore);
}

TEST_F (QuietWindow, TheClipLightRepaintsWhenItComesOnAndWhenItGoesOut)
{
    // Set once and not again, so the light has to go out by itself as the ticks pass.
    processor.getEngine().clipLevel = 1.0f;
    std::vector<bool> repainted;

    for (int i = 0; i < 5; ++i)
    {
        tick();
        const auto invalidated = window.getInvalidated();
        repainted.push_back (! invalidated.isEmpty());

        if (! invalidated.isEmpty())
        {
            // Equal bounds, not just containing ones: the light must not drag its surroundings
            // into the repaint.
            EXPECT_EQ (invalidated.getBounds(), inWindow (editor->getButton (WindowButton::clipLight)));
        }

        window.paintInvalidated();
    }

    // On at the first tick, out at the fourth.
    EXPECT_EQ (repainted, (std::vector<bool> { true, false, false, true, false }));
}

TEST_F (QuietWindow, AShownValueBubbleRepaintsOnlyWhenItsValueChanges)
{
    auto& knob = editor->getKnob (Knob::reverbSize);
    knob.keyPressed (juce::KeyPress (juce::KeyPress::upKey));
    ASSERT_TRUE (editor->getValueBubble().isVisible());
    // Clears the repaint caused by the key press and the bubble appearing, so what follows
    // measures the refreshes alone.
    window.paintInvalidated();

    // The readout refreshes the bubble while it shows: unchanged, that repaints nothing.
    for (int i = 0; i < 5; ++i)
        editor->getValueReadout().refresh();

    EXPECT_TRUE (window.nothingInvalidated()) << window.getInvalidated().getBounds().toString();

    // Changes the value through the parameter, not the knob, so the refresh has to notice the new
    // value by itself.
    setNormalised ("parReverbSize", 0.1f);
    editor->getValueReadout().refresh();
    EXPECT_TRUE (window.getInvalidated().containsRectangle (inWindow (editor->getValueBubble())));
}

TEST_F (QuietWindow, RepaintedAreasShowWhatAFullPaintShows)
{
    // The speaking figure steps and another person is selected; what the recorded repaints left
    // on the window's picture must be what painting the whole window now gives.
    for (int step = 0; step < 4; ++step)
    {
        // Painting after each step builds the picture from small patches. A pixel that changed
        // outside its repainted area would stay stale and be counted below.
        speaker().timerCallback();
        window.paintInvalidated();
    }

    processor.setPersonSelected (6);
    tick();
    window.paintInvalidated();
    window.paintInvalidated();

    const auto full = render (window);
    const auto& frame = window.getFrame();
    // The loop reads both images at the same coordinates, so their sizes must agree first.
    ASSERT_EQ (frame.getBounds(), full.getBounds());

    int differing = 0;

    for (int y = 0; y < full.getHeight(); ++y)
        for (int x = 0; x < full.getWidth(); ++x)
            if (frame.getPixelAt (x, y) != full.getPixelAt (x, y))
                ++differing;

    EXPECT_EQ (differing, 0);
}

//==============================================================================
TEST (EditorArtwork, TheKeptStretchedBackgroundIsTheDirectDrawingAtEverySize)
{
    const auto background = EditorResources::loadImage ("background_png", EditorResources::baseWidth, EditorResources::baseHeight);
    // An image that failed to load has width 0 and stops the test here, before two empty drawings
    // could pass as equal.
    ASSERT_EQ (background.getWidth(), EditorResources::baseWidth);

    // The three sizes the window is shown at, an odd one, and the first again after another.
    for (const auto size : { juce::Point<int> (512, 356), juce::Point<int> (681, 474), juce::Point<int> (1024, 712),
                             juce::Point<int> (777, 540), juce::Point<int> (512, 356) })
    {
        SCOPED_TRACE (size.toString());
        juce::Image direct (juce::Image::ARGB, size.x, size.y, true);
        {
            // The inner block ends the graphics context before the pixels are read, so its drawing
            // is complete by then.
            juce::Graphics g (direct);
            g.drawImage (background, juce::Rectangle<float> ((float) size.x, (float) size.y), juce::RectanglePlacement::stretchToFit);
        }

        const auto kept = EditorResources::stretched (background, size.x, size.y);
        ASSERT_EQ (kept.getBounds(), direct.getBounds());

        int differing = 0;

        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x)
                if (kept.getPixelAt (x, y) != direct.getPixelAt (x, y))
                    ++differing;

        // No tolerance: a single pixel that differs in colour or alpha fails the size.
        EXPECT_EQ (differing, 0);
    }
}

} // namespace
} // namespace velloran::test
