/*
 * Tests the crowd display without the editor around it, on a processor of its own. Data runs both
 * ways: resized places the figures from what the processor holds, while a press selects a figure
 * and a drag writes its new position back. Tests that change positions, population or axes
 * therefore call panel.resized() before they look at the figures. Pixel y grows downward and
 * position y upward, so expected values have to be turned over between the two.
 */
#include "EditorFixture.h"

namespace velloran::test
{
namespace
{

/** A crowd display on its own, at full scale over the field's full-size area. */
class PanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        processor.setPopulation (4);
        processor.setPersonSelected (0);

        for (int person = 0; person < 4; ++person)
            processor.setPersonPosition (person, { 0.1f + 0.2f * (float) person, 0.5f });

        // Comes last, because it places the figures from the population and positions set above.
        layOut (1.0f);
    }

    // The scale goes in first since the layout reads it. resized is called outright because
    // setBounds calls it only when the size changes.
    void layOut (float scale)
    {
        panel.scale = scale;
        panel.setBounds (0, 0, juce::roundToInt (556.0f * scale), juce::roundToInt (439.0f * scale));
        panel.resized();
    }

    // Moves the figure alone, not the person's position, so a later resized would put it back.
    // Halves are whole numbers, 61 / 2 = 30 and 45 / 2 = 22, as in centreOf, so the two agree.
    void placeFigure (int person, juce::Point<int> centre)
    {
        panel.getFigure (person).setBounds (centre.x - panel.figureWidth / 2, centre.y - panel.figureHeight / 2,
                                            panel.figureWidth, panel.figureHeight);
    }

    juce::Point<int> centreOf (int person)
    {
        const auto bounds = panel.getFigure (person).getBounds();
        return { bounds.getX() + bounds.getWidth() / 2, bounds.getY() + bounds.getHeight() / 2 };
    }

    // Has to stay declared before the panel, which is built on it: members are constructed in this
    // order and destroyed in reverse.
    VelloranAudioProcessor processor;
    Panel panel { processor };
};

TEST_F (PanelTest, FigureSizeFollowsTheScale)
{
    EXPECT_EQ (panel.figureWidth, 61);
    EXPECT_EQ (panel.figureHeight, 45);
    EXPECT_EQ (panel.getFigure (0).getWidth(), 61);

    layOut (0.5f);
    EXPECT_EQ (panel.figureWidth, 30);
    EXPECT_EQ (panel.figureHeight, 22);
    EXPECT_EQ (panel.getFigure (3).getHeight(), 22);
}

TEST_F (PanelTest, PlacesEachCentreOnItsPointWithYGrowingUpward)
{
    processor.setPersonPosition (1, { 0.0f, 0.0f });
    processor.setPersonPosition (2, { 1.0f, 1.0f });
    processor.setPersonPosition (3, { 0.25f, 0.75f });
    panel.resized();

    EXPECT_EQ (centreOf (1), juce::Point<int> (0, 439));
    EXPECT_EQ (centreOf (2), juce::Point<int> (556, 0));
    // 556 × 0.25 = 139, 0.25 × 439 = 109.75: the top edge truncates after the half is taken off.
    EXPECT_EQ (panel.getFigure (3).getBounds(), juce::Rectangle<int> (109, 87, 61, 45));
}

TEST_F (PanelTest, ShowsOnlyThePopulation)
{
    for (int person = 0; person < 60; ++person)
        EXPECT_EQ (panel.getFigure (person).isVisible(), person < 4) << person;

    processor.setPopulation (2);
    panel.resized();
    EXPECT_TRUE (panel.getFigure (1).isVisible());
    EXPECT_FALSE (panel.getFigure (2).isVisible());
    // Hiding a person keeps the stored position: 0.1 + 0.2 × 2 = 0.5.
    EXPECT_FLOAT_EQ (processor.getPersonPosition (2).x, 0.5f);
}

