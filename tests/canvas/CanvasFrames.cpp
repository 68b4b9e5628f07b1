// The saver's window on the canvas run time, as QuorvaneWayland shows it on
// an output, drawn after given ticks: for the tests that set it beside the
// Qt backend's painting of the same window.
//
//   quorvane_canvas_frames WIDTH HEIGHT FOLDER TICK...
//
// writes FOLDER/TICK.rgb (3 bytes a pixel, red, green, blue, row by row) for
// each tick, the frame as the program keeps it: painted once whole and then
// only where each tick changed it. The settings come from the drive, as the
// saver's do.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/FormCanvas.h"
#include "roll/CreditSet.h"
#include "saver/FrmMain.h"
#include "saver/modScreenSaver.h"

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage: %s WIDTH HEIGHT FOLDER TICK...\n", argv[0]);
        return 2;
    }
    const int width = std::atoi(argv[1]), height = std::atoi(argv[2]);
    platform::StartWithoutWindows(argc, argv);
    saver::modScreenSaver::CreditSet.LastLine = roll::kLastLine;
    saver::FrmMain form;
    platform::FormCanvas canvas(form);
    form.Form_Load();
    canvas.Resize(width, height);
    std::vector<std::uint32_t> pixels(static_cast<std::size_t>(width) * height);
    const platform::PixelBuffer buffer{pixels.data(), width, height, width * 4};
    canvas.Paint(buffer, canvas.TakeChanges());
    int done = 0;
    for (int i = 4; i < argc; ++i) {
        for (const int until = std::atoi(argv[i]); done < until; ++done) {
            form.Timer1_Timer();
            canvas.Paint(buffer, canvas.TakeChanges());
        }
        std::FILE* out = std::fopen((std::string(argv[3]) + "/" + argv[i] + ".rgb").c_str(), "wb");
        if (!out) return 1;
        for (const std::uint32_t p : pixels) {
            const unsigned char rgb[3] = {static_cast<unsigned char>(p >> 16), static_cast<unsigned char>(p >> 8),
                                          static_cast<unsigned char>(p)};
            std::fwrite(rgb, 1, 3, out);
        }
        std::fclose(out);
    }
    return 0;
}
