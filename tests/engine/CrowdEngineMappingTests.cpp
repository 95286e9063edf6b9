/*
 * Feeds control values into the engine through applyGlobal and applyPerson and reads back the
 * settings derived from them: coefficients, delays, gains and fade steps. The engine keeps the
 * values it received, so prepare can map them again for a new rate; prepare also settles delay
 * fades that are still pending. Otherwise fades move only with rendered samples, which is why
 * several tests render silence to let time pass. Coefficients are compared within small
 * tolerances, truncated numbers exactly.
 */
#include "EngineTestSupport.h"
#include "RoomReverb.h"
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

using namespace velloran;

namespace
{
    /** The oscillator coefficient for a rotation of hz at rate, worked out in double. */
    double coefficientFor (double hz, double rate)
    {
        // For 80 Hz at 44100 Hz this is about 0.0114, so the tolerance of 1.0e-7 used below is
        // roughly one part in 100000.
        return 2.0 * std::sin (std::numbers::pi * hz / rate);
    }

    // Lets the fades run on for numSamples; the output is thrown away with the local channels.
    void renderSilence (CrowdEngine& engine, int numSamples, int blockSize = 512)
    {
        test::Channels channels (2, numSamples);
        test::renderInBlocks (engine, channels, blockSize);
    }
}

TEST (CrowdEngineMapping, PerPersonValuesBecomeTheirSettings)
{
    auto engine = test::makeEngine();
    engine->prepare (44100.0f, 44100.0f);

    // A shift of 1 gives +80 Hz and a shift of 0 gives -80 Hz, with the direction in the
    // coefficient's sign. The two depths are set halfway, so they must come out at half of their
    // full 0.01 and 550 samples.
    engine->applyPerson (7, PersonParameter::pitchShift, 1.0f);
    engine->applyPerson (7, PersonParameter::pitchModGain, 0.5f);
    engine->applyPerson (7, PersonParameter::pitchModSpeed, 1.0f);
    engine->applyPerson (7, PersonParameter::delayModGain, 0.5f);
    engine->applyPerson (7, PersonParameter::delayModSpeed, 1.0f);
    engine->applyPerson (7, PersonParameter::gain, 1.0f);
    engine->applyPerson (59, PersonParameter::pitchShift, 0.0f);

    const auto p = engine->getPerson (7);
    EXPECT_NEAR (p.shiftCoefficient, coefficientFor (80.0, 44100.0), 1.0e-7);
    EXPECT_NEAR (engine->getPerson (59).shiftCoefficient, -coefficientFor (80.0, 44100.0), 1.0e-7);
    EXPECT_FLOAT_EQ (p.pitchModDepth, 0.005f);
    EXPECT_NEAR (p.pitchModCoefficient, coefficientFor (2.8, 44100.0), 1.0e-7);
    EXPECT_FLOAT_EQ (p.delayModDepth, 275.0f);
    EXPECT_NEAR (p.delayModCoefficient, coefficientFor (2.1, 44100.0), 1.0e-7);
    EXPECT_FLOAT_EQ (p.gain, 0.5f);

    // The neighbours keep their defaults.
    EXPECT_EQ (engine->getPerson (6).shiftCoefficient, 0.0f);
    EXPECT_FLOAT_EQ (engine->getPerson (8).gain, 0.3f);
}

TEST (CrowdEngineMapping, PanLawGivesFullLeftCentreAndFullRight)
{
    struct Case
    {
        float value, left, right;
    };

    // All four rows fit 1.5·x - 0.5·x³, with x = value for the right side and x = 1 - value for
    // the left. At 0.25 the right side gets 0.375 - 0.0078125 = 0.3671875 and the left, with x =
    // 0.75, gets 0.9140625. The centre gives 0.6875 on both sides, not 0.5.
    const Case cases[] { { 0.0f, 1.0f, 0.0f }, { 0.5f, 0.6875f, 0.6875f }, { 1.0f, 0.0f, 1.0f }, { 0.25f, 0.9140625f, 0.3671875f } };
    auto engine = test::makeEngine();

    for (const auto& c : cases)
    {
        engine->applyPerson (3, PersonParameter::pan, c.value);
        EXPECT_FLOAT_EQ (engine->getPerson (3).panLeft, c.left) << "pan " << c.value;
        EXPECT_FLOAT_EQ (engine->getPerson (3).panRight, c.right) << "pan " << c.value;
    }
}

