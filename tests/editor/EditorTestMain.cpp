#include "OffscreenDisplay.h"
#include "TestMain.h"

// Without an X server the framework gets one offscreen screen, so alerts and menus can be built
// and measured.
namespace
{
const velloran::test::MainStep offscreenScreen { velloran::test::MainStage::afterFramework,
                                                 velloran::addOffscreenDisplayIfNone };
}
