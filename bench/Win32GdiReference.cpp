// The floor the Windows saver is measured against: a bare Win32 GDI client
// (no forms run time) that draws the saver's scene. Seven lines of the
// default credit set in MS Sans Serif 12 pt bold climb 3 pixels a tick, 64
// ticks a second, through an 800 × 600 borderless black window at the
// screen's corner and fade as the saver's lines do. Per tick, for each
// line: its old and new place filled black in a back buffer, its text drawn
// there in its colour, and that strip copied to the window, through the
// window's own device context (CS_OWNDC), taken once.
//
// It writes the same traces as the run time (QUORVANE_TRACE_FIRST_PAINT,
// QUORVANE_TRACE_TICKS), so that the figures script measures it alike. It
// runs until a key or a mouse button goes down, or it is killed.
//
// With the argument "settimer" it ticks instead on Windows' own timer at an
// interval of 1 ms (WM_TIMER): the rate the system gives such a timer.
//
// With the arguments "frames=<from>-<to>" and "folder=<folder>" it draws the
// ticks up to <to> at once, writes its pixels after each tick from <from> on
// as <folder>/<tick>.rgb (8-bit RGB, 800 × 600) and ends: the check that it
// draws the saver's pixels.
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr int kWidth = 800, kHeight = 600, kStep = 3, kRate = 64;
constexpr int kMaxRed = 255, kMaxGreen = 125, kMaxBlue = 80;
const wchar_t* const kTexts[] = {L"Odrel",
                                 L"Quorvane",
                                 L"Screen Saver",
                                 L"For a free game to play, visit",
                                 L"www.odrel-games.example",
                                 L"For Motocross visit",
                                 L"www.motocross-track.example"};

struct Line {
    const wchar_t* text;
    SIZE size{};
    int left = 0, top = 0;
    COLORREF colour = RGB(255, 255, 255);
};

std::vector<Line> lines;
HDC buffer = nullptr;
HBITMAP bufferBitmap = nullptr;
HDC screen = nullptr;  // the window's own
HFONT font = nullptr;
std::FILE* firstPaint = nullptr;
std::FILE* ticks = nullptr;

double frequency() {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return static_cast<double>(f.QuadPart);
}

long long monotonicMicroseconds() {
    static const double perSecond = frequency();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<long long>(static_cast<double>(now.QuadPart) * 1e6 / perSecond);
}

