// The AAX module cannot be built without the AAX SDK, so its identity is checked where the build
// keeps it: the plug-in definitions that every wrapper, the AAX one included, is compiled with.
// This file is compiled with exactly those definitions and no plug-in code.

#include "ExpectedIdentity.h"

#include <gtest/gtest.h>

#include <string>

#define VELLORAN_TEXT_OF(x) #x
#define VELLORAN_EXPANDED_TEXT_OF(x) VELLORAN_TEXT_OF (x)

namespace
{

TEST (AaxConfiguration, CarriesTheEffectIdentifierCodesAndCategory)
{
    EXPECT_EQ (std::string (VELLORAN_EXPANDED_TEXT_OF (JucePlugin_AAXIdentifier)), "com.tollvane.velloran");
    EXPECT_EQ (JucePlugin_AAXManufacturerCode, 0x546C766E);
    EXPECT_EQ (JucePlugin_AAXProductId, 0x566C726E);
    EXPECT_EQ (JucePlugin_AAXCategory, 0x2208);
    EXPECT_EQ (JucePlugin_AAXCategory, 0x2000 | 0x200 | 0x8);
}

TEST (AaxConfiguration, AllowsBypassMultiMonoAudioSuiteAndStateChunks)
{
    EXPECT_EQ (JucePlugin_AAXDisableBypass, 0);
    EXPECT_EQ (JucePlugin_AAXDisableMultiMono, 0);

   #ifdef JucePlugin_AAXDisableAudioSuite
    EXPECT_EQ (JucePlugin_AAXDisableAudioSuite, 0);
   #endif

   #ifdef JucePlugin_AAXDisableDynamicProcessing
    EXPECT_EQ (JucePlugin_AAXDisableDynamicProcessing, 0);
   #endif

   #ifdef JucePlugin_AAXDisableDefaultSettingsChunks
    EXPECT_EQ (JucePlugin_AAXDisableDefaultSettingsChunks, 0);
   #endif

   #ifdef JucePlugin_AAXDisableSaveRestore
    EXPECT_EQ (JucePlugin_AAXDisableSaveRestore, 0);
   #endif

   #ifdef JucePlugin_AAXPageTableFile
    ADD_FAILURE() << "an AAX page-table file is configured";
   #endif
}

TEST (AaxConfiguration, SharesTheIdentityOfTheOtherModules)
{
    EXPECT_EQ (std::string (JucePlugin_Name), "Velloran");
    EXPECT_EQ (std::string (JucePlugin_Desc), "Velloran");
    EXPECT_EQ (std::string (JucePlugin_Manufacturer), "Tollvane");
    EXPECT_EQ (std::string (JucePlugin_VersionString), velloran::hosts::versionText);
    EXPECT_EQ (JucePlugin_VersionCode, velloran::hosts::versionCode);
    EXPECT_EQ (JucePlugin_ManufacturerCode, 0x546C766E);
    EXPECT_EQ (JucePlugin_PluginCode, 0x566C726E);
    EXPECT_EQ (JucePlugin_IsSynth, 0);
    EXPECT_EQ (JucePlugin_WantsMidiInput, 1);
    EXPECT_EQ (JucePlugin_ProducesMidiOutput, 0);
    EXPECT_EQ (JucePlugin_IsMidiEffect, 0);
}

} // namespace