TEST (CrowdEngineMapping, DelayTimeTruncatesToWholeSamples)
{
    auto engine = test::makeEngine();
    engine->prepare (44100.0f, 44100.0f);

    // The full range is 0.3333333 s, and 0.3333333 · 44100 is 14699.9985, which is cut to 14699;
    // rounding would give 14700. The change only sets the target and starts the fade down, so the
    // delay in use stays 0 until samples are rendered.
    engine->applyPerson (0, PersonParameter::delayTime, 1.0f);
    EXPECT_EQ (engine->getPerson (0).targetDelay, 14699);
    EXPECT_FLOAT_EQ (engine->getPerson (0).fadeStep, -0.0002f);
    EXPECT_EQ (engine->getPerson (0).currentDelay, 0);

    // Half of the range is 7349.999 samples, again cut down. The target moves at once, though the
    // fade begun above has not run a single sample.
    engine->applyPerson (0, PersonParameter::delayTime, 0.5f);
    EXPECT_EQ (engine->getPerson (0).targetDelay, 7349);
}

TEST (CrowdEngineMapping, EveryoneFrequencyAndCentredPitchShift)
{
    auto engine = test::makeEngine();
    // Both controls start at their centre, which must give exactly 0, so a person who is not
    // shifted does not drift slowly in pitch.
    EXPECT_EQ (engine->getPitchAllCoefficient(), 0.0f);
    EXPECT_EQ (engine->getPerson (0).shiftCoefficient, 0.0f);

    // The control spans 880 Hz around its centre, so its ends are +440 and -440 Hz. This test
    // calls no prepare: the 44100 Hz in the expected values is the rate that makeEngine leaves in
    // place.
    engine->applyGlobal (GlobalParameter::pitchAll, 1.0f);
    EXPECT_NEAR (engine->getPitchAllCoefficient(), coefficientFor (440.0, 44100.0), 1.0e-7);

    engine->applyGlobal (GlobalParameter::pitchAll, 0.0f);
    EXPECT_NEAR (engine->getPitchAllCoefficient(), -coefficientFor (440.0, 44100.0), 1.0e-7);
}

TEST (CrowdEngineMapping, GlobalValuesAreTruncatedOrSquaredAsTheControlsNeed)
{
    auto engine = test::makeEngine();

    // Rounding would give 27 here; a person joins only when the value reaches the next whole
    // number.
    engine->applyGlobal (GlobalParameter::population, 26.9999f);
    EXPECT_EQ (engine->getPopulation(), 26);

    engine->applyGlobal (GlobalParameter::personSelected, 60.0f);
    EXPECT_EQ (engine->getPersonSelected(), 60);

    // The solo switch is truncated as well, so even 0.99 still counts as off.
    engine->applyGlobal (GlobalParameter::solo, 0.5f);
    EXPECT_FALSE (engine->isSoloOn());
    engine->applyGlobal (GlobalParameter::solo, 0.99f);
    EXPECT_FALSE (engine->isSoloOn());
    engine->applyGlobal (GlobalParameter::solo, 1.0f);
    EXPECT_TRUE (engine->isSoloOn());

    // The wet control reaches unity gain at its middle, while the dry control is passed on
    // unchanged.
    engine->applyGlobal (GlobalParameter::globalWet, 0.5f);
    EXPECT_FLOAT_EQ (engine->getWetGain(), 1.0f);
    engine->applyGlobal (GlobalParameter::globalDry, 0.25f);
    EXPECT_FLOAT_EQ (engine->getDryGain(), 0.25f);

    engine->applyGlobal (GlobalParameter::allpassSpread, 0.3f);
    EXPECT_FLOAT_EQ (engine->getSpreadAmount(), 0.3f);

    engine->applyGlobal (GlobalParameter::reverbWet, 0.5f);
    EXPECT_FLOAT_EQ (engine->getReverb().getWetGain(), 0.125f);
}

