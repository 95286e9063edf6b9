// Opens the VST2 module's editor in a window of our own, as a Windows VST2 host does, lets it run
// for a moment and saves what the screen shows of it as a BMP picture:
//
//   velloran_windows_editor_shot MODULE OUT.bmp
//
// Fails when the editor does not open, opens at a size other than 681 x 474, or shows a blank
// picture.

#include "Vst2RawHost.h"

#include <windows.h>

#include <cstdio>
#include <fstream>
#include <set>

namespace
{

using namespace velloran::hosts::vst2;

struct EditorRect
{
    std::int16_t top, left, bottom, right;
};

LRESULT CALLBACK hostWindowProc (HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW (window, message, wParam, lParam);
}

void pumpMessages (const Instance& effect, DWORD milliseconds)
{
    const auto end = GetTickCount() + milliseconds;

    while (GetTickCount() < end)
    {
        MSG message;

        while (PeekMessageW (&message, nullptr, 0, 0, PM_REMOVE))
        {
            TranslateMessage (&message);
            DispatchMessageW (&message);
        }

        effect.dispatch (effEditIdle);
        Sleep (15);
    }
}

/** The screen's pixels under a window's client area, top row first, as 0x00RRGGBB. */
std::vector<std::uint32_t> capture (HWND window, int width, int height)
{
    POINT origin { 0, 0 };
    ClientToScreen (window, &origin);

    auto screen = GetDC (nullptr);
    auto memory = CreateCompatibleDC (screen);

    BITMAPINFO info {};
    info.bmiHeader.biSize = sizeof (BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;

    void* bits = nullptr;
    auto bitmap = CreateDIBSection (memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    auto previous = SelectObject (memory, bitmap);
    BitBlt (memory, 0, 0, width, height, screen, origin.x, origin.y, SRCCOPY);
    GdiFlush();

    std::vector<std::uint32_t> pixels (static_cast<const std::uint32_t*> (bits),
                                       static_cast<const std::uint32_t*> (bits) + (size_t) width * (size_t) height);

    SelectObject (memory, previous);
    DeleteObject (bitmap);
    DeleteDC (memory);
    ReleaseDC (nullptr, screen);

    for (auto& pixel : pixels)
        pixel &= 0x00FFFFFF;

    return pixels;
}

bool writeBmp (const char* path, const std::vector<std::uint32_t>& pixels, int width, int height)
{
    std::ofstream file (path, std::ios::binary);

    auto put16 = [&] (std::uint16_t v) { file.put ((char) (v & 0xFF)); file.put ((char) (v >> 8)); };
    auto put32 = [&] (std::uint32_t v) { put16 ((std::uint16_t) (v & 0xFFFF)); put16 ((std::uint16_t) (v >> 16)); };

    const auto imageBytes = (std::uint32_t) (pixels.size() * 4);
    put16 (0x4D42);                 // "BM"
    put32 (14 + 40 + imageBytes);
    put32 (0);
    put32 (14 + 40);
    put32 (40);                     // BITMAPINFOHEADER
    put32 ((std::uint32_t) width);
    put32 ((std::uint32_t) -height); // top row first
    put16 (1);
    put16 (32);
    put32 (BI_RGB);
    put32 (imageBytes);
    put32 (2835);
    put32 (2835);
    put32 (0);
    put32 (0);

    for (auto pixel : pixels)
        put32 (pixel);

    return (bool) file;
}

} // namespace

int main (int argc, char** argv)
{
    if (argc != 3)
    {
        std::fprintf (stderr, "usage: velloran_windows_editor_shot MODULE OUT.bmp\n");
        return 2;
    }

    try
    {
        Module module (argv[1]);
        Instance effect (module);

        if (effect.get() == nullptr)
        {
            std::fprintf (stderr, "the module made no effect\n");
            return 1;
        }

        effect.dispatch (effSetSampleRate, 0, 0, nullptr, 48000.0f);
        effect.dispatch (effSetBlockSize, 0, 512);
        effect.dispatch (effMainsChanged, 0, 1);

        WNDCLASSW windowClass {};
        windowClass.lpfnWndProc = hostWindowProc;
        windowClass.hInstance = GetModuleHandleW (nullptr);
        windowClass.lpszClassName = L"VelloranEditorHost";
        windowClass.hCursor = LoadCursor (nullptr, IDC_ARROW);
        RegisterClassW (&windowClass);

        auto window = CreateWindowExW (0, windowClass.lpszClassName, L"Velloran", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                       0, 0, 800, 600, nullptr, nullptr, windowClass.hInstance, nullptr);

        if (effect.dispatch (effEditOpen, 0, 0, window) == 0)
        {
            std::fprintf (stderr, "the editor did not open\n");
            return 1;
        }

        EditorRect* rect = nullptr;
        effect.dispatch (effEditGetRect, 0, 0, &rect);

        if (rect == nullptr)
        {
            std::fprintf (stderr, "the editor tells no size\n");
            return 1;
        }

        const int width = rect->right - rect->left;
        const int height = rect->bottom - rect->top;

        // Make the host window's client area the editor's size, as hosts do.
        RECT frame { 0, 0, width, height };
        AdjustWindowRectEx (&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
        SetWindowPos (window, HWND_TOP, 0, 0, frame.right - frame.left, frame.bottom - frame.top, SWP_SHOWWINDOW);
        UpdateWindow (window);

        pumpMessages (effect, 3000);

        // JUCE paints changes on the display's vertical blank, which Wine on Xvfb does not report;
        // an exposure of the whole window (as when a host window is uncovered) paints it afresh.
        RedrawWindow (window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        pumpMessages (effect, 200);

        const auto pixels = capture (window, width, height);
        const std::set<std::uint32_t> colours (pixels.begin(), pixels.end());

        effect.dispatch (effEditClose);
        effect.dispatch (effMainsChanged, 0, 0);
        DestroyWindow (window);

        std::printf ("editor %d x %d, %zu colours\n", width, height, colours.size());

        if (! writeBmp (argv[2], pixels, width, height))
        {
            std::fprintf (stderr, "cannot write %s\n", argv[2]);
            return 1;
        }

        if (width != 681 || height != 474)
        {
            std::fprintf (stderr, "the editor opened at %d x %d, not 681 x 474\n", width, height);
            return 1;
        }

        if (colours.size() < 64)
        {
            std::fprintf (stderr, "the editor's picture is nearly blank (%zu colours)\n", colours.size());
            return 1;
        }

        return 0;
    }
    catch (const std::exception& e)
    {
        std::fprintf (stderr, "%s\n", e.what());
        return 1;
    }
}
