/*
 * Appends a text record for each mask it is handed to the file named by QUORVANE_TRACE_MASKS, and
 * does nothing when that is unset, empty or cannot be opened.
 */
#include "platform/qt/MaskTrace.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "platform/Container.h"
#include "platform/Label.h"
#include "platform/detail/Trace.h"
#include "platform/qt/ContainerPrivate.h"

namespace platform::detail {

void TraceMask(const Label& label, const QRect& part, const QRect& ink, int depth, const std::uint8_t* bits,
               std::size_t stride) {
    // Set up on the first call only, so a later change of the environment has no effect.
    static std::FILE* const out = [] {
        const char* path = std::getenv("QUORVANE_TRACE_MASKS");
        return path && *path ? std::fopen(path, "a") : nullptr;
    }();
    if (!out) return;
    const auto& labels = ContainerPrivate::of(label.Parent()).labels;
    // A label absent from the list would get the list's size as its index.
    const auto index = std::distance(labels.begin(), std::find(labels.begin(), labels.end(), &label));
    const double ppu = label.Parent().PixelsPerUnit();
    // Seventeen significant digits let a reader recover each double exactly.
    std::fprintf(out, "mask %td %lld %.17g %.17g %.17g %.17g %d %d %d %d %d %d %d %d %d\n", index,
                 trace::TicksStarted(), label.Left() * ppu, label.Top() * ppu, label.Width() * ppu,
                 label.Height() * ppu, part.x(), part.y(), part.width(), part.height(), ink.x(), ink.y(), ink.width(),
                 ink.height(), depth);
    if (depth == 8)
        for (int y = 0; y < part.height(); ++y) {
            // Rows start `stride` bytes apart; bytes beyond the part's width are not written.
            const std::uint8_t* row = bits + stride * static_cast<std::size_t>(y);
            for (int x = 0; x < part.width(); ++x) std::fprintf(out, "%02x", row[x]);
            std::fputc('\n', out);
        }
    // The stream stays open, so flushing hands over each record at once.
    std::fflush(out);
}

}  // namespace platform::detail