TEST (CrowdEngineMapping, PluginActiveZeroFadesOutAndAnyOtherValueFadesIn)
{
    auto engine = test::makeEngine();
    engine->prepare (44100.0f, 44100.0f);

    // A step of 4 / 44100 per sample takes the level from one end to the other in 11025 samples, a
    // quarter of a second.
    engine->applyGlobal (GlobalParameter::active, 0.0f);
    EXPECT_FLOAT_EQ (engine->getActiveStep(), -4.0f / 44100.0f);

    // Unlike solo, this switch is not truncated: 0.5 already means on.
    engine->applyGlobal (GlobalParameter::active, 0.5f);
    EXPECT_FLOAT_EQ (engine->getActiveStep(), 4.0f / 44100.0f);
}

TEST (CrowdEngineMapping, PeopleOutsideTheCrowdAndSettingsWithoutSoundChangeNothing)
{
    auto engine = test::makeEngine();
    // Copies taken before the calls, for the first and the last person, whose settings a wrong
    // index just outside the array would be likeliest to touch.
    const auto before = engine->getPerson (0);
    const auto last = engine->getPerson (CrowdEngine::numPeople - 1);

    for (const int person : { -1, CrowdEngine::numPeople, 1000 })
        engine->applyPerson (person, PersonParameter::gain, 1.0f);

    // Out-of-range enum values, as a corrupt caller might pass them.
    engine->applyGlobal ((GlobalParameter) ParameterSet::numGlobalParameters, 1.0f);
    engine->applyPerson (0, (PersonParameter) ParameterSet::numPersonParameters, 1.0f);

    // These controls are accepted without reaching the sound; the population and wet gain checked
    // below must still be at their defaults.
    for (const auto which : { GlobalParameter::randLower, GlobalParameter::randUpper, GlobalParameter::axis })
        engine->applyGlobal (which, 1.0f);

    EXPECT_EQ (engine->getPerson (0).gain, before.gain);
    EXPECT_EQ (engine->getPerson (CrowdEngine::numPeople - 1).gain, last.gain);
    EXPECT_EQ (engine->getPopulation(), 1);
    EXPECT_EQ (engine->getWetGain(), 1.0f);
}

TEST (CrowdEngineMapping, SecondDelayChangeKeepsOneFadeRunning)
{
    auto engine = test::makeEngine();
    engine->prepare (44100.0f, 44100.0f);

    engine->applyPerson (0, PersonParameter::delayTime, 0.1f);
    // 2000 samples at 0.0002 each take the level from 1 to 0.6, so the second change arrives while
    // the fade down is still running.
    renderSilence (*engine, 2000, 100);
    const auto midway = engine->getPerson (0);
    EXPECT_NEAR (midway.fadeLevel, 0.6f, 1.0e-4f);

    engine->applyPerson (0, PersonParameter::delayTime, 0.2f);
    const auto afterSecond = engine->getPerson (0);
    // A restarted fade would jump back to 1 and click. Only the target may change here; the level,
    // the direction and the delay in use carry on.
    EXPECT_EQ (afterSecond.fadeLevel, midway.fadeLevel);
    EXPECT_FLOAT_EQ (afterSecond.fadeStep, -0.0002f);
    EXPECT_EQ (afterSecond.currentDelay, 0);

    // The fade continues from 0.6 down, jumps straight to the second target and comes back.
    renderSilence (*engine, 3001, 1);
    // The remaining 0.6 takes 3000 samples, and the extra one gives the fade time to turn round.
    // The delay in use goes from 0 directly to 2939 and never takes the first target of 1469.
    EXPECT_EQ (engine->getPerson (0).currentDelay, engine->getPerson (0).targetDelay);
    EXPECT_EQ (engine->getPerson (0).targetDelay, (int) (0.2f * 0.3333333f * 44100.0f));
    EXPECT_FLOAT_EQ (engine->getPerson (0).fadeStep, 0.0002f);

    // The way up takes 5000 samples, so 5100 are enough. The level must stop at exactly 1 and the
    // step at exactly 0. The three renders use blocks of 100, 1 and 64 samples, so the fade has to
    // count samples and not blocks.
    renderSilence (*engine, 5100, 64);
    EXPECT_EQ (engine->getPerson (0).fadeLevel, 1.0f);
    EXPECT_EQ (engine->getPerson (0).fadeStep, 0.0f);
}

