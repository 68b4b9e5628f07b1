#pragma once
// The bare client's scene that draws a program's own frame: the lines, their
// coverage and their places as the program's label renderer traced them
// (QUORVANE_TRACE_MASKS), moved and faded as the roll moves them, and drawn
// with the requests the program's renderer makes for that change: per line
// that moved up a few pixels one Composite SRC from the top of its ink down
// through the strip it left, and, where a line's drawing would cover another
// one drawn before it (or a line wraps), the changed areas filled and the
// lines that meet them drawn over the fill.
//
// It is a mirror of the program's decisions, written without its toolkit:
// the areas a label's move marks (its old and new paint area, the ink margin
// of 2 pixels around it, merged when they overlap), the masks' 4 transparent
// rows below the text, and which lines draw their own change.
#include <cstdint>
#include <string>
#include <vector>

namespace bench {

struct Box {
    int x = 0, y = 0, w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
    int right() const { return x + w; }
    int bottom() const { return y + h; }
    Box operator&(const Box& o) const;
    Box operator|(const Box& o) const;
    bool intersects(const Box& o) const { return !(*this & o).empty(); }
    bool contains(const Box& o) const;
    Box moved(int dx, int dy) const { return {x + dx, y + dy, w, h}; }
    bool operator==(const Box&) const = default;
};

// What the scene asks of the X server, in order.
class Requests {
public:
    virtual ~Requests() = default;
    // Composite of the colour through line `line`'s mask, from the mask's
    // (maskX, maskY), onto the window at `to`; `over` or SRC.
    virtual void Composite(bool over, std::uint32_t colour, std::size_t line, int maskX, int maskY, const Box& to) = 0;
    virtual void Fill(const std::vector<Box>& boxes) = 0;  // black, SRC
    virtual void Clip(const std::vector<Box>& boxes) = 0;  // an empty list: no clip
};

struct TracedLine {
    double left = 0, top = 0, width = 0, height = 0;  // window pixels
    long long ticks = 0;                              // ticks started when it was traced
    Box part, ink;                                    // relative to the whole-pixel corner
    std::vector<std::uint8_t> coverage;               // part.w × part.h
};

// The lines of the trace, the last mask of each label; an empty list and a
// message in `why` when the file cannot be read or holds a mask of another
// depth than 8.
std::vector<TracedLine> ReadMaskTrace(const std::string& path, std::string& why);

class ProgramScene {
public:
    // `step` pixels a tick, the colour's maxima as 0xBBGGRR.
    ProgramScene(std::vector<TracedLine> lines, int width, int height, float step, std::uint32_t maxColour);

    // The roll's tick, then the paint of what it changed.
    void Tick(Requests& out);
    // The whole window drawn again (an expose).
    void Expose(Requests& out);
    // The ticks the program had started at the scene's start.
    long long FirstTick() const { return firstTick_; }

private:
    struct Line {
        float top = 0;
        std::uint32_t colour = 0xFFFFFF;
        bool hasMask = false;  // drawn once: the program draws a mask when a paint first needs it
        bool shown = false;
        int shownX = 0, shownY = 0;
        std::uint32_t shownColour = 0;
        // This paint's.
        int cornerX = 0, cornerY = 0;
        Box ink, moved;
        bool touched = false, drawn = false, unseen = false;
    };
    struct Area {
        Box box;
        int by = -1;  // the line whose own change it is, or -1
    };

    Box paintArea(std::size_t i) const;
    void mark(const Box& area, int by);
    void setTop(std::size_t i, float top);
    void setColour(std::size_t i, std::uint32_t colour);
    void paint(Requests& out);
    bool redrawnOver(std::size_t o, const Box& pixels) const;
    bool compose(std::size_t i, Requests& out);

    std::vector<TracedLine> traced_;
    std::vector<Line> lines_;
    Box window_;
    float step_;
    std::uint32_t maxColour_;
    long long firstTick_ = 0;
    bool clipped_ = false;
    std::vector<Area> pending_;
    std::vector<Box> boxes_;
};

}  // namespace bench
