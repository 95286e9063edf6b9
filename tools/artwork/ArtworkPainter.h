#pragma once

#include <juce_graphics/juce_graphics.h>

namespace velloran::artwork
{

// The window's colours. Field, boxes and accents are the ones the editor code also uses, so the
// painted panels and the controls drawn on top of them agree.
namespace Palette
{
    const juce::Colour chassisTop    { 0xff0d1723 };
    const juce::Colour chassisBottom { 0xff0a121c };
    const juce::Colour field         { 0xff101b29 };
    const juce::Colour box           { 0xff001b36 };
    const juce::Colour panelTop      { 0xff1c2f47 };
    const juce::Colour panelBottom   { 0xff16263a };
    const juce::Colour panelEdge     { 0xff3a5676 };
    const juce::Colour outline       { 0xff060c14 };
    const juce::Colour recess        { 0xff08111c };
    const juce::Colour goldenrod     { 0xffdaa520 };
    const juce::Colour orange        { 0xfff25e0d };
    const juce::Colour soloYellow    { 0xffffd23a };
    const juce::Colour text          { 0xffe8eef5 };
    const juce::Colour caption       { 0xff8fa6bf };
    const juce::Colour tick          { 0xff5b7290 };
    const juce::Colour plateTop      { 0xff1b3453 };
    const juce::Colour plateBottom   { 0xff0f233b };
}

// Knob travel of JUCE's rotary sliders, in radians clockwise from twelve o'clock.
constexpr float knobStartAngle = juce::MathConstants<float>::pi * 1.2f - juce::MathConstants<float>::twoPi;
constexpr float knobEndAngle   = juce::MathConstants<float>::pi * 0.8f;

// Drawing helpers shared by the background and the buttons: one light from the top, the same bevel
// everywhere, and text in the embedded typeface.
class ArtworkPainter
{
public:
    explicit ArtworkPainter (juce::Typeface::Ptr typeface);

    juce::Font font (float height) const;

    // Text whose ink is centred horizontally on centreX, with its baseline at baselineY.
    // Tracking adds that many pixels between letters.
    void drawCentredText (juce::Graphics& g, const juce::String& text, float height, float tracking,
                          float centreX, float baselineY) const;
    void drawLeftText (juce::Graphics& g, const juce::String& text, float height, float tracking,
                       float left, float baselineY) const;
    juce::Rectangle<float> textInk (const juce::String& text, float height, float tracking) const;

    // A softly lit text: the glyphs over a few widening, fading copies of themselves.
    void drawGlowingCentredText (juce::Graphics& g, const juce::String& text, float height, float tracking,
                                 float centreX, float baselineY, juce::Colour colour, float glow) const;

    static void drawShadow (juce::Graphics& g, juce::Rectangle<float> area, float radius, float depth);
    static void drawRaisedPanel (juce::Graphics& g, juce::Rectangle<float> area, float radius);
    static void drawRecess (juce::Graphics& g, juce::Rectangle<float> area, float radius, juce::Colour fill);
    static void drawScrew (juce::Graphics& g, juce::Point<float> centre);

    // A recessed well with a brushed knob body and a ring of ticks over the knob's travel,
    // all centred on the knob's centre. bodyRadius is the radius of the knob body.
    static void drawKnobWell (juce::Graphics& g, juce::Point<float> centre, float bodyRadius);

    // Button face: a raised plate, lit (brighter, warmer) or not.
    static void drawPlate (juce::Graphics& g, juce::Rectangle<float> area, float radius, juce::Colour top, juce::Colour bottom);

    static void strokeGlow (juce::Graphics& g, const juce::Path& path, float thickness, juce::Colour colour, float glow);

private:
    juce::Path textPath (const juce::String& text, float height, float tracking) const;

    juce::Typeface::Ptr typeface;
};

}