TEST (CrowdEngineMapping, DelayFadeWaitsWhileThePersonIsNotRendered)
{
    auto engine = test::makeEngine();
    engine->prepare (44100.0f, 44100.0f);

    // Person 5 is outside the population of 1; person 0 is silenced by solo on person 1.
    engine->applyPerson (5, PersonParameter::delayTime, 0.1f);
    engine->applyGlobal (GlobalParameter::solo, 1.0f);
    engine->applyPerson (0, PersonParameter::delayTime, 0.1f);
    engine->applyGlobal (GlobalParameter::population, 2.0f);
    renderSilence (*engine, 3000);

    EXPECT_EQ (engine->getPerson (5).fadeLevel, 1.0f);
    EXPECT_EQ (engine->getPerson (0).fadeLevel, 1.0f);
    // The fade is armed but has not moved: a change made while a person is silent is still waiting
    // when that person is heard again.
    EXPECT_FLOAT_EQ (engine->getPerson (0).fadeStep, -0.0002f);

    // With solo off, person 0 is rendered and 1000 samples take the level from 1 to 0.8. Person 5
    // is still outside the population of 2 and keeps waiting.
    engine->applyGlobal (GlobalParameter::solo, 0.0f);
    renderSilence (*engine, 1000);
    EXPECT_NEAR (engine->getPerson (0).fadeLevel, 0.8f, 1.0e-4f);
    EXPECT_EQ (engine->getPerson (5).fadeLevel, 1.0f);
}

TEST (CrowdEnginePrepare, SettlesEveryPersonAtItsTargetWithoutAFade)
{
    auto engine = test::makeEngine();
    engine->applyPerson (4, PersonParameter::delayTime, 0.5f);
    // Makes sure a fade is really pending; without one the checks after prepare would prove
    // nothing.
    ASSERT_FLOAT_EQ (engine->getPerson (4).fadeStep, -0.0002f);

    engine->prepare (44100.0f, 44100.0f);

    for (int p = 0; p < CrowdEngine::numPeople; ++p)
    {
        const auto person = engine->getPerson (p);
        EXPECT_EQ (person.currentDelay, person.targetDelay) << "person " << p;
        EXPECT_EQ (person.fadeStep, 0.0f) << "person " << p;
        EXPECT_EQ (person.fadeLevel, 1.0f) << "person " << p;
    }

    EXPECT_EQ (engine->getPerson (4).currentDelay, 7349);
}