TEST_F (PanelTest, FadesFiguresCrowdingTheSelectedOne)
{
    placeFigure (0, { 200, 200 });
    placeFigure (1, { 200, 200 });   // on the selected figure's centre
    placeFigure (2, { 230, 200 });   // 30 pixels to its right
    placeFigure (3, { 260, 260 });   // outside the grown area, which spans x 150 … 250
    // Starts away from 1 so that painting has to write the full opacity expected below.
    panel.getFigure (3).opacity = 0.2f;

    // Opacities are updated during painting, so the checks need a paint first.
    render (panel);

    EXPECT_FLOAT_EQ (panel.getFigure (1).opacity, 0.0f);
    EXPECT_FLOAT_EQ (panel.getFigure (2).opacity, 0.9f);
    EXPECT_FLOAT_EQ (panel.getFigure (3).opacity, 1.0f);
    EXPECT_FLOAT_EQ (panel.getFigure (0).opacity, 1.0f);
}

TEST_F (PanelTest, PaintsTheFieldWithAlternatingGridLines)
{
    processor.setPopulation (0);
    panel.resized();
    const auto image = render (panel);

    // Columns every 556 / 8 = 69.5 pixels; rows every 439 / 8 = 54.875.
    EXPECT_EQ (image.getPixelAt (10, 10).getARGB(), 0xff101b29u);
    EXPECT_EQ (image.getPixelAt (69, 10).getARGB(), 0xff152042u);
    EXPECT_EQ (image.getPixelAt (139, 10).getARGB(), 0xff243442u);
    // The seventh line, at 7 × 69.5 = 486.5, has the odd lines' colour again; the second, at 139,
    // has the even one.
    EXPECT_EQ (image.getPixelAt (486, 10).getARGB(), 0xff152042u);
    EXPECT_EQ (image.getPixelAt (10, 54).getARGB(), 0xff152042u);
    EXPECT_EQ (image.getPixelAt (10, 109).getARGB(), 0xff243442u);
}

TEST_F (PanelTest, PressSelectsTheNearestFigureUnderThePointer)
{
    placeFigure (0, { 400, 300 });
    placeFigure (1, { 130, 122 });
    placeFigure (2, { 140, 122 });
    placeFigure (3, { 135, 132 });

    struct Case { juce::Point<int> pressAt; int selected; };

    // The figures overlap at every press point, so distance decides. In squared pixels the third
    // press is 4 from figure 3 and 89 from figures 1 and 2.
    const Case cases[] {
        { { 138, 122 }, 2 },   // nearer to figure 2's centre
        { { 135, 122 }, 1 },   // 1 and 2 tie at 25: the lower index wins
        { { 135, 130 }, 3 },
        { { 131, 120 }, 1 },
    };

    // The selection carries over, and each case expects another figure than the one before, so a
    // press that did nothing would show.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pressAt.toString());
        press (panel, c.pressAt);
        EXPECT_EQ (processor.getPersonSelected(), c.selected);
        EXPECT_TRUE (panel.getFigure (c.selected).speaking);
        EXPECT_TRUE (panel.getFigure (c.selected).isTimerRunning());
    }
}

TEST_F (PanelTest, PressOnTheEmptyFieldKeepsTheSelectionAndDragMovesIt)
{
    processor.setPersonSelected (2);
    const auto before = centreOf (2);

    press (panel, { 500, 30 });
    EXPECT_EQ (processor.getPersonSelected(), 2);
    // The drag counts from the selected figure's centre, not from the pointer, so the figure moves
    // by the pointer's offset and does not jump to it.
    EXPECT_EQ (panel.dragStart, before);

    drag (panel, { 500, 30 }, { 520, 20 });
    EXPECT_EQ (centreOf (2), before + juce::Point<int> (20, -10));

    const auto position = processor.getPersonPosition (2);
    EXPECT_FLOAT_EQ (position.x, (float) (before.x + 20) / 556.0f);
    EXPECT_FLOAT_EQ (position.y, 1.0f - (float) (before.y - 10) / 439.0f);
}

