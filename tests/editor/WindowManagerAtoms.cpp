#include "TestMain.h"

#include <X11/Xlib.h>

#include <initializer_list>

namespace velloran::test
{

// The framework looks up the window manager's atoms without creating them, and a bare Xvfb has
// no window manager to have made them: a window put on that screen would then set properties
// named by atom 0, which the server refuses. Making them first gives the screen a desktop's atoms.
// The connection stays open for the life of the tests: an X server that loses its last client
// starts afresh and forgets every atom.
void createWindowManagerAtoms()
{
    if (auto* display = XOpenDisplay (nullptr))
    {
        for (const auto* name : { "WM_PROTOCOLS", "WM_TAKE_FOCUS", "WM_DELETE_WINDOW", "_NET_WM_PING",
                                  "WM_CHANGE_STATE", "WM_STATE", "_NET_WM_WINDOW_TYPE", "_NET_WM_STATE",
                                  "_NET_WM_STATE_HIDDEN", "_NET_WM_WINDOW_TYPE_NORMAL", "_NET_WM_WINDOW_TYPE_COMBO" })
            XInternAtom (display, name, False);

        XSync (display, False);
    }
}

} // namespace velloran::test

// The window's tests run on a real X display: the atoms exist before the framework starts.
namespace
{
const velloran::test::MainStep windowManagerAtoms { velloran::test::MainStage::beforeFramework,
                                                    velloran::test::createWindowManagerAtoms };
}