TEST (CrowdEnginePrepare, NewRateRederivesEveryRateDependentSetting)
{
    auto engine = test::makeEngine();
    // Every value is set before the first prepare and none is sent again, so the results at 48000
    // Hz can only come from the values the engine kept.
    engine->applyPerson (0, PersonParameter::delayTime, 1.0f);
    engine->applyPerson (0, PersonParameter::pitchShift, 1.0f);
    engine->applyPerson (0, PersonParameter::pitchModSpeed, 1.0f);
    engine->applyPerson (0, PersonParameter::delayModSpeed, 1.0f);
    engine->applyPerson (0, PersonParameter::delayModGain, 1.0f);
    engine->applyGlobal (GlobalParameter::pitchAll, 1.0f);
    engine->applyGlobal (GlobalParameter::allpassSpread, 0.0f);
    engine->applyGlobal (GlobalParameter::reverbSize, 1.0f);
    engine->applyGlobal (GlobalParameter::reverbHighCut, 0.5f);
    engine->applyGlobal (GlobalParameter::reverbLowCut, 0.25f);
    engine->applyGlobal (GlobalParameter::bassCut, 1.0f);
    engine->prepare (44100.0f, 44100.0f);
    ASSERT_EQ (engine->getPerson (0).targetDelay, 14699);

    engine->prepare (48000.0f, 48000.0f);

    const auto p = engine->getPerson (0);
    // 0.3333333 · 48000 is 15999.998, cut to 15999. The delay in use must match at once, since a
    // prepare leaves no fade running.
    EXPECT_EQ (p.targetDelay, 15999);
    EXPECT_EQ (p.currentDelay, 15999);
    EXPECT_EQ (p.fadeStep, 0.0f);
    EXPECT_EQ (p.fadeLevel, 1.0f);
    EXPECT_NEAR (p.shiftCoefficient, coefficientFor (80.0, 48000.0), 1.0e-7);
    EXPECT_NEAR (p.pitchModCoefficient, coefficientFor (2.8, 48000.0), 1.0e-7);
    EXPECT_NEAR (p.delayModCoefficient, coefficientFor (2.1, 48000.0), 1.0e-7);
    // The wobble depth is a number of samples, not a time, so it stays 550 at either rate.
    EXPECT_FLOAT_EQ (p.delayModDepth, 550.0f);
    EXPECT_NEAR (engine->getPitchAllCoefficient(), coefficientFor (440.0, 48000.0), 1.0e-7);
    EXPECT_EQ (engine->getSpreadLength (0), 52);
    EXPECT_EQ (engine->getSpreadLength (15), 3);
    EXPECT_FLOAT_EQ (engine->getBassCutCoefficient (0), 1.0f - 2513.2742f / 48000.0f);

    const auto& reverb = engine->getReverb();
    EXPECT_EQ (reverb.getSampleRate(), 48000.0f);
    // A one-pole corner f gives the pole exp(-2π·f / rate): about 0.592 for 4000 Hz and 0.877 for
    // 1000 Hz.
    EXPECT_NEAR (reverb.getHighCutPole(), std::exp (-2.0 * std::numbers::pi * 4000.0 / 48000.0), 1.0e-6);
    EXPECT_NEAR (reverb.getLowCutPole(), std::exp (-2.0 * std::numbers::pi * 1000.0 / 48000.0), 1.0e-6);

    // Line 0: 3025 samples at 48000 Hz, decay 0.9689 per 0.10884 s.
    const double decay = 0.6370253 * std::atan (20.08);
    EXPECT_NEAR (reverb.getFeedbackGain (0), std::pow (decay, 3025.0 / (0.10884354 * 48000.0)) / std::sqrt (8.0), 1.0e-6);
}

TEST (CrowdEnginePrepare, AFreshEngineKeepsItsConstructionStateUntilParametersArrive)
{
    // Built directly and not through makeEngine, so no parameter has arrived when prepare runs.
    // There is nothing to map yet, and the spread lengths must keep their starting value.
    CrowdEngine engine;
    engine.prepare (48000.0f, 48000.0f);

    for (int s = 0; s < 16; ++s)
        EXPECT_EQ (engine.getSpreadLength (s), 8192);

    EXPECT_EQ (engine.getActiveLevel(), 1.0f);
    EXPECT_EQ (engine.getDryCapacity(), 2048);
    EXPECT_EQ (engine.clipLevel.load(), 0.0f);
}

TEST (CrowdEnginePrepare, DropsAPendingReverbResetAndUsesItsOwnRate)
{
    auto engine = test::makeEngine();
    engine->requestReverbReset (96000.0f);
    engine->prepare (48000.0f, 48000.0f);
    // If the request had survived prepare, this block would carry it out and leave the room at
    // 96000 Hz with other line lengths.
    renderSilence (*engine, 512);

    EXPECT_EQ (engine->getReverb().getSampleRate(), 48000.0f);
    EXPECT_EQ (engine->getReverb().getLineLength (0), 3025);
}