TEST_F (PanelTest, DragStopsTheCentreOnEachEdge)
{
    const auto start = centreOf (0);
    const auto startX = (float) start.x / 556.0f;
    const auto startY = 1.0f - (float) start.y / 439.0f;
    // One press serves all the cases: each drag is measured from it, so the moves do not add up.
    press (panel, start);

    // Odd figure sizes (61 × 45): the rightmost centre is W − 1 and the lowest H − 1.
    struct Case { juce::Point<int> dragTo; juce::Point<int> centre; float x, y; };

    const Case cases[] {
        { { -5000, start.y }, { 0, start.y }, 0.0f, startY },
        { { start.x, -5000 }, { start.x, 0 }, startX, 1.0f },
        { { 5000, start.y }, { 555, start.y }, 555.0f / 556.0f, startY },
        { { start.x, 5000 }, { start.x, 438 }, startX, 1.0f - 438.0f / 439.0f },
        { { -5000, -5000 }, { 0, 0 }, 0.0f, 1.0f },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.dragTo.toString());
        drag (panel, start, c.dragTo);

        EXPECT_EQ (centreOf (0), c.centre);
        const auto position = processor.getPersonPosition (0);
        // Compared exactly, so the left and top edges must give a true 0 and 1.
        EXPECT_EQ (position.x, c.x);
        EXPECT_EQ (position.y, c.y);
    }

    // 1 − 438 / 439 and 1 / 439 are equal on paper but can round differently, hence the tolerance.
    drag (panel, start, { 5000, 5000 });
    EXPECT_NEAR (processor.getPersonPosition (0).y, 1.0f / 439.0f, 1.0e-6f);
}

TEST_F (PanelTest, DragWritesBothPlottedParametersOfTheAxisType)
{
    processor.getParameterById ("parAxis")->setValueNotifyingHost (1.0f);   // x: delay, y: shift
    // Other axes put the figures elsewhere, so they are laid out again before the start is read.
    panel.resized();

    const auto start = centreOf (1);
    processor.setPersonSelected (1);
    press (panel, start);
    // 278 is half of 556 and 0 is the top edge, which gives delay 0.5 and shift 1.
    drag (panel, start, { 278, 0 });

    EXPECT_FLOAT_EQ (processor.getParameterById ("P1_parDelayTime")->getValue(), 0.5f);
    EXPECT_FLOAT_EQ (processor.getParameterById ("P1_parPitchShift")->getValue(), 1.0f);
}

TEST_F (PanelTest, SelectingQuietsEveryOtherFigureAndIgnoresNobody)
{
    panel.selectPerson (1);
    panel.selectPerson (3);

    EXPECT_FALSE (panel.getFigure (1).speaking);
    EXPECT_FALSE (panel.getFigure (1).isTimerRunning());
    EXPECT_TRUE (panel.getFigure (3).speaking);
    EXPECT_EQ (panel.getFigure (3).getTimerInterval(), 100);

    // Persons run from 0 to 59; an index just outside either end must leave the speaking figure as
    // it is.
    panel.selectPerson (60);
    panel.selectPerson (-1);
    EXPECT_TRUE (panel.getFigure (3).speaking);
}

TEST_F (PanelTest, FiguresIgnoreTheMouseSoTheFieldGetsEveryPress)
{
    for (auto* figure : panel.figures)
    {
        // Both start as true, so a call that left them untouched would fail.
        bool self = true, children = true;
        figure->getInterceptsMouseClicks (self, children);
        EXPECT_FALSE (self);
        EXPECT_FALSE (children);
    }

    EXPECT_EQ (panel.figures.size(), 60);
    EXPECT_EQ (panel.pictures.size(), 4);
}

} // namespace
} // namespace velloran::test
