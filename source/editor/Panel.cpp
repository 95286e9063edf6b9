/*
 * Draws the crowd as figures on a grid and turns presses, drags and keys into selections and
 * positions held by the processor. Layout reads positions as fractions of the panel and writes
 * figure bounds; hit testing, fading and dragging then work from those bounds, so a layout has to
 * come before them. A press opens the host's gesture, drags write positions, and the release or
 * the destructor closes it. The processor owns the selection, which may name nobody, so it is
 * range-checked before it indexes a figure.
 */
#include "Panel.h"

#include "CrowdMemberHandler.h"
#include "EditorResources.h"
#include "VelloranAudioProcessor.h"

#include <utility>

namespace velloran
{

// Figure indices are passed straight to the processor as person numbers, so a differing count must
// stop the build.
static_assert (Panel::numFigures == ParameterTable::numPeople, "one figure for every person");

namespace
{
    // Halves round down, as in layout and dragging, so converting between centre and corner does
    // not shift a figure: left 100 and width 61 give centre 130, and 130 - 30 is 100 again.
    juce::Point<int> centreOf (const juce::Rectangle<int>& bounds)
    {
        return { bounds.getX() + bounds.getWidth() / 2, bounds.getY() + bounds.getHeight() / 2 };
    }
}

Panel::Panel (VelloranAudioProcessor& processorToEdit)
    : processor (processorToEdit)
{
    scale = 1.0f;

    // The field is filled edge to edge: the window's artwork behind it is never painted, also
    // not when a figure above it repaints.
    setOpaque (true);

    // Each picture keeps its index, so a missing one ends the list rather than shifting the rest.
    for (int index = 0; index < EditorResources::numFigurePictures; ++index)
    {
        auto picture = EditorResources::createFigurePicture (index);

        if (picture == nullptr)
            break;

        pictures.add (std::move (picture));
    }

    for (int person = 0; person < numFigures; ++person)
    {
        auto* figure = figures.add (std::make_unique<Zombie> (pictures));
        // The figures share the panel's one image set.
        figure->images = &pictureImages;
        const auto position = processor.getPersonPosition (person);

        // Provisional bounds; the first layout places every figure properly.
        figure->setBounds ((int) (scale * position.x), (int) (scale * position.y), 40, 32);
        // Clicks fall through to the panel, so findFigureAt chooses among overlapping figures by
        // distance instead of the topmost one taking the press.
        figure->setInterceptsMouseClicks (false, false);
        // The person index is captured by value, so a handler made later still describes this
        // figure's person.
        figure->makeAccessibilityHandler = [this, person] (Zombie& f)
        {
            return std::make_unique<CrowdMemberHandler> (f, processor, person);
        };
        addAndMakeVisible (figure);
    }

    // One stop for Tab; screen readers find the figures inside it.
    setTitle ("Crowd");
    setWantsKeyboardFocus (true);
    setFocusContainerType (FocusContainerType::focusContainer);
}

Panel::~Panel()
{
    // A window closed in the middle of a drag still ends the host's gestures.
    if (draggingPerson)
        processor.endPersonDrag();
}

//==============================================================================
void Panel::resized()
{
    // Both sizes are cut to whole pixels: at scale 1 the figure is 61 by 45.
    const auto base = scale * baseFigureHeight;
    figureWidth = (int) (base * figureAspect);
    figureHeight = (int) base;

    const auto width = (float) getWidth();
    const auto height = (float) getHeight();
    const auto population = juce::jmin (processor.getPopulation(), numFigures);

    for (int person = 0; person < numFigures; ++person)
    {
        auto* figure = figures[person];

        // A hidden figure keeps its old bounds, which is why hit testing and fading also stop at
        // the population.
        if (person >= population)
        {
            figure->setVisible (false);
            continue;
        }

        const auto position = processor.getPersonPosition (person);
        const auto centreX = width * position.x;
        // Positions grow upward and pixels downward: y = 0.25 in a panel 400 high puts the centre
        // at 300.
        const auto centreY = (1.0f - position.y) * height;

        figure->setBounds ((int) (centreX - (float) (figureWidth / 2)),
                           (int) (centreY - (float) (figureHeight / 2)),
                           figureWidth, figureHeight);
        figure->setVisible (true);
    }
}

//==============================================================================
void Panel::paint (juce::Graphics& g)
{
    // The constructor declared the panel opaque, so this fill has to cover it completely, and
    // before the grid goes on top.
    g.setOpacity (1.0f);
    g.fillAll (juce::Colour (backgroundColour));

    // Eight columns and eight rows; the lines alternate between two blues.
    const auto width = getWidth();
    const auto height = getHeight();
    const auto columnStep = (float) width * 0.125f;
    const auto rowStep = (float) height * 0.125f;

    // The strict comparison leaves out the far edge: a width of 800 gives seven lines, at 100 to
    // 700.
    for (int line = 1; columnStep > 0.0f && (float) line * columnStep < (float) width; ++line)
    {
        g.setColour (juce::Colour (line % 2 == 1 ? oddGridColour : evenGridColour));
        g.fillRect ((int) ((float) line * columnStep), 0, 1, height);
    }

    for (int line = 1; rowStep > 0.0f && (float) line * rowStep < (float) height; ++line)
    {
        g.setColour (juce::Colour (line % 2 == 1 ? oddGridColour : evenGridColour));
        g.fillRect (0, (int) ((float) line * rowStep), width, 1);
    }

    // Children are painted after their parent, so opacities set here already apply to figures
    // drawn in the same pass.
    fadeAroundSelectedPerson();
}

void Panel::fadeAroundSelectedPerson()
{
    // The top of the selection's range names nobody: then there is no figure to keep clear.
    const auto selected = processor.getPersonSelected();

    if (selected < 0 || selected >= numFigures)
        return;

    const auto area = figures[selected]->getBounds().expanded (fadeMargin);
    const auto areaCentre = centreOf (area);
    const auto population = juce::jmin (processor.getPopulation(), numFigures);

    for (int person = 0; person < population; ++person)
    {
        if (person == selected)
            continue;

        auto* figure = figures[person];
        const auto centre = centreOf (figure->getBounds());
        auto newOpacity = 1.0f;

        // Opacity grows with the squared distance: 20 across and 10 down give 500 * 0.001 = 0.5,
        // and about 32 pixels give full opacity. A figure outside the area gets 1, which restores
        // one that was faded before.
        if (area.contains (centre))
        {
            const auto dx = areaCentre.x - centre.x;
            const auto dy = areaCentre.y - centre.y;
            newOpacity = juce::jmin (1.0f, (float) (dx * dx + dy * dy) * 0.001f);
        }

        // Without this comparison every paint would request further repaints, even with nothing
        // moved.
        if (std::abs (figure->opacity - newOpacity) > 0.0f)
        {
            figure->opacity = newOpacity;
            figure->repaint();
        }
    }
}

//==============================================================================
int Panel::findFigureAt (juce::Point<int> position) const
{
    // The nearest centre wins, the lower index on a tie; a figure farther than 100 pixels
    // from the press never counts.
    auto nearest = -1;
    // Distances stay squared, so 10000 stands for 100 pixels; an offset of 30 and 40 counts as
    // 2500.
    auto nearestDistance = 10000;
    const auto population = juce::jmin (processor.getPopulation(), numFigures);

    for (int person = 0; person < population; ++person)
    {
        const auto bounds = figures[person]->getBounds();

        if (! bounds.contains (position))
            continue;

        const auto offset = centreOf (bounds) - position;
        const auto distance = offset.x * offset.x + offset.y * offset.y;

        if (distance < nearestDistance)
        {
            nearest = person;
            nearestDistance = distance;
        }
    }

    return nearest;
}

void Panel::mouseDown (const juce::MouseEvent& event)
{
    if (const auto person = findFigureAt (event.getPosition()); person >= 0)
    {
        startSpeaking (*figures[person]);
        // Selected before the check below reads the selection, so the drag takes hold of the
        // pressed figure, not the previous one.
        processor.setPersonSelected (person);
    }

    // A press on the empty field keeps the selection, so a drag then moves the selected person.
    // The host hears the whole drag, press to release, as one change of that person's place.
    if (const auto selected = processor.getPersonSelected(); selected >= 0 && selected < numFigures)
    {
        dragStart = centreOf (figures[selected]->getBounds());
        processor.beginPersonDrag (selected);
        draggingPerson = true;
    }
}

void Panel::mouseUp (const juce::MouseEvent&)
{
    // The flag is cleared as it is read, so the gesture ends once, and a press that began none
    // ends none.
    if (std::exchange (draggingPerson, false))
        processor.endPersonDrag();
}

void Panel::mouseDrag (const juce::MouseEvent& event)
{
    const auto selected = processor.getPersonSelected();
    const auto width = getWidth();
    const auto height = getHeight();

    // Width and height are divisors below, so an empty panel stops here.
    if (selected < 0 || selected >= numFigures || width <= 0 || height <= 0)
        return;

    // The offset counts from the press, not the last event, so rounding never builds up and the
    // figure does not jump to the pointer.
    const auto offset = event.getOffsetFromDragStart();
    const auto halfWidth = figureWidth / 2;
    const auto halfHeight = figureHeight / 2;

    // The figure may hang half over each edge, so its centre reaches every edge but never passes it.
    const juce::Rectangle<int> limits (-halfWidth, -halfHeight,
                                       juce::jmax (0, width + 2 * halfWidth),
                                       juce::jmax (0, height + 2 * halfHeight));

    // For a panel 600 wide and a figure 60 wide, left runs from -30 to 570.
    const auto left = juce::jlimit (limits.getX(), limits.getX() + juce::jmax (0, limits.getWidth() - figureWidth),
                                    dragStart.x + offset.x - halfWidth);
    const auto top = juce::jlimit (limits.getY(), limits.getY() + juce::jmax (0, limits.getHeight() - figureHeight),
                                   dragStart.y + offset.y - halfHeight);
    const auto boundsWidth = juce::jmin (figureWidth, limits.getWidth());
    const auto boundsHeight = juce::jmin (figureHeight, limits.getHeight());

    figures[selected]->setBounds (left, top, boundsWidth, boundsHeight);

    // The inverse of the layout: top 78 and height 45 give centre 100, which in a height of 400 is
    // stored as 0.75 and laid out at 78 again.
    processor.setPersonPosition (selected,
                                 { (float) (left + boundsWidth / 2) / (float) width,
                                   1.0f - (float) (top + boundsHeight / 2) / (float) height });
}

//==============================================================================
void Panel::startSpeaking (Zombie& figure)
{
    figure.speaking = true;
    figure.stopTimer();
    figure.startTimer (Zombie::stepMilliseconds);
}

void Panel::selectPerson (int person)
{
    // An invalid index leaves the present speaker speaking.
    if (person < 0 || person >= numFigures)
        return;

    for (int index = 0; index < numFigures; ++index)
    {
        auto* figure = figures[index];

        if (index == person)
        {
            startSpeaking (*figure);
            figure->repaint();
        }
        else if (figure->speaking)
        {
            figure->speaking = false;
            figure->stopTimer();
            figure->repaint();
        }
    }
}

//==============================================================================
bool Panel::keyPressed (const juce::KeyPress& key)
{
    const auto population = juce::jmin (processor.getPopulation(), numFigures);

    // Returning false lets the key travel on to the parent, so shortcuts with modifiers still
    // work.
    if (population <= 0 || key.getModifiers().isAnyModifierKeyDown())
        return false;

    const auto selected = processor.getPersonSelected();
    const auto code = key.getKeyCode();

    // Both directions wrap: with five people, right from 4 goes to 0 and left from 0 goes to 4. A
    // selection that names nobody, such as 60, enters at 0 or 4.
    if (code == juce::KeyPress::rightKey || code == juce::KeyPress::upKey)
        selectByKey (selected + 1 < population ? selected + 1 : 0);
    else if (code == juce::KeyPress::leftKey || code == juce::KeyPress::downKey)
        selectByKey (selected > 0 && selected <= population ? selected - 1 : population - 1);
    else if (code == juce::KeyPress::homeKey)
        selectByKey (0);
    else if (code == juce::KeyPress::endKey)
        selectByKey (population - 1);
    else
        return false;

    return true;
}

void Panel::selectByKey (int person)
{
    processor.setPersonSelected (person);
    selectPerson (person);
    // The fade is worked out in paint, so the whole panel must repaint for it to follow the new
    // selection.
    repaint();

    // The keyboard stays on the display, so a screen reader is told whom the keys chose.
    juce::AccessibilityHandler::postAnnouncement (CrowdMemberHandler::describe (processor, person),
                                                  juce::AccessibilityHandler::AnnouncementPriority::medium);
}

std::unique_ptr<juce::AccessibilityHandler> Panel::createAccessibilityHandler()
{
    return std::make_unique<juce::AccessibilityHandler> (*this, juce::AccessibilityRole::group);
}

} // namespace velloran