TEST (CrowdEngineRender, RequestedReverbResetHappensBeforeTheNextBlock)
{
    auto engine = test::makeEngine();
    engine->applyGlobal (GlobalParameter::reverbWet, 1.0f);
    engine->applyGlobal (GlobalParameter::reverbSize, 1.0f);
    engine->applyGlobal (GlobalParameter::reverbHighCut, 1.0f);
    engine->prepare (44100.0f, 44100.0f);

    auto channels = test::Channels::fromSignal (test::makeNoise (22050), 2);
    test::renderInBlocks (*engine, channels);
    ASSERT_GT (engine->getReverb().getStoredEnergy(), 1.0);

    // The request alone must not touch the room, because the audio thread may be using it; the
    // next render call does the clearing.
    engine->requestReverbReset (44100.0f);
    EXPECT_GT (engine->getReverb().getStoredEnergy(), 1.0) << "the reset waits for the audio thread";

    // With the crowd level at zero nothing new enters the room.
    engine->applyGlobal (GlobalParameter::globalWet, 0.0f);
    // A single sample is enough to show that the reset comes before the block and not after some
    // delay.
    renderSilence (*engine, 1);
    EXPECT_LT (engine->getReverb().getStoredEnergy(), 1.0e-12);
}

TEST (CrowdEngineMapping, NonFiniteValuesLeaveEverySettingAsItWas)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    const float badValues[] { std::numeric_limits<float>::quiet_NaN(), inf, -inf };

    // Every global parameter and every per-person one.
    std::vector<test::Parameter> parameters;

    for (int g = 0; g < ParameterSet::numGlobalParameters; ++g)
        parameters.push_back (ParameterSet::globalAt (g));

    for (int k = 0; k < ParameterSet::numPersonParameters; ++k)
        parameters.push_back ({ 3, ParameterSet::personAt (k) });

    auto engine = test::makeEngine();
    test::applyBusyCrowd (*engine);
    engine->applyGlobal (GlobalParameter::personSelected, 7.0f);
    engine->prepare (44100.0f, 44100.0f);

    // Gathers the settings the parameters can reach into one list, so a single comparison covers
    // them. Among people only person 3 is read, as the per-person values above all go there. A NaN
    // that got through would fail the comparison too, since NaN equals nothing, not even itself.
    auto snapshot = [&engine]
    {
        std::vector<float> values { (float) engine->getPopulation(), (float) engine->getPersonSelected(),
                                    engine->getWetGain(), engine->getDryGain(), engine->isSoloOn() ? 1.0f : 0.0f,
                                    engine->getSpreadAmount(), engine->getPitchAllCoefficient(), engine->getActiveStep(),
                                    engine->getBassCutCoefficient (0), engine->getReverb().getSize(),
                                    engine->getReverb().getWetGain(), engine->getReverb().getHighCutPole(),
                                    engine->getReverb().getLowCutPole() };

        for (int s = 0; s < 16; ++s)
            values.push_back ((float) engine->getSpreadLength (s));

        const auto p = engine->getPerson (3);

        for (const float v : { p.shiftCoefficient, p.pitchModCoefficient, p.pitchModDepth, (float) p.targetDelay,
                               p.delayModCoefficient, p.delayModDepth, p.panLeft, p.panRight, p.gain, p.fadeStep })
            values.push_back (v);

        return values;
    };

    const auto before = snapshot();

    for (const auto& parameter : parameters)
    {
        for (const float bad : badValues)
        {
            test::apply (*engine, parameter, bad);
            // Checked after each single value, so the failure message names the parameter and the
            // value that got through.
            ASSERT_EQ (snapshot(), before) << test::idOf (parameter) << " = " << bad;
        }
    }

    // A new rate maps the last values received again: none of them is the refused one.
    engine->prepare (48000.0f, 48000.0f);
    EXPECT_EQ (engine->getPopulation(), 60);
    EXPECT_EQ (engine->getPersonSelected(), 7);

    auto channels = test::Channels::fromSignal (test::makeNoise (48000), 2);
    test::renderInBlocks (*engine, channels);
    EXPECT_TRUE (test::allFinite (channels.data[0]));
    EXPECT_TRUE (test::allFinite (channels.data[1]));
    // Finite output could also be plain silence, so the second half must carry a real level as
    // well.
    EXPECT_GT (test::rms (channels.data[0].data() + 24000, 24000), 0.01);
}