// Microseconds since 1970, as the traces of the run time give them.
long long wallMicroseconds() {
    FILETIME t;
    GetSystemTimePreciseAsFileTime(&t);
    const unsigned long long ticks100ns = (static_cast<unsigned long long>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    return static_cast<long long>(ticks100ns / 10 - 11644473600000000ULL);
}

std::FILE* openTrace(const char* variable) {
    const char* path = std::getenv(variable);
    return path && *path ? std::fopen(path, "a") : nullptr;
}

// The saver's fade: black at the bottom edge, full colour at mid-height,
// black at the top edge; halves rounded to even.
COLORREF fade(double top, COLORREF previous) {
    const double half = kHeight / 2.0;
    double q = -1;
    if (top >= half && top <= kHeight) q = (kHeight - top) / half;
    if (top >= 0 && top <= half) q = top / half;
    if (q < 0) return previous;
    auto c = [&](int max) { return static_cast<BYTE>(std::nearbyint(q * max)); };
    return RGB(c(kMaxRed), c(kMaxGreen), c(kMaxBlue));
}

void drawLine(HDC screen, const Line& line, int oldTop) {
    const int top = std::min(oldTop, line.top), bottom = std::max(oldTop, line.top) + line.size.cy;
    RECT strip{line.left, top, line.left + line.size.cx, bottom};
    FillRect(buffer, &strip, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    SetTextColor(buffer, line.colour);
    TextOutW(buffer, line.left, line.top, line.text, static_cast<int>(std::wcslen(line.text)));
    BitBlt(screen, strip.left, strip.top, strip.right - strip.left, strip.bottom - strip.top, buffer, strip.left,
           strip.top, SRCCOPY);
}

void tick() {
    if (ticks) {
        static long long lastFlush = 0;
        const long long now = monotonicMicroseconds();
        std::fprintf(ticks, "%lld\n", now);
        if (now - lastFlush >= 1000000) {
            std::fflush(ticks);
            lastFlush = now;
        }
    }
    for (Line& line : lines) {
        const int oldTop = line.top;
        if (line.top <= -line.size.cy) line.top = kHeight;
        line.colour = fade(line.top, line.colour);
        line.top -= kStep;
        drawLine(screen, line, oldTop);
    }
}

// The back buffer's pixels (the window's) as 8-bit RGB, to `path`.
bool writePixels(const std::string& path) {
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kWidth;
    info.bmiHeader.biHeight = -kHeight;  // top-down
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    std::vector<unsigned char> bgra(static_cast<std::size_t>(kWidth) * kHeight * 4);
    if (GetDIBits(buffer, bufferBitmap, 0, kHeight, bgra.data(), &info, DIB_RGB_COLORS) != kHeight) return false;
    std::vector<unsigned char> rgb;
    rgb.reserve(static_cast<std::size_t>(kWidth) * kHeight * 3);
    for (std::size_t i = 0; i < bgra.size(); i += 4) rgb.insert(rgb.end(), {bgra[i + 2], bgra[i + 1], bgra[i]});
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    const bool written = std::fwrite(rgb.data(), 1, rgb.size(), out) == rgb.size();
    return std::fclose(out) == 0 && written;
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        BitBlt(dc, 0, 0, kWidth, kHeight, buffer, 0, 0, SRCCOPY);
        EndPaint(window, &paint);
        if (firstPaint) {
            std::fprintf(firstPaint, "%lld gdi\n", wallMicroseconds());
            std::fclose(firstPaint);
            firstPaint = nullptr;
        }
        return 0;
    }
    case WM_ERASEBKGND: return 1;
    case WM_TIMER: tick(); return 0;
    case WM_KEYDOWN:
    case WM_SYSKEYDOWN:
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
    case WM_MBUTTONDOWN:
    case WM_DESTROY: PostQuitMessage(0); return 0;
    default: return DefWindowProcW(window, message, wParam, lParam);
    }
}

}  // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int) {
    SetProcessDPIAware();
    firstPaint = openTrace("QUORVANE_TRACE_FIRST_PAINT");
    ticks = openTrace("QUORVANE_TRACE_TICKS");

    WNDCLASSW windowClass{};
    windowClass.style = CS_OWNDC;
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, reinterpret_cast<LPCWSTR>(IDC_ARROW));
    windowClass.lpszClassName = L"QuorvaneGdiReference";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, windowClass.lpszClassName, L"Form1", WS_POPUP, 0, 0, kWidth,
                                  kHeight, nullptr, nullptr, instance, nullptr);

    screen = GetDC(window);
    buffer = CreateCompatibleDC(screen);
    bufferBitmap = CreateCompatibleBitmap(screen, kWidth, kHeight);
    SelectObject(buffer, bufferBitmap);
    RECT all{0, 0, kWidth, kHeight};
    FillRect(buffer, &all, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    font = CreateFontW(-MulDiv(12, GetDeviceCaps(buffer, LOGPIXELSY), 72), 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE,
                       DEFAULT_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_SWISS, L"MS Sans Serif");
    SelectObject(buffer, font);
    SetBkMode(buffer, TRANSPARENT);

    int top = kHeight;
    for (const wchar_t* text : kTexts) {
        Line line{text};
        GetTextExtentPoint32W(buffer, text, static_cast<int>(std::wcslen(text)), &line.size);
        // Centred as the saver centres its lines: half the difference, a
        // half pixel rounded away from zero.
        line.left = static_cast<int>(std::lround(kWidth / 2.0 - line.size.cx / 2.0));
        line.top = top;
        top += line.size.cy;
        lines.push_back(line);
    }
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);

    MSG message;
    long long framesFrom = 0, framesTo = -1;
    std::string folder;
    const wchar_t* const commandLine = GetCommandLineW();
    if (const wchar_t* frames = std::wcsstr(commandLine, L"frames="))
        std::swscanf(frames, L"frames=%lld-%lld", &framesFrom, &framesTo);
    if (const wchar_t* at = std::wcsstr(commandLine, L"folder=")) {
        // A folder without blanks, as the check gives it.
        for (at += 7; *at && *at != L' ' && *at != L'"'; ++at) folder += static_cast<char>(*at);
    }
    if (framesTo >= 0) {
        for (long long n = 1; n <= framesTo; ++n) {
            tick();
            if (n >= framesFrom && !writePixels(folder + "/" + std::to_string(n) + ".rgb")) return 1;
        }
        return 0;
    }
    if (std::wcsstr(GetCommandLineW(), L"settimer")) {
        SetTimer(window, 1, 1, nullptr);
        while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
        return 0;
    }

    // The ticks fall on a grid of whole periods; between them the program
    // waits for messages or the next tick, whichever comes first.
    const long long period = 1000000 / kRate;
    long long next = monotonicMicroseconds() + period;
    for (;;) {
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) return 0;
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        const long long now = monotonicMicroseconds();
        if (now >= next) {
            tick();
            next += period;
            if (next <= now) next = now + period;
            continue;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>((next - now + 999) / 1000), QS_ALLINPUT);
    }
}
