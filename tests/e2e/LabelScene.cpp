// A test program: a borderless 400 × 300 form at the screen's corner whose
// labels go through a fixed script of changes on the real timer and then
// stand still, so that two runs (labels drawn natively, and with QPainter)
// can be compared on screen pixel for pixel.
//
// Usage: quorvane_label_scene SCENE READY_FILE [STDERR_FILE]
// READY_FILE is written three ticks after the script's last step, when the
// last change has been drawn and sent to the X server.
//
// Scenes: fractional-left, zones, overlap, wrapped, restart-after-resize,
// expose, empty-caption, access-key, long-caption, request-fails, cycles (the
// roll through three cycles of its lines), cycles-1px (the same at 1 pixel a
// tick, as QuorvaneWindow rolls); and cover, a plain grey
// form at (100, 80) that the tests lay over another scene.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/Application.h"
#include "platform/ControlArray.h"
#include "platform/Form.h"
#include "platform/Label.h"
#include "platform/Text.h"
#include "platform/Timer.h"
#include "platform/testing/RenderFaults.h"
#include "roll/CreditRoll.h"
#include "roll/CreditSet.h"

namespace {

using namespace platform;

std::string g_scene, g_ready;

class FrmScene : public Form {
public:
    FrmScene() : roll_(*this, lblCredits, g_scene == "cycles-1px" ? 1 : 3) {
        SetCaption("Scene");
        SetBorderStyle(FormBorder::None);
        SetShowInTaskbar(false);
        SetScaleMode(ScaleMode::Pixels);
        const Single twips = TwipsPerPixel();
        if (g_scene == "cover") {
            SetClientSize(200 * twips, 150 * twips);
            SetClientPlace(100 * twips, 80 * twips);
        } else {
            SetClientSize(400 * twips, 300 * twips);
            SetClientPlace(0, 0);
        }
        Timer1.SetInterval(1);
        Timer1.OnTimer([this] { step(); });

        // The saver's design line, from which the roll makes its lines.
        Label& line = lblCredits.Add(0, *this);
        line.SetCaption("Label1");
        line.SetForeColor(0xFFFFFF);
        line.SetBackStyle(BackStyle::Transparent);
        line.SetAlignment(Alignment::Center);
        line.SetFont(Font{"MS Sans Serif", 12, true});
        line.SetBounds(172, 56, 57, 20);
        line.SetAutoSize(true);
    }

    void Form_Load() override {
        if (g_scene == "cover") {
            SetBackColor(RGB(128, 128, 128));
            Timer1.SetEnabled(false);
            return;
        }
        SetBackColor(RGB(0, 0, 0));
        set_.LastLine = 6;
        roll::ApplyDefaults(set_);
        if (g_scene == "empty-caption") {
            set_.CreditText[2] = "";
            set_.CreditText[5] = "";
        }
        if (g_scene == "tabs") {
            set_.CreditText[0] = "Name\tValue";
            set_.CreditText[2] = "\tIndented\tand\tspaced";
            set_.CreditText[4] = "Tabs\t\tat the end\t";
        }
        roll_.BuildRoll(set_);
        roll_.AssignTexts(set_);
        const bool rolls = g_scene == "zones" || g_scene == "wrapped" || g_scene == "restart-after-resize" ||
                           g_scene == "expose" || g_scene == "empty-caption" || g_scene == "request-fails" ||
                           g_scene == "tabs" || g_scene == "cycles" || g_scene == "cycles-1px";
        if (!rolls) {
            for (int i = 0; i < 7; ++i) lblCredits[i].SetVisible(false);
        }
        if (g_scene == "fractional-left") {
            const Single lefts[] = {20.5F, 20.25F, 20.75F, 21.0F, 150.5F};
            for (int i = 0; i < 5; ++i) add("Half a pixel " + std::to_string(i), lefts[i], 20.0F + 30 * i, 0xFFFFFF);
        } else if (g_scene == "overlap") {
            add("Overlapping lines", 60.5F, 40, RGB(255, 125, 80));
            add("Overlapping lines", 64, 180, RGB(50, 150, 255));
            add("Crossing over", 70, 110, RGB(255, 255, 255));
        } else if (g_scene == "access-key") {
            add("&File", 10, 10, 0xFFFFFF);
            add("Save &As", 10.5F, 40, RGB(255, 125, 80));
            add("Fish && Chips", 10, 70, 0xFFFFFF);
            add("&&&Both", 10, 100, RGB(50, 150, 255));
            // A label of fixed size: its text is aligned and cut by its box.
            Label& fixed = add("C&entred in its box", 200, 130, 0xFFFFFF);
            fixed.SetAutoSize(false);
            fixed.SetAlignment(Alignment::Center);
            fixed.SetBounds(150.5F, 130, 120, 20);
        } else if (g_scene == "long-caption") {
            std::string text;
            for (int i = 0; text.size() < 3000; ++i) text += "Long line " + std::to_string(i) + " ";
            add(text, -5000.5F, 60, RGB(255, 125, 80));
            add(text, 100, 120, 0xFFFFFF);
        } else if (g_scene == "very-long-caption") {
            // A megabyte: measured and drawn by the stretch the window shows.
            std::string text;
            for (int i = 0; text.size() < 1000000; ++i) text += "Line\t" + std::to_string(i) + " &&caf\xc3\xa9 ";
            add(text, -4000000.25F, 40, RGB(255, 125, 80));
            add("&" + text, 150, 90, 0xFFFFFF);
            Label& fixed = add(text, 0, 150, RGB(50, 150, 255));
            fixed.SetAutoSize(false);
            fixed.SetAlignment(Alignment::Center);
            fixed.SetBounds(60.5F, 150, 280, 20);
        }
    }

    // As the saver's window: every resize restarts the roll.
    void Form_Resize() override {
        roll_.RestartRoll(set_);
        resized_ = true;
    }

private:
    Label& add(const std::string& caption, Single left, Single top, Long color) {
        extra_.push_back(std::make_unique<Label>(*this));
        Label& label = *extra_.back();
        label.SetBackStyle(BackStyle::Transparent);
        label.SetFont(Font{"MS Sans Serif", 12, true});
        label.SetAutoSize(true);
        label.SetCaption(caption);
        label.SetForeColor(color);
        label.SetLeft(left);
        label.SetTop(top);
        return label;
    }

    // One step of the scene's script, on every tick until it ends.
    void step() {
        if (scriptEnded_) return settle();
        if (waitingForResize_) {
            if (!resized_) return;
            waitingForResize_ = false;
        }
        ++steps_;
        int last = 30;
        if (g_scene == "zones" || g_scene == "expose" || g_scene == "empty-caption" || g_scene == "request-fails" ||
            g_scene == "tabs") {
            roll_.StepRoll(set_);
            last = 70;
            // Halfway, a request of the native renderer fails: the rest is
            // drawn with QPainter.
            if (g_scene == "request-fails" && steps_ == 35) platform::testing::FailNextRenderRequest();
            if (g_scene == "empty-caption" && steps_ == 20) lblCredits[4].SetCaption("");
            if (g_scene == "empty-caption" && steps_ == 30) lblCredits[5].SetCaption("Back again");
        } else if (g_scene == "wrapped") {
            roll_.StepRoll(set_);
            last = 120;
        } else if (g_scene == "cycles" || g_scene == "cycles-1px") {
            // Every line wraps at the top edge and comes in at the bottom
            // edge again, the stack above it still in the window.
            roll_.StepRoll(set_);
            last = g_scene == "cycles" ? 330 : 450;
        } else if (g_scene == "restart-after-resize") {
            roll_.StepRoll(set_);
            last = 100;
            if (steps_ == 60) {
                resized_ = false;
                waitingForResize_ = true;
                const Single twips = TwipsPerPixel();
                SetClientSize(360 * twips, 260 * twips);
            }
        } else if (g_scene == "overlap") {
            // The first two lines move towards each other and end half over
            // one another, the third stays and is crossed by both.
            extra_[0]->SetTop(extra_[0]->Top() + 2);
            extra_[1]->SetTop(extra_[1]->Top() - 2);
            extra_[2]->SetForeColor(RGB(255 - 4 * steps_, 255, 255));
            last = 30;
        } else {
            // Recolour and move the still scenes' labels a little, so that
            // they are drawn by changes as well as by the first paint.
            for (std::size_t i = 0; i < extra_.size(); ++i) {
                Label& label = *extra_[i];
                if (steps_ % 3 == static_cast<int>(i % 3)) label.SetForeColor(RGB(255, 125 + steps_ * 4, 80));
                if (steps_ <= 5) label.SetTop(label.Top() + 1);
                // A new fraction of a pixel needs the text drawn anew.
                if (steps_ == 10) label.SetLeft(label.Left() + 0.25F);
            }
        }
        scriptEnded_ = steps_ >= last;
    }

    // The ready file, a few ticks after the script's last change: by then
    // the change has been drawn and its requests have gone to the X server.
    void settle() {
        if (++settlingTicks_ < 3) return;
        Timer1.SetEnabled(false);
        if (std::FILE* out = std::fopen(g_ready.c_str(), "w")) {
            std::fputs("ready\n", out);
            std::fclose(out);
        }
    }

    roll::CreditSet set_;
    roll::CreditRoll roll_;
    Timer Timer1{*this};
    ControlArray<Label> lblCredits;
    std::vector<std::unique_ptr<Label>> extra_;
    int steps_ = 0, settlingTicks_ = 0;
    bool resized_ = false, waitingForResize_ = false, scriptEnded_ = false;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: quorvane_label_scene SCENE READY_FILE\n");
        return 2;
    }
    g_scene = argv[1];
    g_ready = argv[2];
    // What the run time says on standard error, for the test to read.
    if (argc > 3 && !std::freopen(argv[3], "w", stderr)) return 2;
    return platform::RunStartupForm<FrmScene>(argc, argv);
}
